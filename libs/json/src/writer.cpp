#include "json/write.h"

namespace json {

Writer& Writer::begin_object() { return *this; }
Writer& Writer::end_object() { return *this; }
Writer& Writer::begin_array() { return *this; }
Writer& Writer::end_array() { return *this; }
Writer& Writer::key(std::string_view) { return *this; }
Writer& Writer::null() { return *this; }
Writer& Writer::value(bool) { return *this; }
Writer& Writer::value(std::string_view) { return *this; }
Writer& Writer::value(double) { return *this; }
Writer& Writer::signed_value(std::int64_t) { return *this; }
Writer& Writer::unsigned_value(std::uint64_t) { return *this; }

}  // namespace json
