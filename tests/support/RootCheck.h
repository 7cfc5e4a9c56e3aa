#pragma once
// Checks of a download root, byte for byte: against the files that were
// served, and against its own records (what "md5.txt", or the shipped
// manifest in its absence, says about the bytes under each real name).
// Record values are md5 "_" size, as `publish` and the test fixtures write
// them.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "codec/Md5.h"
#include "updater/Manifest.h"
#include "updater/SavePath.h"

namespace preflight::testing {

struct RootFile {
  std::string path;     // as the manifest lists it
  std::string content;  // as the game reads it (inflated for compressed kinds)
};

struct RootCheck {
  std::size_t filesChecked = 0;
  std::vector<std::string> mismatches;  // one line per fault
};

inline std::optional<std::string> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in || std::filesystem::is_directory(path)) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string recordValueOf(const std::string& content) {
  return md5Hex(content) + "_" + std::to_string(content.size());
}

// Every record the launcher would read describes the bytes it would find
// for the path: root + save path, else packageRoot + path.
inline RootCheck checkRecords(const std::string& root, const std::string& packageRoot = "") {
  RootCheck out;
  std::optional<std::string> text = readWhole(root + kLocalManifestName);
  if ((!text || text->empty()) && !packageRoot.empty()) text = readWhole(packageRoot + kLocalManifestName);
  if (!text) return out;
  ManifestMap records;
  md52table(records, *text);
  for (auto [key, value] : records) {
    std::string path(key);
    std::optional<std::string> bytes = readWhole(root + savePathFor(path));
    if (!bytes && !packageRoot.empty()) bytes = readWhole(packageRoot + path);
    ++out.filesChecked;
    if (!bytes) {
      out.mismatches.push_back(path + ": recorded as " + std::string(value) + " but missing");
    } else if (recordValueOf(*bytes) != value) {
      out.mismatches.push_back(path + ": recorded as " + std::string(value) + " but holds " +
                               recordValueOf(*bytes));
    }
  }
  return out;
}

// Every served file stands under its save path (or, when the root has none,
// in the app package) with exactly its content and is recorded with its value.
inline RootCheck checkServed(const std::string& root, const std::vector<RootFile>& files,
                             const std::string& packageRoot = "") {
  RootCheck out;
  ManifestMap records;
  if (auto text = readWhole(root + kLocalManifestName)) md52table(records, *text);
  for (const RootFile& f : files) {
    ++out.filesChecked;
    std::optional<std::string> bytes = readWhole(root + savePathFor(f.path));
    if (!bytes && !packageRoot.empty()) bytes = readWhole(packageRoot + f.path);
    if (bytes != f.content) out.mismatches.push_back(f.path + ": bytes differ from what was served");
    if (records.get(f.path) != std::optional<std::string_view>(recordValueOf(f.content))) {
      out.mismatches.push_back(f.path + ": md5.txt does not record the served value");
    }
  }
  return out;
}

// Every entry below dir: files with their content, links as "-> target"
// (never followed), folders as "name/".
inline std::map<std::string, std::string> entriesBelow(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (auto it = std::filesystem::recursive_directory_iterator(dir);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    std::string rel = it->path().lexically_relative(dir).string();
    if (it->is_symlink()) {
      out[rel] = "-> " + std::filesystem::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      out[rel] = readWhole(it->path().string()).value_or("?");
    } else {
      out[rel + "/"] = "";
    }
  }
  return out;
}

// Names below root that are temporaries of ours (a crash's leftovers).
inline std::vector<std::string> temporariesUnder(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.find(".part") != std::string::npos || name.find(".simpart") != std::string::npos)
      out.push_back(it->path().lexically_relative(root).string());
  }
  return out;
}

}  // namespace preflight::testing
