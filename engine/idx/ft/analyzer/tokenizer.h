// tokenize: splits a text into tokens with a list of tokenizers (Blank, Camel, Class, Punct, in
// any order and number, none included). Each tokenizer keeps its own state and every one of them
// sees every character; a character splits when any of them asks. Characters that cannot be part
// of a token (anything but letters, digits and ASCII punctuation) end the current token and are
// skipped. Every token made here refers into the text; character and byte positions are counted
// in the same pass. Pure.
#pragma once

#include <span>
#include <string>

#include "engine/idx/ft/analyzer/tokens.h"
#include "engine/sql/ast/tokenizer.h"

namespace tolvane::idx {

Tokens tokenize(std::span<const sql::Tokenizer> tokenizers, std::string text);

}  // namespace tolvane::idx
