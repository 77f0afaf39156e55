// The full Unicode case mappings of a UTF-8 text, independent of locale: one character may map to
// several ("ß" upper-cases to "SS"), and a capital sigma at the end of a word lower-cases to the
// final sigma. Malformed UTF-8 becomes U+FFFD. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::idx {

std::string unicode_lowercase(std::string_view text);
std::string unicode_uppercase(std::string_view text);

}  // namespace tolvane::idx
