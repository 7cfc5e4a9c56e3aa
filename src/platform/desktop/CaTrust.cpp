#include "platform/desktop/CaTrust.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace preflight {

std::vector<CaSource> CaTrust::fromEnvironment() {
  std::vector<CaSource> sources;
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
    const char* value = std::getenv(name);
    if (value && *value) sources.push_back({value, name, false});
  }
  if (const char* dirs = std::getenv("SSL_CERT_DIR")) {
    std::string list = dirs;
    std::size_t begin = 0;
    while (begin <= list.size()) {
      std::size_t end = list.find(':', begin);
      if (end == std::string::npos) end = list.size();
      if (end > begin) sources.push_back({list.substr(begin, end - begin), "SSL_CERT_DIR", true});
      begin = end + 1;
    }
  }
  return sources;
}

std::optional<std::string> CaTrust::add(const CaSource& source) {
  const std::string named = source.from + " \"" + source.path + "\"";
  if (source.folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(source.path, ec)) return named + " is not a folder";
    folders_.push_back(source.path);
    return std::nullopt;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(source.path, ec)) return named + " is a folder, not a PEM file";
  FILE* f = std::fopen(source.path.c_str(), "r");
  if (!f) return named + " cannot be read";
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!cert) return named + " holds no PEM certificate";
  X509_free(cert);
  files_.push_back(source.path);
  return std::nullopt;
}

bool CaTrust::addTo(void* sslContext) const {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (!store) return false;
  for (const auto& file : files_)
    if (X509_STORE_load_file(store, file.c_str()) != 1) return false;
  if (!folders_.empty()) {
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
    if (!lookup) return false;
    for (const auto& folder : folders_)
      if (X509_LOOKUP_add_dir(lookup, folder.c_str(), X509_FILETYPE_PEM) != 1) return false;
  }
  return true;
}

}  // namespace preflight
