// Tokens: a text under analysis and the tokens found in it, in text order. A token either refers
// to a stretch of that text or carries a text of its own (made by a filter); both keep the
// token's place in the analysed text as character and byte ranges (end exclusive), so highlighting
// can work with characters and term extraction with byte slices without rescanning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/err/result.h"

namespace tolvane::idx {

struct AnalyzerFilter;

struct Token {
  std::optional<std::string> own;  // absent: the token is the byte range of the analysed text
  std::uint32_t char_start = 0;
  std::uint32_t char_end = 0;
  std::uint32_t byte_start = 0;
  std::uint32_t byte_end = 0;

  // A reference covering no character, or an own text of no bytes.
  bool is_empty() const { return own ? own->empty() : char_start == char_end; }
  bool operator==(const Token&) const = default;
};

struct Tokens {
  std::string text;
  std::vector<Token> list;
  bool operator==(const Tokens&) const = default;
};

// The token's own text, or its byte range of `text`; AnalyzerError when that range lies outside.
Result<std::string_view> token_text(const Token& token, std::string_view text);

// Runs one filter over every non-empty token, in order. A dropped token disappears, a new term
// takes the ranges of the token it came from; of several terms each new text becomes a token and
// the token itself stays for the first unchanged entry only. The first token whose text cannot be
// read ends the step with that error.
Result<Tokens> tokens_filter(Tokens tokens, const AnalyzerFilter& filter);

}  // namespace tolvane::idx
