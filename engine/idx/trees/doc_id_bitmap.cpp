#include "engine/idx/trees/doc_id_bitmap.h"

#include <roaring/roaring.h>

#include <optional>
#include <string>
#include <utility>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/roaring_containers_check.h"

namespace tolvane::idx {

namespace {

EngineError doc_id_bitmap_invalid() { return err::BinaryCodec{err::BinaryCodecError::custom("invalid Roaring bitmap")}; }

err::IoError doc_id_bitmap_io(std::string text) { return err::IoError::custom(err::IoErrorKind::InvalidData, std::move(text)); }

// Checks the cookie and container count before the library reads the rest.
std::optional<err::IoError> doc_id_bitmap_header(std::span<const std::uint8_t> rest) {
  sql::stored::StoredReader in{rest};
  auto cookie = in.le<std::uint32_t>();
  if (!cookie) return err::IoError::unexpected_eof();
  if ((*cookie & 0xFFFF) == 12347) return std::nullopt;
  if (*cookie != 12346) return doc_id_bitmap_io("unknown cookie value");
  auto count = in.le<std::uint32_t>();
  if (!count) return err::IoError::unexpected_eof();
  if (*count > 65536) return doc_id_bitmap_io("size is greater than supported");
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> DocIdBitmap::min() const {
  if (parts_.empty()) return std::nullopt;
  const auto& [high, part] = *parts_.begin();
  return std::uint64_t{high} << 32 | roaring_bitmap_minimum(part.get());
}

std::expected<DocIdBitmap, err::IoError> DocIdBitmap::read_portable(sql::stored::StoredReader& in) {
  auto count = in.le<std::uint64_t>();
  if (!count) return std::unexpected(err::IoError::unexpected_eof());
  DocIdBitmap set;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto high = in.le<std::uint32_t>();
    if (!high) return std::unexpected(err::IoError::unexpected_eof());
    const auto rest = in.rest();
    if (auto bad = doc_id_bitmap_header(rest)) return std::unexpected(std::move(*bad));
    const char* buf = reinterpret_cast<const char*>(rest.data());
    const std::size_t size = roaring_bitmap_portable_deserialize_size(buf, rest.size());
    if (size == 0) return std::unexpected(err::IoError::unexpected_eof());
    // The library takes the headers' cardinalities on trust: the bytes are checked against them first.
    if (!roaring_containers_consistent(rest.first(size))) {
      return std::unexpected(doc_id_bitmap_io("invalid Roaring bitmap"));
    }
    Part part(roaring_bitmap_portable_deserialize_safe(buf, size));
    if (!part) return std::unexpected(doc_id_bitmap_io("invalid Roaring bitmap"));
    (void)in.take(size);
    if (roaring_bitmap_is_empty(part.get())) {
      set.parts_.erase(*high);
    } else {
      set.parts_.insert_or_assign(*high, std::move(part));
    }
  }
  return set;
}

Result<DocIdBitmap> DocIdBitmap::from_stored(std::span<const std::uint8_t> bytes) {
  sql::stored::StoredReader in{bytes};
  auto set = read_portable(in);
  if (!set) return fail(err::Io{std::move(set).error()});
  return std::move(*set);
}

std::vector<std::uint8_t> DocIdBitmap::to_stored() const {
  std::vector<std::uint8_t> out;
  encode_into(out);
  return out;
}

void DocIdBitmap::Free::operator()(roaring_bitmap_s* bitmap) const { roaring_bitmap_free(bitmap); }

DocIdBitmap::DocIdBitmap(const DocIdBitmap& other) {
  for (const auto& [high, part] : other.parts_) parts_.emplace(high, Part(roaring_bitmap_copy(part.get())));
}

DocIdBitmap& DocIdBitmap::operator=(const DocIdBitmap& other) {
  if (this != &other) *this = DocIdBitmap(other);
  return *this;
}

bool DocIdBitmap::insert(std::uint64_t id) {
  const auto high = static_cast<std::uint32_t>(id >> 32);
  const auto low = static_cast<std::uint32_t>(id);
  auto found = parts_.find(high);
  if (found == parts_.end()) found = parts_.emplace(high, Part(roaring_bitmap_create())).first;
  return roaring_bitmap_add_checked(found->second.get(), low);
}

bool DocIdBitmap::remove(std::uint64_t id) {
  auto found = parts_.find(static_cast<std::uint32_t>(id >> 32));
  const auto low = static_cast<std::uint32_t>(id);
  if (found == parts_.end() || !roaring_bitmap_remove_checked(found->second.get(), low)) return false;
  if (roaring_bitmap_is_empty(found->second.get())) parts_.erase(found);
  return true;
}

bool DocIdBitmap::contains(std::uint64_t id) const {
  auto found = parts_.find(static_cast<std::uint32_t>(id >> 32));
  return found != parts_.end() && roaring_bitmap_contains(found->second.get(), static_cast<std::uint32_t>(id));
}

void DocIdBitmap::intersect(const DocIdBitmap& other) {
  for (auto it = parts_.begin(); it != parts_.end();) {
    auto found = other.parts_.find(it->first);
    if (found != other.parts_.end()) roaring_bitmap_and_inplace(it->second.get(), found->second.get());
    if (found == other.parts_.end() || roaring_bitmap_is_empty(it->second.get())) {
      it = parts_.erase(it);
    } else {
      ++it;
    }
  }
}

std::uint64_t DocIdBitmap::len() const {
  std::uint64_t n = 0;
  for (const auto& [high, part] : parts_) n += roaring_bitmap_get_cardinality(part.get());
  return n;
}

std::vector<std::uint64_t> DocIdBitmap::ids() const {
  std::vector<std::uint64_t> out;
  for (const auto& [high, part] : parts_) {
    std::vector<std::uint32_t> lows(roaring_bitmap_get_cardinality(part.get()));
    roaring_bitmap_to_uint32_array(part.get(), lows.data());
    for (const std::uint32_t low : lows) out.push_back(std::uint64_t{high} << 32 | low);
  }
  return out;
}

void DocIdBitmap::each_id(void (*call)(std::uint64_t, void*), void* at) const {
  struct Each {
    std::uint64_t high;
    void (*call)(std::uint64_t, void*);
    void* at;
  };
  for (const auto& [high, part] : parts_) {
    Each each{std::uint64_t{high} << 32, call, at};
    roaring_iterate(
        part.get(),
        [](std::uint32_t low, void* p) {
          const auto* e = static_cast<const Each*>(p);
          e->call(e->high | low, e->at);
          return true;
        },
        &each);
  }
}

void DocIdBitmap::encode_into(sql::stored::StoredBytes& out) const {
  sql::stored::StoredWriter w(out);
  w.le<std::uint64_t>(parts_.size());
  for (const auto& [high, part] : parts_) {
    w.le<std::uint32_t>(high);
    const std::size_t at = out.size();
    out.resize(at + roaring_bitmap_portable_size_in_bytes(part.get()));
    const std::size_t written = roaring_bitmap_portable_serialize(part.get(), reinterpret_cast<char*>(out.data() + at));
    out.resize(at + written);
  }
}

Result<DocIdBitmap> DocIdBitmap::decode(std::span<const std::uint8_t> bytes) {
  sql::stored::StoredReader in{bytes};
  auto count = in.le<std::uint64_t>();
  if (!count) return fail(err::BinaryCodec{std::move(count).error()});
  DocIdBitmap set;
  std::optional<std::uint32_t> previous;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto high = in.le<std::uint32_t>();
    if (!high) return fail(err::BinaryCodec{std::move(high).error()});
    if (previous && *high <= *previous) return fail(doc_id_bitmap_invalid());
    previous = *high;
    const auto rest = in.rest();
    const char* buf = reinterpret_cast<const char*>(rest.data());
    const std::size_t size = roaring_bitmap_portable_deserialize_size(buf, rest.size());
    if (size == 0) return fail(doc_id_bitmap_invalid());
    Part part(roaring_bitmap_portable_deserialize_safe(buf, size));
    if (!part) return fail(doc_id_bitmap_invalid());
    (void)in.take(size);
    if (!roaring_bitmap_is_empty(part.get())) set.parts_.emplace(*high, std::move(part));
  }
  if (!in.empty()) return fail(doc_id_bitmap_invalid());
  return set;
}

bool operator==(const DocIdBitmap& a, const DocIdBitmap& b) {
  if (a.parts_.size() != b.parts_.size()) return false;
  for (auto i = a.parts_.begin(), j = b.parts_.begin(); i != a.parts_.end(); ++i, ++j) {
    if (i->first != j->first || !roaring_bitmap_equals(i->second.get(), j->second.get())) return false;
  }
  return true;
}

}  // namespace tolvane::idx
