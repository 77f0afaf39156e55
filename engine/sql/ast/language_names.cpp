/*
 * Finds the names of a stemming language in a constant table indexed by the enum value. Only
 * position links a row to its language, so the rows must stay in the order of Language.
 */
#include "engine/sql/ast/language_names.h"

#include <array>

namespace tolvane::sql {
namespace {

// In variant order: the full name, the ISO 639-2 and the ISO 639-1 code.
constexpr std::array<LanguageNames, kLanguageCount> kLanguageNameTable = {{
    {"ARABIC", "ARA", "AR"},
    {"DANISH", "DAN", "DA"},
    {"DUTCH", "NLD", "NL"},
    {"ENGLISH", "ENG", "EN"},
    {"FRENCH", "FRA", "FR"},
    {"GERMAN", "DEU", "DE"},
    {"GREEK", "ELL", "EL"},
    {"HUNGARIAN", "HUN", "HU"},
    {"ITALIAN", "ITA", "IT"},
    {"NORWEGIAN", "NOR", "NO"},
    {"PORTUGUESE", "POR", "PT"},
    {"ROMANIAN", "RON", "RO"},
    {"RUSSIAN", "RUS", "RU"},
    {"SPANISH", "SPA", "ES"},
    {"SWEDISH", "SWE", "SV"},
    {"TAMIL", "TAM", "TA"},
    {"TURKISH", "TUR", "TR"},
}};
// Stops the build if an enumerator is added before Turkish while kLanguageCount stays the same; it
// does not notice swapped rows.
static_assert(static_cast<std::size_t>(Language::Turkish) + 1 == kLanguageCount);

}  // namespace

const LanguageNames& language_names(Language language) {
  // The remainder keeps the index inside the table for a value outside the enum: 17 gives row 0.
  return kLanguageNameTable[static_cast<std::size_t>(language) % kLanguageCount];
}

std::string_view language_name(Language language) { return language_names(language).name; }

}  // namespace tolvane::sql
