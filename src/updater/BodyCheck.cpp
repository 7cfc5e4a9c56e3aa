#include "updater/BodyCheck.h"

#include <algorithm>
#include <cmath>

#include "codec/Compression.h"
#include "updater/Manifest.h"

namespace preflight {

BodyCheck::BodyCheck(std::string_view value, BodyForm form, DigestCheck digest)
    : expectedMd5_(value.substr(0, value.find('_'))),
      compressed_(form == BodyForm::Deflated),
      digest_(digest == DigestCheck::On) {
  std::optional<double> size = manifestSize(value);
  // A size that is no whole number of bytes (or one no file can have) matches
  // no body, so such a record can never be saved.
  if (size && *size == std::floor(*size) && *size < 9.0e15) expected_ = static_cast<std::uint64_t>(*size);
  for (char& c : expectedMd5_) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
}

DigestCheck BodyCheck::verifying(const Settings& settings) {
  return settings.get("VERIFYFILES").switchedOn() ? DigestCheck::On : DigestCheck::Off;
}

std::uint64_t BodyCheck::bodyLimit() const {
  std::uint64_t size = expected_.value_or(0);
  // A request's limit of 0 means none; one byte past an empty file's size is
  // read and then refused by mismatch().
  return compressed_ ? deflatedSizeBound(size) : std::max<std::uint64_t>(size, 1);
}

std::uint64_t BodyCheck::inflateLimit() const { return expected_.value_or(0); }

std::string BodyCheck::mismatch(std::uint64_t written, std::string_view md5) const {
  if (!expected_) return "its record gives no whole size in bytes";
  if (written != *expected_) {
    return std::string(compressed_ ? "it inflates to " : "its body has ") + std::to_string(written) +
           " bytes where its record gives " + std::to_string(*expected_);
  }
  if (!digest_ || md5 == expectedMd5_) return "";
  if (md5.empty()) return "its MD5 could not be taken";
  return std::string(compressed_ ? "its inflated bytes have MD5 " : "its MD5 is ") + std::string(md5) +
         " where its record gives " + expectedMd5_;
}

}  // namespace preflight
