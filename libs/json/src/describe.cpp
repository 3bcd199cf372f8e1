#include "json/value.h"

namespace json {

std::string describe(const Value&) { return {}; }

}  // namespace json
