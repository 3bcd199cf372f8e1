/*
 * Walks a Toolhelp snapshot of all processes one entry per call, turning each entry into its ID,
 * its parent ID and its UTF-8 executable name.
 */
#include "process_snapshot_win.h"

#include <tlhelp32.h>

#include <algorithm>

#include "platform_win/wide.h"

namespace platform_win::detail {

std::optional<ProcessSnapshot> ProcessSnapshot::take() {
  HANDLE handle = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // Both INVALID_HANDLE_VALUE and null count as refusal, so the handle a snapshot holds is never
  // either of them.
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return std::nullopt;
  return ProcessSnapshot(handle);
}

std::optional<ProcessEntry> ProcessSnapshot::next() {
  if (!handle_) return std::nullopt;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  // The first call must use Process32FirstW; started_ switches every later call to Process32NextW.
  BOOL ok = started_ ? ::Process32NextW(handle_.get(), &entry) : ::Process32FirstW(handle_.get(), &entry);
  started_ = true;
  if (!ok) {
    handle_.reset();
    return std::nullopt;
  }
  const auto* name = reinterpret_cast<const char16_t*>(entry.szExeFile);
  // The search stops at the array's end in case szExeFile fills it without a 0.
  std::size_t length = std::find(name, name + std::size(entry.szExeFile), u'\0') - name;
  return ProcessEntry{entry.th32ProcessID, entry.th32ParentProcessID, from_wide_lossy({name, length})};
}

}  // namespace platform_win::detail
