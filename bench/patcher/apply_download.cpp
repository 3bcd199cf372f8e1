// apply_download BASE_URL PATH HASH SIZE ROOT: puts one file in place as an install does.
#include <cstdio>
#include <string>

#include "patcher/apply.h"

int main(int argc, char** argv) {
  if (argc != 6) return std::fprintf(stderr, "usage: %s BASE_URL PATH HASH SIZE ROOT\n", argv[0]), 2;
  patcher::DiffEntry::Download entry{argv[2], argv[3], std::stoull(argv[4]), false};
  std::uint64_t reports = 0;
  auto done = patcher::apply_download(argv[1], entry, argv[5], "bench", [&](patcher::PatchProgress) { ++reports; });
  if (!done) return std::fprintf(stderr, "%s\n", patcher::to_string(done.error()).c_str()), 1;
  std::printf("%llu reports\n", static_cast<unsigned long long>(reports));
}
