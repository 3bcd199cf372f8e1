/*
 * Table tests for the portable builders of arguments, paths and registry data. None of them calls
 * Windows, so they run on every platform.
 */
#include "platform_win/game_args.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform_win/launch.h"
#include "platform_win/registry.h"

namespace {

using platform_win::build_game_args;
using platform_win::build_safe_args;
using Args = std::vector<std::string>;

TEST(GameArgs, WindowsPathJoin) {
  struct Case {
    std::string folder, expected;
  };
  // A separator is added only when the folder lacks one and is not a bare drive letter. "1:" is
  // not a letter, so it gets one, and a POSIX folder still gets a backslash.
  const Case cases[] = {
      {"D:\\D2", "D:\\D2\\tallis.dll"}, {"D:\\D2\\", "D:\\D2\\tallis.dll"},
      {"D:/D2/", "D:/D2/tallis.dll"},   {"", "tallis.dll"},
      {"C:", "C:tallis.dll"},           {"c:", "c:tallis.dll"},
      {"1:", "1:\\tallis.dll"},         {"C:\\", "C:\\tallis.dll"},
      {"/opt/d2", "/opt/d2\\tallis.dll"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform_win::windows_path_join(c.folder, "tallis.dll"), c.expected) << c.folder;
}

TEST(GameArgs, NormalList) {
  struct Case {
    const char* name;
    std::string location;
    bool windowed, maphack;
    Args flags, expected;
  };
  const std::string ip = "203.0.113.5";
  // Cases cover the windowed and second-DLL switches, a caller's "-w" dropped only when it is
  // exact, repeats such as "-skiptobnet" kept, and an empty location giving the bare DLL name.
  const Case cases[] = {
      {"plain", "D:\\D2", false, false, {},
       {"-3dfx", "-skiptobnet", "--realm", ip, "--loaddll", "D:\\D2\\tallis.dll", "--tallis", "--bypass-checkrev"}},
      {"new installation", "D:\\D2", true, true, {"-w", "-skiptobnet"},
       {"-3dfx", "-w", "-skiptobnet", "--realm", ip, "--loaddll", "D:\\D2\\tallis.dll", "--loaddll",
        "D:\\D2\\BH.dll", "--tallis", "--bypass-checkrev", "-skiptobnet"}},
      {"flag -w without windowed", "D:\\D2\\", false, false, {"-w"},
       {"-3dfx", "-skiptobnet", "--realm", ip, "--loaddll", "D:\\D2\\tallis.dll", "--tallis", "--bypass-checkrev"}},
      {"near -w flags stay, empty flag stays", "", false, false, {"-W", " -w", "", "-w "},
       {"-3dfx", "-skiptobnet", "--realm", ip, "--loaddll", "tallis.dll", "--tallis", "--bypass-checkrev", "-W",
        " -w", "", "-w "}},
      {"folder with spaces", "C:\\Program Files (x86)\\Diablo II", false, true, {},
       {"-3dfx", "-skiptobnet", "--realm", ip, "--loaddll", "C:\\Program Files (x86)\\Diablo II\\tallis.dll",
        "--loaddll", "C:\\Program Files (x86)\\Diablo II\\BH.dll", "--tallis", "--bypass-checkrev"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(build_game_args(ip, c.location, c.windowed, c.maphack, c.flags), c.expected) << c.name;
}

TEST(GameArgs, SafeListIgnoresTheInstallationSettings) {
  const Args expected{"-w", "-skiptobnet", "--realm", "2001:db8::1", "--loaddll", "D:\\D2\\tallis.dll",
                      "--tallis", "--bypass-checkrev"};
  // Here windowed is always on and no second DLL appears; an IPv6 address passes through
  // unchanged.
  EXPECT_EQ(build_safe_args("2001:db8::1", "D:\\D2"), expected);
}

TEST(ParameterText, QuotesOnlyElementsWithASpace) {
  struct Case {
    Args args;
    std::string expected;
  };
  // Only a space triggers quotes; embedded quotes, tabs and trailing backslashes stay as they are.
  // An empty element adds only its separating space, so {"a","","b"} gives "a  b".
  const Case cases[] = {
      {{}, ""},
      {{"-w", "C:\\Program Files\\D2\\tallis.dll"}, "-w \"C:\\Program Files\\D2\\tallis.dll\""},
      {{"say \"hi\" there"}, "\"say \"hi\" there\""},
      {{"tab\there", "back\\slash\\"}, "tab\there back\\slash\\"},
      {{"a", "", "b"}, "a  b"},
      {{""}, ""},
      {{" "}, "\" \""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform_win::parameter_text(c.args), c.expected) << c.expected;
}

TEST(RealmRegistryData, GatewayListPacksToThirtyThreeUnits) {
  std::u16string data = platform_win::pack_multi_sz(platform_win::realm_gateway_list("203.0.113.5"));
  // Units: 1002 (5) + 01 (3) + the 11-character ip (12) + -3 (3) + the seven-letter name (8) + the
  // empty string (1) + the final 0 (1) = 33. The explicit length drops the literal's own 0.
  const std::u16string expected(u"1002\0" u"01\0" u"203.0.113.5\0" u"-3\0" u"Vexmoor\0\0\0", 33);
  EXPECT_EQ(data, expected);
  // Each UTF-16 unit is two bytes, which is the size the registry write is given.
  EXPECT_EQ(data.size() * 2, 66u);
}

}  // namespace
