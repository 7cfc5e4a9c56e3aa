#pragma once
// Checks detached Ed25519 signatures (RFC 8032) of the documents the launcher
// downloads. Stateless and safe on any thread.
#include <cstddef>
#include <string_view>

namespace preflight {

class SignatureVerifier {
 public:
  static constexpr std::size_t kPublicKeyBytes = 32;
  static constexpr std::size_t kSignatureBytes = 64;

  virtual ~SignatureVerifier() = default;
  // True only when `signature` (kSignatureBytes raw bytes) is a valid signature
  // of all of `message` by the key `publicKey` (kPublicKeyBytes raw bytes).
  // Any other length, or a key that is not a point of the curve, is false.
  virtual bool verify(std::string_view message, std::string_view signature,
                      std::string_view publicKey) const = 0;
};

}  // namespace preflight
