#include "engine/sql/text/text_patterns.h"

#include <re2/re2.h>

#include <cstdio>
#include <cstdlib>

#include "engine/rt/memory_account.h"

namespace tolvane::sql {

namespace {

// The texts are fixed here, so a failure to compile is a fault in this file.
const re2::RE2& fixed(std::string_view text) {
  auto* re = new re2::RE2(re2::StringPiece(text.data(), text.size()));
  if (!re->ok()) {
    std::fprintf(stderr, "fixed pattern does not compile: %s\n", re->error().c_str());
    std::abort();
  }
  return *re;  // kept for the life of the process
}

}  // namespace

const re2::RE2& slug_pattern() {
  static const re2::RE2& re = fixed(kSlugPatternText);
  return re;
}
const re2::RE2& dash_run_pattern() {
  static const re2::RE2& re = fixed(kDashRunPatternText);
  return re;
}
const re2::RE2& latitude_pattern() {
  static const re2::RE2& re = fixed(kLatitudePatternText);
  return re;
}
const re2::RE2& longitude_pattern() {
  static const re2::RE2& re = fixed(kLongitudePatternText);
  return re;
}

bool is_latitude(std::string_view text) {
  // RE2 is not written for an allocation that throws; its own memory limit bounds a match.
  const rt::OutsideAccount outside;
  return re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), latitude_pattern());
}
bool is_longitude(std::string_view text) {
  const rt::OutsideAccount outside;
  return re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), longitude_pattern());
}

}  // namespace tolvane::sql
