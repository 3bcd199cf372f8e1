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
  changed_.notify_all();
  if (hasher_.joinable()) hasher_.join();
}

std::span<char> PieceDigest::next_buffer() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return submitted_ - hashed_ < sizes_.size(); });
  std::size_t slot = std::size_t(submitted_ % sizes_.size());
  return std::span(buffers_).subspan(slot * piece_size_, piece_size_);
}

void PieceDigest::submit(std::size_t size) {
  std::size_t slot;
  {
    std::scoped_lock lock(mutex_);
    slot = std::size_t(submitted_ % sizes_.size());
    sizes_[slot] = size;
    ++submitted_;
  }
  if (!hasher_.joinable()) {
    digest_.update(std::span<const char>(buffers_).subspan(slot * piece_size_, size));
    std::scoped_lock lock(mutex_);
    ++hashed_;
    return;
  }
  changed_.notify_all();
}

std::string PieceDigest::finish_hex() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return hashed_ == submitted_; });
  return digest_.finish_hex();
}

void PieceDigest::hash_pieces() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || hashed_ < submitted_; });
    if (closing_) return;
    std::size_t slot = std::size_t(hashed_ % sizes_.size());
    auto piece = std::span<const char>(buffers_).subspan(slot * piece_size_, sizes_[slot]);
    lock.unlock();
    digest_.update(piece);
    lock.lock();
    ++hashed_;
    changed_.notify_all();
  }
}

}  // namespace patcher::detail
