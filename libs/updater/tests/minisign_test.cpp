// Keys and signatures made by the minisign tool, checked by our reader and verifier.
#include <gtest/gtest.h>

#include "support.h"
#include "test_support/temp_dir.h"
#include "updater/minisign.h"

namespace {

using namespace updater;
using namespace updater::testing;
using Kind = UpdateError::Kind;

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = make_keys(dir_.path(), "release");
    file_ = dir_.path() / "artefact.bin";
    // A long body ends in a three-character marker, so the tampering below can change only its
    // last byte.
    write_file(file_, std::string(300000, 'x') + "end");
  }

  // The key is read through the Base64 setting path, the same way the updater reads its configured
  // key.
  PublicKey key() const { return read_public_key_setting(keys_.setting).value(); }

  std::expected<void, UpdateError> verify(const std::string& signature_text, const PublicKey& key) const {
    auto signature = read_signature(signature_text);
    // A parse failure is returned as it stands, so a malformed signature fails the same way as a
    // failed check.
    if (!signature) return std::unexpected(signature.error());
    return verify_file(key, *signature, file_);
  }

  test_support::TempDir dir_;
  KeyPair keys_;
  std::filesystem::path file_;
};

TEST_F(MinisignTest, PreHashedAndLegacySignaturesVerify) {
  for (bool legacy : {false, true}) {
    // The same key must verify both signature kinds, and the trusted comment must read back
    // verbatim.
    auto text = sign(keys_, file_, "version:1.0.0 platform:linux-x86_64", legacy);
    auto signature = read_signature(text).value();
    EXPECT_EQ(signature.algorithm, legacy ? Signature::Algorithm::Legacy : Signature::Algorithm::Prehashed);
    EXPECT_EQ(signature.trusted_comment, "version:1.0.0 platform:linux-x86_64");
    auto verified = verify(text, key());
    EXPECT_TRUE(verified) << (legacy ? "legacy: " : "pre-hashed: ") << verified.error().message;
  }
  // The key id reads as the tool prints it in the public key's comment.
  EXPECT_NE(read_file(keys_.public_file).find("minisign public key " + key_id_text(key().key_id)),
            std::string::npos);
}

// One key in sixteen has an id that starts with a zero, which the tool leaves out.
TEST(MinisignKeyId, ReadsAsTheToolPrintsIt) {
  const struct {
    KeyId id;
    const char* text;
  } cases[] = {
      {{0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01}, "123456789ABCDEF"},
      {{0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe}, "FEDCBA9876543210"},
      {{0x05, 0, 0, 0, 0, 0, 0, 0}, "5"},
      {{}, "0"},
  };
  // Key id bytes print in reverse order as upper-case hex, so the first case reads 01…EF, shown
  // without its leading zero.
  for (const auto& c : cases) EXPECT_EQ(key_id_text(c.id), c.text);
}

TEST_F(MinisignTest, TamperedFileOtherKeyAndEditedCommentFail) {
  const std::string text = sign(keys_, file_, "version:1.0.0");
  const std::string legacy = sign(keys_, file_, "version:1.0.0", true);
  auto other = read_public_key_setting(make_keys(dir_.path(), "other").setting).value();

  auto by_other = verify(text, other);
  ASSERT_FALSE(by_other);
  EXPECT_EQ(by_other.error().kind, Kind::WrongKey);
  // The message names the signature's key id first and the expected key's id second.
  EXPECT_EQ(by_other.error().message, "the update is signed by another key (key id " +
                                          key_id_text(key().key_id) + ", expected " +
                                          key_id_text(other.key_id) + ")");

  // Another key under this key's id is still refused by the signature itself.
  PublicKey impostor = other;
  // With a matching id, the id check passes and only the cryptographic check can refuse the key,
  // giving Unverified.
  impostor.key_id = key().key_id;
  EXPECT_EQ(verify(text, impostor).error().kind, Kind::Unverified);

  std::string edited = text;
  // "version:1.0.0" is 13 characters, so the comment is replaced with text of the same length and
  // only its signed content changes.
  edited.replace(edited.find("version:1.0.0"), 13, "version:9.9.9");
  auto comment = verify(edited, key());
  ASSERT_FALSE(comment);
  EXPECT_EQ(comment.error().message,
            "the update signature's trusted comment is not signed by the updater's key");

  // Only the last byte changes; the pre-hashed and legacy forms must both fail with the same kind
  // and message.
  write_file(file_, std::string(300000, 'x') + "enD");
  for (const auto& signature : {text, legacy}) {
    auto tampered = verify(signature, key());
    ASSERT_FALSE(tampered);
    EXPECT_EQ(tampered.error().kind, Kind::Unverified);
    EXPECT_EQ(tampered.error().message, "the update's signature does not match the downloaded file");
  }
}

TEST(MinisignText, MalformedKeysAndSignatures) {
  const std::string key_line = "RWR0lUmvFrmSkpOwgeRsz79wRaEttqXJhKLYksKu0B/IQGIfOI5520k/";
  const std::string comment = "untrusted comment: minisign public key 9292B916AF499574\n";
  EXPECT_TRUE(read_public_key(comment + key_line + "\n"));
  // The trailing newline after the key line is optional.
  EXPECT_TRUE(read_public_key(comment + key_line));

  const std::pair<std::string, std::string> keys[] = {
      {key_line, "expected a comment line and a key line"},
      {"comment\n" + key_line, "the first line is not an untrusted comment"},
      {comment + key_line.substr(4), "the key line is not Base64 of 42 bytes"},
      {comment + "RWR0lUmvFrmSkpOwgeRsz79wRaEttqXJhKLYksKu0B/IQGIfOI5520k!",
       "the key line is not Base64 of 42 bytes"},
      {comment + "RUR0lUmvFrmSkpOwgeRsz79wRaEttqXJhKLYksKu0B/IQGIfOI5520k/", "the key is not an Ed25519 key"},
  };
  // Every malformed key is reported as BadKey, with its reason after a fixed prefix.
  for (const auto& [text, why] : keys) {
    auto key = read_public_key(text);
    ASSERT_FALSE(key) << text;
    EXPECT_EQ(key.error().kind, Kind::BadKey);
    EXPECT_EQ(key.error().message, "invalid updater public key: " + why) << text;
  }
  // An empty setting means updates are not configured, which is a distinct kind from a malformed
  // key.
  EXPECT_EQ(read_public_key_setting("").error().message, "updates are not configured in this build");
  EXPECT_EQ(read_public_key_setting("").error().kind, Kind::NotConfigured);
  EXPECT_EQ(read_public_key_setting("not base64").error().message,
            "invalid updater public key: the setting is not Base64");

  const std::string main =
      "RUR0lUmvFrmSkphpxLj6HzmfuLO3DmAGk2HWByyL6hT2PvJx58nuWmLig79BfRsv6HatBEARgnFXuxfT4JGu8IhJeIY7oj3lLwg=";
  const std::string global =
      "ECgwG8W2mym624adzUxcjR7gDVUoKP9CrIWCHFAyIh2/aQnfnncTR/FZsoC7PeHGZznWVLn3yA1E3uBQep8fCw==";
  const std::string head = "untrusted comment: signature\n";
  // A well-formed signature has four lines: an untrusted comment, the signature, the trusted
  // comment and the global signature.
  EXPECT_TRUE(read_signature(head + main + "\ntrusted comment: t\n" + global + "\n"));
  const std::pair<std::string, std::string> signatures[] = {
      {head + main + "\ntrusted comment: t\n", "expected four lines"},
      {"x\n" + main + "\ntrusted comment: t\n" + global, "the first line is not an untrusted comment"},
      {head + main + "\ncomment: t\n" + global, "the third line is not a trusted comment"},
      {head + main.substr(4) + "\ntrusted comment: t\n" + global,
       "the signature line is not Base64 of 74 bytes"},
      {head + main + "\ntrusted comment: t\n" + global.substr(4),
       "the global signature is not Base64 of 64 bytes"},
      {head + "RXR0" + main.substr(4) + "\ntrusted comment: t\n" + global, "unknown signature algorithm"},
  };
  // Each case breaks one line: a missing line, a wrong line prefix, a shortened Base64 value or
  // changed leading characters, and each is reported as BadSignature with its reason.
  for (const auto& [text, why] : signatures) {
    auto signature = read_signature(text);
    ASSERT_FALSE(signature) << text;
    EXPECT_EQ(signature.error().kind, Kind::BadSignature);
    EXPECT_EQ(signature.error().message, "invalid update signature: " + why) << text;
  }
}

}  // namespace
