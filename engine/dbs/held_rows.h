// HeldRows: the rows a statement keeps until it has them all (a sort's, a split's). Once the
// statement holds more than its share of the budget (kDecodedShareOfBudget), each row whose stored
// bytes and sort parts take less than its value decoded is kept in the stored form of its value
// (engine/sql/stored/value_codec.h), those held so far included, with what its sort reads decoded
// beside it, and decoded again only as it is handed on; below it, and for a row that is mostly one
// long text sorted by it, rows are kept as they came, which costs nothing to hand on. A decoded record takes many
// times its stored bytes (its entries, each value's slot, each text's block), so a sort or a split
// holds about what the stored rows take, and answers wherever the same rows read one by one answer.
//
//   HeldRows rows(&orders);          // keys for these ORDER BY items (null: none)
//   rows.add(std::move(value));  ...
//   rows.sort();
//   TRY(rows.hand_on(out, 0, rows.size()));
//
// A stored row keeps, per ORDER BY item in clause order, the part of its value the item compares
// (sql::value_compare_key_at_path; for a path of fields through objects, the last field's value
// alone); a row kept as it came is compared on its value; a RAND() item keeps the one draw it is
// sorted by. Each sort takes out once per row what each item compares (the value its path of
// fields reaches through objects, or the row's whole value or part), sorts those, and then puts
// the rows in their order, so a comparison reads the compared values, not a walk of each row. A
// value the stored form refuses (nested past what it writes) is held as it is. A row's stored
// form is its value exactly, so a row handed on is the value added.
//
// Ownership: owns its rows; the orders are borrowed and must outlive it. Threads: one at a time.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/ast/order.h"
#include "engine/sql/value/value.h"
#include "engine/sql/fwd.h"

namespace tolvane::dbs {

// The draw a RAND() item of ORDER BY sorts a value by: a uniform number in [0, 1) with 53 random
// bits from this thread's generator, seeded once from the system's random source.
double order_random_unit();

// Past this share of its budget, a statement's held rows are kept in their stored form.
inline constexpr std::uint64_t kDecodedShareOfBudget = 4;

// For tests: while alive, each hold on this thread keeps its rows in their stored form from its
// `first` row on (0: from the first), as though its statement passed its share there, so that
// tests turn a hold at small counts. Scopes nest; other threads are not touched.
class ScopedHeldRowsStoredFrom {
 public:
  explicit ScopedHeldRowsStoredFrom(std::size_t first);
  ~ScopedHeldRowsStoredFrom();
  ScopedHeldRowsStoredFrom(const ScopedHeldRowsStoredFrom&) = delete;
  ScopedHeldRowsStoredFrom& operator=(const ScopedHeldRowsStoredFrom&) = delete;

 private:
  std::size_t outer_;
};

class HeldRows {
 public:
  explicit HeldRows(const sql::Orders* orders = nullptr);
  HeldRows(HeldRows&&) noexcept;
  HeldRows& operator=(HeldRows&&) noexcept;
  ~HeldRows();

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  // Keeps `value` at the end, with its keys. An allocation the memory account refuses throws, as
  // anywhere in a statement, and leaves the rows as they were.
  void add(sql::Value value);

  // The rows in the order of the orders given at construction: a stable sort, RAND() items by
  // their draws, ties in the order the rows came.
  void sort();
  // Keeps the first `n` rows and lets go of the rest.
  void keep_first(std::size_t n);

  // Appends the values of rows [from, to) in order to `out`, each decoded and let go of as it is
  // handed on. A row's bytes are the stored form it was given, so decoding fails only on memory.
  Result<void> hand_on(std::vector<sql::Value>& out, std::size_t from, std::size_t to);
  // The value of row `at`, decoded and let go of (the row stays, empty).
  Result<sql::Value> take(std::size_t at);

 private:
  struct Row {
    std::vector<std::uint8_t> bytes;  // empty: the value is held as it is, as the last key
    std::vector<sql::Value> keys;     // per ORDER BY item: a RAND() draw, or a stored row's part
    // The items (of the first 32) whose part in a stored row is the value their path of fields
    // reaches through objects, alone (NONE where the row's object has no first field, marked in
    // `absent`): it compares as the objects along that path would, without them.
    std::uint32_t bare = 0;
    std::uint32_t absent = 0;
    // The value of a row kept as it came.
    const sql::Value& value() const { return keys.back(); }
  };
  // What one item compares of one row, taken out for a sort.
  struct Compared {
    // Reached: the value the item's path of fields reaches through objects; Absent: the row is an
    // object without the path's first field; Whole: `at` (the row's value, its part or its RAND()
    // draw) is compared along the path.
    enum class Kind : std::uint8_t { Reached, Absent, Whole };
    const sql::Value* at = nullptr;
    std::uint32_t row = 0;
    Kind kind = Kind::Whole;
  };
  // What item `i` compares of row `r`.
  Compared compared(std::uint32_t r, std::size_t i) const;
  // ORDER BY item `i`'s comparison of two rows, ascending.
  std::partial_ordering compare(const Compared& a, const Compared& b, std::size_t i) const;
  // Whether the statement's memory account holds more than its share of the budget (or the
  // rows held reach the count a test set).
  bool past_share() const;
  // The row's value written into its stored form, unless it is there or the form refuses it.
  void compact(Row& row);

  const sql::Orders* orders_;
  std::uint32_t fields_ = 0;  // the items (of the first 32) whose path is fields alone
  bool compact_ = false;  // every row from now on is kept in its stored form
  std::vector<Row> rows_;
  std::vector<std::uint8_t> scratch_;  // where each value is written before its row takes its bytes
};

}  // namespace tolvane::dbs
