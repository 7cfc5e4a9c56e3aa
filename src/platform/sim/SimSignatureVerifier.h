#pragma once
// A keyed-digest stand-in for Ed25519 in unit tests: a signature is valid only
// for the exact message and key it was made with (two MD5 digests of key and
// message, in both orders), so forged, altered and foreign-key documents fail
// as they would with the real algorithm. The "public key" is also the signing
// key here; only the desktop verifier is asymmetric.
#include <string>
#include <string_view>

#include "platform/SignatureVerifier.h"

namespace preflight::sim {

class SimSignatureVerifier : public SignatureVerifier {
 public:
  // A kSignatureBytes signature of message by key (kPublicKeyBytes bytes).
  static std::string sign(std::string_view message, std::string_view key);
  bool verify(std::string_view message, std::string_view signature,
              std::string_view publicKey) const override;
};

}  // namespace preflight::sim
