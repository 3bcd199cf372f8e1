#pragma once
// The digest of a download, computed on a thread of its own while the body keeps arriving.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "patcher/sha256.h"

namespace patcher::detail {

// A ring of `depth` receive buffers of `piece_size` bytes shared by the receiving thread and a
// hashing thread. The receiver takes the next buffer, fills and writes it, and hands it over; the
// hasher feeds the pieces to the digest in that order and gives the buffers back. The receiver
// waits only when every buffer is still being hashed, so memory stays at `depth` pieces. A hasher
// that has caught up sleeps until half the ring is waiting for it: waking a thread per piece costs
// more than hashing it on a virtual machine.
// One receiving thread; where no thread can be started the pieces are hashed as they come.
class PieceDigest {
 public:
  PieceDigest(std::size_t piece_size, std::size_t depth);
  PieceDigest(const PieceDigest&) = delete;
  PieceDigest& operator=(const PieceDigest&) = delete;
  ~PieceDigest();  // stops the hasher, abandoning what it has not hashed yet

  // The next buffer to receive into, once the hasher has done with its last piece.
  [[nodiscard]] std::span<char> next_buffer();
  // Hands the first `size` bytes of the buffer of `next_buffer` to the hasher.
  void submit(std::size_t size);
  // The digest of every piece submitted, as 64 lower-case hexadecimal characters.
  [[nodiscard]] std::string finish_hex();

 private:
  void hash_pieces();
  std::size_t batch() const { return (sizes_.size() + 1) / 2; }

  std::vector<char> buffers_;
  std::vector<std::size_t> sizes_;
  std::size_t piece_size_;
  Sha256 digest_;
  std::mutex mutex_;
  std::condition_variable work_ready_;   // the hasher waits on it
  std::condition_variable space_ready_;  // the receiver and `finish_hex` wait on it
  std::uint64_t submitted_ = 0;  // pieces handed over
  std::uint64_t hashed_ = 0;     // pieces fed to the digest
  bool finishing_ = false;  // no more pieces come: hash what there is
  bool closing_ = false;
  std::thread hasher_;
};

}  // namespace patcher::detail
