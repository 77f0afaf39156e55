// Tokenizer: how an analyzer splits text, in this fixed order.
#pragma once

#include <cstdint>

namespace tolvane::sql {

enum class Tokenizer : std::uint8_t { Blank, Camel, Class, Punct };

}  // namespace tolvane::sql
