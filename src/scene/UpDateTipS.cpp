/*
 * Holds the fixed table of loading tips, ready at compile time and never changed afterwards. The
 * entries are views of string literals, which live as long as the program, so a reader may keep a
 * view without copying its text.
 */
#include "scene/UpDateTipS.h"

namespace preflight {

const std::array<std::string_view, kTipCount> UpDateTipS = {
    "Loading...",
    "Upgrade your barracks first: every other building trains faster once it is done.",
    "Heroes who fight side by side for a week unlock a shared battle skill.",
    "Ore mined at night is worth a little more at the morning market.",
    "Claim your daily supply crate before the reset at midnight, server time.",
    "A scout sent ahead reveals the enemy formation before the battle starts.",
    "Archers deal double damage to fliers but fall quickly to cavalry.",
    "Join a guild to share research and to borrow troops in a pinch.",
    "Repair damaged walls between raids; a breach lets every unit through.",
    "Spare crystals can be traded for rune slots at the harbour merchant.",
    "Tap a hero's portrait twice to see every skill and its cooldown.",
    "Storms over the northern passes slow marching armies by a third.",
    "Completing a chapter on hard difficulty rewards an extra hero shard.",
    "Healers in the back row stay safe longer than those at the front.",
    "Keep some gold in the vault: raiders can only carry off what lies outside.",
    "Upgrade your barracks first: every other building trains faster once it is done.",
    "The blacksmith can melt old gear into fragments for new equipment.",
    "Festivals in the capital double the experience from every quest.",
    "An empty training queue is wasted time; line up recruits before you log off.",
    "Defeated bosses return stronger each week, and so do their rewards.",
    "Shields block the first strike of a duel; save them for the champion.",
    "Send\u00a0a\u00a0gift\u00a0to\u00a0your\u00a0guild\u00a0mates\u00a0every\u00a0day\u00a0to\u00a0raise"
    "\u00a0the\u00a0guild\u00a0level.",
    "Mounted heroes reach distant camps before the fog of war closes again.",
    "Rare pets hatch more often from eggs kept warm in a lit stable.",
    "Check the arena ladder on Sundays: the top ten earn a weekly title.",
    "Mages ignore armour, which makes them the answer to heavy infantry.",
    "Research farming early; a fed army marches farther without rest.",
    "A tower on the river crossing holds the bridge with half the troops.",
    "Daily quests refresh at midnight; unfinished ones are lost.",
    "Rename your castle once for free from the settings page.",
    "Siege engines are slow: escort them or they fall to the first patrol.",
    "Forging at a full moon gives a small chance of a bonus enchantment.",
    "Talk to the old sage in the square for a hint on the next chapter.",
    "Allied beacons light up when a guild mate is under attack.",
    "Trade caravans arrive every four hours with goods from distant lands.",
    "Rest your heroes at the inn to recover their stamina twice as fast.",
    "A full quiver before a raid saves the time of a return to the camp.",
};

}  // namespace preflight
