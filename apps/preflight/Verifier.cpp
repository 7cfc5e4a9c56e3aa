#include "Verifier.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "AreaListDocument.h"
#include "BodyFetcher.h"
#include "ContentDigest.h"
#include "Publisher.h"
#include "ReleaseNames.h"
#include "platform/desktop/OpenSslSignatureVerifier.h"
#include "settings/XmlUtil.h"
#include "updater/DocumentSignature.h"
#include "updater/Manifest.h"
#include "updater/SavePath.h"

namespace preflight {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxAreaListBytes = 4u << 20;
constexpr std::uint64_t kMaxManifestBodyBytes = 64u << 20;
constexpr std::uint64_t kMaxManifestTextBytes = 512u << 20;
constexpr int kMaxJobs = 64;

struct Record {
  std::string path, value, md5;
  std::uint64_t size = 0;
};

// One place the version folder is checked at: a mirror, or the folder itself.
struct Target {
  std::string label;  // as the report names it
  std::string base;   // the version folder, ending in "/"
  std::string manifestText;
  bool usable = false;
};

class Problems {
 public:
  void add(std::string where, std::string path, std::string what) {
    std::lock_guard<std::mutex> lock(m_);
    list_.push_back({std::move(where), std::move(path), std::move(what)});
  }
  std::vector<VerifyProblem> take() {
    std::lock_guard<std::mutex> lock(m_);
    return std::move(list_);
  }

 private:
  std::mutex m_;
  std::vector<VerifyProblem> list_;
};

// The whole body, when it fits in limit; else an error.
FetchOutcome fetchWhole(BodyFetcher& fetcher, const std::string& location, std::uint64_t limit,
                        std::string& body) {
  FetchOutcome o = fetcher.fetch(location, [&](std::string_view chunk) {
    if (chunk.size() > limit - body.size()) return false;
    body.append(chunk);
    return true;
  });
  if (!o.ok && o.error.empty()) o.error = "longer than " + std::to_string(limit) + " bytes";
  return o;
}

// The top-level elements of that name, in document order. The launcher keeps
// the last areas and resources, and applies every config in turn.
std::vector<XmlNode> elements(const XmlNode& doc, const std::string& label) {
  std::vector<XmlNode> out;
  for (const XmlNode& node : doc.items()) {
    if (!node.isText() && node.label() == label) out.push_back(node);
  }
  return out;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The text the config elements give a setting, as the launcher applies them.
std::optional<std::string> configText(const std::vector<XmlNode>& configs, const std::string& setting) {
  std::optional<std::string> found;
  for (const XmlNode& config : configs) {
    for (const XmlNode& node : config.items()) {
      if (node.isText() || upper(std::string(node.label())) != setting) continue;
      found = std::string(node.firstText().value_or(""));
    }
  }
  return found;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(sep, start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// A ContentDigest error as a problem: past the limit means too long.
std::string contentProblem(const std::string& error, std::uint64_t listed) {
  if (error.rfind("longer than", 0) == 0)
    return "wrong size: more than the listed " + std::to_string(listed) + " bytes";
  return error;
}

std::optional<std::string> mismatch(const FileDigest& d, const Record& rec) {
  if (d.size != rec.size)
    return "wrong size: " + std::to_string(d.size) + " bytes, listed " + std::to_string(rec.size);
  if (d.md5 != rec.md5) return "wrong MD5: " + d.md5 + ", listed " + rec.md5;
  return std::nullopt;
}

class Check {
 public:
  Check(const VerifyOptions& o, VerifyReport& r)
      : o_(o), r_(r), signature_(trusting(o.publicKeys), &verifier_) {}

  void run() {
    bool address = BodyFetcher::isAddress(o_.source);
    std::string source = o_.source;
    while (source.size() > 1 && source.back() == '/') source.pop_back();
    if (!address && !fs::is_directory(source))
      throw VerifyError("\"" + o_.source + "\" is neither a folder nor an http(s) address");
    std::string bundle = o_.bundleId.empty() ? defaultBundleId() : o_.bundleId;
    r_.areaList = source + "/" + o_.hostDir + "/" + areaListFileName(bundle, o_.appVersion);
    std::string location = r_.areaList;
    if (address) location += "?_t=" + std::to_string(std::time(nullptr));

    auto doc = readAreaList(location);
    if (doc) {
      std::vector<std::string> mirrors = readDocument(*doc);
      if (!r_.resVersion.empty()) {
        if (address || o_.mirrors) {
          for (const auto& m : mirrors) targets_.push_back({m, m + "/" + r_.resVersion + "/", "", false});
        } else {
          targets_.push_back({source + "/" + r_.resVersion, source + "/" + r_.resVersion + "/", "", false});
        }
      }
    }
    for (const auto& t : targets_) r_.mirrors.push_back(t.label);
    readManifests();
    checkFiles();
    if (!o_.device.empty()) checkDevice();
    r_.problems = problems_.take();
  }

 private:
  std::optional<XmlNode> readAreaList(const std::string& location) {
    BodyFetcher fetcher;
    std::string text;
    FetchOutcome got = fetchWhole(fetcher, location, kMaxAreaListBytes, text);
    if (!got.ok) {
      problems_.add("area list", r_.areaList, "cannot be read: " + got.error);
      return std::nullopt;
    }
    checkSignature(fetcher, "area list", r_.areaList, location, text);
    try {
      return XmlUtil::collect(text);
    } catch (const XmlError& e) {
      problems_.add("area list", r_.areaList,
                    std::string("does not parse as the launcher reads it: ") + e.what());
      return std::nullopt;
    }
  }

  // The mirrors worth checking; fills the report's view of the document.
  std::vector<std::string> readDocument(const XmlNode& doc) {
    auto allResources = elements(doc, "resources");
    auto config = elements(doc, "config");
    const std::string where = "area list";
    for (std::string label : {"areas", "resources", "config", "sdkconfig"}) {
      std::size_t n = elements(doc, label).size();
      bool applied = label == "config" || label == "sdkconfig";
      if (n > 1)
        problems_.add(where, r_.areaList,
                      "has " + std::to_string(n) + " top-level " + label + " elements where one belongs (" +
                          (applied ? "the launcher applies each in turn)" : "the launcher keeps the last)"));
    }
    XmlNode resources = allResources.empty() ? XmlNode() : allResources.back();
    if (!resources) {
      problems_.add(where, r_.areaList, "has no top-level resources element: no device would update");
      return {};
    }
    if (elements(doc, "areas").empty())
      r_.notes.push_back(
          "the area list has no areas: a build that does not download resource updates "
          "(IS_DOWNLOAD_PACKAGE false) would ask for it again and again");
    auto attr = [&](const char* name) -> std::optional<std::string> {
      auto value = resources.attr(name);
      return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    std::string rv = attr("resversion").value_or("");
    if (rv.empty()) {
      problems_.add(where, r_.areaList, "resources has no resversion: the version folder is unknown");
    } else if (auto p = plainNameProblem(rv)) {
      problems_.add(where, r_.areaList, "resversion \"" + rv + "\" " + *p);
    } else {
      r_.resVersion = rv;
    }
    if (!o_.resVersion.empty() && rv != o_.resVersion)
      problems_.add(where, r_.areaList, "announces resource version \"" + rv + "\", not " + o_.resVersion);
    auto av = attr("appversion");
    if (!av) {
      problems_.add(where, r_.areaList, "resources has no appversion: every app would be asked to upgrade");
    } else {
      r_.announces = *av;
      std::string expected = o_.announce.empty() ? o_.appVersion : o_.announce;
      if (!o_.announce.empty() && *av != expected)
        problems_.add(where, r_.areaList, "announces app version \"" + *av + "\", not " + expected);
      if (*av != o_.appVersion) {
        auto forced = configText(config, "FORCEUPGRADE");
        r_.upgrade = !forced || *forced == "1" ? "forced" : "optional";
        r_.notes.push_back(
            "app version " + o_.appVersion + " is asked to upgrade to " + *av + " (" + r_.upgrade +
            (forced ? "" : ": the area list leaves FORCEUPGRADE to the build, whose default is \"1\"") + ")");
      }
    }
    r_.manifestName = manifestFileName(
        configText(config, "LOCALETYPE").value_or(o_.locale.empty() ? defaultLocale() : o_.locale));
    std::optional<std::string> text;
    if (auto first = resources.firstText()) text = std::string(*first);
    if (!text || text->empty()) {
      problems_.add(where, r_.areaList, "resources lists no mirror");
      return {};
    }
    std::vector<std::string> mirrors;
    for (const auto& m : split(*text, ',')) {
      if (auto p = mirrorProblem(m)) {
        problems_.add(where, r_.areaList, "mirror \"" + m + "\" " + *p);
      } else {
        mirrors.push_back(m);
      }
    }
    return mirrors;
  }

  static Settings trusting(const std::vector<std::string>& keys) {
    Settings s;
    if (!keys.empty()) s.set("PUBLICKEYS", TextList(keys));
    return s;
  }

  // With public keys: whether a build trusting them accepts the document.
  void checkSignature(BodyFetcher& fetcher, const std::string& where, const std::string& path,
                      const std::string& location, const std::string& document) {
    if (!signature_.required()) return;
    ++r_.signatures;
    std::string file;
    std::string at =
        BodyFetcher::isAddress(location) ? DocumentSignature::signatureUrl(location) : location + ".sig";
    FetchOutcome got = fetchWhole(fetcher, at, DocumentSignature::kMaxSignatureFileBytes, file);
    if (!got.ok) {
      problems_.add(where, path,
                    "its signature " + std::string(got.status == 404 ? "is missing" : "cannot be read") +
                        " (" + got.error + "): builds with these PUBLICKEYS refuse it");
    } else if (auto fault = signature_.fault(document, file)) {
      problems_.add(where, path, "builds with these PUBLICKEYS refuse it: " + *fault);
    }
  }

  void readManifests() {
    BodyFetcher fetcher;
    const Target* first = nullptr;
    for (auto& t : targets_) {
      std::string body;
      FetchOutcome got = fetchWhole(fetcher, t.base + r_.manifestName, kMaxManifestBodyBytes, body);
      if (!got.ok) {
        problems_.add(t.label, r_.manifestName,
                      "the manifest " + std::string(got.status == 404 ? "is missing" : "cannot be read") +
                          ": " + got.error);
        continue;
      }
      checkSignature(fetcher, t.label, r_.manifestName, t.base + r_.manifestName, body);
      ContentDigest inflated(BodyForm::Deflated, kMaxManifestTextBytes, &t.manifestText);
      FileDigest ignored;
      if (!inflated.update(body) || !inflated.finish(ignored)) {
        problems_.add(t.label, r_.manifestName, "the manifest " + inflated.error());
        continue;
      }
      if (first && t.manifestText != first->manifestText) {
        problems_.add(t.label, r_.manifestName, "the manifest differs from the one on " + first->label);
        continue;
      }
      t.usable = true;
      if (!first) {
        first = &t;
        parseRecords(t);
      }
    }
  }

  void parseRecords(const Target& t) {
    ManifestMap map;
    md52table(map, t.manifestText);
    for (const auto& [path, value] : map) {
      std::string p(path), v(value);
      auto size = manifestSize(v);
      std::string md5 = v.substr(0, v.find('_'));
      if (!isSafeManifestPath(p)) {
        problems_.add(t.label, p, "the manifest lists a path no device may save");
      } else if (!size || *size != static_cast<double>(static_cast<std::uint64_t>(*size)) || md5.empty()) {
        problems_.add(t.label, p, "the manifest's value \"" + v + "\" is not checksum_size");
      } else {
        records_.push_back({p, v, md5, static_cast<std::uint64_t>(*size)});
      }
    }
    std::sort(records_.begin(), records_.end(),
              [](const Record& a, const Record& b) { return a.path < b.path; });
    r_.files = records_.size();
    for (const auto& rec : records_) r_.bytes += rec.size;
  }

  // asked: the path the file is asked for, rec.path or its 64-bit address.
  void checkOne(BodyFetcher& fetcher, const Target& t, const Record& rec, const std::string& asked) {
    std::string save = savePathFor(rec.path);
    ContentDigest digest(bodyFormOf(save), rec.size);
    std::string location = BodyFetcher::isAddress(t.base) ? t.base + requestPathFor(asked) : t.base + asked;
    FetchOutcome got = fetcher.fetch(location, [&](std::string_view chunk) { return digest.update(chunk); });
    FileDigest d;
    std::optional<std::string> problem;
    if (!got.ok && got.error.empty()) {
      problem = contentProblem(digest.error(), rec.size);
    } else if (!got.ok) {
      problem = got.status == 404 ? (got.error == "missing" ? "missing" : "missing (" + got.error + ")")
                                  : "cannot be fetched: " + got.error;
    } else if (!digest.finish(d)) {
      problem = contentProblem(digest.error(), rec.size);
    } else {
      problem = mismatch(d, rec);
    }
    if (problem) {
      if (asked != rec.path)
        *problem = "where 64-bit iPhones and iPads ask for " + rec.path + ": " + *problem;
      problems_.add(t.label, asked, *problem);
    }
    bytesDone_ += rec.size;
  }

  void checkFiles() {
    struct Job {
      const Target* target;
      const Record* record;
      std::string asked;
    };
    std::vector<Job> jobs;
    for (const auto& t : targets_) {
      if (!t.usable) continue;
      for (const auto& rec : records_) {
        jobs.push_back({&t, &rec, rec.path});
        if (auto wide = wideScriptPath(rec.path)) jobs.push_back({&t, &rec, *wide});
      }
    }
    r_.checks = jobs.size();
    std::atomic<std::size_t> next{0}, done{0};
    std::mutex m;
    std::condition_variable finished;
    int workers = std::clamp(o_.jobs, 1, kMaxJobs);
    workers = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workers), jobs.size()));
    std::vector<std::thread> pool;
    for (int i = 0; i < workers; ++i) {
      pool.emplace_back([&] {
        BodyFetcher fetcher;
        for (std::size_t k; (k = next++) < jobs.size();) {
          checkOne(fetcher, *jobs[k].target, *jobs[k].record, jobs[k].asked);
          if (++done == jobs.size()) {
            std::lock_guard<std::mutex> lock(m);
            finished.notify_all();
          }
        }
      });
    }
    {
      std::unique_lock<std::mutex> lock(m);
      while (done < jobs.size()) {
        finished.wait_for(lock, std::chrono::milliseconds(250));
        if (o_.progress) o_.progress({done.load(), jobs.size(), bytesDone_.load()});
      }
    }
    for (auto& t : pool) t.join();
    if (o_.progress && !jobs.empty()) o_.progress({jobs.size(), jobs.size(), bytesDone_.load()});
  }

  void checkDevice() {
    r_.deviceChecked = true;
    const std::string where = "device";
    std::string text;
    BodyFetcher local;
    FetchOutcome got =
        fetchWhole(local, (o_.device / kLocalManifestName).string(), kMaxManifestTextBytes, text);
    if (!got.ok) {
      problems_.add(where, kLocalManifestName, "cannot be read: " + got.error);
      return;
    }
    ManifestMap recorded;
    md52table(recorded, text);
    for (const auto& rec : records_) {
      std::string save = savePathFor(rec.path);
      for (const std::string& key : {rec.path, save}) {
        auto v = recorded.get(key);
        if (!v) {
          problems_.add(where, key, "md5.txt has no record of it");
        } else if (*v != rec.value) {
          problems_.add(where, key, "md5.txt records " + std::string(*v) + ", the release " + rec.value);
        }
        if (save == rec.path) break;
      }
      FileDigest d;
      std::string error;
      fs::path file = o_.device / save;
      std::optional<std::string> problem;
      if (!fs::exists(file)) {
        problem = "missing";
      } else if (!digestStoredContent(file, BodyForm::AsStored, rec.size, d, error)) {
        problem = contentProblem(error, rec.size);
      } else {
        problem = mismatch(d, rec);
      }
      if (problem) problems_.add(where, save, *problem);
    }
  }

  const VerifyOptions& o_;
  VerifyReport& r_;
  OpenSslSignatureVerifier verifier_;
  DocumentSignature signature_;
  Problems problems_;
  std::vector<Target> targets_;
  std::vector<Record> records_;
  std::atomic<std::uint64_t> bytesDone_{0};
};

}  // namespace

VerifyReport verifyRelease(const VerifyOptions& options) {
  if (options.appVersion.empty())
    throw VerifyError("--appversion is missing (or \"appVersion\" in the release file)");
  if (auto p = plainNameProblem(options.appVersion))
    throw VerifyError("--appversion \"" + options.appVersion + "\" " + *p);
  VerifyReport report;
  Check(options, report).run();
  std::stable_sort(report.problems.begin(), report.problems.end(),
                   [](const VerifyProblem& a, const VerifyProblem& b) {
                     return std::tie(a.where, a.path) < std::tie(b.where, b.path);
                   });
  return report;
}

}  // namespace preflight
