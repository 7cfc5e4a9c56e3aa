#pragma once
// Signed documents: when the build's PUBLICKEYS setting names one or more
// Ed25519 public keys, an area list or manifest is accepted only with a
// detached signature by one of them, served beside it under its name + ".sig".
// The signature covers the document's bytes exactly as served (a manifest
// still deflated), and is checked before anything parses them.
//
// PUBLICKEYS: a list of texts (settings file) or one text (the area list's
// config element), each key 64 hexadecimal digits; in a text, keys are
// separated by commas or white space. A signature file holds 128 hexadecimal
// digits, white space around them allowed. Engine thread only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/SignatureVerifier.h"
#include "settings/Settings.h"

namespace preflight {

class DocumentSignature {
 public:
  // A signature file is a line of text; anything longer is not one.
  static constexpr std::size_t kMaxSignatureFileBytes = 1024;

  // Reads PUBLICKEYS. Entries that are not keys are logged and left out; a
  // setting with entries but no valid key still requires signatures, so
  // every document is then refused.
  DocumentSignature(const Settings& settings, const SignatureVerifier* verifier);

  // False when the build asks for no signatures: documents are used as served.
  bool required() const { return required_; }
  // Why the document is refused, or nullopt when one of the keys signed it.
  std::optional<std::string> fault(std::string_view document, std::string_view signatureFile) const;

  // One event of the request for the document's signature file. `done` is
  // false for events that do not end the request; `fault` is set when the
  // document is refused: the signature could not be fetched, or does not
  // prove it.
  struct Verdict {
    bool done = false;
    std::optional<std::string> fault;
  };
  Verdict onSignatureEvent(const std::string& event, HttpRequest& request, std::string_view document) const;

  // Where the signature of the document at `url` is served: ".sig" after the
  // path, before any query.
  static std::string signatureUrl(const std::string& url);

 private:
  const SignatureVerifier* verifier_;
  std::vector<std::string> keys_;  // raw key bytes
  bool required_ = false;
};

}  // namespace preflight
