// The manifest fetch: mirror rotation, the mirror alert, the first speed
// estimate and the diff that fills the download queue.
#include "updater/ManifestFetch.h"

#include <algorithm>

#include "codec/Compression.h"
#include "platform/Causes.h"
#include "platform/FrameTime.h"
#include "platform/HttpEvent.h"
#include "platform/Log.h"
#include "settings/BoundedSetting.h"
#include "updater/DocumentSignature.h"
#include "updater/DownloadPacing.h"
#include "updater/SpaceCheck.h"
#include "updater/StringHelpers.h"

namespace preflight {
namespace {

constexpr const char* kCheckingText = "Check updating resource";
constexpr const char* kSecondManifest = "md51.zip";

}  // namespace

// Rereads RESOURCE on each cycle, so a changed mirror list takes effect on the next start(). Index
// 0 means no mirror tried yet: checkUpdate() raises it before use.
void ManifestFetch::startMirrorCycle() {
  DOWNLOAD_URLS.clear();
  const Value& resource = settings_.get("RESOURCE");
  if (resource.isNode() && resource.asNode()) {
    // Without a mirror text there is no mirror: the first attempt finds the
    // list exhausted and asks the user, rather than requesting a made-up address.
    if (auto mirrors = resource.asNode()->firstText()) DOWNLOAD_URLS = *split(std::string(*mirrors), ",");
  }
  DOWNLOAD_URL_INDEX = 0;
}

// The mirror list must be rebuilt before checkUpdate() runs, since that call picks its mirror from
// it. The second package returns early and so keeps the nativeUnzip_ value a regular run left
// behind.
void ManifestFetch::start(ResourcePackage package) {
  isSecondRes_ = package == ResourcePackage::Second;
  startMirrorCycle();
  if (isSecondRes_) {
    checkUpdate(kSecondManifest);
    return;
  }
  nativeUnzip_ = platform_.http.offersUnzipToFile();
  checkUpdate("md5" + setting("LOCALETYPE") + ".zip");
  platform_.device.setKeepScreenOn(true);
  sendReport("checkupdate", 2);
}

// The index counts from 1 and is raised before it is tested. With three mirrors, calls one to
// three use entries 0 to 2; the fourth makes it 4, resets it to 0 and shows the alert, so a retry
// begins at the first mirror again. An empty list reaches the alert on the first call, because 1 >
// 0.
void ManifestFetch::checkUpdate(const std::string& manifestName) {
  std::int64_t startSecond = platform_.clock.wallSeconds();
  if (isWordSize64(platform_.system)) wordSize_ = 64;

  ++DOWNLOAD_URL_INDEX;
  if (DOWNLOAD_URL_INDEX > static_cast<int>(DOWNLOAD_URLS.size())) {
    DOWNLOAD_URL_INDEX = 0;
    causes::report("manifest: " +
                   (DOWNLOAD_URLS.empty() ? std::string("the area list names no mirror") : lastFailure_));
    showAlert(alerts::kMirrorsFailed, [this, manifestName](AlertButton pressed) {
      if (pressed == AlertButton::Quit) {
        platform_.script.exit(kExitByDialog);
        return;
      }
      performWithDelayGlobal([this, manifestName] { checkUpdate(manifestName); }, kFrameSeconds);
    });
    return;
  }

  // Kept in a member because readMd5File() later hands this same folder to the scheduler, so the
  // files come from the mirror whose manifest was accepted.
  DOWNLOAD_URL = DOWNLOAD_URLS[DOWNLOAD_URL_INDEX - 1] + "/" + resourceVersion() + "/";
  // No stream that inflates within the limit is longer than zlib's bound for
  // it, so a longer answer stops on its first bytes too many.
  std::uint64_t bodyLimit = deflatedSizeBound(manifestLimit());
  startRequest(
      DOWNLOAD_URL + manifestName, kManifestTimeoutSeconds, "",
      [this, manifestName, startSecond](const std::string& event, HttpRequest& request) {
        onManifestEvent(event, request, manifestName, startSecond);
      },
      [bodyLimit](HttpRequest& request) { request.setBodyLimit(static_cast<std::size_t>(bodyLimit)); });
  emit("state", std::string(kCheckingText));
}

std::uint64_t ManifestFetch::manifestLimit() const {
  return static_cast<std::uint64_t>(boundedSetting(
      settings_, "MANIFESTLIMIT", static_cast<double>(kDefaultManifestLimitBytes), 1, 1ULL << 40));
}

// Leaves the mirror index alone; the delayed checkUpdate() moves it on, or shows the alert after
// the last mirror.
void ManifestFetch::scheduleManifestRetry(const std::string& manifestName) {
  performWithDelayGlobal([this, manifestName] { checkUpdate(manifestName); }, kMirrorRetrySeconds);
}

void ManifestFetch::onManifestEvent(const std::string& event, HttpRequest& request,
                                    const std::string& manifestName, std::int64_t startSecond) {
  HttpEvent kind = classifyHttpEvent(event, request);
  if (!isFinalHttpEvent(kind)) return;
  if (kind != HttpEvent::Completed || request.statusCode() != 200) {
    // The cause is read from the request before finishRequest() gives the request up.
    lastFailure_ = causes::ofRequest(event, request);
    scheduleManifestRetry(manifestName);
    finishRequest(request);
    return;
  }

  // The clock counts whole seconds, so a fast answer can measure 0. Raising it to 1 avoids
  // dividing by zero: 500000 bytes within the same second count as 500000 bytes per second. It
  // also covers a clock set back meanwhile.
  std::int64_t elapsed = std::max<std::int64_t>(1, platform_.clock.wallSeconds() - startSecond);
  std::string url = request.url();
  std::string body = request.takeBody();
  finishRequest(request);  // the client may let go of its copy now
  // The speed counts the compressed bytes as received, and is set before the manifest is checked,
  // so an answer rejected later still leaves its estimate.
  scheduler_.setSpeed(static_cast<double>(body.size()) / static_cast<double>(elapsed));
  DocumentSignature signature(settings_, platform_.signatures);
  if (signature.required()) return fetchSignature(std::move(body), url, manifestName, std::move(signature));
  useManifest(std::move(body), url, manifestName);
}

// Each failing branch records its reason and falls through to the retry at the end; success
// returns before it. The limit applies to the inflated text, not to the body.
void ManifestFetch::useManifest(std::string body, const std::string& url, const std::string& manifestName) {
  bool pastLimit = false;
  std::optional<std::string> text = inflateWhole(body, manifestLimit(), &pastLimit);
  body = std::string();
  // A body that does not inflate, one that inflates past the limit, or a
  // manifest that cannot be used, is this mirror's failure like any other:
  // the next mirror gets its turn.
  if (!text && pastLimit) {
    lastFailure_ =
        url + ": the manifest inflates past MANIFESTLIMIT (" + std::to_string(manifestLimit()) + " bytes)";
  } else if (!text) {
    lastFailure_ = url + ": the manifest is not a zlib stream";
  } else if (!readMd5File(*text)) {
    lastFailure_ = url + ": a manifest record has no size";
  } else {
    return;
  }
  scheduleManifestRetry(manifestName);
}

void ManifestFetch::fetchSignature(std::string body, const std::string& url, const std::string& manifestName,
                                   DocumentSignature signature) {
  // The body and the checker must outlive this call, because the signature arrives in later
  // events. The callback shares ownership of both and hands the body on once the verdict is in.
  auto held = std::make_shared<std::string>(std::move(body));
  auto check = std::make_shared<DocumentSignature>(std::move(signature));
  startRequest(DocumentSignature::signatureUrl(url), kManifestTimeoutSeconds, "",
               [this, url, manifestName, held, check](const std::string& event, HttpRequest& request) {
                 DocumentSignature::Verdict verdict = check->onSignatureEvent(event, request, *held);
                 if (!verdict.done) return;
                 finishRequest(request);
                 if (!verdict.fault) return useManifest(std::move(*held), url, manifestName);
                 // The url is that of the manifest, not of its signature, so the alert's cause
                 // names the document that was refused.
                 lastFailure_ = url + " refused: " + *verdict.fault;
                 log::print("manifest " + lastFailure_);
                 scheduleManifestRetry(manifestName);
               });
}

bool ManifestFetch::readMd5File(const std::string& manifestText) {
  ManifestMap remote;
  md52table(remote, manifestText);
  // Checked before the scheduler or any member is touched, so a refused manifest leaves the state
  // as it was. A manifest without records passes and leads to an empty queue.
  bool usable = std::all_of(remote.begin(), remote.end(),
                            [](const auto& record) { return manifestSize(record.second).has_value(); });
  if (!usable) return false;

  ManifestMap local = preflight::readLocalMd5File(fileStore_, downloadPath());
  ManifestDiff diff = diffManifests(remote, local);
  bool checkSpace = !diff.queue.empty() && SpaceCheck::enabled(settings_);
  // Has to be worked out before the next statement moves the diff, and its queue, into the
  // scheduler.
  if (checkSpace) spaceNeeded_ = SpaceCheck::neededBytes(diff.queue, downloadPacing(settings_).slots);
  // begin() comes before either start path, because startDownloads() reads the file count from the
  // scheduler's progress.
  scheduler_.begin({DOWNLOAD_URL, nativeUnzip_, wordSize_, otherFolders()}, std::move(diff),
                   std::move(local));
  if (checkSpace) {
    startDownloadsWhenTheyFit();
  } else {
    startDownloads();
  }
  sendReport("startdownload", 2);
  return true;
}

// With three mirrors and index 2, k = 1 gives (1 + 1) % 3 = 2 and k = 2 gives (1 + 2) % 3 = 0: the
// third mirror, then the first. A single mirror gives an empty list.
std::vector<std::string> ManifestFetch::otherFolders() const {
  std::vector<std::string> out;
  std::size_t n = DOWNLOAD_URLS.size();
  for (std::size_t k = 1; k < n; ++k) {
    out.push_back(DOWNLOAD_URLS[(static_cast<std::size_t>(DOWNLOAD_URL_INDEX) - 1 + k) % n] + "/" +
                  resourceVersion() + "/");
  }
  return out;
}

// With no files to fetch the state event is left out, but loadMd5File() is still scheduled.
void ManifestFetch::startDownloads() {
  int md5Count = scheduler_.progress().filesTotal;
  if (md5Count > 0) emit(std::string(UpdaterStateNames{}.kDownStart), "0/" + std::to_string(md5Count));
  performWithDelayGlobal([this] { scheduler_.loadMd5File(); }, kFrameSeconds);
}

// Unknown free space does not block the update: it is logged and the downloads start. Exactly
// spaceNeeded_ bytes free is enough. Each retry measures the free space again but compares it with
// the same spaceNeeded_, as the queue has not changed.
void ManifestFetch::startDownloadsWhenTheyFit() {
  std::optional<std::uint64_t> free =
      platform_.space ? platform_.space->freeBytes(downloadPath()) : std::nullopt;
  if (!free) log::print("update: the free space in " + downloadPath() + " is unknown; not checked");
  if (!free || *free >= spaceNeeded_) return startDownloads();
  log::print("update: needs " + std::to_string(spaceNeeded_) + " bytes in " + downloadPath() + ", " +
             std::to_string(*free) + " are free");
  // Held in a member so that the text lives on after this call returns, while the alert is open.
  spaceMessage_ = SpaceCheck::message(spaceNeeded_, *free);
  spaceAlert_.message = spaceMessage_;
  showAlert(spaceAlert_, [this](AlertButton pressed) {
    if (pressed == AlertButton::Quit) return platform_.script.exit(kExitByDialog);
    performWithDelayGlobal([this] { startDownloadsWhenTheyFit(); }, kFrameSeconds);
  });
}

}  // namespace preflight
