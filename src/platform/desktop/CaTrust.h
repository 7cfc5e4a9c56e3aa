#pragma once
// Certificate authorities trusted beside the system's: PEM files and folders of
// certificates named by subject hash. They are added to each TLS context's
// store after the system's trust is loaded, so they never replace it.
#include <optional>
#include <string>
#include <vector>

namespace preflight {

struct CaSource {
  std::string path;
  std::string from;  // what named it, for messages: "--ca-file", "CAFILE", "SSL_CERT_DIR"...
  bool folder = false;
};

class CaTrust {
 public:
  // The environment's CURL_CA_BUNDLE and SSL_CERT_FILE (files) and SSL_CERT_DIR
  // (folders separated by ':'), those that are set and not empty.
  static std::vector<CaSource> fromEnvironment();

  // Checks the source and keeps it; a message naming it and its fault when it
  // cannot be read, holds no PEM certificate or is not a folder.
  std::optional<std::string> add(const CaSource& source);
  bool empty() const { return files_.empty() && folders_.empty(); }
  // Adds every source to an OpenSSL SSL_CTX's certificate store; false when one fails.
  bool addTo(void* sslContext) const;

 private:
  std::vector<std::string> files_;
  std::vector<std::string> folders_;
};

}  // namespace preflight
