// The version record: what later launches read to decide whether to update.
#include "updater/VersionRecord.h"

namespace preflight {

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
