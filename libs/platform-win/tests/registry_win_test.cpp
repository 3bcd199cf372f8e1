// Against the real registry of the Wine prefix.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform_win/registry.h"

namespace {

using platform_win::PlatformError;

// One registry value as read back. The defaulted equality compares type and bytes, so a wrong type
// or a missing or extra null unit fails a test.
struct Value {
  DWORD type = REG_NONE;
  std::u16string data;  // the raw bytes as UTF-16 units

  friend bool operator==(const Value&, const Value&) = default;
};

// Each test sees a private key of its own as HKEY_CURRENT_USER, so that test programs running
// in parallel in one prefix, or an earlier run, cannot share values with it.
class Registry : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(override_current_user(REG_OPTION_NON_VOLATILE), ERROR_SUCCESS); }
  // The override is removed first, so the delete below reaches the real current-user hive and not
  // the private key.
  void TearDown() override {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegCloseKey(root_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, root_name);
  }

  // Drops any override, closes and deletes the old private key, creates it again with the given
  // options, then maps HKEY_CURRENT_USER onto it; returns the first failing status, else
  // ERROR_SUCCESS.
  LSTATUS override_current_user(DWORD options) {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (root_) ::RegCloseKey(root_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, root_name);
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, root_name, 0, nullptr, options, KEY_ALL_ACCESS, nullptr,
                                       &root_, nullptr);
    return status == ERROR_SUCCESS ? ::RegOverridePredefKey(HKEY_CURRENT_USER, root_) : status;
  }

  // Read through our own handle on the private key, not through the overridden HKEY_CURRENT_USER.
  std::vector<std::pair<std::u16string, Value>> values(const wchar_t* subkey) {
    HKEY key = nullptr;
    std::vector<std::pair<std::u16string, Value>> out;
    // A subkey that cannot be opened gives an empty list, which value() turns into nullopt.
    if (::RegOpenKeyExW(root_, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
    for (DWORD i = 0;; ++i) {
      wchar_t name[512];
      BYTE data[1024];
      // Both lengths are reset on each pass because RegEnumValueW overwrites them: name_len counts
      // characters, size counts bytes.
      DWORD name_len = std::size(name), size = sizeof data, type = 0;
      // Any failure ends the walk: ERROR_NO_MORE_ITEMS after the last value, and also a name or
      // data too big for these buffers.
      if (::RegEnumValueW(key, i, name, &name_len, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
      // size / 2 turns bytes into UTF-16 units, e.g. 24 bytes into 12; name_len excludes the
      // terminator.
      out.push_back({std::u16string(reinterpret_cast<char16_t*>(name), name_len),
                     Value{type, std::u16string(reinterpret_cast<char16_t*>(data), size / 2)}});
    }
    ::RegCloseKey(key);
    return out;
  }

  // Returns the first value of that name, or nullopt when the subkey or the value is absent.
  std::optional<Value> value(const wchar_t* subkey, std::u16string_view name) {
    for (auto& [n, v] : values(subkey))
      if (n == name) return v;
    return std::nullopt;
  }

  // The private key that SetUp maps HKEY_CURRENT_USER onto; the keys below are paths the calls
  // write under the mapped root.
  static constexpr const wchar_t* root_name = L"Software\\VexmoorTests\\platform-win";
  static constexpr const wchar_t* game_key = L"Software\\Blizzard Entertainment\\Diablo II";
  static constexpr const wchar_t* gateways_key = L"Software\\Battle.net\\Configuration";
  static constexpr const wchar_t* layers_key =
      L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
  HKEY root_ = nullptr;
};

// Given an explicit length, as in {u"...\0", 12}, the view keeps embedded and final null units
// that a plain literal would stop at.
std::u16string units(std::u16string_view text) { return std::u16string(text); }

TEST_F(Registry, RealmValuesHaveTheirExactTypesAndBytes) {
  ASSERT_TRUE(platform_win::set_realm_registry("203.0.113.5").has_value());
  EXPECT_EQ(value(game_key, u"BNETIP"), (Value{REG_SZ, units({u"203.0.113.5\0", 12})}));
  EXPECT_EQ(value(game_key, u"CmdLine"), (Value{REG_SZ, units({u"-skiptobnet\0", 12})}));  // 24 bytes
  auto gateways = value(gateways_key, u"Diablo II Battle.net Gateways");
  ASSERT_TRUE(gateways);
  EXPECT_EQ(gateways->type, DWORD(REG_MULTI_SZ));
  // 33 units: 5 for "1002", 3 for "01", 12 for the address, 3 for "-3", 8 for "Vexmoor", then two
  // more null units.
  EXPECT_EQ(gateways->data, units({u"1002\0" u"01\0" u"203.0.113.5\0" u"-3\0" u"Vexmoor\0\0\0", 33}));
}

TEST_F(Registry, AnIpv6TextIsWrittenUnchanged) {
  ASSERT_TRUE(platform_win::set_realm_registry("2001:db8::1").has_value());
  ASSERT_TRUE(platform_win::set_realm_registry("2001:db8::5").has_value());  // overwrites
  // "2001:db8::5" also has 11 characters, so the sizes match the IPv4 case: 12 units here and 33
  // for the list.
  EXPECT_EQ(value(game_key, u"BNETIP"), (Value{REG_SZ, units({u"2001:db8::5\0", 12})}));
  EXPECT_EQ(value(gateways_key, u"Diablo II Battle.net Gateways")->data,
            units({u"1002\0" u"01\0" u"2001:db8::5\0" u"-3\0" u"Vexmoor\0\0\0", 33}));
}

TEST_F(Registry, AKeyThatCannotBeOpenedWritesNothing) {
  // A volatile key cannot hold the non-volatile keys that the calls create.
  ASSERT_EQ(override_current_user(REG_OPTION_VOLATILE), ERROR_SUCCESS);
  auto result = platform_win::set_realm_registry("203.0.113.5");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, PlatformError::Kind::Registry);
  // 1021 is the system's code for creating a non-volatile key under a volatile one.
  EXPECT_THAT(to_string(result.error()), testing::MatchesRegex("registry error: .+ \\(os error 1021\\)"));
  EXPECT_TRUE(values(game_key).empty());
  EXPECT_TRUE(values(gateways_key).empty());
  // The compat layer call fails with the same error kind under the volatile root.
  EXPECT_EQ(platform_win::set_compat_layer(L"C:\\Game.exe").error().kind, PlatformError::Kind::Registry);
}

// A volatile key on the way makes one open fail (os error 1021); the writes before it stay and
// nothing after it is written, so the values show the order of the steps.
TEST_F(Registry, TheFirstFailedStepEndsTheCallAndEarlierValuesStay) {
  // "old" with its terminator and the list's closing null: 5 units that the call's own list cannot
  // match.
  const std::u16string old_gateways(u"old\0\0", 5);
  struct Case {
    const wchar_t* volatile_key;
    std::optional<Value> bnetip, cmdline, gateways;
  };
  // Case 0 blocks the game key: its values are absent and the older list stays, so nothing after
  // that step ran. Case 1 blocks the gateways key: the game values exist and the list does not, so
  // the game key is written first.
  const Case cases[] = {
      {L"Software\\Blizzard Entertainment", std::nullopt, std::nullopt, Value{REG_MULTI_SZ, old_gateways}},
      {L"Software\\Battle.net", Value{REG_SZ, units({u"203.0.113.5\0", 12})},
       Value{REG_SZ, units({u"-skiptobnet\0", 12})}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volatile key " << (&c - cases));
    // Each case starts from a fresh private key, so nothing the first case wrote remains.
    ASSERT_EQ(override_current_user(REG_OPTION_NON_VOLATILE), ERROR_SUCCESS);
    HKEY key = nullptr;
    // "Software" first, or it would be created volatile with the key below it.
    ASSERT_EQ(::RegCreateKeyExW(root_, L"Software", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    // The volatile key stands where the call must create non-volatile keys below it.
    ASSERT_EQ(::RegCreateKeyExW(root_, c.volatile_key, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    if (c.gateways) {  // a gateway list from an earlier launch, in a key the call can open
      ASSERT_EQ(::RegCreateKeyExW(root_, gateways_key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                ERROR_SUCCESS);
      ::RegSetValueExW(key, L"Diablo II Battle.net Gateways", 0, REG_MULTI_SZ,
                       reinterpret_cast<const BYTE*>(old_gateways.data()), DWORD(old_gateways.size() * 2));
      ::RegCloseKey(key);
    }

    auto result = platform_win::set_realm_registry("203.0.113.5");
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(to_string(result.error()), testing::MatchesRegex("registry error: .+ \\(os error 1021\\)"));
    EXPECT_EQ(value(game_key, u"BNETIP"), c.bnetip);
    EXPECT_EQ(value(game_key, u"CmdLine"), c.cmdline);
    EXPECT_EQ(value(gateways_key, u"Diablo II Battle.net Gateways"), c.gateways);
  }
}

TEST_F(Registry, CompatLayerIsOneValueNamedByThePathExactly) {
  const std::wstring path = L"C:\\Games\\Diablo II\\Game.exe";
  ASSERT_TRUE(platform_win::set_compat_layer(path).has_value());
  ASSERT_TRUE(platform_win::set_compat_layer(path).has_value());
  ASSERT_TRUE(platform_win::set_compat_layer(L"d:/other/GAME.EXE").has_value());
  auto layers = values(layers_key);
  // Writing the same path twice leaves one value, while a path differing in case and slashes gets
  // its own, so the name is taken as given.
  ASSERT_EQ(layers.size(), 2u);
  // DISABLENXSHOWUI is 15 characters, so 16 units with its terminator.
  const Value layer{REG_SZ, units({u"DISABLENXSHOWUI\0", 16})};  // 32 bytes
  EXPECT_EQ(layers[0], std::pair(units(u"C:\\Games\\Diablo II\\Game.exe"), layer));
  EXPECT_EQ(layers[1], std::pair(units(u"d:/other/GAME.EXE"), layer));
}

TEST_F(Registry, APathWithAnUnpairedSurrogateIsRefused) {
  const wchar_t path[] = {L'C', L':', L'\\', 0xD800, L'.', L'e', L'x', L'e', 0};
  // 0xD800 is a high surrogate followed by '.', so the path has no UTF-8 form.
  auto result = platform_win::set_compat_layer(path);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(to_string(result.error()), "registry error: exe path is not valid UTF-8");
  HKEY key = nullptr;
  EXPECT_EQ(::RegOpenKeyExW(root_, layers_key, 0, KEY_READ, &key), ERROR_SUCCESS);  // opened (created) first
  ::RegCloseKey(key);
  EXPECT_TRUE(values(layers_key).empty());
}

}  // namespace
