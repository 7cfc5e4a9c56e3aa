// The version record: what later launches read to decide whether to update.
#include "updater/VersionRecord.h"

namespace preflight {
void VersionRecord::markUnderway(ResourcePackage package) {
  // The second package and a change of locale leave the tag as it is; their
  // next launch runs the same update again anyway.
  if (package == ResourcePackage::Second) return;
  KeyValueStore& store = platform_.store;
  std::string tag = setting("AppVersion") + "_" + resourceVersion();
  if (tag == store.get("resversion", "")) return;
  store.set("resversion", setting("AppVersion") + "_" + kVersionUnderway);
  store.flush();
}

void VersionRecord::updateFinalResInfo(ResourcePackage package) {
  // The manifest first: should the process die between the two, the next
  // launch runs an update that finds every saved file recorded, rather than
  // trusting a stored tag for files that "md5.txt" does not list.
  scheduler_.recordUnrecorded();

  KeyValueStore& store = platform_.store;
  std::string tag = setting("AppVersion") + "_" + resourceVersion();
  if (tag != store.get("resversion", "")) {
    store.set("resversion", tag);
    store.set("LOCALETYPE", setting("LOCALETYPE"));
    store.flush();
    settings_.set("APPResVersion", tag);
  }
  if (package == ResourcePackage::Second) {
    store.set("SecondRes", "2");
    store.flush();
  }
}

}  // namespace preflight
