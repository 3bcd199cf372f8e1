// hash_peer THREADS ROOT LIST: the peer of diff_manifest, a plain hasher. THREADS threads take the
// files named in LIST (one path under ROOT per line) one after another and digest each with
// OpenSSL's SHA-256 through a 64 KiB buffer; prints how many files differ from nothing in
// particular (so the digests cannot be optimised away).
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) return std::fprintf(stderr, "usage: %s THREADS ROOT LIST\n", argv[0]), 2;
  const int threads = std::stoi(argv[1]);
  const std::string root = argv[2];
  std::vector<std::string> files;
  std::ifstream list(argv[3]);
  for (std::string line; std::getline(list, line);) files.push_back(root + "/" + line);

  std::atomic<std::size_t> next = 0, odd = 0, failed = 0;
  auto work = [&] {
    std::vector<char> buffer(64 * 1024);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    for (std::size_t i; (i = next++) < files.size();) {
      int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        ++failed;
        continue;
      }
      EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) EVP_DigestUpdate(ctx, buffer.data(), n);
      ::close(fd);
      unsigned char digest[32];
      EVP_DigestFinal_ex(ctx, digest, nullptr);
      if (digest[0] & 1) ++odd;
    }
    EVP_MD_CTX_free(ctx);
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& thread : pool) thread.join();
  std::printf("%zu files, %zu odd digests, %zu unreadable\n", files.size(), odd.load(), failed.load());
  return failed ? 1 : 0;
}
