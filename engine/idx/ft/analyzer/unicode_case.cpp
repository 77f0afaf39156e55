/*
 * Maps case along two paths: plain ASCII is shifted byte by byte, and anything else takes a round
 * trip through an ICU string. Both functions share the helpers and differ only in direction.
 */
#include "engine/idx/ft/analyzer/unicode_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

namespace tolvane::idx {
namespace {

bool case_plain_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

icu::UnicodeString case_to_unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string case_to_utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string unicode_lowercase(std::string_view text) {
  // One byte of 128 or more sends the whole text to ICU, as a mapping can depend on neighbouring
  // characters and change the length.
  if (case_plain_ascii(text)) {  // no Unicode tables needed
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString u = case_to_unicode(text);
  // The root locale keeps the result the same on every machine; under a Turkish locale "I" would
  // become a dotless i.
  u.toLower(icu::Locale::getRoot());
  return case_to_utf8(u);
}

std::string unicode_uppercase(std::string_view text) {
  if (case_plain_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  icu::UnicodeString u = case_to_unicode(text);
  u.toUpper(icu::Locale::getRoot());
  return case_to_utf8(u);
}

}  // namespace tolvane::idx
