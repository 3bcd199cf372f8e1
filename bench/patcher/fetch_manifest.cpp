// fetch_manifest URL: fetches and reads one manifest, prints its number of files.
#include <cstdio>

#include "patcher/fetch.h"

int main(int argc, char** argv) {
  if (argc != 2) return std::fprintf(stderr, "usage: %s URL\n", argv[0]), 2;
  auto manifest = patcher::fetch_manifest(argv[1]);
  if (!manifest) return std::fprintf(stderr, "%s\n", patcher::to_string(manifest.error()).c_str()), 1;
  std::printf("%zu files\n", manifest->files.size());
}
