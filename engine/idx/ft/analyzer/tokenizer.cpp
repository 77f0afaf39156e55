#include "engine/idx/ft/analyzer/tokenizer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace tolvane::idx {
namespace {

bool tokenizer_ascii_punct(UChar32 c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}
// The ASCII characters of White_Space are the tab to the carriage return and the space.
bool tokenizer_white_space(UChar32 c) {
  if (c < 128) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0;
}
bool tokenizer_letter(UChar32 c) {
  if (c < 128) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0;
}
bool tokenizer_digit(UChar32 c) {
  if (c < 128) return c >= '0' && c <= '9';
  const std::int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}
bool tokenizer_lower(UChar32 c) {
  if (c < 128) return c >= 'a' && c <= 'z';
  return u_hasBinaryProperty(c, UCHAR_LOWERCASE) != 0;
}
bool tokenizer_upper(UChar32 c) {
  if (c < 128) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(c, UCHAR_UPPERCASE) != 0;
}

struct TokenSplitter {
  sql::Tokenizer kind;
  std::uint8_t last = 0;  // the class of the previous character; 0 before the first

  // Whether this tokenizer asks for a split before `c`.
  bool step(UChar32 c) {
    switch (kind) {
      case sql::Tokenizer::Blank:
        return change(tokenizer_white_space(c) ? 1 : 9);
      case sql::Tokenizer::Camel:
        // Only the step onto a capital from something else splits: a run of capitals stays whole.
        if (tokenizer_upper(c)) {
          if (last == 2) return false;
          last = 2;
          return true;
        }
        last = tokenizer_lower(c) ? 1 : 9;
        return false;
      case sql::Tokenizer::Class:
        if (tokenizer_letter(c)) return change(1);
        if (tokenizer_digit(c)) return change(2);
        if (tokenizer_white_space(c)) return change(3);
        if (tokenizer_ascii_punct(c)) return change(4);
        return change(9);
      case sql::Tokenizer::Punct:
        return tokenizer_ascii_punct(c);
    }
    return false;
  }

  bool change(std::uint8_t cls) {
    if (cls == last) return false;
    const bool split = last != 0;
    last = cls;
    return split;
  }
};

}  // namespace

Tokens tokenize(std::span<const sql::Tokenizer> tokenizers, std::string text) {
  std::vector<TokenSplitter> splitters;
  splitters.reserve(tokenizers.size());
  for (sql::Tokenizer t : tokenizers) splitters.push_back(TokenSplitter{t});

  Tokens out;
  auto emit = [&out](std::uint32_t cs, std::uint32_t ce, std::uint32_t bs, std::uint32_t be) {
    out.list.push_back(Token{std::nullopt, cs, ce, bs, be});
  };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  std::uint32_t i = 0;  // character position
  std::uint32_t s = 0;  // the current token's first character and byte
  std::uint32_t sb = 0;
  for (std::int64_t at = 0; at < length; ++i) {
    const auto b = static_cast<std::uint32_t>(at);
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) c = 0xFFFD;  // a malformed sequence counts as one character that is no letter
    const auto n = static_cast<std::uint32_t>(at) - b;
    bool split = false;
    for (TokenSplitter& sp : splitters) split = sp.step(c) || split;  // every splitter sees every character
    const bool valid = tokenizer_letter(c) || tokenizer_digit(c) || tokenizer_ascii_punct(c);
    if (!split && valid) continue;
    if (s < i) emit(s, i, sb, b);
    if (valid) {
      s = i;
      sb = b;
    } else {
      s = i + 1;
      sb = b + n;
    }
  }
  if (s < i) emit(s, i, sb, static_cast<std::uint32_t>(length));
  out.text = std::move(text);
  return out;
}

}  // namespace tolvane::idx
