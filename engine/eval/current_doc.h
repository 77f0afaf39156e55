// CurrentDoc: the record a statement is processing, as evaluation sees it: its current value
// (owned, or borrowed from the document step that holds it), its record id when it has one, and
// what the index iterator that produced it tells: the iterator's number and the record's full-text
// document id.
//
// Evaluation reads only what is here; $this and $self name the value, and a sub-query sees it as
// $parent. A borrowed value must outlive the CurrentDoc. Threads: read-only once made.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {

struct CurrentDoc {
  // The record id is copied or moved straight into its place (a view is made at each step of a
  // record).
  static CurrentDoc borrowed(const sql::Value& value, std::optional<sql::Thing>&& rid = std::nullopt) {
    CurrentDoc d(std::move(rid));
    d.doc_ = &value;
    return d;
  }
  static CurrentDoc borrowed(const sql::Value& value, const std::optional<sql::Thing>& rid) {
    CurrentDoc d(rid);
    d.doc_ = &value;
    return d;
  }
  static CurrentDoc owned(sql::Value value, std::optional<sql::Thing> rid = std::nullopt) {
    CurrentDoc d;
    d.doc_ = std::move(value);
    d.rid = std::move(rid);
    return d;
  }

  const sql::Value& value() const {
    if (const auto* p = std::get_if<const sql::Value*>(&doc_)) return **p;
    return std::get<sql::Value>(doc_);
  }

  std::optional<sql::Thing> rid;
  std::optional<std::uint16_t> ir;      // number of the index iterator that produced the record
  std::optional<std::uint64_t> doc_id;  // full-text document id given by that iterator

 private:
  CurrentDoc() = default;
  explicit CurrentDoc(const std::optional<sql::Thing>& id) : rid(id) {}
  explicit CurrentDoc(std::optional<sql::Thing>&& id) : rid(std::move(id)) {}
  std::variant<const sql::Value*, sql::Value> doc_;
};

}  // namespace tolvane::eval
