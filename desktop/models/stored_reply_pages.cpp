/*
 * Builds a reply as a JSON array of records, or as the text of one record, from pages of stored
 * records and a final answer batch. While every record is wanted, take writes pages into text_ as
 * they come; take_rest only queues them, and finish, called last, writes what is queued, then the
 * answer. written_ marks where the queued pages start, and records_ tells whether a comma is due.
 * A declined record ends the writing, but pages_ stays whole for the caller.
 */
#include "desktop/models/stored_reply_pages.h"

#include <algorithm>
#include <span>
#include <utility>
#include <variant>

#include "engine/sql/stored/record_batch.h"

namespace tolvane::desktop::models {

std::size_t ReplyRoom::for_records(std::uint64_t records, std::size_t record_bytes) const {
  if (per_record == 0) return record_bytes + 2;
  // With last_reply 1000, per_record 100 and 50 records, the guess is 50 * (100 + 6) + 2 = 5302,
  // which the cap below cuts to 2002. The 2 is for the brackets.
  const std::uint64_t guess = records * (per_record + per_record / 16) + 2;
  return static_cast<std::size_t>(std::min<std::uint64_t>(guess, 2 * std::uint64_t{last_reply} + 2));
}

void StoredReplyPages::take(sql::stored::RecordPage page) {
  pages_.push_back(std::move(page));
  // Only a page directly after the written ones may be written now; with others still waiting
  // before it, the records would come out of order.
  if (which_ != RepliedRecords::Every || declined_ || written_ + 1 != pages_.size()) return;
  const auto batch = sql::stored::RecordBatch::of(pages_.back());
  if (text_.empty()) {
    text_.reserve(std::max(room_.before_count(), pages_.back().size() + 2));
    text_.push_back('[');
  }
  // The comma depends on records rather than pages: after an empty page records_ is still 0, so
  // the next page starts without one.
  if (!batch || !write_(*batch, text_, records_ > 0)) {
    declined_ = true;
    text_ = std::string();
    return;
  }
  records_ += batch->count();
  ++written_;
}

void StoredReplyPages::take_rest(std::vector<sql::stored::RecordPage> pages) {
  pages_.reserve(pages_.size() + pages.size());
  for (sql::stored::RecordPage& page : pages) pages_.push_back(std::move(page));
}

std::optional<std::string> StoredReplyPages::finish(const sql::Value& last) {
  const auto* bytes = std::get_if<sql::Bytes>(&last.variant());
  if (declined_ || bytes == nullptr) return std::nullopt;
  std::vector<sql::stored::RecordBatch> rest;
  rest.reserve(pages_.size() - written_ + 1);
  for (std::size_t i = written_; i < pages_.size(); ++i) {
    auto batch = sql::stored::RecordBatch::of(pages_[i]);
    if (!batch) return std::nullopt;
    rest.push_back(*batch);
  }
  auto answer = sql::stored::RecordBatch::of(bytes->bytes);
  if (!answer) return std::nullopt;
  rest.push_back(*answer);
  if (which_ != RepliedRecords::Every) return finish_one(std::move(rest));
  std::size_t size = 0;
  std::uint64_t count = records_;
  for (const sql::stored::RecordBatch& batch : rest) {
    size += batch.size();
    count += batch.count();
  }
  if (text_.empty()) {
    text_.reserve(room_.for_records(count, size));
    text_.push_back('[');
  } else if (text_.size() + size + 1 > text_.capacity()) {
    // The reply is about as long as the records' bytes: room for what is left, made once.
    text_.reserve(text_.size() + size + 1);
  }
  if (!write_in_parts(rest, text_, write_, records_ > 0)) {
    declined_ = true;
    text_ = std::string();
    return std::nullopt;
  }
  records_ = count;
  text_.push_back(']');
  return std::move(text_);
}

// Each record is written alone, from a batch cut at its end; the one replied with is kept.
std::optional<std::string> StoredReplyPages::finish_one(std::vector<sql::stored::RecordBatch> batches) {
  std::string kept;
  std::string unkept;
  for (sql::stored::RecordBatch rest : batches) {
    // The loop below never runs for a count of 0, so such bytes are caught here or not at all.
    if (rest.count() == 0 && rest.size() != 0) return std::nullopt;  // bytes past a batch of none
    for (std::uint64_t left = rest.count(); left > 0; --left) {
      // The last record is not cut off: it takes all that remains, so bytes left over after it
      // reach the writer.
      sql::stored::RecordBatch one = rest;
      if (left > 1) {
        auto parts = rest.cut(1);
        if (!parts) return std::nullopt;
        one = parts->first;
        rest = parts->second;
      }
      // For records A, B, C, First keeps A and writes B and C into unkept; Last writes each into
      // kept, cleared every time, so C remains.
      const bool keep = which_ == RepliedRecords::Last || records_ == 0;
      std::string& into = keep ? kept : unkept;
      into.clear();
      if (!write_(one, into, false)) {
        declined_ = true;
        return std::nullopt;
      }
      ++records_;
    }
  }
  return kept;
}

}  // namespace tolvane::desktop::models
