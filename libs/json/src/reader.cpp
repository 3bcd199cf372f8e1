#include "json/detail/reader.h"

namespace json::detail {

Reader::Reader(std::string_view text) : text_(text) {}
bool Reader::read_string(std::string&) { return fail("unimplemented"); }
bool Reader::read_optional_string(std::optional<std::string>&) { return fail("unimplemented"); }
bool Reader::read_bool(bool&) { return fail("unimplemented"); }
bool Reader::read_unsigned(std::uint64_t&, std::uint64_t, std::string_view) { return fail("unimplemented"); }
bool Reader::read_string_map(std::map<std::string, std::string>&) { return fail("unimplemented"); }
bool Reader::read_variant(std::span<const std::string_view>, std::size_t&) { return fail("unimplemented"); }
bool Reader::begin_array(std::string_view) { return fail("unimplemented"); }
RecordForm Reader::begin_record(std::string_view) { return fail("unimplemented"), RecordForm::Failed; }
int Reader::next_element(bool) { return fail("unimplemented"), -1; }
int Reader::next_key(bool, std::string_view&) { return fail("unimplemented"), -1; }
bool Reader::colon() { return fail("unimplemented"); }
bool Reader::skip_value() { return fail("unimplemented"); }
bool Reader::end_array_form() { return fail("unimplemented"); }
bool Reader::finish() { return fail("unimplemented"); }
bool Reader::fail(std::string message) {
  error_ = Error{std::move(message), 1, pos_};
  return false;
}
Error Reader::take_error() { return std::move(*error_); }

}  // namespace json::detail
