#include "engine/idx/trees/stored_id_set_edit.h"

#include <cstring>

#include "engine/idx/trees/roaring_containers_check.h"

namespace tolvane::idx {

namespace {

constexpr std::uint32_t kEditNoRunCookie = 12346;
constexpr std::size_t kEditArrayMost = 4096;  // a fuller container is a bitmap
constexpr std::size_t kEditBitmapBytes = 8192;
constexpr std::size_t kEditMostContainers = 65536;

std::uint16_t edit_le16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t edit_le32(const std::uint8_t* at) { return std::uint32_t{edit_le16(at)} | std::uint32_t{edit_le16(at + 2)} << 16; }
void edit_put16(std::uint8_t* at, std::uint16_t n) {
  at[0] = static_cast<std::uint8_t>(n);
  at[1] = static_cast<std::uint8_t>(n >> 8);
}
void edit_put32(std::uint8_t* at, std::uint32_t n) {
  edit_put16(at, static_cast<std::uint16_t>(n));
  edit_put16(at + 2, static_cast<std::uint16_t>(n >> 16));
}

std::size_t edit_container_bytes(std::size_t cardinality) { return cardinality > kEditArrayMost ? kEditBitmapBytes : 2 * cardinality; }

// One part (an upper half's 32-bit bitmap) of an editable set: where its cookie starts, its
// container count, where it ends.
struct EditPart {
  std::uint32_t high = 0;
  std::size_t start = 0;
  std::size_t count = 0;
  std::size_t end = 0;
};

// The part starting at `at` (after its upper half), read when it has the layout the edits take.
std::optional<EditPart> edit_read_part(std::span<const std::uint8_t> s, std::size_t at) {
  if (s.size() - at < 8 || edit_le32(s.data() + at) != kEditNoRunCookie) return std::nullopt;
  const std::size_t count = edit_le32(s.data() + at + 4);
  if (count == 0 || count > kEditMostContainers) return std::nullopt;
  const std::size_t headers = at + 8;
  if ((s.size() - headers) / 8 < count) return std::nullopt;
  // Offsets count from the cookie; the first container follows both header lists.
  std::size_t offset = 8 + 8 * count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* header = s.data() + headers + 4 * i;
    if (i > 0 && edit_le16(header) <= edit_le16(header - 4)) return std::nullopt;
    if (edit_le32(s.data() + headers + 4 * count + 4 * i) != offset) return std::nullopt;
    offset += edit_container_bytes(std::size_t{edit_le16(header + 2)} + 1);
    if (offset > s.size() - at) return std::nullopt;
  }
  return EditPart{0, at, count, at + offset};
}

// Every part of an editable set, or none for other bytes.
std::optional<std::vector<EditPart>> edit_read_parts(std::span<const std::uint8_t> s) {
  if (s.size() < 8) return std::nullopt;
  std::uint64_t count = 0;
  std::memcpy(&count, s.data(), 8);
  if (count == 0 || count > (s.size() - 8) / 12) return std::nullopt;
  std::vector<EditPart> parts;
  parts.reserve(static_cast<std::size_t>(count));
  std::size_t at = 8;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (s.size() - at < 4) return std::nullopt;
    const std::uint32_t high = edit_le32(s.data() + at);
    if (!parts.empty() && high <= parts.back().high) return std::nullopt;
    auto part = edit_read_part(s, at + 4);
    if (!part) return std::nullopt;
    part->high = high;
    at = part->end;
    parts.push_back(*part);
  }
  if (at != s.size()) return std::nullopt;
  return parts;
}

// The container of `key` in `part`: its number, or none.
std::optional<std::size_t> edit_container_of(std::span<const std::uint8_t> s, const EditPart& part, std::uint16_t key) {
  const std::uint8_t* headers = s.data() + part.start + 8;
  std::size_t lo = 0, hi = part.count;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint16_t at = edit_le16(headers + 4 * mid);
    if (at == key) return mid;
    if (at < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

// Where the array of `cardinality` values at `values` holds `value`, or would.
std::size_t edit_array_place(const std::uint8_t* values, std::size_t cardinality, std::uint16_t value) {
  std::size_t lo = 0, hi = cardinality;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (edit_le16(values + 2 * mid) < value) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// One id's bit set or cleared, or its value put in or taken out of an array, in the container
// that holds its upper bits; `add` says which.
StoredSetEdit edit_one(std::vector<std::uint8_t>& stored, std::uint64_t id, bool add) {
  const std::span<const std::uint8_t> s(stored);
  const auto parts = edit_read_parts(s);
  if (!parts) return StoredSetEdit::Unfit;
  const auto high = static_cast<std::uint32_t>(id >> 32);
  const EditPart* part = nullptr;
  for (const EditPart& p : *parts) {
    if (p.high == high) part = &p;
  }
  const StoredSetEdit absent = add ? StoredSetEdit::Unfit : StoredSetEdit::Unchanged;
  if (part == nullptr) return absent;
  const auto low = static_cast<std::uint32_t>(id);
  const auto container = edit_container_of(s, *part, static_cast<std::uint16_t>(low >> 16));
  if (!container) return absent;
  const std::size_t header = part->start + 8 + 4 * *container;
  const std::size_t cardinality = std::size_t{edit_le16(s.data() + header + 2)} + 1;
  const std::size_t offsets = part->start + 8 + 4 * part->count;
  const std::size_t data = part->start + edit_le32(s.data() + offsets + 4 * *container);
  const auto value = static_cast<std::uint16_t>(low);
  if (cardinality > kEditArrayMost) {
    std::uint8_t& byte = stored[data + value / 8];
    const auto bit = static_cast<std::uint8_t>(1U << (value % 8));
    if (((byte & bit) != 0) == add) return StoredSetEdit::Unchanged;
    // One id fewer than a bitmap's least makes an array of it.
    if (!add && cardinality - 1 <= kEditArrayMost) return StoredSetEdit::Unfit;
    byte = static_cast<std::uint8_t>(add ? byte | bit : byte & ~bit);
    edit_put16(stored.data() + header + 2, static_cast<std::uint16_t>(add ? cardinality : cardinality - 2));
    return StoredSetEdit::Changed;
  }
  const std::size_t place = edit_array_place(s.data() + data, cardinality, value);
  const bool held = place < cardinality && edit_le16(s.data() + data + 2 * place) == value;
  if (held == add) return StoredSetEdit::Unchanged;
  // An array past 4 096 values is a bitmap; an emptied one leaves the set.
  if (add ? cardinality == kEditArrayMost : cardinality == 1) return StoredSetEdit::Unfit;
  const auto at = static_cast<std::ptrdiff_t>(data + 2 * place);
  if (add) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    stored.insert(stored.begin() + at, bytes, bytes + 2);
  } else {
    stored.erase(stored.begin() + at, stored.begin() + at + 2);
  }
  edit_put16(stored.data() + header + 2, static_cast<std::uint16_t>(add ? cardinality : cardinality - 2));
  // The containers after this one moved by the two bytes.
  for (std::size_t i = *container + 1; i < part->count; ++i) {
    std::uint8_t* offset = stored.data() + offsets + 4 * i;
    edit_put32(offset, add ? edit_le32(offset) + 2 : edit_le32(offset) - 2);
  }
  return StoredSetEdit::Changed;
}

}  // namespace

bool stored_set_editable(std::span<const std::uint8_t> stored) {
  const auto parts = edit_read_parts(stored);
  if (!parts) return false;
  for (const EditPart& part : *parts) {
    if (!roaring_containers_consistent(stored.subspan(part.start, part.end - part.start))) return false;
  }
  return true;
}

StoredSetEdit stored_set_insert(std::vector<std::uint8_t>& stored, std::uint64_t id) { return edit_one(stored, id, true); }

StoredSetEdit stored_set_remove(std::vector<std::uint8_t>& stored, std::uint64_t id) { return edit_one(stored, id, false); }

std::optional<std::uint64_t> stored_set_len(std::span<const std::uint8_t> stored) {
  const auto parts = edit_read_parts(stored);
  if (!parts) return std::nullopt;
  std::uint64_t total = 0;
  for (const EditPart& part : *parts) {
    for (std::size_t i = 0; i < part.count; ++i) total += std::uint64_t{edit_le16(stored.data() + part.start + 10 + 4 * i)} + 1;
  }
  return total;
}

}  // namespace tolvane::idx
