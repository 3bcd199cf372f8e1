#pragma once
// Finding the WebView2 runtime and starting the creation of its environment.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "com.h"
#include "webview2.h"

namespace desktop::win {

// The oldest runtime the window works with.
inline constexpr std::array<unsigned, 4> minimum_runtime{86, 0, 616, 0};

struct RuntimeError {
  enum class Kind { Missing, TooOld, Failed };
  Kind kind = Kind::Missing;
  std::string version;  // TooOld: the newest version found
  HRESULT code = S_OK;  // Failed: what the runtime answered

  static RuntimeError missing() { return {Kind::Missing, {}, S_OK}; }
  static RuntimeError too_old(std::string version) { return {Kind::TooOld, std::move(version), S_OK}; }
  static RuntimeError failed(HRESULT code) { return {Kind::Failed, {}, FAILED(code) ? code : E_FAIL}; }
};

// The message shown to the player, in Spanish.
[[nodiscard]] std::string to_string(const RuntimeError& error);

// "a.b.c.d", four decimal numbers.
[[nodiscard]] std::optional<std::array<unsigned, 4>> parse_runtime_version(std::wstring_view text);

// A runtime that was found and loaded, not yet started: the entry of a WebView2Loader.dll, or the
// installed runtime's own.
struct Runtime {
  FARPROC entry = nullptr;
  bool loader = false;  // WebView2Loader.dll's CreateCoreWebView2EnvironmentWithOptions
};

// Looks for the runtime, before any window is made: a WebView2Loader.dll beside the executable
// first, else the installed runtime named in the registry (EdgeUpdate's ClientState, 32-bit view),
// channel by channel from stable, each per machine (HKLM) before per user (HKCU), as the SDK's
// loader does.
[[nodiscard]] std::expected<Runtime, RuntimeError> find_runtime();

// Asks `runtime` for an environment keeping its data in `user_data`; `done` gets it later, on
// this thread.
[[nodiscard]] std::expected<void, RuntimeError> create_environment(const Runtime& runtime,
                                                                   const std::filesystem::path& user_data,
                                                                   wv2::EnvironmentCompletedHandler* done);

}  // namespace desktop::win
