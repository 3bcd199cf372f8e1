// Writers: the configuration file's pretty form byte for byte, the compact reply form, escapes
// and numbers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/read.h"
#include "json/write.h"
#include "test_support/config_file.h"

namespace {

// Nine fields, the count the positional-form error below reports; `id` and `location` must be
// present when read, and absent others take these defaults.
struct Game {
  std::string id;
  std::string location;
  std::uint32_t instances = 1;
  bool override_bh_cfg = false;
  std::vector<std::string> flags = {"-w", "-skiptobnet"};
  std::string hd_version = "ninguno";
  std::string maphack_version = "ninguno";
  bool windowed = true;
  bool maphack = true;

  // This order is both the written order and the order in which a record's array form is read.
  static constexpr auto json_record() {
    return json::record("Game", json::required("id", &Game::id), json::required("location", &Game::location),
                        json::field("instances", &Game::instances),
                        json::field("override_bh_cfg", &Game::override_bh_cfg), json::field("flags", &Game::flags),
                        json::field("hd_version", &Game::hd_version),
                        json::field("maphack_version", &Game::maphack_version),
                        json::field("windowed", &Game::windowed), json::field("maphack", &Game::maphack));
  }
};

struct Config {
  std::vector<Game> games;
  std::uint64_t launch_delay = 1000;
  bool auto_patch = false;

  static constexpr auto json_record() {
    return json::record("Config", json::field("games", &Config::games),
                        json::field("launch_delay", &Config::launch_delay),
                        json::field("auto_patch", &Config::auto_patch));
  }
};

enum class Algo { Sha256 };
// Gives `Algo::Sha256` its written text; the unnamed parameter only selects this overload.
constexpr auto json_variants(Algo) { return std::array{json::Variant{Algo::Sha256, "sha256"}}; }

// In compact form, the map comes out sorted by key and the empty optional as null, not omitted.
struct Reply {
  std::string realm_ip;
  std::uint16_t realm_port = 0;
  std::map<std::string, std::string> manifests;
  std::optional<std::string> launcher_version;
  Algo algo = Algo::Sha256;

  static constexpr auto json_record() {
    return json::record("Reply", json::required("realm_ip", &Reply::realm_ip),
                        json::required("realm_port", &Reply::realm_port), json::required("manifests", &Reply::manifests),
                        json::field("launcher_version", &Reply::launcher_version), json::field("algo", &Reply::algo));
  }
};

using test_support::default_config;
using test_support::one_game_config;

// Pretty output must equal the fixture texts byte for byte.
TEST(Writer, PrettyConfigurationFile) {
  Config config;
  config.games.push_back(Game{.id = "example-id", .location = R"(C:\Games\Diablo II)"});
  EXPECT_EQ(json::write(config, json::Style::Pretty), one_game_config);
  EXPECT_EQ(json::write(Config{}, json::Style::Pretty), default_config);
}

// `{}` and `[]` both read as the defaults; a game may be positional, or an object with keys in any
// order and unknown members like "x" skipped. `["i"]` lacks the required `location` and fails at
// column 15, its closing bracket.
TEST(Writer, ReadsWhatItWritesAndFillsDefaults) {
  for (const char* text : {"{}", "[]"}) {
    auto config = json::read<Config>(text);
    ASSERT_TRUE(config);
    EXPECT_EQ(json::write(*config, json::Style::Pretty), default_config);
  }
  for (const char* text : {R"({"games":[["example-id","C:\\Games\\Diablo II"]]})",
                           R"({"games":[{"location":"C:\\Games\\Diablo II","id":"example-id","x":{}}]})"}) {
    auto config = json::read<Config>(text);
    ASSERT_TRUE(config) << json::to_string(config.error());
    EXPECT_EQ(json::write(*config, json::Style::Pretty), one_game_config);
  }
  auto config = json::read<Config>(one_game_config);
  ASSERT_TRUE(config);
  EXPECT_EQ(json::write(*config, json::Style::Pretty), one_game_config);
  EXPECT_EQ(json::to_string(json::read<Config>(R"({"games":[["i"]]})").error()),
            "invalid length 1, expected struct Game with 9 elements at line 1 column 15");
}

TEST(Writer, CompactRecord) {
  Reply reply{"play.example", 6112, {{"b", "2"}, {"a", "1"}}, std::nullopt};
  EXPECT_EQ(json::write(reply),
            R"({"realm_ip":"play.example","realm_port":6112,"manifests":{"a":"1","b":"2"},)"
            R"("launcher_version":null,"algo":"sha256"})");
  reply.manifests.clear();
  reply.launcher_version = "1.0";
  // Two-space indent, ": " after keys, an empty map as `{}`, and no final line feed.
  EXPECT_EQ(json::write(reply, json::Style::Pretty), R"({
  "realm_ip": "play.example",
  "realm_port": 6112,
  "manifests": {},
  "launcher_version": "1.0",
  "algo": "sha256"
})");
}

TEST(Writer, EscapesOnlyWhatJsonNeeds) {
  struct Case {
    std::string text;
    std::string written;
  };
  for (const auto& [text, written] : {
           Case{"", R"("")"},
           Case{"a\"b\\c", R"("a\"b\\c")"},
           Case{"\b\f\n\r\t", R"("\b\f\n\r\t")"},
           Case{std::string("\0\x01\x1b\x1f", 4), R"("\u0000\u0001\u001b\u001f")"},
           Case{"/ \x7f \u00f1 \U0001F600 C:\\Juegos", "\"/ \x7f \u00f1 \U0001F600 C:\\\\Juegos\""},
       }) {
    EXPECT_EQ(json::write(text), written);
  }
}

TEST(Writer, Numbers) {
  struct Case {
    double number;
    std::string written;
  };
  // Doubles get the shortest digits that read back the same, so 1/3 has sixteen 3s; integral
  // values keep ".0", 1e300 uses exponent form, and NaN and infinity, having no JSON form, are
  // written as null.
  for (const auto& [number, written] : {Case{0.0, "0.0"}, Case{1.0, "1.0"}, Case{0.5, "0.5"}, Case{0.1, "0.1"},
                                        Case{1.0 / 3, "0.3333333333333333"}, Case{-0.0, "-0.0"},
                                        Case{1e300, "1e+300"}, Case{123456789.0, "123456789.0"},
                                        Case{std::nan(""), "null"},
                                        Case{std::numeric_limits<double>::infinity(), "null"}}) {
    EXPECT_EQ(json::write(number), written);
  }
  EXPECT_EQ(json::write(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(json::write(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(json::write(std::uint16_t{0}), "0");
}

TEST(Writer, AdHocObjects) {
  // The builder places commas and colons between chained calls itself; compact style adds no
  // whitespace.
  json::Writer compact;
  compact.begin_object()
      .key("channel").value("base")
      .key("file").null()
      .key("bytes_done").value(std::uint64_t{65536})
      .key("list").begin_array().value(true).value(-3).begin_object().end_object().end_array()
      .key("percent").value(0.5)
      .end_object();
  EXPECT_EQ(compact.text(), R"({"channel":"base","file":null,"bytes_done":65536,"list":[true,-3,{}],"percent":0.5})");

  // Pretty style indents two spaces per level and keeps an empty array as `[]`, even when nested.
  json::Writer pretty(json::Style::Pretty);
  pretty.begin_array().begin_array().end_array().begin_object().key("a").begin_array().value(1).end_array()
      .end_object().end_array();
  EXPECT_EQ(std::move(pretty).take(), "[\n  [],\n  {\n    \"a\": [\n      1\n    ]\n  }\n]");
}

}  // namespace
