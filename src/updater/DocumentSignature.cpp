/*
 * Turns PUBLICKEYS into raw keys once, at construction, and then judges documents against them
 * without changing any state. A signature request's events go to onSignatureEvent, which waits for
 * the final one, refuses failed fetches and passes the body to fault. There the signature is
 * decoded and the keys are tried in order until one verifies. A finished verdict without a fault
 * means the document is accepted.
 */
#include "updater/DocumentSignature.h"

#include "platform/HttpEvent.h"
#include "platform/Log.h"

namespace preflight {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Raw bytes of exactly `bytes` bytes written in hexadecimal, or nullopt.
std::optional<std::string> fromHex(std::string_view text, std::size_t bytes) {
  // The length is settled first, so reading in pairs cannot run past the end: 32 bytes need
  // exactly 64 characters, and an odd count never matches.
  if (text.size() != bytes * 2) return std::nullopt;
  std::string out;
  out.reserve(bytes);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = hexDigit(text[i]);
    int low = hexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

bool isSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::vector<std::string> splitKeys(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSeparator(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !isSeparator(text[i])) ++i;
    // Trailing separators leave start at the end of the text, and this test keeps them from adding
    // an empty key: "a, b," gives "a" and "b".
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

std::vector<std::string> keyEntries(const Value& setting) {
  std::vector<std::string> out;
  if (setting.isText()) return splitKeys(setting.asText());
  if (setting.isList()) {
    for (const std::string& entry : setting.asList()) {
      // List entries are split too, so one entry may hold several keys and a blank one adds none.
      for (std::string& key : splitKeys(entry)) out.push_back(std::move(key));
    }
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  // A comma only separates keys; beside a signature it is left in place and makes the decoding
  // fail.
  auto isSpace = [](char c) { return c != ',' && isSeparator(c); };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

DocumentSignature::DocumentSignature(const Settings& settings, const SignatureVerifier* verifier)
    : verifier_(verifier) {
  for (const std::string& entry : keyEntries(settings.get("PUBLICKEYS"))) {
    // Set before the entry is decoded; set only for valid keys, a setting with nothing but
    // mistyped ones would turn the check off.
    required_ = true;
    if (std::optional<std::string> key = fromHex(entry, SignatureVerifier::kPublicKeyBytes)) {
      keys_.push_back(std::move(*key));
    } else {
      log::print("PUBLICKEYS: \"" + entry + "\" is not a public key (64 hexadecimal digits); left out");
    }
  }
}

std::optional<std::string> DocumentSignature::fault(std::string_view document,
                                                    std::string_view signatureFile) const {
  if (!verifier_) return "this platform cannot check signatures";
  if (keys_.empty()) return "PUBLICKEYS holds no valid public key";
  if (signatureFile.size() > kMaxSignatureFileBytes) return "the signature file is too long";
  std::optional<std::string> signature = fromHex(trimmed(signatureFile), SignatureVerifier::kSignatureBytes);
  if (!signature) return "the signature file is not 128 hexadecimal digits";
  for (const std::string& key : keys_) {
    if (verifier_->verify(document, *signature, key)) return std::nullopt;
  }
  return "the signature matches none of the " + std::to_string(keys_.size()) + " public keys";
}

DocumentSignature::Verdict DocumentSignature::onSignatureEvent(const std::string& event, HttpRequest& request,
                                                               std::string_view document) const {
  HttpEvent kind = classifyHttpEvent(event, request);
  // The empty verdict has done false, so its unset fault means "keep waiting", not acceptance.
  if (!isFinalHttpEvent(kind)) return {};
  if (kind != HttpEvent::Completed) {
    return {true, "its signature " + request.url() + " could not be fetched (" + event + ", error " +
                      std::to_string(request.errorCode()) + ")"};
  }
  if (request.statusCode() != 200) {
    return {true,
            "its signature " + request.url() + " answered status " + std::to_string(request.statusCode())};
  }
  // The length is tested before body() is asked for, so an oversized answer is refused without its
  // text being read.
  if (request.bodyLength() > kMaxSignatureFileBytes) return {true, "its signature file is too long"};
  return {true, fault(document, request.body())};
}

std::string DocumentSignature::signatureUrl(const std::string& url) {
  std::size_t query = url.find('?');
  if (query == std::string::npos) return url + ".sig";
  // For example, "a/list.xml?v=2" becomes "a/list.xml.sig?v=2"; a suffix at the very end would
  // alter the query and still name the document.
  return url.substr(0, query) + ".sig" + url.substr(query);
}

}  // namespace preflight
