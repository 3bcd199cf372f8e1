/*
 * Implements the install-folder commands by turning texts into paths, delegating to the launcher's
 * write test, the filesystem helpers and the platform shell, and turning each error into reply
 * text.
 */
#include "folder_commands.h"


#include "base/fs.h"
#include "install_paths.h"
#include "launcher_core/write_test.h"
#include "base/path_text.h"
#include "platform_win/processes.h"

namespace app {

std::string default_install_path_text() { return base::path_text(default_install_path()); }

std::expected<void, std::string> validate_install_location(const std::string& location) {
  // Only the launcher error's text varies. The paragraphs before it are fixed.
  auto tested = launcher_core::write_test(base::path_from_text(location));
  if (tested) return {};
  return std::unexpected(
      "La carpeta elegida no permite escribir archivos (¿es una carpeta protegida de Windows?).\n\n"
      "Elegí una carpeta normal, por ejemplo el Escritorio o Mis Documentos.\n\n"
      "Detalle: " +
      launcher_core::to_string(tested.error()));
}

std::expected<void, std::string> open_folder(const std::string& location) {
  std::filesystem::path folder = base::path_from_text(location);
  // The folder is created before the shell is asked to show it, and a creation failure returns
  // before the shell is involved.
  if (auto created = base::create_dir_all(folder); !created) {
    return std::unexpected(base::to_string(created.error()));
  }
  if (auto opened = platform_win::open_folder_in_shell(folder); !opened) {
    return std::unexpected(platform_win::to_string(opened.error()));
  }
  return {};
}

}  // namespace app
