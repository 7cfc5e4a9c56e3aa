#pragma once
// Parts of the program built as shared modules and loaded only when a run
// needs them (the window and text module, the video module), so that a run
// without them never maps their libraries. Any thread.
//
// A module file is looked for beside the running executable (the build tree)
// and then in ../lib/preflight/ beside it (an install). A module, once loaded,
// stays loaded for the life of the process.
#include <string>

namespace preflight {

class SharedModule {
 public:
  // The address of the module's entry function `entry`, loading `file` first
  // if needed; null with the reason in `error` (every place looked in, and what
  // the loader said).
  static void* entry(const std::string& file, const char* entry, std::string& error);

  // The table a module's entry function (taking nothing, returning a
  // const Table*) hands out: loaded the first time, then remembered, and so is
  // a failure (null, with the reason in `error` on every call, without trying
  // again). One module per Table type.
  template <typename Table>
  static const Table* table(const char* file, const char* entryName, std::string& error) {
    struct Loaded {
      const Table* table = nullptr;
      std::string error;
    };
    static const Loaded loaded = [&] {
      Loaded l;
      if (void* found = entry(file, entryName, l.error))
        l.table = reinterpret_cast<const Table* (*)()>(found)();
      return l;
    }();
    if (!loaded.table) error = loaded.error;
    return loaded.table;
  }
};

}  // namespace preflight
