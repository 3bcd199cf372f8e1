#pragma once
// How a type says what it looks like in JSON. Reading (json/read.h) and writing (json/write.h)
// both work from this one description; there is no per-record parsing code.
//
// A record lists its fields in declared order; that order is the array form and the written
// key order. A field is `required` or, with `field`, defaulted: its default is the value the
// member has in a default-constructed record, so defaults are written once, in the struct.
//
//   struct Game {
//     std::string id;
//     std::string location;
//     std::uint32_t instances = 1;
//     std::vector<std::string> flags = {"-w", "-skiptobnet"};
//     std::optional<std::string> note;  // null or absent: none; written as null
//
//     static constexpr auto json_record() {
//       return json::record("Game",
//                           json::required("id", &Game::id),
//                           json::required("location", &Game::location),
//                           json::field("instances", &Game::instances),
//                           json::field("flags", &Game::flags),
//                           json::field("note", &Game::note));
//     }
//   };
//
// A unit enumeration names its variants through a free function found by argument-dependent
// lookup (in the enumeration's namespace):
//
//   enum class HashAlgo { Sha256 };
//   constexpr auto json_variants(HashAlgo) {
//     return std::array{json::Variant{HashAlgo::Sha256, "sha256"}};
//   }
//
// Member types that can be read and written: std::string, bool, std::uint16_t, std::uint32_t,
// std::uint64_t, std::optional<std::string>, std::vector<X>, std::map<std::string, std::string>
// (kept in ascending byte order of keys), described records and unit enumerations.

#include <concepts>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace json {

template <class T, class M>
struct Field {
  std::string_view key;
  M T::*member;
  bool required;
};

// A field that must be present in the object form (and in the array form).
template <class T, class M>
constexpr Field<T, M> required(std::string_view key, M T::*member) {
  return {key, member, true};
}

// A field that keeps the record's default value when absent.
template <class T, class M>
constexpr Field<T, M> field(std::string_view key, M T::*member) {
  return {key, member, false};
}

template <class... Fields>
struct Record {
  std::string_view name;  // "Manifest": messages say "struct Manifest"
  std::tuple<Fields...> fields;
};

template <class... Fields>
constexpr Record<Fields...> record(std::string_view name, Fields... fields) {
  static_assert(sizeof...(Fields) <= 64, "a record has at most 64 fields");
  return {name, {fields...}};
}

template <class E>
struct Variant {
  E value;
  std::string_view name;
};
template <class E, class S>
Variant(E, S) -> Variant<E>;

template <class T>
concept Described = requires { T::json_record(); };

template <class E>
concept UnitEnum = std::is_enum_v<E> && requires(E e) { json_variants(e); };

}  // namespace json
