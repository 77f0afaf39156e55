/*
 * Defines Idiom's special members and equality here because std::vector<Part> needs a complete
 * Part to copy, destroy or compare its elements.
 */
#include "engine/sql/ast/idiom.h"

namespace tolvane::sql {

Idiom::Idiom() = default;
Idiom::Idiom(std::vector<Part> parts) : parts(std::move(parts)) {}
Idiom::Idiom(const Idiom&) = default;
Idiom::Idiom(Idiom&&) noexcept = default;
Idiom& Idiom::operator=(const Idiom&) = default;
Idiom& Idiom::operator=(Idiom&&) noexcept = default;
Idiom::~Idiom() = default;
bool Idiom::operator==(const Idiom& other) const { return parts == other.parts; }

}  // namespace tolvane::sql
