#include "json/value.h"

namespace json {

const Value* Value::find(std::string_view) const { return nullptr; }
std::expected<Value, Error> parse(std::string_view) { return std::unexpected(Error{"unimplemented"}); }
std::string to_string(const ValueError& e) { return e.found; }
std::expected<std::string, ValueError> as_string(const Value&) { return {}; }
std::expected<bool, ValueError> as_bool(const Value&) { return {}; }
std::expected<std::uint16_t, ValueError> as_u16(const Value&) { return {}; }
std::expected<std::uint64_t, ValueError> as_u64(const Value&) { return {}; }
std::expected<std::vector<std::string>, ValueError> as_strings(const Value&) { return {}; }

}  // namespace json
