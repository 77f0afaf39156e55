// A whole-table read's answer in the stored form, made in a test: one Bytes value holding a batch
// of records' stored bytes (engine/sql/stored/record_batch.h), as the engine answers it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sql/stored/record_batch.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/value/value.h"

namespace tolvane::test {

// The batch of records' bytes as they are, damaged ones among them.
inline sql::Value stored_batch_of_bytes(const std::vector<std::vector<std::uint8_t>>& records) {
  sql::stored::RecordBatchWriter batch;
  for (const auto& record : records) batch.add(record);
  return sql::Value(sql::Bytes{std::move(batch).finish()});
}

// The batch of records stored as the engine stores them.
inline sql::Value stored_batch(const std::vector<sql::Value>& records) {
  std::vector<std::vector<std::uint8_t>> bytes;
  for (const sql::Value& record : records) {
    sql::stored::StoredBytes stored;
    EXPECT_TRUE(sql::stored::value_revisioned_write(record, stored));
    bytes.emplace_back(stored.begin(), stored.end());
  }
  return stored_batch_of_bytes(bytes);
}

// Each record's bytes in a batch, borrowed from it; empty where it is no whole batch.
inline std::vector<std::span<const std::uint8_t>> batch_records(const sql::Value& batch) {
  std::vector<std::span<const std::uint8_t>> out;
  const auto* bytes = std::get_if<sql::Bytes>(&batch.variant());
  EXPECT_NE(bytes, nullptr);
  if (bytes == nullptr) return out;
  auto records = sql::stored::RecordBatch::of(bytes->bytes);
  EXPECT_TRUE(records.has_value());
  if (!records) return out;
  std::span<const std::uint8_t> record;
  for (std::uint64_t i = 0; i < records->count(); ++i) {
    EXPECT_TRUE(records->next(record));
    out.push_back(record);
  }
  EXPECT_TRUE(records->at_end());
  return out;
}

}  // namespace tolvane::test
