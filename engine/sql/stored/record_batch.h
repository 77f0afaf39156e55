// The records of a whole-table read in the stored form, held one after another in one buffer (a
// sql::Bytes carries it from the engine to the reader), so that handing over a table of many
// records takes one allocation and one release rather than one each:
//
//   batch  := count: u64 little-endian, record[count]
//   record := length: varint (varint.h), bytes: u8[length]   (the record's stored bytes)
//
//   RecordBatchWriter w;
//   w.reserve(about);      // optional: room for about this many bytes of records, made once
//   w.add(record_bytes);  ...
//   std::vector<std::uint8_t> batch = std::move(w).finish();
//
//   auto records = RecordBatch::of(batch);   // nullopt: a batch shorter than its count claims
//   std::span<const std::uint8_t> record;
//   for (std::uint64_t i = 0; i < records->count(); ++i) { if (!records->next(record)) ...; }
//
//   auto [front, back] = *records->cut(records->size() / 2);  // two batches, read apart
//
// The reader checks every length against what the buffer holds, so no byte string makes it read
// past the end. The writer's add either appends the whole record or, when the allocation is
// refused, leaves the batch as it was. Plain values; thread-compatible.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/sql/stored/varint.h"

namespace tolvane::sql::stored {

inline constexpr std::size_t kRecordBatchCountBytes = 8;

class RecordBatchWriter {
 public:
  RecordBatchWriter() : bytes_(kRecordBatchCountBytes, 0) {}

  void add(std::span<const std::uint8_t> record) {
    // Room for the whole record first (a varint takes at most 9 bytes), so that a refused
    // allocation changes nothing; doubling keeps the copies of a growing batch linear.
    constexpr std::size_t kMaxVarint = 9;
    const std::size_t need = bytes_.size() + kMaxVarint + record.size();
    if (need > bytes_.capacity()) bytes_.reserve(std::max(need, 2 * bytes_.capacity()));
    varint_write(record.size(), bytes_);
    bytes_.insert(bytes_.end(), record.begin(), record.end());
    ++count_;
  }
  // Room for `record_bytes` more bytes of records and their lengths, taken now in one allocation,
  // so that a batch whose size is known about grows by no copies; more is still taken by doubling.
  void reserve(std::size_t record_bytes) { bytes_.reserve(bytes_.size() + record_bytes); }
  std::uint64_t count() const { return count_; }
  // The bytes of the records with their lengths so far, without the count.
  std::size_t size() const { return bytes_.size() - kRecordBatchCountBytes; }

  std::vector<std::uint8_t> finish() && {
    for (std::size_t i = 0; i < kRecordBatchCountBytes; ++i) bytes_[i] = static_cast<std::uint8_t>(count_ >> (8 * i));
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t count_ = 0;
};

// A borrowed view of a batch, read record by record from the front.
class RecordBatch {
 public:
  // The batch in `bytes`; nullopt where they are too short for the count, or the count claims
  // more records than the bytes could hold (each takes a byte at least).
  static std::optional<RecordBatch> of(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kRecordBatchCountBytes) return std::nullopt;
    std::uint64_t count = 0;
    for (std::size_t i = kRecordBatchCountBytes; i-- > 0;) count = (count << 8) | bytes[i];
    const std::size_t rest = bytes.size() - kRecordBatchCountBytes;
    if (count > rest) return std::nullopt;
    return RecordBatch(bytes.subspan(kRecordBatchCountBytes), count);
  }

  std::uint64_t count() const { return count_; }
  // The bytes of the records with their lengths, without the count.
  std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }

  // The next record's bytes; false where its length is damaged or passes the batch's end.
  bool next(std::span<const std::uint8_t>& record) {
    std::uint64_t n = 0;
    if (!length(n) || n > static_cast<std::uint64_t>(end_ - at_)) return false;
    record = {at_, static_cast<std::size_t>(n)};
    at_ += n;
    ++read_;
    return true;
  }
  // Whether every byte has been read.
  bool at_end() const { return at_ == end_; }
  // The bytes of the records not yet read, with their lengths.
  std::size_t size_left() const { return static_cast<std::size_t>(end_ - at_); }

  // The records not yet read as two batches, cut at the first record boundary at least `bytes`
  // into them, each at least one record; nullopt for fewer than two records or a length that is
  // damaged or passes the end before the cut (the whole batch read in one then meets it). Only the
  // lengths are read.
  std::optional<std::pair<RecordBatch, RecordBatch>> cut(std::size_t bytes) const {
    const std::uint64_t total = count_ - read_;
    if (total < 2) return std::nullopt;
    const std::uint8_t* const at_least = at_ + std::min(bytes, size_left());
    RecordBatch front(*this);
    std::span<const std::uint8_t> record;
    std::uint64_t taken = 0;
    while (taken + 1 < total && (taken == 0 || front.at_ < at_least)) {
      if (!front.next(record)) return std::nullopt;
      ++taken;
    }
    return std::pair{RecordBatch({at_, front.at_}, taken), RecordBatch({front.at_, end_}, total - taken)};
  }

 private:
  RecordBatch(std::span<const std::uint8_t> records, std::uint64_t count)
      : begin_(records.data()), at_(records.data()), end_(records.data() + records.size()), count_(count) {}

  // varint.h's forms up to 64 bits; the longer ones are never written for a length.
  bool length(std::uint64_t& v) { return varint_read_in_place(at_, end_, v); }

  const std::uint8_t* begin_;
  const std::uint8_t* at_;
  const std::uint8_t* end_;
  std::uint64_t count_;
  std::uint64_t read_ = 0;  // records next() has handed out
};

}  // namespace tolvane::sql::stored
