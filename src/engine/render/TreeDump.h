#pragma once
// The drawn tree as text, one node a line in drawing order, for debugging and
// for tests that check a layout:
//   <indent><kind>[ "name"] z=<z> pos=(<x>,<y>) world=(<x>,<y>) scale=(<sx>,<sy>)
//   anchor=(<ax>,<ay>) size=(<w>,<h>) [opacity=<o>] [hidden] [<describe()>]
// pos is the position in the parent; world is the anchor point in the root's
// coordinates and scale the product of the scales down from the root. Numbers
// have at most two decimals.
#include <string>

namespace preflight {

class Node;

std::string dumpTree(const Node& root);

}  // namespace preflight
