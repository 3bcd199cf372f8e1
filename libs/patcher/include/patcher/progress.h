#pragma once
// Progress reports of an install: what a channel's run of changes is doing, as data.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace patcher {

// `file` is the manifest's path as written there; `bytes_total` is the manifest's declared size,
// and `bytes_done` the body's length written so far, which may pass it.
struct PatchEvent {
  struct Diff {
    std::uint64_t to_download = 0;
    std::uint64_t to_delete = 0;
    friend bool operator==(const Diff&, const Diff&) = default;
  };
  struct DownloadStart {
    std::string file;
    std::uint64_t bytes_total = 0;
    friend bool operator==(const DownloadStart&, const DownloadStart&) = default;
  };
  struct Download {
    std::string file;
    std::uint64_t bytes_done = 0;
    std::uint64_t bytes_total = 0;
    friend bool operator==(const Download&, const Download&) = default;
  };
  struct Verify {
    std::string file;
    friend bool operator==(const Verify&, const Verify&) = default;
  };
  struct Delete {
    std::string file;
    friend bool operator==(const Delete&, const Delete&) = default;
  };
  struct Done {
    friend bool operator==(const Done&, const Done&) = default;
  };

  std::variant<Diff, DownloadStart, Download, Verify, Delete, Done> value;
  friend bool operator==(const PatchEvent&, const PatchEvent&) = default;
};

struct PatchProgress {
  std::optional<std::string> channel;  // the manifest's `channel`; the install pipeline always sets it
  PatchEvent event;
  friend bool operator==(const PatchProgress&, const PatchProgress&) = default;
};

// Called synchronously on the working thread with each report; the work goes on once it returns,
// so it should return quickly. It cannot stop the work.
using ProgressCallback = std::function<void(PatchProgress)>;

}  // namespace patcher
