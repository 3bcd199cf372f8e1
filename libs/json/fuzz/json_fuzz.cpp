#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/read.h"
#include "json/value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)json::parse(text);
  return 0;
}
