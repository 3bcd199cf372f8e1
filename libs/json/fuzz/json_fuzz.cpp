// Fuzzes the reader, the typed layer and the writers. Besides crashes and sanitizer reports it
// checks that every accepted record writes and reads back to the same text, and that error
// positions stay inside the input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.h"
#include "json/value.h"
#include "json/write.h"

namespace {

// json_variants ties each of the three values to its JSON name; the enum reader finds it through
// json_variants(E{}).
enum class Algo { Sha256, Md5, Crc };
constexpr auto json_variants(Algo) {
  return std::array{json::Variant{Algo::Sha256, "sha256"}, json::Variant{Algo::Md5, "md5"},
                    json::Variant{Algo::Crc, "crc"}};
}

// Path and size are required; the other fields may be absent. Together they cover the string, u64,
// bool, optional and string-map readers.
struct Entry {
  std::string path;
  std::uint64_t size = 0;
  bool flag = false;
  std::optional<std::string> note;
  std::map<std::string, std::string> tags;

  static constexpr auto json_record() {
    return json::record("Entry", json::required("path", &Entry::path), json::required("size", &Entry::size),
                        json::field("flag", &Entry::flag), json::field("note", &Entry::note),
                        json::field("tags", &Entry::tags));
  }
};

// The u16 port exercises range errors, and groups nests sequences of records. A read flags list
// replaces the {"-w"} default.
struct Doc {
  std::uint32_t version = 0;
  std::uint16_t port = 0;
  Algo algo = Algo::Sha256;
  std::vector<Entry> entries;
  std::vector<std::string> flags = {"-w"};
  std::vector<std::vector<Entry>> groups;

  static constexpr auto json_record() {
    return json::record("Doc", json::required("version", &Doc::version), json::field("port", &Doc::port),
                        json::field("algo", &Doc::algo), json::field("entries", &Doc::entries),
                        json::field("flags", &Doc::flags), json::field("groups", &Doc::groups));
  }
};

// Aborts, so the fuzzer reports a crash, when an error has a line below 1, a column past the
// input's end or an empty message.
void check_position(std::string_view text, const json::Error& error) {
  if (error.line < 1 || error.column > text.size() || error.message.empty()) std::abort();
}

// On success, writes compactly and prettily, reads back and writes again; the two texts must match
// byte for byte.
template <class T>
void round_trip(std::string_view text) {
  auto value = json::read<T>(text);
  if (!value) return check_position(text, value.error());
  for (auto style : {json::Style::Compact, json::Style::Pretty}) {
    std::string written = json::write(*value, style);
    auto again = json::read<T>(written);
    if (!again || json::write(*again, style) != written) std::abort();
  }
}

}  // namespace

// Every input goes through the untyped parser and then through typed reads as Doc and as a list of
// Entry. The results of describe and as_strings are discarded, since only crashes or aborts
// matter.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto value = json::parse(text)) {
    (void)json::describe(*value);
    (void)json::as_strings(*value);
  } else {
    check_position(text, value.error());
  }
  round_trip<Doc>(text);
  round_trip<std::vector<Entry>>(text);
  return 0;
}
