#pragma once
// The area-list fetch of a launch controller: one request per attempt,
// alternating over HOSTS, every failure retried one frame later, and after
// eleven attempts the user asked whether to go on. A document that names
// resources leads to the version check, one with areas only to the hand-over.
// Every request has a time-out, so a host that stalls is one failed attempt
// and the next goes to the other host.
// Engine thread only; owned by its UpdateApp and held by nothing else.
#include <memory>
#include <string>

#include "platform/HttpClient.h"
#include "settings/XmlNode.h"
#include "updater/DocumentSignature.h"

namespace preflight {

class UpdateApp;

class AreaListFetch {
 public:
  static constexpr int kAreaListAttemptLimit = 10;  // the attempt after this one asks the user
  static constexpr int kAreaListProgressLimit = 100;
  static constexpr int kAreaListAcceptEncoding = 1;
  // AREALISTLIMIT's default: the most bytes of a document (after decoding a
  // compressed answer); a longer answer is that host's failed attempt.
  static constexpr double kDefaultAreaListLimitBytes = 1 << 20;
  static constexpr double kAreaListSignatureTimeoutSeconds = 30;
  // A host that takes the connection and never answers fails its attempt
  // after this long (AREA_LIST_TIMEOUT, seconds, within the bounds below).
  static constexpr double kAreaListTimeoutSeconds = 30;
  static constexpr double kMinAreaListTimeoutSeconds = 1;
  static constexpr double kMaxAreaListTimeoutSeconds = 300;

  explicit AreaListFetch(UpdateApp& app) : app_(app) {}
  ~AreaListFetch();
  AreaListFetch(const AreaListFetch&) = delete;
  AreaListFetch& operator=(const AreaListFetch&) = delete;

  // One area-list request, or the retry alert once the attempts are used up.
  void initAreaList();
  // The address of the document that ended the stage ("" until one did).
  const std::string& servedBy() const { return servedBy_; }

 private:
  void showAreaListAlert();
  void onAreaListEvent(const std::string& event, HttpRequest& request, int& progressCount);
  // PUBLICKEYS: the document at url is accepted only once the signature
  // served beside it proves it.
  void fetchAreaListSignature(std::string body, const std::string& url, DocumentSignature signature);
  // True when the document ended the stage.
  bool acceptAreaList(const std::string& body, const std::string& url);
  void applyAreaList(const XmlNode& document);
  void applySdkConfig(const XmlNode& sdkconfig);

  UpdateApp& app_;
  // The latest area-list request, released when the next one starts, outside
  // its own callbacks.
  std::shared_ptr<HttpRequest> areaListRequest_;
  std::shared_ptr<HttpRequest> areaListSignatureRequest_;
  // Why the latest area-list attempt failed, for the line beside the alert.
  std::string areaListFailure_;
  std::string servedBy_;
};

}  // namespace preflight
