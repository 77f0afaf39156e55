/*
 * Defines Block's special members where Entry is complete, because the vector needs the full type
 * to copy, compare or destroy its entries.
 */
#include "engine/sql/ast/block.h"

#include "engine/sql/ast/entry.h"

namespace tolvane::sql {

Block::Block() = default;
Block::Block(std::vector<Entry> entries) : entries(std::move(entries)) {}
Block::Block(const Block&) = default;
Block::Block(Block&&) noexcept = default;
Block& Block::operator=(const Block&) = default;
Block& Block::operator=(Block&&) noexcept = default;
Block::~Block() = default;
bool Block::operator==(const Block& other) const { return entries == other.entries; }

}  // namespace tolvane::sql
