#pragma once
// Ed25519 signature checks with OpenSSL's libcrypto. Stateless; any thread.
#include "platform/SignatureVerifier.h"

namespace preflight {

class OpenSslSignatureVerifier : public SignatureVerifier {
 public:
  bool verify(std::string_view message, std::string_view signature,
              std::string_view publicKey) const override;
};

}  // namespace preflight
