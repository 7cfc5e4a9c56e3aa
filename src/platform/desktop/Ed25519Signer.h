#pragma once
// Making Ed25519 key pairs and signing with them, for the publishing tools.
// Private keys are PEM files (PKCS #8), as OpenSSL's own tools read and write
// them; public keys are handed out as 64 hexadecimal digits, the form the
// PUBLICKEYS setting takes. Any thread.
#include <stdexcept>
#include <string>
#include <string_view>

namespace preflight {

struct SigningError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Ed25519KeyPair {
  std::string privateKeyPem;
  std::string publicKeyHex;
};

class Ed25519Signer {
 public:
  // A fresh key pair from the system's random source. Throws SigningError.
  static Ed25519KeyPair generate();
  // Reads a PEM private key; throws SigningError naming what is wrong (not an
  // Ed25519 key, unreadable PEM). The key text itself is never in a message.
  explicit Ed25519Signer(const std::string& privateKeyPem);
  ~Ed25519Signer();
  Ed25519Signer(const Ed25519Signer&) = delete;
  Ed25519Signer& operator=(const Ed25519Signer&) = delete;

  // The 64 raw signature bytes of message.
  std::string sign(std::string_view message) const;
  // A ".sig" file: the signature as 128 hexadecimal digits and a newline.
  std::string signatureFile(std::string_view message) const;
  std::string publicKeyHex() const;

 private:
  void* key_;  // EVP_PKEY
};

}  // namespace preflight
