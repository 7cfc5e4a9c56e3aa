/*
 * Checks a raw Ed25519 signature over a message; a wrong length or a failure inside OpenSSL gives
 * the same false as a signature that does not match.
 */
#include "platform/desktop/OpenSslSignatureVerifier.h"

#include <openssl/evp.h>

#include <memory>

namespace preflight {

bool OpenSslSignatureVerifier::verify(std::string_view message, std::string_view signature,
                                      std::string_view publicKey) const {
  if (signature.size() != kSignatureBytes || publicKey.size() != kPublicKeyBytes) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                  reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()),
      &EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 signs the message itself in one pass: no digest, no streaming.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Compared with 1 because EVP_DigestVerify answers 0 for a mismatch and may answer a negative
  // value for other errors, which a plain truth test would take as success.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace preflight
