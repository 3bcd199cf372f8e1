// diff_manifest [--threads N] MANIFEST ROOT: compares ROOT with a manifest file on disk, prints the
// plan's size. Without --threads the comparison uses its default pool.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/file.h"
#include "patcher/diff_manifest.h"
#include "patcher/manifest.h"

int main(int argc, char** argv) {
  std::size_t threads = patcher::hash_threads();
  if (argc == 5 && std::strcmp(argv[1], "--threads") == 0) {
    threads = std::stoul(argv[2]);
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) return std::fprintf(stderr, "usage: %s [--threads N] MANIFEST ROOT\n", argv[0]), 2;
  auto text = base::read_file(argv[1]);
  if (!text) return std::fprintf(stderr, "%s\n", base::to_string(text.error()).c_str()), 1;
  auto manifest = patcher::read_manifest(*text);
  if (!manifest) return std::fprintf(stderr, "%s\n", json::to_string(manifest.error()).c_str()), 1;
  auto plan = patcher::diff_manifest(manifest->files, argv[2], threads);
  if (!plan) return std::fprintf(stderr, "%s\n", base::to_string(plan.error()).c_str()), 1;
  std::printf("%zu changes\n", plan->size());
}
