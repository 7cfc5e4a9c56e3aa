/*
 * Wraps OpenSSL's EVP calls to make Ed25519 keys, read them from PEM and sign with them.
 * generate() gives back text only, so a caller who wants to sign passes that PEM to the
 * constructor, which keeps the parsed key in key_ until the destructor frees it. sign() yields raw
 * bytes; signatureFile() and publicKeyHex() turn bytes into text through the same hexOf().
 */
#include "platform/desktop/Ed25519Signer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace preflight {
namespace {

// The header holds the key as void*, which spares its users the OpenSSL includes; this is the one
// place that casts it back.
EVP_PKEY* pkey(void* key) { return static_cast<EVP_PKEY*>(key); }

std::string hexOf(const unsigned char* bytes, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

std::string publicHexOf(EVP_PKEY* key) {
  unsigned char raw[32];
  std::size_t n = sizeof raw;
  // n goes in as the room in raw and comes out as the length written, which must be the full 32
  // bytes.
  if (EVP_PKEY_get_raw_public_key(key, raw, &n) != 1 || n != sizeof raw) {
    throw SigningError("cannot read the public half of the key");
  }
  return hexOf(raw, n);
}

std::string privatePemOf(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  // No cipher and no passphrase are given, so the PEM text is not encrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw SigningError("cannot write the private key as PEM");
  }
  char* data = nullptr;
  // data points into the BIO's own buffer, so the bytes are copied into the string before bio is
  // freed.
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

}  // namespace

Ed25519KeyPair Ed25519Signer::generate() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                          &EVP_PKEY_free);
  if (!key) throw SigningError("cannot make an Ed25519 key pair");
  return {privatePemOf(key.get()), publicHexOf(key.get())};
}

Ed25519Signer::Ed25519Signer(const std::string& privateKeyPem) : key_(nullptr) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())), &BIO_free);
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (!key) throw SigningError("not a PEM private key");
  if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
    // Freed by hand, because a constructor that throws never gets its destructor run.
    EVP_PKEY_free(key);
    throw SigningError("not an Ed25519 private key");
  }
  key_ = key;
}

Ed25519Signer::~Ed25519Signer() { EVP_PKEY_free(pkey(key_)); }

std::string Ed25519Signer::sign(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char signature[64];
  std::size_t n = sizeof signature;
  // The digest argument stays null because Ed25519 hashes internally. It also signs in one call
  // only, so the whole message must be in memory.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey(key_)) != 1 ||
      EVP_DigestSign(ctx.get(), signature, &n, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1) {
    throw SigningError("signing failed");
  }
  return std::string(reinterpret_cast<const char*>(signature), n);
}

std::string Ed25519Signer::signatureFile(std::string_view message) const {
  std::string raw = sign(message);
  return hexOf(reinterpret_cast<const unsigned char*>(raw.data()), raw.size()) + "\n";
}

std::string Ed25519Signer::publicKeyHex() const { return publicHexOf(pkey(key_)); }

}  // namespace preflight
