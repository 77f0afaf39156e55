// SnowballStemmer: the Snowball stemmer of one language over UTF-8 words. One is made per stemming
// filter of an analyzer and shared by every use of that analyzer; a stemmer keeps working state
// between calls, so calls on one stemmer take turns behind its lock.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/err/result.h"
#include "engine/sql/ast/filter.h"

struct sb_stemmer;

namespace tolvane::idx {

class SnowballStemmer {
 public:
  // AnalyzerError when the stemming library has no stemmer for the language.
  static Result<std::shared_ptr<const SnowballStemmer>> make(sql::Language language);

  sql::Language language() const { return language_; }
  // The stem of a word that is already lower case. A word the library cannot take (too long, or
  // memory running out) comes back as it is.
  std::string stem(std::string_view word) const;

 private:
  struct Deleter {
    void operator()(sb_stemmer* s) const;
  };
  SnowballStemmer(sql::Language language, sb_stemmer* handle) : language_(language), handle_(handle) {}

  sql::Language language_;
  mutable std::mutex mutex_;
  std::unique_ptr<sb_stemmer, Deleter> handle_;
};

}  // namespace tolvane::idx
