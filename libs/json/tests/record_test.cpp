// Typed reading from record descriptions: both forms, defaults, every value rule and message.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "json/read.h"

namespace {

// Reading matches the name exactly, so "SHA256" is an unknown variant in ManifestFault.
enum class Algo { Sha256 };
constexpr auto json_variants(Algo) { return std::array{json::Variant{Algo::Sha256, "sha256"}}; }

struct File {
  std::string path;
  std::string hash;
  std::uint64_t size = 0;
  bool ignore_hash = false;
  bool deprecated = false;

  // The record name appears in type and length messages. A required field that is absent is
  // reported missing, while field() ones keep their defaults. In array form the values follow this
  // order, so the three required values come first and the two flags may follow.
  static constexpr auto json_record() {
    return json::record("ManifestFile", json::required("path", &File::path), json::required("hash", &File::hash),
                        json::required("size", &File::size), json::field("ignore_hash", &File::ignore_hash),
                        json::field("deprecated", &File::deprecated));
  }
  bool operator==(const File&) const = default;
};

struct Manifest {
  // Read as u32, so 4294967296, one past its maximum, is an invalid value.
  std::uint32_t manifest_version = 0;
  std::string channel;
  std::string generated_at;
  Algo hash_algo = Algo::Sha256;
  std::string base_url;
  std::vector<File> files;

  static constexpr auto json_record() {
    return json::record("Manifest", json::required("manifest_version", &Manifest::manifest_version),
                        json::required("channel", &Manifest::channel),
                        json::required("generated_at", &Manifest::generated_at),
                        json::required("hash_algo", &Manifest::hash_algo),
                        json::required("base_url", &Manifest::base_url), json::required("files", &Manifest::files));
  }
};

struct Realm {
  std::string realm_ip;
  std::uint16_t realm_port = 0;
  // Keys go into a std::map, so iteration is sorted and a repeated key keeps its last value.
  std::map<std::string, std::string> manifests;
  // Left empty both when absent and when given null.
  std::optional<std::string> launcher_version;
  std::optional<std::string> launcher_download_url;

  static constexpr auto json_record() {
    return json::record("RealmConfig", json::required("realm_ip", &Realm::realm_ip),
                        json::required("realm_port", &Realm::realm_port),
                        json::required("manifests", &Realm::manifests),
                        json::field("launcher_version", &Realm::launcher_version),
                        json::field("launcher_download_url", &Realm::launcher_download_url));
  }
};

struct Case {
  std::string text;
  std::string error;
  // Names each parameter by its input text in test output.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }
};

template <class T>
std::string error_of(const std::string& text) {
  auto value = json::read<T>(text);
  return value ? "accepted" : json::to_string(value.error());
}

class FileFault : public testing::TestWithParam<Case> {};
TEST_P(FileFault, Rejects) { EXPECT_EQ(error_of<File>(GetParam().text), GetParam().error); }

INSTANTIATE_TEST_SUITE_P(Record, FileFault, testing::Values(
    Case{R"(5)", "invalid type: integer `5`, expected struct ManifestFile at line 1 column 1"},
    Case{R"( "x")", "invalid type: string \"x\", expected struct ManifestFile at line 1 column 4"},
    Case{R"(null)", "invalid type: null, expected struct ManifestFile at line 1 column 4"},
    Case{R"({"hash":"h","size":1})", "missing field `path` at line 1 column 21"},
    Case{R"({"Path":"a","hash":"h","size":1})", "missing field `path` at line 1 column 32"},
    Case{R"({"size":1})", "missing field `path` at line 1 column 10"},
    Case{R"({"path":"a","path":"a","hash":"h","size":1})", "duplicate field `path` at line 1 column 18"},
    Case{R"({"path":"a","pa\u0074h":)", "duplicate field `path` at line 1 column 23"},
    Case{R"({"path":1})", "invalid type: integer `1`, expected a string at line 1 column 9"},
    Case{R"({"path":{}})", "invalid type: map, expected a string at line 1 column 8"},
    Case{R"({"path":["a"]})", "invalid type: sequence, expected a string at line 1 column 8"},
    Case{R"({"size":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 10"},
    Case{R"({"size":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 11"},
    Case{R"({"size":1e3})", "invalid type: floating point `1000.0`, expected u64 at line 1 column 11"},
    Case{R"({"size":18446744073709551616})",
         "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 28"},
    Case{R"({"size":"2"})", "invalid type: string \"2\", expected u64 at line 1 column 11"},
    Case{R"({"ignore_hash":null})", "invalid type: null, expected a boolean at line 1 column 19"},
    Case{R"({"ignore_hash":"tr\"ue"})", "invalid type: string \"tr\\\"ue\", expected a boolean at line 1 column 23"},
    Case{R"({"ignore_hash":0})", "invalid type: integer `0`, expected a boolean at line 1 column 16"},
    Case{R"({"path":"a",})", "trailing comma at line 1 column 13"},
    Case{R"({"path":"a" "hash":"h"})", "expected `,` or `}` at line 1 column 13"},
    Case{R"({"path":"a","hash":"h","size":1} {})", "trailing characters at line 1 column 34"},
    Case{R"({"x":[1,],"path":"a","hash":"h","size":1})", "expected value at line 1 column 9"},
    Case{R"({"x":{"a":1,}})", "key must be a string at line 1 column 13"},
    Case{R"({"x":[{"a" 1}]})", "expected `:` at line 1 column 12"},
    Case{R"({"x":[1}})", "expected `,` or `]` at line 1 column 8"},
    Case{R"({"x":"\q"})", "invalid escape at line 1 column 8"},
    Case{R"({"x":[)", "EOF while parsing a list at line 1 column 6"},
    Case{R"({"x":{"a")", "EOF while parsing an object at line 1 column 9"},
    Case{R"(["a","h"])", "invalid length 2, expected struct ManifestFile with 5 elements at line 1 column 9"},
    Case{R"([])", "invalid length 0, expected struct ManifestFile with 5 elements at line 1 column 2"},
    Case{R"(["a","h",1,true,false,0])", "trailing characters at line 1 column 23"},
    Case{R"(["a","h",1,true,false,])", "trailing comma at line 1 column 23"},
    Case{R"(["a","h",1,true,false)", "EOF while parsing a list at line 1 column 21"},
    Case{R"(["a","h",1,true,false})", "trailing characters at line 1 column 22"},
    Case{R"(["a","h",1,true,false 0])", "trailing characters at line 1 column 23"},
    Case{R"({"size":-)", "EOF while parsing a value at line 1 column 9"},
    Case{R"({"size":1e99999999999})", "number out of range at line 1 column 20"},
    Case{R"({"path":-1e99999999999})", "number out of range at line 1 column 21"},
    Case{R"({"size":"\u0085"})", "invalid type: string \"\\u{85}\", expected u64 at line 1 column 16"},
    // A skipped value is checked less closely: a number cut off in it is only invalid, and its
    // size is never looked at.
    Case{R"({"x":-)", "invalid number at line 1 column 6"},
    Case{R"({"x":[1.)", "invalid number at line 1 column 8"},
    Case{R"({"x":1e)", "invalid number at line 1 column 7"},
    Case{R"({"x":1e99999999999,"path":"a","hash":"h","size":1})", "accepted"},
    Case{R"(["a","h",1 true])", "expected `,` or `]` at line 1 column 12"},
    Case{R"(["a","h",1,null])", "invalid type: null, expected a boolean at line 1 column 15"}));

// The object form, the short array form and an object padded with unknown keys all yield the same
// File. Unknown keys may repeat and hold any value, and \/ decodes to a slash.
TEST(Record, ObjectAndArrayFormsFillDefaults) {
  File expected{"a/b.dll", "00ff", 7, false, false};
  for (const char* text : {R"({"path":"a/b.dll","hash":"00ff","size":7})", R"(["a/b.dll","00ff",7])",
                           R"( {"size":7,"Channel":1,"hash":"00ff","x":{"y":[1,{"z":null}],"w":-2.5e-3},
                               "path":"a\/b.dll","x":true} )"}) {
    auto file = json::read<File>(text);
    // On failure the streamed text is the error message, so a broken case shows why it was
    // rejected.
    ASSERT_TRUE(file) << json::to_string(file.error());
    EXPECT_EQ(*file, expected) << text;
  }
  // A fourth array element fills ignore_hash and leaves deprecated at its default.
  auto flagged = json::read<File>(R"(["p","h",1,true])");
  ASSERT_TRUE(flagged);
  EXPECT_EQ(*flagged, (File{"p", "h", 1, true, false}));
}

TEST(Record, SkipsUnknownValuesOfAnyDepth) {
  // 5000 levels are accepted under an unknown key, far beyond the 128 that json::parse rejects, so
  // skipped values are not held to that depth.
  std::string deep(5000, '[');
  deep += std::string(5000, ']');
  EXPECT_EQ(error_of<File>(R"({"path":"a","hash":"h","size":1,"deep":)" + deep + "}"), "accepted");
}

constexpr std::string_view manifest_text = R"({
  "manifest_version": 3,
  "channel": "base",
  "generated_at": "2026-01-01",
  "hash_algo": "sha256",
  "base_url": "https://cdn.example/base/",
  "files": [
    {"path": "Game.exe", "hash": "aa", "size": 10},
    ["BH.dll", "bb", 20, true],
    {"path": "old.mpq", "hash": "cc", "size": 0, "deprecated": true}
  ]
})";

TEST(Record, ReadsNestedRecordsInOrder) {
  auto manifest = json::read<Manifest>(manifest_text);
  ASSERT_TRUE(manifest) << json::to_string(manifest.error());
  EXPECT_EQ(manifest->manifest_version, 3u);
  EXPECT_EQ(manifest->channel, "base");
  EXPECT_EQ(manifest->base_url, "https://cdn.example/base/");
  // The list mixes object and array forms, and each entry keeps the defaults for the flags it
  // omits.
  EXPECT_EQ(manifest->files, (std::vector<File>{{"Game.exe", "aa", 10, false, false},
                                                {"BH.dll", "bb", 20, true, false},
                                                {"old.mpq", "cc", 0, false, true}}));
  // hash_algo may also be an object whose one key is the variant name with a null value, and an
  // empty files list is accepted.
  auto empty = json::read<Manifest>(R"([1,"c","g",{"sha256":null},"u",[]])");
  ASSERT_TRUE(empty) << json::to_string(empty.error());
  EXPECT_TRUE(empty->files.empty());
}

class ManifestFault : public testing::TestWithParam<Case> {};
TEST_P(ManifestFault, Rejects) {
  // `$` in a case stands for the rest of a valid manifest after its first member.
  std::string text = GetParam().text;
  // Only the first $ is replaced. After {"manifest_version":1, the expansion brings the text to
  // 101 characters before whatever follows.
  if (auto at = text.find('$'); at != std::string::npos) {
    text.replace(at, 1, R"("channel":"c","generated_at":"g","hash_algo":"sha256","base_url":"u","files":[])");
  }
  EXPECT_EQ(error_of<Manifest>(text), GetParam().error);
}

// Empty input fails at column 0, and a leading UTF-8 byte order mark is not skipped. With $
// expanded, the repeated channel key ends at column 111 (101, the comma, then nine characters) and
// the trailing [ is at 104. A variant is its exact name as a string, or an object with that single
// key and a null value. A second member, an empty object or any other kind of value fails with
// expected value.
INSTANTIATE_TEST_SUITE_P(Record, ManifestFault, testing::Values(
    Case{"", "EOF while parsing a value at line 1 column 0"},
    Case{"<html><body>", "expected value at line 1 column 1"},
    Case{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    Case{R"("x")", "invalid type: string \"x\", expected struct Manifest at line 1 column 3"},
    Case{"{}", "missing field `manifest_version` at line 1 column 2"},
    Case{R"({"manifest_version":1,"generated_at":"g"})", "missing field `channel` at line 1 column 41"},
    Case{R"({"manifest_version":4294967296,$})", "invalid value: integer `4294967296`, expected u32 at line 1 column 30"},
    Case{R"({"manifest_version":-1,$})", "invalid value: integer `-1`, expected u32 at line 1 column 22"},
    Case{R"({"manifest_version":1.5,$})", "invalid type: floating point `1.5`, expected u32 at line 1 column 23"},
    Case{R"({"manifest_version":1,$,"channel":"c"})", "duplicate field `channel` at line 1 column 111"},
    Case{R"({"manifest_version":1,$} [])", "trailing characters at line 1 column 104"},
    Case{R"({"manifest_version":1,$}  )", "accepted"},
    Case{R"({"hash_algo":"SHA256"})", "unknown variant `SHA256`, expected `sha256` at line 1 column 21"},
    Case{R"({"hash_algo":{"md5":null}})", "unknown variant `md5`, expected `sha256` at line 1 column 19"},
    Case{R"({"hash_algo":{"sha256":1}})", "invalid type: integer `1`, expected unit at line 1 column 24"},
    Case{R"({"hash_algo":{"sha256":null,"x":1}})", "expected value at line 1 column 28"},
    Case{R"({"hash_algo":{"sha256" null}})", "expected `:` at line 1 column 24"},
    Case{R"({"hash_algo":{}})", "expected value at line 1 column 15"},
    Case{R"({"hash_algo":{1:null}})", "key must be a string at line 1 column 15"},
    Case{R"({"hash_algo":5})", "expected value at line 1 column 14"},
    Case{R"({"hash_algo":null})", "expected value at line 1 column 14"},
    Case{R"({"hash_algo":[]})", "expected value at line 1 column 14"},
    Case{R"({"hash_algo":)", "EOF while parsing a value at line 1 column 13"},
    Case{R"({"files":{}})", "invalid type: map, expected a sequence at line 1 column 9"},
    Case{R"({"files":null})", "invalid type: null, expected a sequence at line 1 column 13"},
    Case{R"({"files":[5]})", "invalid type: integer `5`, expected struct ManifestFile at line 1 column 11"},
    Case{R"({"files":[{"path":"a","hash":"h","size":1},]})", "trailing comma at line 1 column 44"},
    Case{R"([1,"c","g","sha256","u"])", "invalid length 5, expected struct Manifest with 6 elements at line 1 column 24"},
    Case{R"([1,"c","g","sha256","u",[],7])", "trailing characters at line 1 column 28"}));

TEST(Record, MapsKeepKeyOrderAndLastValue) {
  // The second "a" replaces the first without the duplicate error that record fields give, and
  // std::map orders the keys as a, ab, b.
  auto realm = json::read<Realm>(R"({"realm_ip":"h","realm_port":6112,
      "manifests":{"b":"2","a":"1","ab":"4","a":"3"},"launcher_version":null})");
  ASSERT_TRUE(realm) << json::to_string(realm.error());
  EXPECT_EQ(realm->manifests, (std::map<std::string, std::string>{{"a", "3"}, {"ab", "4"}, {"b", "2"}}));
  // Copies to a vector to check that iteration starts at the smallest key.
  EXPECT_EQ(std::vector(realm->manifests.begin(), realm->manifests.end()).front().first, "a");
  EXPECT_FALSE(realm->launcher_version);
  EXPECT_FALSE(realm->launcher_download_url);

  // Four elements: 65535 is the largest u16, and the fourth fills launcher_version, leaving the
  // fifth field empty.
  auto short_form = json::read<Realm>(R"(["h",65535,{},"1.2"])");
  ASSERT_TRUE(short_form) << json::to_string(short_form.error());
  EXPECT_EQ(short_form->realm_port, 65535);
  EXPECT_EQ(short_form->launcher_version, "1.2");
  EXPECT_FALSE(short_form->launcher_download_url);
}

class RealmFault : public testing::TestWithParam<Case> {};
TEST_P(RealmFault, Rejects) { EXPECT_EQ(error_of<Realm>(GetParam().text), GetParam().error); }

// 65536 is one past the u16 maximum, so it is an invalid value. A five-field record rejects two
// elements as too short and a sixth as trailing characters, and an unfinished null fails with
// expected ident.
INSTANTIATE_TEST_SUITE_P(Record, RealmFault, testing::Values(
    Case{"{}", "missing field `realm_ip` at line 1 column 2"},
    Case{R"({"realm_port":65536})", "invalid value: integer `65536`, expected u16 at line 1 column 19"},
    Case{R"({"realm_port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 16"},
    Case{R"({"realm_port":1.5})", "invalid type: floating point `1.5`, expected u16 at line 1 column 17"},
    Case{R"({"realm_port":"1"})", "invalid type: string \"1\", expected u16 at line 1 column 17"},
    Case{R"({"manifests":[]})", "invalid type: sequence, expected a map at line 1 column 13"},
    Case{R"({"manifests":{"a":1}})", "invalid type: integer `1`, expected a string at line 1 column 19"},
    Case{R"({"manifests":{"a":"x",}})", "trailing comma at line 1 column 23"},
    Case{R"({"launcher_version":5})", "invalid type: integer `5`, expected a string at line 1 column 21"},
    Case{R"({"launcher_version":nul})", "expected ident at line 1 column 24"},
    Case{R"(["h",1])", "invalid length 2, expected struct RealmConfig with 5 elements at line 1 column 7"},
    Case{R"(["h",1,{},null,null,null])", "trailing characters at line 1 column 21"},
    Case{R"(["h",1,{},null,null}])", "trailing characters at line 1 column 20"}));

TEST(Record, RejectsNestingBeyondTheLimit) {
  using Deep = std::vector<std::vector<std::string>>;
  // Nested sequences are read element by element, and a sequence where a string is expected is an
  // invalid type.
  EXPECT_EQ(error_of<Deep>("[[]]"), "accepted");
  EXPECT_EQ(error_of<std::vector<std::string>>("[\"a\",[]]"),
            "invalid type: sequence, expected a string at line 1 column 5");
  // 200 open brackets under the unknown key x run to the end of input. The error is EOF at column
  // 226, the last bracket after the 26-character prefix, rather than a depth error.
  std::string deep = R"({"manifest_version":1,"x":)" + std::string(200, '[');
  EXPECT_EQ(error_of<Manifest>(deep), "EOF while parsing a list at line 1 column 226");
}

}  // namespace
