/*
 * UTF-8 and UTF-16 conversion and validation. sequence_at judges one UTF-8 sequence against the
 * well-formed byte ranges, and every UTF-8 reader here uses it, so validation, lossy repair and
 * UTF-16 conversion agree on where a sequence ends and how many bytes one replacement covers.
 * UTF-16 input is checked unit by unit, a surrogate without its partner becoming U+FFFD.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace base {
namespace {

// U+FFFD encoded as UTF-8.
constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid sequence at `pos`, or the negated length of its longest valid prefix
// (at least 1), so that one U+FFFD replaces exactly a maximal invalid subpart.
int sequence_at(std::string_view s, std::size_t pos) {
  // Reading past the end gives 0x100, outside every range, so a truncated sequence fails like a
  // bad continuation byte.
  auto byte = [&](std::size_t i) -> unsigned { return i < s.size() ? std::uint8_t(s[i]) : 0x100u; };
  unsigned b0 = byte(pos);
  if (b0 < 0x80) return 1;
  int length;
  unsigned low = 0x80, high = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    // Narrowing the second byte's range rejects overlong forms; for example E0 80 80 would encode
    // U+0000 in three bytes.
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // 0x80 to 0xC1 and 0xF5 to 0xFF never start a sequence: continuation bytes, overlong two-byte
    // leads, or leads above U+10FFFF.
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    unsigned b = byte(pos + i);
    bool ok = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    // Example: E2 82 41 fails at i = 2 and returns -2, so E2 82 becomes one replacement and 41 is
    // read afresh.
    if (!ok) return -i;
  }
  return length;
}

char32_t decode(std::string_view s, std::size_t pos, int length) {
  auto b = [&](int i) -> char32_t { return std::uint8_t(s[pos + i]); };
  switch (length) {
    case 1: return b(0);
    // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Example: U+20AC gives E2 82 AC, three bytes since it is at least 0x800 and below 0x10000.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Eight ASCII bytes at a time: documents are mostly ASCII.
    std::uint64_t word;
    if (pos + sizeof word <= text.size() &&
        (std::memcpy(&word, text.data() + pos, sizeof word), (word & 0x8080808080808080u) == 0)) {
      pos += sizeof word;
      continue;
    }
    int n = sequence_at(text, pos);
    if (n < 0) return false;
    pos += n;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Each valid run is copied with one append rather than byte by byte.
  std::size_t clean = 0;  // start of the run of valid bytes not yet copied
  for (std::size_t pos = 0; pos < bytes.size();) {
    int n = sequence_at(bytes, pos);
    if (n > 0) {
      pos += n;
      continue;
    }
    out.append(bytes.substr(clean, pos - clean));
    out.append(replacement);
    // Skips exactly the maximal invalid subpart, so each subpart yields one U+FFFD.
    pos += -n;
    clean = pos;
  }
  out.append(bytes.substr(clean));
  return out;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  // Each UTF-8 byte yields at most one UTF-16 unit, so this reserve is never exceeded.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    int n = sequence_at(text, pos);
    if (n < 0) {
      out += u'\uFFFD';
      pos += -n;
      continue;
    }
    char32_t c = decode(text, pos, n);
    pos += n;
    if (c >= 0x10000) {
      // Example: U+1F600 minus 0x10000 is 0xF600, giving D83D then DE00.
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

std::string from_utf16_lossy(std::u16string_view text) {
  std::string out;
  // Only a starting size: one unit can take up to three bytes.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // A high surrogate is decoded only when a low one follows; both units are then consumed.
    if (is_high(c) && i + 1 < text.size() && is_low(text[i + 1])) {
      append_utf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (is_high(c) || is_low(c)) {
      // A high or low surrogate without its partner becomes one U+FFFD.
      out.append(replacement);
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

bool is_valid_utf16(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The same pairing rule as from_utf16_lossy, so valid text converts without any replacement.
    if (is_high(text[i]) && i + 1 < text.size() && is_low(text[i + 1])) {
      ++i;
    } else if (is_high(text[i]) || is_low(text[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace base
