// The version block of vexmoor-launcher.exe carries the project version.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads one string from the version block's table keyed 040904b0. The returned length counts the
// terminating null, so one character is dropped. A failed or empty lookup gives "".
std::wstring string_value(const std::vector<char>& block, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
  // A length of 0 is checked first so that length - 1 cannot wrap around.
  if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || length == 0) return L"";
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(VersionInfo, NamesTheProductAndItsVersion) {
  const wchar_t* exe = LAUNCHER_PATH_W;
  DWORD size = GetFileVersionInfoSizeW(exe, nullptr);
  ASSERT_GT(size, 0u) << "no version block, error " << GetLastError();
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe, 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, (0u << 16) | 2u);
  EXPECT_EQ(fixed->dwFileVersionLS, (25u << 16) | 0u);
  EXPECT_EQ(string_value(block, L"ProductName"), L"Vexmoor Launcher");
  EXPECT_EQ(string_value(block, L"FileDescription"), L"Vexmoor Launcher");
  EXPECT_EQ(string_value(block, L"CompanyName"), L"brightwell");
  // Prefixing L"" joins the macro's literal into a wide string for the comparison.
  EXPECT_EQ(string_value(block, L"ProductVersion"), L"" VEXMOOR_VERSION_W);
}

}  // namespace
