/*
 * Wraps an OpenSSL digest context that each Md5 object owns from constructor to destructor. Pieces
 * go in through update, in order, and hexDigest comes last, once.
 */
#include "codec/Md5.h"

#include <openssl/evp.h>

namespace preflight {

Md5::Md5() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr); }
Md5::~Md5() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Md5::update(std::string_view data) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size());
}

std::string Md5::hexDigest() {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), d, &n);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    // High four bits first: byte 0x0a gives "0a", so MD5's 16 bytes make 32 characters.
    out += hex[d[i] >> 4];
    out += hex[d[i] & 15];
  }
  return out;
}

std::string md5Hex(std::string_view data) {
  Md5 m;
  m.update(data);
  return m.hexDigest();
}

}  // namespace preflight
