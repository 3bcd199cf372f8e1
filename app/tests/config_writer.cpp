// A launcher of another session for the configuration tests' processes:
//   config_writer DIR APPDATA READY GO
// Opens the store of DIR as a start does, taking over APPDATA's legacy file. The copy writes its
// bytes into its temporary file, then creates READY and waits until GO exists (a minute at most)
// before it goes on. Exits 0 once opened, 1 with the error on standard error.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/open_config_store.h"
#include "base/path_text.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const auto ready = base::path_from_text(argv[3]);
  const auto go = base::path_from_text(argv[4]);
  launcher_core::WriteAll pause = [&](base::File& file,
                                      std::string_view data) -> std::expected<void, base::IoError> {
    if (auto written = file.write_all(data); !written) return written;
    std::ofstream(ready) << "writing";
    for (auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
         !std::filesystem::exists(go);) {
      if (std::chrono::steady_clock::now() >= give_up)
        return std::unexpected(base::IoError::custom(base::ErrorKind::TimedOut, "never told to go on"));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  };
  desktop::AppState state;
  auto opened = app::open_config_store(state, base::path_from_text(argv[1]), std::string(argv[2]), pause);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    return 1;
  }
  return 0;
}
