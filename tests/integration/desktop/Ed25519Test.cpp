// The desktop's Ed25519 verifier and the publishing tools' signer, through the
// same checks the launcher makes on a signed document.
#include <gtest/gtest.h>

#include "platform/desktop/Ed25519Signer.h"
#include "platform/desktop/OpenSslSignatureVerifier.h"
#include "updater/DocumentSignature.h"

namespace preflight {
namespace {

std::string fromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(Ed25519Test, TheVerifierAgreesWithThePublishedTestVector) {
  // RFC 8032, section 7.1, test 1: the empty message.
  const std::string publicKey = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  std::string signature = fromHex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5"
      "f0595bbe24655141438e7a100b");
  OpenSslSignatureVerifier verifier;
  EXPECT_TRUE(verifier.verify("", signature, publicKey));
  EXPECT_FALSE(verifier.verify("x", signature, publicKey));
  EXPECT_FALSE(verifier.verify("", signature.substr(1), publicKey));
  EXPECT_FALSE(verifier.verify("", signature, publicKey.substr(1)));
  signature[10] = static_cast<char>(signature[10] ^ 1);
  EXPECT_FALSE(verifier.verify("", signature, publicKey));
}

TEST(Ed25519Test, AGeneratedKeySignsDocumentsThatOnlyItsPublicKeyAccepts) {
  Ed25519KeyPair pair = Ed25519Signer::generate();
  Ed25519KeyPair other = Ed25519Signer::generate();
  EXPECT_EQ(pair.publicKeyHex.size(), 64u);
  EXPECT_NE(pair.privateKeyPem.find("BEGIN PRIVATE KEY"), std::string::npos);
  Ed25519Signer signer(pair.privateKeyPem);
  EXPECT_EQ(signer.publicKeyHex(), pair.publicKeyHex);

  const std::string document = "<areas/>\n<resources resversion=\"1.0.5\">http://127.0.0.1/cdn</resources>";
  OpenSslSignatureVerifier verifier;
  Settings trusting;
  trusting.set("PUBLICKEYS", TextList{pair.publicKeyHex});
  Settings trustingOther;
  trustingOther.set("PUBLICKEYS", TextList{other.publicKeyHex});
  EXPECT_EQ(DocumentSignature(trusting, &verifier).fault(document, signer.signatureFile(document)),
            std::nullopt);
  EXPECT_TRUE(DocumentSignature(trusting, &verifier).fault(document + " ", signer.signatureFile(document)));
  EXPECT_TRUE(DocumentSignature(trustingOther, &verifier).fault(document, signer.signatureFile(document)));
}

TEST(Ed25519Test, KeysThatAreNotEd25519PrivateKeysAreRefusedWithoutEchoingThem) {
  const std::string secretLooking =
      "-----BEGIN PRIVATE KEY-----\nc2VjcmV0IHNlY3JldA==\n-----END PRIVATE KEY-----\n";
  for (const std::string& pem : {std::string(), std::string("not a key"), secretLooking}) {
    try {
      Ed25519Signer signer(pem);
      ADD_FAILURE() << "accepted " << pem;
    } catch (const SigningError& e) {
      EXPECT_EQ(std::string(e.what()).find("c2VjcmV0"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace preflight
