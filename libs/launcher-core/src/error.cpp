/*
 * Renders ConfigError and LauncherError as one-line messages. Each function visits the error's
 * variant value with one lambda per alternative. A config error wrapped in a LauncherError is
 * rendered by the ConfigError overload, and patch and platform errors are rendered by their own
 * libraries' to_string.
 */
#include "launcher_core/error.h"

#include "base/path_text.h"

namespace launcher_core {
namespace {

// Merges several lambdas into one visitor, so std::visit calls the lambda whose parameter matches
// the held alternative. An alternative with no matching lambda makes the visit fail to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// clang 16 does not deduce aggregate template arguments without the guide.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string to_string(const ConfigError& error) {
  return std::visit(
      Overloaded{
          [](const ConfigError::Io& io) {
            // Example: an I/O failure on a config file reads "io error at <path text>: <I/O
            // message>".
            return "io error at " + base::path_text(io.path) + ": " + base::to_string(io.error);
          },
          [](const ConfigError::Json& json) { return "config json error: " + json::to_string(json.error); },
      },
      error.value);
}

std::string to_string(const LauncherError& error) {
  return std::visit(
      Overloaded{
          [](const LauncherError::Config& e) { return "config store error: " + to_string(e.error); },
          [](const LauncherError::Patch& e) { return "patch error: " + patcher::to_string(e.error); },
          [](const LauncherError::Platform& e) {
            return "platform error: " + platform_win::to_string(e.error);
          },
          [](const LauncherError::GameNotFound& e) { return "no game found with id " + e.id; },
          [](const LauncherError::Launch& e) { return "launch error: " + e.message; },
          [](const LauncherError::Io& e) { return "io error: " + base::to_string(e.error); },
          [](const LauncherError::FolderBusy& e) {
            return "another launcher is patching " + e.folder + "; try again later";
          },
      },
      error.value);
}

}  // namespace launcher_core
