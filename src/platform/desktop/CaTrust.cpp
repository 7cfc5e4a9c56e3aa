#include "platform/desktop/CaTrust.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace preflight {
namespace {

// Whether the block's bytes are one DER SEQUENCE, as every certificate is.
bool isDerSequence(const unsigned char* data, long length) {
  const unsigned char* p = data;
  long contentLength = 0;
  int tag = 0, cls = 0;
  int flags = ASN1_get_object(&p, &contentLength, &tag, &cls, length);
  return !(flags & 0x80) && (flags & V_ASN1_CONSTRUCTED) && tag == V_ASN1_SEQUENCE &&
         cls == V_ASN1_UNIVERSAL && (p - data) + contentLength == length;
}

// Whether the file holds a PEM block of a certificate (under any name OpenSSL
// reads one by), found without decoding it: decoding a certificate sets up
// much of OpenSSL, a cost a run that never speaks TLS need not pay.
bool holdsPemCertificate(FILE* f) {
  bool found = false;
  while (!found) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read(f, &name, &header, &data, &length) != 1) break;
    found = (std::strcmp(name, PEM_STRING_X509) == 0 || std::strcmp(name, PEM_STRING_X509_OLD) == 0 ||
             std::strcmp(name, PEM_STRING_X509_TRUSTED) == 0) &&
            isDerSequence(data, length);
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  ERR_clear_error();  // the end of the file is an error to PEM_read
  return found;
}

}  // namespace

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
  bool certificate = holdsPemCertificate(f);
  std::fclose(f);
  if (!certificate) return named + " holds no PEM certificate";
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
