/*
 * Wraps a libstemmer handle for UTF-8 words: make looks the algorithm up by name and passes the
 * handle to an object that frees it, and stem runs words through it one at a time.
 */
#include "engine/idx/ft/analyzer/snowball_stemmer.h"

#include <fmt/format.h>
#include <libstemmer.h>

#include <climits>

#include "engine/sql/ast/language_names.h"

namespace tolvane::idx {

void SnowballStemmer::Deleter::operator()(sb_stemmer* s) const { sb_stemmer_delete(s); }

Result<std::shared_ptr<const SnowballStemmer>> SnowballStemmer::make(sql::Language language) {
  // The library names its algorithms by the lower-case full name ("english").
  std::string algorithm(sql::language_name(language));
  for (char& c : algorithm) c = static_cast<char>(c - 'A' + 'a');
  sb_stemmer* handle = sb_stemmer_new(algorithm.c_str(), "UTF_8");
  if (handle == nullptr) {
    return fail(err::AnalyzerError{fmt::format("no Snowball stemmer for {}", sql::language_name(language))});
  }
  return std::shared_ptr<const SnowballStemmer>(new SnowballStemmer(language, handle));
}

std::string SnowballStemmer::stem(std::string_view word) const {
  // The library takes the length as an int, so a longer word would not survive the cast below.
  if (word.size() > static_cast<std::size_t>(INT_MAX)) return std::string(word);
  // Held until the result is copied, because the returned buffer belongs to the handle and the
  // next call reuses it.
  std::lock_guard lock(mutex_);
  const sb_symbol* out =
      sb_stemmer_stem(handle_.get(), reinterpret_cast<const sb_symbol*>(word.data()), static_cast<int>(word.size()));
  if (out == nullptr) return std::string(word);
  return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(sb_stemmer_length(handle_.get())));
}

}  // namespace tolvane::idx
