// The ICU transliterator "Any-Latin; Latin-ASCII": any script to Latin, then Latin to ASCII. One per
// thread, since a transliterator is not meant to be shared between threads and building one is
// slow; null when ICU cannot open it. Used by the full-text analyzer and by string::slug.
#pragma once

#include <unicode/translit.h>

namespace tolvane::util {

const icu::Transliterator* any_to_ascii_transliterator();

}  // namespace tolvane::util
