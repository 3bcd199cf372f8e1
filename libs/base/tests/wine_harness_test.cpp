// Proof that Windows tests run against a private, writable Wine prefix.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/io_error.h"

namespace {

// On Windows the system text must not be empty ahead of the appended code.
TEST(WineHarness, SystemTextForCodeTwo) {
  std::string text = base::to_string(base::IoError::from_os(2));
  EXPECT_THAT(text, testing::EndsWith(" (os error 2)"));
  EXPECT_GT(text.size(), std::string(" (os error 2)").size());
}

TEST(WineHarness, RegistryValueUnderCurrentUserReadsBack) {
  HKEY key = nullptr;
  // Creates a key of its own under the current user, so the round trip touches no existing values.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\VexmoorHarnessTest", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t value[] = L"ok";
  // The size given is the array's byte size, including its terminating null.
  ASSERT_EQ(::RegSetValueExW(key, L"probe", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value),
            ERROR_SUCCESS);
  wchar_t read[16] = {};
  // size goes in as the buffer's byte capacity and comes back as the number of bytes read.
  DWORD size = sizeof read;
  DWORD type = 0;
  ASSERT_EQ(::RegQueryValueExW(key, L"probe", nullptr, &type, reinterpret_cast<BYTE*>(read), &size),
            ERROR_SUCCESS);
  ::RegCloseKey(key);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VexmoorHarnessTest");
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(std::wstring(read), L"ok");
}

}  // namespace
