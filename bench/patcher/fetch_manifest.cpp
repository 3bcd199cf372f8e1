// fetch_manifest URL: fetches and reads one manifest, prints its number of files.
// fetch_manifest --stages URL: the same through its three stages, printing each stage's wall time
// and the page faults it took (first touches of fresh memory, which dominate on this machine).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "http/http.h"
#include "patcher/fetch.h"

namespace {

struct Stage {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  long faults = minor_faults();

  static long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
  }
  void print(const char* name) {
    auto now = std::chrono::steady_clock::now();
    long now_faults = minor_faults();
    std::printf("  %-5s %6.1f ms %6ld page faults\n", name,
                std::chrono::duration<double, std::milli>(now - start).count(), now_faults - faults);
    start = now;
    faults = now_faults;
  }
};

int stages(const char* url) {
  Stage stage;
  auto response = http::get(url);
  if (!response) return std::fprintf(stderr, "%s\n", http::to_string(response.error()).c_str()), 1;
  stage.print("get");
  auto text = http::read_to_string(*response);
  if (!text) return std::fprintf(stderr, "%s\n", base::to_string(text.error()).c_str()), 1;
  stage.print("body");
  auto manifest = patcher::read_manifest(*text);
  if (!manifest) return std::fprintf(stderr, "%s\n", json::to_string(manifest.error()).c_str()), 1;
  stage.print("parse");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--stages") == 0) return stages(argv[2]);
  if (argc != 2) return std::fprintf(stderr, "usage: %s [--stages] URL\n", argv[0]), 2;
  auto manifest = patcher::fetch_manifest(argv[1]);
  if (!manifest) return std::fprintf(stderr, "%s\n", patcher::to_string(manifest.error()).c_str()), 1;
  std::printf("%zu files\n", manifest->files.size());
}
