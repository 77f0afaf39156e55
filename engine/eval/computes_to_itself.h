// computes_to_itself: whether computing a value can only give back an equal copy of it, so that a
// caller may copy (or read) the value instead of walking it through `compute` node by node.
#pragma once

#include "engine/dbs/fwd.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

// True for plain data all the way down (no parameter, path, call, expression, sub-query, future,
// cast, range or id to generate) that `compute` under `opt` would not refuse for its nesting: every
// level of it stays within the computation depth left to the options.
bool computes_to_itself(const sql::Value& value, const dbs::Options& opt);

// While alive, this thread remembers the answer for one value its owner keeps alive and unchanged
// for the scope (a CREATE's content, asked about by the id lookup and again by the data-clause
// step), so a large content is walked once. Scopes nest; other values and threads ask afresh.
class RememberedPlainness {
 public:
  explicit RememberedPlainness(const sql::Value* value);
  ~RememberedPlainness();
  RememberedPlainness(const RememberedPlainness&) = delete;
  RememberedPlainness& operator=(const RememberedPlainness&) = delete;

 private:
  friend bool computes_to_itself(const sql::Value& value, const dbs::Options& opt);

  const sql::Value* value_;
  RememberedPlainness* outer_;
  unsigned deepest_ = 0;  // the value's nesting, the value itself at 1
  bool plain_ = false;      // plain data within the whole depth limit
  bool known_ = false;
};

// While alive, the content of the CREATE statement `s`, which its owner runs once and drops after,
// may be moved into the record it makes instead of copied. Only a statement of one table or one
// record id as its target lends it: that makes one record, whose data-clause step runs once.
// Scopes nest; the content is handed out once, on this thread.
class TakeableContent {
 public:
  explicit TakeableContent(sql::Statement& s);
  ~TakeableContent();
  TakeableContent(const TakeableContent&) = delete;
  TakeableContent& operator=(const TakeableContent&) = delete;

  // The content to move from when `content` is the one lent (null otherwise, and from then on).
  static sql::Value* take(const sql::Value& content);

 private:
  sql::Value* value_ = nullptr;
  TakeableContent* outer_;
};

}  // namespace tolvane::eval
