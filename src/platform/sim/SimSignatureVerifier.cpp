/*
 * Signs by joining two digests of key and message, and verifies by computing the same text again
 * and comparing.
 */
#include "platform/sim/SimSignatureVerifier.h"

#include "codec/Md5.h"

namespace preflight::sim {

std::string SimSignatureVerifier::sign(std::string_view message, std::string_view key) {
  std::string keyFirst(key);
  keyFirst.append(message);
  std::string messageFirst(message);
  messageFirst.append(key);
  return md5Hex(keyFirst) + md5Hex(messageFirst);
}

bool SimSignatureVerifier::verify(std::string_view message, std::string_view signature,
                                  std::string_view publicKey) const {
  // sign checks no lengths itself; its two hex digests give 32 + 32 = 64 characters.
  if (publicKey.size() != kPublicKeyBytes || signature.size() != kSignatureBytes) return false;
  return signature == sign(message, publicKey);
}

}  // namespace preflight::sim
