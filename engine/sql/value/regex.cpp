#include "engine/sql/value/regex.h"

#include <re2/re2.h>

#include "engine/rt/memory_account.h"

namespace tolvane::sql {

std::optional<Regex> Regex::compile(std::string_view pattern) {
  RE2::Options options;
  options.set_log_errors(false);  // a pattern that does not compile is an answer, not a log line
  std::shared_ptr<const RE2> compiled;
  {
    // RE2's compiler is not made for an allocation that throws; its own memory limit bounds it.
    const rt::OutsideAccount outside;
    compiled = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  }
  if (!compiled->ok()) return std::nullopt;
  return Regex(std::move(compiled));
}

Regex::Regex(std::shared_ptr<const re2::RE2> compiled) : compiled_(std::move(compiled)) {}

const std::string& Regex::pattern() const { return compiled_->pattern(); }

bool Regex::operator==(const Regex& other) const { return pattern() == other.pattern(); }

}  // namespace tolvane::sql
