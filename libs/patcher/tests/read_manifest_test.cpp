/*
 * Tests read_manifest and its part readers on the two layouts of a manifest: an object with named
 * members and a six-element array. A file entry can likewise be a named object or a row of three
 * to five values. The rejection table pins the reader's exact messages, including line and column,
 * so any change to the helper texts moves the expected columns.
 */
#include <gtest/gtest.h>

#include <string>

#include "patcher/manifest.h"

namespace patcher {
namespace {

// 64 hex characters, the length of a SHA-256 digest; only its shape matters here.
const std::string digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// A whole manifest around one `files` value, with extra members spliced in front of them.
std::string manifest_with(std::string files, std::string extra = "") {
  // `extra` comes right after the opening brace, before the normal members. A member repeated
  // there is therefore met first, and the errors point into the extra text.
  return R"({)" + extra + R"("manifest_version":3,"channel":"core","generated_at":"2026-12-01",)"
         R"("hash_algo":"sha256","base_url":"https://cdn.example/core","files":)" +
         files + "}";
}

std::string file_entry(std::string extra) {
  // `extra` follows "size", so passing another "size" makes a duplicate.
  return R"([{"path":"Game.exe","hash":")" + digest + R"(","size":12)" + extra + "}]";
}

TEST(ReadManifest, ReadsBothRecordFormsWithDefaults) {
  // "Channel" differs from "channel" only in case and is skipped as an unknown member, as is
  // "extra" with its nested values.
  auto object_form = read_manifest(manifest_with(file_entry(""), R"("Channel":1,"extra":{"a":[1,{"b":null}]},)"));
  ASSERT_TRUE(object_form) << json::to_string(object_form.error());
  EXPECT_EQ(object_form->manifest_version, 3u);
  EXPECT_EQ(object_form->channel, "core");
  EXPECT_EQ(object_form->generated_at, "2026-12-01");
  EXPECT_EQ(object_form->hash_algo, HashAlgo::Sha256);
  EXPECT_EQ(object_form->base_url, "https://cdn.example/core");
  ASSERT_EQ(object_form->files.size(), 1u);
  // Neither flag was given, so both trailing flags default to false.
  EXPECT_EQ(object_form->files[0], (ManifestFile{"Game.exe", digest, 12, false, false}));

  // Positional form: version, channel, time, hash_algo in its object form, base URL and files.
  // Whitespace before and after the value, including CR, LF and tab, is accepted.
  auto array_form = read_manifest(R"(  [3,"core","2026-12-01",{"sha256":null},"https://cdn.example/core",)"
                                  R"([["Game.exe",")" + digest + R"(",12]]])" "\r\n\t ");
  ASSERT_TRUE(array_form) << json::to_string(array_form.error());
  EXPECT_EQ(*array_form, *object_form);

  // A row may stop after three, four or five values. In the object form "deprecated" sets the
  // fifth field, and the unknown "x" is ignored.
  auto flags = read_manifest(manifest_with(R"([["a","h",1,true],["b","h",2,false,true],)"
                                           R"({"path":"c","hash":"h","size":3,"deprecated":true,"x":[]}])"));
  ASSERT_TRUE(flags) << json::to_string(flags.error());
  EXPECT_EQ(flags->files, (std::vector<ManifestFile>{{"a", "h", 1, true, false},
                                                     {"b", "h", 2, false, true},
                                                     {"c", "h", 3, false, true}}));

  auto empty = read_manifest(manifest_with("[]"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->files.empty());
}

TEST(ReadManifest, RejectsWithTheReadersMessages) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"<html></html>", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"\n  \"core\"", "invalid type: string \"core\", expected struct Manifest at line 2 column 8"},
      {"42", "invalid type: integer `42`, expected struct Manifest at line 1 column 2"},
      {"null", "invalid type: null, expected struct Manifest at line 1 column 4"},
      {manifest_with("[]") + " {}", "trailing characters at line 1 column 139"},
      {R"({"manifest_version":1,"generated_at":"x","hash_algo":"sha256","base_url":"u"})",
       "missing field `channel` at line 1 column 77"},
      {R"({"Channel":"core","manifest_version":1})", "missing field `channel` at line 1 column 39"},
      {R"({"channel":"a","channel":"a"})", "duplicate field `channel` at line 1 column 24"},
      {manifest_with("[]", R"("manifest_version":4294967296,)"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
      {manifest_with("[]", R"("manifest_version":1.5,)"),
       "invalid type: floating point `1.5`, expected u32 at line 1 column 23"},
      {manifest_with("[]", R"("manifest_version":"3",)"),
       "invalid type: string \"3\", expected u32 at line 1 column 23"},
      {manifest_with("[]", R"("channel":7,)"), "invalid type: integer `7`, expected a string at line 1 column 12"},
      {manifest_with("{}"), "invalid type: map, expected a sequence at line 1 column 134"},
      {manifest_with("[7]"), "invalid type: integer `7`, expected struct ManifestFile at line 1 column 136"},
      {manifest_with(R"([["a","h"]])"), "invalid length 2, expected struct ManifestFile with 5 elements at line 1 column 144"},
      {manifest_with(R"([["a","h",1,true,false,0]])"), "trailing characters at line 1 column 158"},
      {manifest_with(file_entry(R"(,"ignore_hash":null)")),
       "invalid type: null, expected a boolean at line 1 column 256"},
      {manifest_with(file_entry(R"(,"size":-1)")), "duplicate field `size` at line 1 column 244"},
      {manifest_with(R"([{"path":"a","hash":"h","size":-1}])"),
       "invalid value: integer `-1`, expected u64 at line 1 column 167"},
      {manifest_with(R"([{"path":"a","hash":"h","size":1.0}])"),
       "invalid type: floating point `1.0`, expected u64 at line 1 column 168"},
      {manifest_with(R"([{"path":"a","hash":"h","size":1e3}])"),
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 168"},
      {R"([1,"c","g","sha256","u"])", "invalid length 5, expected struct Manifest with 6 elements at line 1 column 24"},
      {R"([1,"c","g","sha256","u",[],0])", "trailing characters at line 1 column 28"},
      {R"({"hash_algo":"SHA256"})", "unknown variant `SHA256`, expected `sha256` at line 1 column 21"},
      {R"({"hash_algo":{"md5":null}})", "unknown variant `md5`, expected `sha256` at line 1 column 19"},
      {R"({"hash_algo":{"sha256":1}})", "invalid type: integer `1`, expected unit at line 1 column 24"},
      {R"({"hash_algo":{}})", "expected value at line 1 column 15"},
      {R"({"hash_algo":{1:null}})", "key must be a string at line 1 column 15"},
      {R"({"hash_algo":true})", "expected value at line 1 column 14"},
      {R"({"hash_algo":["sha256"]})", "expected value at line 1 column 14"},
  };
  for (const Case& c : cases) {
    auto result = read_manifest(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(json::to_string(result.error()), c.error) << c.text;
  }
}

TEST(ReadManifest, PartReadersTakeTheirOwnValues) {
  // The row form with size 0 is accepted, and both flags default to false.
  auto file = read_manifest_file(R"(["data/a.mpq","h",0])");
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, (ManifestFile{"data/a.mpq", "h", 0, false, false}));
  EXPECT_EQ(read_hash_algo(R"("sha256")"), HashAlgo::Sha256);
  // The part reader accepts both forms of hash_algo, with whitespace around them.
  EXPECT_EQ(read_hash_algo(R"( {"sha256":null} )"), HashAlgo::Sha256);
  ASSERT_FALSE(read_hash_algo(R"("sha1")"));
}

}  // namespace
}  // namespace patcher
