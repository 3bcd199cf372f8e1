/*
 * Tests `read_metadata` on update documents: every known field is read, unknown keys are skipped,
 * date and notes may be missing or null, and parse errors carry a line and column. `artifact_for`
 * looks up a platform's artefact, with no result for an unlisted platform.
 */
#include <gtest/gtest.h>

#include "updater/metadata.h"

namespace {

using updater::artifact_for;
using updater::read_metadata;

TEST(Metadata, ReadsEveryFieldAndSkipsUnknownKeys) {
  auto doc = read_metadata(R"({
    "version": "0.3.0", "date": "2026-12-01T10:00:00Z", "notes": "Arreglos", "channel": "stable",
    "platforms": {
      "windows-x86_64": {"url": "https://u/setup.exe", "signature": "sig-w", "size": 10},
      "darwin-aarch64": {"url": "https://u/mac", "signature": "sig-m"}
    }
  })");
  ASSERT_TRUE(doc) << json::to_string(doc.error());
  EXPECT_EQ(doc->version, "0.3.0");
  EXPECT_EQ(doc->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(doc->notes, "Arreglos");
  auto windows = artifact_for(*doc, "windows-x86_64");
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->url, "https://u/setup.exe");
  EXPECT_EQ(windows->signature, "sig-w");
  EXPECT_FALSE(artifact_for(*doc, "linux-x86_64"));  // not listed: no update for it
}

TEST(Metadata, DateAndNotesMayBeAbsentOrNull) {
  auto doc = read_metadata(R"({"version":"1.0.0","notes":null,"platforms":{}})");
  ASSERT_TRUE(doc) << json::to_string(doc.error());
  // An absent date and a null notes value both read as an empty optional.
  EXPECT_FALSE(doc->date);
  EXPECT_FALSE(doc->notes);
}

TEST(Metadata, ErrorsCarryTheirPosition) {
  // Positions point at the last character read; e.g. `{"platforms":{}}` is 16 characters, so the
  // missing version is reported at column 16, and empty input at column 0.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"platforms":{}})", "missing field `version` at line 1 column 16"},
      {R"({"version":"1.0.0"})", "missing field `platforms` at line 1 column 19"},
      {R"({"version":1,"platforms":{}})", "invalid type: integer `1`, expected a string at line 1 column 12"},
      {"{\"version\":\"1.0.0\",\n\"platforms\":{\"linux-x86_64\":{\"url\":\"u\"}}}",
       "missing field `signature` at line 2 column 39"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[]", "invalid length 0, expected struct UpdateMetadata with 4 elements at line 1 column 2"},
  };
  for (const auto& [text, message] : cases) {
    auto doc = read_metadata(text);
    ASSERT_FALSE(doc) << text;
    EXPECT_EQ(json::to_string(doc.error()), message) << text;
  }
}

}  // namespace
