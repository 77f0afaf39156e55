#include "desktop/models/stored_reply_pages.h"

#include <algorithm>
#include <span>
#include <utility>
#include <variant>

#include "engine/sql/stored/record_batch.h"

namespace tolvane::desktop::models {

void StoredReplyPages::take(sql::stored::RecordPage page) {
  pages_.push_back(std::move(page));
  if (declined_ || written_ + 1 != pages_.size()) return;
  const auto batch = sql::stored::RecordBatch::of(pages_.back());
  if (text_.empty()) {
    text_.reserve(std::max(room_, pages_.back().size() + 2));
    text_.push_back('[');
  }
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
  if (text_.empty()) {
    std::size_t size = 2;
    for (const sql::stored::RecordBatch& batch : rest) size += batch.size();
    text_.reserve(std::max(room_, size));
    text_.push_back('[');
  } else {
    // The reply is about as long as the records' bytes: room for what is left, made once.
    std::size_t size = text_.size() + 1;
    for (const sql::stored::RecordBatch& batch : rest) size += batch.size();
    if (size > text_.capacity()) text_.reserve(size);
  }
  if (!write_in_parts(rest, text_, write_, records_ > 0)) {
    declined_ = true;
    text_ = std::string();
    return std::nullopt;
  }
  text_.push_back(']');
  return std::move(text_);
}

}  // namespace tolvane::desktop::models
