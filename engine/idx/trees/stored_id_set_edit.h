// Edits of a document-id set in its stored form (DocIdBitmap::to_stored), made on the bytes: one id
// added or removed by touching the one container that holds it, where decoding the set, changing
// it and encoding it again would copy every container. A term held by a tenth of a large table has
// a bitmap container of 8 KiB, and a write changes one bit of it.
//
// An edit is made only where its bytes come out exactly as to_stored of the changed set would
// write them: the stored form as this code writes it (upper halves ascending, no run containers,
// each container's offset where its predecessors end, nothing after the last part) and an edit
// that keeps every container of its kind (a bitmap stays above 4 096 ids, an array at most 4 096
// and not empty) and needs no new container or part. Anything else is Unfit, bytes unchanged: the
// caller takes the decoded road, which also reads what earlier writers left (run containers, a
// repeated upper half) and reports damage. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tolvane::idx {

enum class StoredSetEdit : std::uint8_t { Changed, Unchanged, Unfit };

// Whether `stored` is a set the edits take: the layout above, every container's content agreeing
// with its header (roaring_containers_consistent), at least one id.
bool stored_set_editable(std::span<const std::uint8_t> stored);

// Adds or removes `id` in an editable set's bytes. Removing an id the set lacks is Unchanged.
StoredSetEdit stored_set_insert(std::vector<std::uint8_t>& stored, std::uint64_t id);
StoredSetEdit stored_set_remove(std::vector<std::uint8_t>& stored, std::uint64_t id);

// The ids an editable set holds, summed from its headers; none for bytes of another layout.
std::optional<std::uint64_t> stored_set_len(std::span<const std::uint8_t> stored);

}  // namespace tolvane::idx
