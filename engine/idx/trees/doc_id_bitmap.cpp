/*
 * Holds a set of 64-bit ids in one of three forms: nothing, a single id in place, or a map from an
 * id's upper 32 bits to a Roaring bitmap of the lower 32. Growth past one id builds the map, while
 * shrinking and decoding end in settle(), which falls back to the smaller forms. A held map is not
 * empty and holds no empty bitmap, and the other methods lean on that. Both readers and the
 * encoder share one layout: a 64-bit part count, then for each part its upper half and a portable
 * Roaring bitmap. The single id has its own writer and reader, so it takes that layout without a
 * bitmap being built.
 */
#include "engine/idx/trees/doc_id_bitmap.h"

#include <roaring/roaring.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "engine/err/engine_error.h"
#include "engine/idx/trees/roaring_containers_check.h"

namespace tolvane::idx {

namespace {

// Every malformed bitmap met by decode() gives this one error, whereas read_portable() reports the
// I/O errors built below.
EngineError doc_id_bitmap_invalid() { return err::BinaryCodec{err::BinaryCodecError::custom("invalid Roaring bitmap")}; }

err::IoError doc_id_bitmap_io(std::string text) { return err::IoError::custom(err::IoErrorKind::InvalidData, std::move(text)); }

// Checks the cookie and container count before the library reads the rest.
std::optional<err::IoError> doc_id_bitmap_header(std::span<const std::uint8_t> rest) {
  // Reads through its own reader, so the caller's position does not move and the same bytes can go
  // to the library afterwards.
  sql::stored::StoredReader in{rest};
  auto cookie = in.le<std::uint32_t>();
  if (!cookie) return err::IoError::unexpected_eof();
  // Only the low 16 bits are compared, because this cookie's upper half carries a container count:
  // 0x0002303B passes, 0x303B being 12347. The other cookie has to match in all 32 bits and is
  // followed by a separate count.
  if ((*cookie & 0xFFFF) == 12347) return std::nullopt;
  if (*cookie != 12346) return doc_id_bitmap_io("unknown cookie value");
  auto count = in.le<std::uint32_t>();
  if (!count) return err::IoError::unexpected_eof();
  // Containers are keyed by 16 bits, so there can be at most 65536 of them.
  if (*count > 65536) return doc_id_bitmap_io("size is greater than supported");
  return std::nullopt;
}

// A bitmap of one id as the library writes it: no runs, one container (its key, cardinality less
// one, offset), an array of one value.
constexpr std::uint32_t kPlainCookie = 12346;
// The fields one_id_write puts down: 4 + 4 + 2 + 2 + 4 + 2 = 18 bytes.
constexpr std::size_t kOneIdBytes = 18;

// For low = 65541 (0x10005) the container key is 1 and the array's value is 5. The offset is 16
// because that many bytes come before the value. Any change here has to be made in one_id_read and
// kOneIdBytes too.
void one_id_write(std::uint32_t low, sql::stored::StoredWriter& w) {
  w.le<std::uint32_t>(kPlainCookie);
  w.le<std::uint32_t>(1);
  w.le<std::uint16_t>(static_cast<std::uint16_t>(low >> 16));
  w.le<std::uint16_t>(0);
  w.le<std::uint32_t>(16);
  w.le<std::uint16_t>(static_cast<std::uint16_t>(low));
}

// The one id of `rest`'s first bitmap when it is in the form one_id_write gives.
std::optional<std::uint32_t> one_id_read(std::span<const std::uint8_t> rest) {
  // With 18 bytes known to be present, none of the reads below can run short, so they are
  // dereferenced unchecked. Bytes after the 18 are not looked at; they are the caller's concern.
  if (rest.size() < kOneIdBytes) return std::nullopt;
  sql::stored::StoredReader in{rest.first(kOneIdBytes)};
  if (*in.le<std::uint32_t>() != kPlainCookie || *in.le<std::uint32_t>() != 1) return std::nullopt;
  const std::uint16_t key = *in.le<std::uint16_t>();
  if (*in.le<std::uint16_t>() != 0 || *in.le<std::uint32_t>() != 16) return std::nullopt;
  return std::uint32_t{key} << 16 | *in.le<std::uint16_t>();
}

// Id 4294967301 (2^32 + 5) splits into high 1 and low 5; `high << 32 | low` puts it together
// again.
std::uint32_t high_of(std::uint64_t id) { return static_cast<std::uint32_t>(id >> 32); }
std::uint32_t low_of(std::uint64_t id) { return static_cast<std::uint32_t>(id); }

}  // namespace

// The smallest id is in the map's first part, which is sure to have a minimum since empty bitmaps
// are not kept.
std::optional<std::uint64_t> DocIdBitmap::min() const {
  if (const auto* one = std::get_if<std::uint64_t>(&rep_)) return *one;
  const Parts* all = parts();
  if (all == nullptr) return std::nullopt;
  const auto& [high, part] = *all->begin();
  return std::uint64_t{high} << 32 | roaring_bitmap_minimum(part.get());
}

// An estimate, not a measurement: two parts with ten ids between them count as 64 + 2 * 128 + 2 *
// 10 = 340 bytes. A single id lies inside the object and adds nothing.
std::size_t DocIdBitmap::memory_bytes() const {
  // The map with its allocation header; a part's map node and bitmap of one small container.
  constexpr std::size_t kMapBytes = 64;
  constexpr std::size_t kPartBytes = 128;
  const Parts* all = parts();
  if (all == nullptr) return 0;
  return kMapBytes + all->size() * kPartBytes + 2 * static_cast<std::size_t>(len());
}

// Reads one set from the front of `in` and leaves what follows for the caller. Upper halves may
// come in any order and may repeat, which decode() refuses.
std::expected<DocIdBitmap, err::IoError> DocIdBitmap::read_portable(sql::stored::StoredReader& in) {
  auto count = in.le<std::uint64_t>();
  if (!count) return std::unexpected(err::IoError::unexpected_eof());
  DocIdBitmap set;
  std::unique_ptr<Parts> all;
  // Nothing is reserved from the stored count, so a huge count over short input ends at the first
  // failed read.
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto high = in.le<std::uint32_t>();
    if (!high) return std::unexpected(err::IoError::unexpected_eof());
    const auto rest = in.rest();
    // The short form can stand only for a whole set, so it is tried only when there is a single
    // part. Any other encoding of one id goes through the library below.
    if (*count == 1) {
      if (auto low = one_id_read(rest)) {
        (void)in.take(kOneIdBytes);
        set.rep_.emplace<std::uint64_t>(std::uint64_t{*high} << 32 | *low);
        return set;
      }
    }
    if (auto bad = doc_id_bitmap_header(rest)) return std::unexpected(std::move(*bad));
    const char* buf = reinterpret_cast<const char*>(rest.data());
    // Gives the length of the bitmap at the front of `rest`, or 0 when no whole one is there. That
    // length bounds the check, the decoding and the step to the next part.
    const std::size_t size = roaring_bitmap_portable_deserialize_size(buf, rest.size());
    if (size == 0) return std::unexpected(err::IoError::unexpected_eof());
    // The library takes the headers' cardinalities on trust: the bytes are checked against them first.
    if (!roaring_containers_consistent(rest.first(size))) {
      return std::unexpected(doc_id_bitmap_io("invalid Roaring bitmap"));
    }
    Part part(roaring_bitmap_portable_deserialize_safe(buf, size));
    if (!part) return std::unexpected(doc_id_bitmap_io("invalid Roaring bitmap"));
    (void)in.take(size);
    if (!all) all = std::make_unique<Parts>();
    // The last bitmap given for an upper half wins: an empty one removes what an earlier one
    // stored, and a later full one replaces it.
    if (roaring_bitmap_is_empty(part.get())) {
      all->erase(*high);
    } else {
      all->insert_or_assign(*high, std::move(part));
    }
  }
  if (!all || all->empty()) return set;
  set.rep_ = std::move(all);
  set.settle();
  return set;
}

// Bytes left over after the set are not an error here.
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
  if (const Parts* theirs = other.parts()) {
    auto all = std::make_unique<Parts>();
    // Each bitmap is duplicated, so the two sets share nothing and can change independently.
    for (const auto& [high, part] : *theirs) all->emplace(high, Part(roaring_bitmap_copy(part.get())));
    rep_ = std::move(all);
  } else if (const auto* one = std::get_if<std::uint64_t>(&other.rep_)) {
    rep_.emplace<std::uint64_t>(*one);
  }
}

DocIdBitmap& DocIdBitmap::operator=(const DocIdBitmap& other) {
  // The copy is completed before the move assignment touches this set, so an exception while
  // copying leaves it as it was.
  if (this != &other) *this = DocIdBitmap(other);
  return *this;
}

// The source is reset to the empty form. A plain variant move would leave it a null map pointer,
// or its single id still in place.
DocIdBitmap::DocIdBitmap(DocIdBitmap&& other) noexcept : rep_(std::exchange(other.rep_, std::monostate{})) {}

DocIdBitmap& DocIdBitmap::operator=(DocIdBitmap&& other) noexcept {
  if (this != &other) rep_ = std::exchange(other.rep_, std::monostate{});
  return *this;
}

// Brings a map back to the smallest form that fits, and must follow any step that may have dropped
// ids or parts. Other forms are left alone.
void DocIdBitmap::settle() noexcept {
  Parts* all = parts();
  if (all == nullptr) return;
  if (all->empty()) {
    rep_.emplace<std::monostate>();
    return;
  }
  if (all->size() != 1) return;
  const auto& [high, part] = *all->begin();
  const std::uint32_t low = roaring_bitmap_minimum(part.get());
  if (low != roaring_bitmap_maximum(part.get())) return;
  // One id can also be stored as a run, which has another size. Such a bitmap stays in the map, so
  // that encode_into writes it in its own form and not in that of one_id_write.
  if (roaring_bitmap_portable_size_in_bytes(part.get()) != kOneIdBytes) return;
  // The id is computed before emplace destroys the map that `high` and `part` refer into.
  rep_.emplace<std::uint64_t>(std::uint64_t{high} << 32 | low);
}

// Returns whether the id was new. Settling is not needed, as a set only grows here.
bool DocIdBitmap::insert(std::uint64_t id) {
  if (is_empty()) {
    rep_.emplace<std::uint64_t>(id);
    return true;
  }
  if (const auto* one = std::get_if<std::uint64_t>(&rep_)) {
    if (*one == id) return false;
    // Both ids in new bitmaps, which replace the one id only once they are whole.
    auto all = std::make_unique<Parts>();
    for (const std::uint64_t each : {*one, id}) {
      auto [at, fresh] = all->try_emplace(high_of(each));
      // try_emplace leaves a null bitmap under a new upper half, filled in here. Ids 5 and 7 share
      // one bitmap; 5 and 2^32 + 7 get one each.
      if (fresh) at->second = Part(roaring_bitmap_create());
      roaring_bitmap_add(at->second.get(), low_of(each));
    }
    rep_ = std::move(all);
    return true;
  }
  Parts& all = *parts();
  auto found = all.find(high_of(id));
  if (found == all.end()) found = all.emplace(high_of(id), Part(roaring_bitmap_create())).first;
  return roaring_bitmap_add_checked(found->second.get(), low_of(id));
}

// Returns whether the id was there. Removing 5 from {5, 2^32 + 7} empties the part of high 0,
// which is erased; settle() then turns the remaining part into the single id 2^32 + 7.
bool DocIdBitmap::remove(std::uint64_t id) {
  if (const auto* one = std::get_if<std::uint64_t>(&rep_)) {
    if (*one != id) return false;
    rep_.emplace<std::monostate>();
    return true;
  }
  Parts* all = parts();
  if (all == nullptr) return false;
  auto found = all->find(high_of(id));
  if (found == all->end() || !roaring_bitmap_remove_checked(found->second.get(), low_of(id))) return false;
  if (roaring_bitmap_is_empty(found->second.get())) all->erase(found);
  settle();
  return true;
}

bool DocIdBitmap::contains(std::uint64_t id) const {
  if (const auto* one = std::get_if<std::uint64_t>(&rep_)) return *one == id;
  const Parts* all = parts();
  if (all == nullptr) return false;
  auto found = all->find(high_of(id));
  return found != all->end() && roaring_bitmap_contains(found->second.get(), low_of(id));
}

// Keeps the ids both sets hold, changing only this one.
void DocIdBitmap::intersect(const DocIdBitmap& other) {
  if (const auto* one = std::get_if<std::uint64_t>(&rep_)) {
    if (!other.contains(*one)) rep_.emplace<std::monostate>();
    return;
  }
  Parts* all = parts();
  if (all == nullptr) return;
  const Parts* theirs = other.parts();
  if (theirs == nullptr) {
    // Their one id, if this set holds it too, is what is left, in the form it is written in.
    const std::optional<std::uint64_t> kept = other.min();
    if (kept && contains(*kept)) {
      rep_.emplace<std::uint64_t>(*kept);
    } else {
      rep_.emplace<std::monostate>();
    }
    return;
  }
  // A part stays only if the other set has the same upper half and the two bitmaps overlap. erase
  // returns the next position, so the loop advances by itself only when it keeps a part.
  for (auto it = all->begin(); it != all->end();) {
    auto found = theirs->find(it->first);
    if (found != theirs->end()) roaring_bitmap_and_inplace(it->second.get(), found->second.get());
    if (found == theirs->end() || roaring_bitmap_is_empty(it->second.get())) {
      it = all->erase(it);
    } else {
      ++it;
    }
  }
  settle();
}

std::uint64_t DocIdBitmap::len() const {
  if (holds_parts()) {
    std::uint64_t n = 0;
    for (const auto& [high, part] : *parts()) n += roaring_bitmap_get_cardinality(part.get());
    return n;
  }
  return is_empty() ? 0 : 1;
}

std::vector<std::uint64_t> DocIdBitmap::ids() const {
  std::vector<std::uint64_t> out;
  if (const auto* one = std::get_if<std::uint64_t>(&rep_)) out.push_back(*one);
  const Parts* all = parts();
  if (all == nullptr) return out;
  for (const auto& [high, part] : *all) {
    // The library writes as many values as the cardinality, so the buffer is given that size
    // beforehand.
    std::vector<std::uint32_t> lows(roaring_bitmap_get_cardinality(part.get()));
    roaring_bitmap_to_uint32_array(part.get(), lows.data());
    for (const std::uint32_t low : lows) out.push_back(std::uint64_t{high} << 32 | low);
  }
  return out;
}

// Calls `call` with each id and passes `at` through untouched, without building a list. The
// callback must not change the set during the walk.
void DocIdBitmap::each_id(void (*call)(std::uint64_t, void*), void* at) const {
  if (const auto* one = std::get_if<std::uint64_t>(&rep_)) call(*one, at);
  const Parts* all = parts();
  if (all == nullptr) return;
  // The library takes a plain function pointer, which cannot capture, so the upper half and the
  // caller's callback travel through its context argument.
  struct Each {
    std::uint64_t high;
    void (*call)(std::uint64_t, void*);
    void* at;
  };
  for (const auto& [high, part] : *all) {
    Each each{std::uint64_t{high} << 32, call, at};
    roaring_iterate(
        part.get(),
        [](std::uint32_t low, void* p) {
          const auto* e = static_cast<const Each*>(p);
          e->call(e->high | low, e->at);
          // True tells the library to go on; the walk has no early stop.
          return true;
        },
        &each);
  }
}

// An empty set is eight zero bytes, and a single id takes 8 + 4 + 18 = 30.
void DocIdBitmap::encode_into(sql::stored::StoredBytes& out) const {
  sql::stored::StoredWriter w(out);
  if (const auto* one = std::get_if<std::uint64_t>(&rep_)) {
    w.le<std::uint64_t>(1);
    w.le<std::uint32_t>(high_of(*one));
    one_id_write(low_of(*one), w);
    return;
  }
  const Parts* all = parts();
  w.le<std::uint64_t>(all == nullptr ? 0 : all->size());
  if (all == nullptr) return;
  for (const auto& [high, part] : *all) {
    w.le<std::uint32_t>(high);
    const std::size_t at = out.size();
    // Makes room for the bitmap behind what `out` already holds, then trims to the length actually
    // written.
    out.resize(at + roaring_bitmap_portable_size_in_bytes(part.get()));
    const std::size_t written = roaring_bitmap_portable_serialize(part.get(), reinterpret_cast<char*>(out.data() + at));
    out.resize(at + written);
  }
}

// Stricter than read_portable(): upper halves must strictly rise, which also rules out repeats,
// and the set must fill `bytes` exactly.
Result<DocIdBitmap> DocIdBitmap::decode(std::span<const std::uint8_t> bytes) {
  sql::stored::StoredReader in{bytes};
  auto count = in.le<std::uint64_t>();
  if (!count) return fail(err::BinaryCodec{std::move(count).error()});
  DocIdBitmap set;
  std::unique_ptr<Parts> all;
  std::optional<std::uint32_t> previous;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto high = in.le<std::uint32_t>();
    if (!high) return fail(err::BinaryCodec{std::move(high).error()});
    if (previous && *high <= *previous) return fail(doc_id_bitmap_invalid());
    previous = *high;
    const auto rest = in.rest();
    if (*count == 1) {
      if (auto low = one_id_read(rest)) {
        (void)in.take(kOneIdBytes);
        if (!in.empty()) return fail(doc_id_bitmap_invalid());
        set.rep_.emplace<std::uint64_t>(std::uint64_t{*high} << 32 | *low);
        return set;
      }
    }
    const char* buf = reinterpret_cast<const char*>(rest.data());
    const std::size_t size = roaring_bitmap_portable_deserialize_size(buf, rest.size());
    if (size == 0) return fail(doc_id_bitmap_invalid());
    Part part(roaring_bitmap_portable_deserialize_safe(buf, size));
    if (!part) return fail(doc_id_bitmap_invalid());
    (void)in.take(size);
    // An empty bitmap is dropped, though its upper half still counts for the order, so encoding
    // the set again can give fewer parts than were read.
    if (roaring_bitmap_is_empty(part.get())) continue;
    if (!all) all = std::make_unique<Parts>();
    all->emplace(*high, std::move(part));
  }
  if (!in.empty()) return fail(doc_id_bitmap_invalid());
  if (!all) return set;
  set.rep_ = std::move(all);
  set.settle();
  return set;
}

// Compares the ids and not the form: an id kept as a run in a map equals the same id held in
// place.
bool operator==(const DocIdBitmap& a, const DocIdBitmap& b) {
  const DocIdBitmap::Parts* x = a.parts();
  const DocIdBitmap::Parts* y = b.parts();
  if (x == nullptr || y == nullptr) {
    // At most one id on one side: the other holds the same one, or none.
    return a.len() == b.len() && a.min() == b.min();
  }
  if (x->size() != y->size()) return false;
  // The maps are walked in step, and with equal sizes the end of one is the end of both.
  for (auto i = x->begin(), j = y->begin(); i != x->end(); ++i, ++j) {
    if (i->first != j->first || !roaring_bitmap_equals(i->second.get(), j->second.get())) return false;
  }
  return true;
}

}  // namespace tolvane::idx
