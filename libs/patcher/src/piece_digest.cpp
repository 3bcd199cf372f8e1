/*
 * Runs the ring of receive buffers shared by the receiver and the hasher. next_buffer and submit
 * advance submitted_, the hasher thread advances hashed_, and both counters change only under
 * mutex_. A piece's slot is its count modulo depth, so the difference of the counters is the
 * number of buffers in use.
 */
#include "piece_digest.h"

#include <system_error>

namespace patcher::detail {

PieceDigest::PieceDigest(std::size_t piece_size, std::size_t depth)
    : buffers_(piece_size * depth), sizes_(depth), piece_size_(piece_size) {
  try {
    hasher_ = std::thread([this] { hash_pieces(); });
  } catch (const std::system_error&) {
    // No thread to be had: `submit` hashes on the receiving thread.
  }
}

PieceDigest::~PieceDigest() {
  {
    std::scoped_lock lock(mutex_);
    closing_ = true;
  }
  work_ready_.notify_one();
  if (hasher_.joinable()) hasher_.join();
}

std::span<char> PieceDigest::next_buffer() {
  std::unique_lock lock(mutex_);
  // Example: with depth 4, 5 pieces submitted and 2 hashed, 3 buffers are in use, so slot 1 is
  // handed out; with 4 in use the call blocks until the hasher frees the oldest.
  space_ready_.wait(lock, [&] { return submitted_ - hashed_ < sizes_.size(); });
  std::size_t slot = std::size_t(submitted_ % sizes_.size());
  return std::span(buffers_).subspan(slot * piece_size_, piece_size_);
}

void PieceDigest::submit(std::size_t size) {
  std::size_t slot;
  bool batch_ready;
  {
    std::scoped_lock lock(mutex_);
    slot = std::size_t(submitted_ % sizes_.size());
    sizes_[slot] = size;
    ++submitted_;
    // batch() is half the ring rounded up: 2 for depth 4, 3 for depth 5.
    batch_ready = submitted_ - hashed_ >= batch();
  }
  // An unjoinable hasher_ means the thread never started, so the piece is hashed here at once.
  if (!hasher_.joinable()) {
    digest_.update(std::span<const char>(buffers_).subspan(slot * piece_size_, size));
    std::scoped_lock lock(mutex_);
    ++hashed_;
    return;
  }
  if (batch_ready) work_ready_.notify_one();  // costs nothing while the hasher is busy
}

std::string PieceDigest::finish_hex() {
  {
    std::scoped_lock lock(mutex_);
    finishing_ = true;
  }
  work_ready_.notify_one();
  std::unique_lock lock(mutex_);
  // finishing_ wakes a hasher that holds less than a batch. This wait ends once every piece is
  // fed, and it ends at once in the threadless mode.
  space_ready_.wait(lock, [&] { return hashed_ == submitted_; });
  return digest_.finish_hex();
}

void PieceDigest::hash_pieces() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] {
      std::uint64_t waiting = submitted_ - hashed_;
      return closing_ || waiting >= batch() || (finishing_ && waiting > 0);
    });
    if (closing_) return;
    // Everything handed over by now, then wait for the next batch.
    while (hashed_ < submitted_ && !closing_) {
      std::size_t slot = std::size_t(hashed_ % sizes_.size());
      auto piece = std::span<const char>(buffers_).subspan(slot * piece_size_, sizes_[slot]);
      // The lock is released while hashing so the receiver can fill other slots; this slot is not
      // handed out again, because hashed_ grows only after the update.
      lock.unlock();
      digest_.update(piece);
      lock.lock();
      ++hashed_;
      space_ready_.notify_one();
    }
  }
}

}  // namespace patcher::detail
