#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/read.h"
#include "json/write.h"

namespace {

enum class Algo { Sha256 };
constexpr auto json_variants(Algo) { return std::array{json::Variant{Algo::Sha256, "sha256"}}; }

struct Entry {
  std::string path;
  std::uint64_t size = 0;
  bool flag = false;
  std::optional<std::string> note;
  std::map<std::string, std::string> tags;
  std::vector<std::string> list;
  Algo algo = Algo::Sha256;
  std::uint16_t port = 0;
  std::uint32_t count = 1;

  static constexpr auto json_record() {
    return json::record("Entry", json::required("path", &Entry::path), json::field("size", &Entry::size),
                        json::field("flag", &Entry::flag), json::field("note", &Entry::note),
                        json::field("tags", &Entry::tags), json::field("list", &Entry::list),
                        json::field("algo", &Entry::algo), json::field("port", &Entry::port),
                        json::field("count", &Entry::count));
  }
};

TEST(Record, Compiles) {
  auto e = json::read<std::vector<Entry>>("[]");
  (void)json::read<Entry>("{}");
  (void)e;
  (void)json::write(Entry{});
}

}  // namespace
