#pragma once
// Signature files and PUBLICKEYS entries for the sim platform's verifier.
#include <string>

#include "platform/sim/SimSignatureVerifier.h"

namespace preflight::testing {

inline std::string hexOf(const std::string& raw) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) out += std::string{digits[c >> 4], digits[c & 15]};
  return out;
}

// Two sim keys: the build trusts the first unless a test says otherwise.
inline const std::string kSimKey(32, 'k');
inline const std::string kOtherSimKey(32, 'o');

// A ".sig" file as publish writes it: the signature in hexadecimal, one line.
inline std::string simSignatureFile(const std::string& document, const std::string& key = kSimKey) {
  return hexOf(sim::SimSignatureVerifier::sign(document, key)) + "\n";
}

}  // namespace preflight::testing
