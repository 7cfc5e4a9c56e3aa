#pragma once
// Checks a published release the way devices will meet it (`preflight
// verify`): the area list parses as the launcher reads it, the manifest inflates
// and parses, and every listed file is there under every mirror with the listed
// size and MD5, compared after inflating the compressed kinds. Optionally also
// a device's download root and its md5.txt. Main thread, with a bounded pool of
// worker threads for the file checks; the progress callback runs on the main
// thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace preflight {

// Options that cannot be checked (a source that is neither a folder nor an
// http(s) address); the message names the option.
struct VerifyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct VerifyProgress {
  std::size_t done = 0, total = 0;  // file checks
  std::uint64_t bytes = 0;          // content bytes checked so far
};

struct VerifyOptions {
  // publish's --out folder, or the base address that the HOSTS entries are
  // this plus "/" + hostDir. A folder's own version folder stands in for the
  // mirrors (before upload); an address has its area list's mirrors checked.
  std::string source;
  std::string bundleId;    // empty: the build's default
  std::string appVersion;  // whose area list to check; required
  std::string hostDir = "serverlist";
  std::string locale;      // empty: the area list's LOCALETYPE, else the build's
  std::string resVersion;  // empty: whatever the area list announces
  std::string announce;    // empty: whatever it announces
  // With a folder as source: check the mirrors its area list names instead of
  // its own version folder (the version folder is uploaded, the area list not
  // yet). An address always does.
  bool mirrors = false;
  // Public keys (64 hexadecimal digits each), as a build's PUBLICKEYS lists
  // them: the area list and every manifest must then carry a valid signature
  // by one of them, as such a build requires. Empty: signatures unchecked.
  std::vector<std::string> publicKeys;
  std::filesystem::path device;  // a device's download root; empty: none
  int jobs = 8;                  // files checked at once
  std::function<void(const VerifyProgress&)> progress;
};

struct VerifyProblem {
  std::string where;  // the area list, a mirror, or "device"
  std::string path;   // the file, or "" for the whole
  std::string what;
};

struct VerifyReport {
  std::string areaList;  // where it was read
  std::string resVersion;
  std::string announces;             // the app version the area list announces
  std::string upgrade;               // "", "forced" or "optional": what an app of appVersion is asked
  std::vector<std::string> mirrors;  // what was checked: addresses, or the folder
  std::string manifestName;
  std::size_t files = 0;  // records of the manifest
  std::uint64_t bytes = 0;
  std::size_t checks = 0;  // file checks made (files x mirrors)
  bool deviceChecked = false;
  std::size_t signatures = 0;      // documents whose signature was checked
  std::vector<std::string> notes;  // worth knowing, not wrong
  std::vector<VerifyProblem> problems;
  bool ok() const { return problems.empty(); }
};

VerifyReport verifyRelease(const VerifyOptions& options);

}  // namespace preflight
