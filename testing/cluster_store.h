// Test fixture of the cluster bookkeeping tests: a real store in a temporary directory, entries
// written by short names, and the store's bookkeeping entries read back as sorted lines.
//
// Nodes and live queries are named by one letter: node 'A' is the UUID whose last byte is 'A'
// (00000000-0000-4000-8000-000000000041). Lines:
//   "nd A"  ("nd A name=<text>" when the stored name is not A's id text)
//   "hb <ms> A"    "ndlq A q ns/db/tb"    "tblq ns/db/tb q node=A" (" archived=B" when archived)
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/key/decode.h"
#include "engine/key/root.h"
#include "engine/key/table.h"
#include "engine/kvs/node.h"
#include "engine/kvs/rocksdb/db.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/stored/revisioned.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs::cluster_testing {

inline NodeId id(char c) {
  NodeId u;
  u.bytes[6] = 0x40;
  u.bytes[8] = 0x80;
  u.bytes[15] = static_cast<std::uint8_t>(c);
  return u;
}
inline std::string id_text(char c) { return node_id_text(id(c)); }
inline char letter(const sql::Uuid& u) { return static_cast<char>(u.bytes[15]); }

inline sql::LiveStatement live(char q, char served_by, std::optional<char> archived = std::nullopt) {
  sql::LiveStatement s;
  s.id = id(q);
  s.node = id(served_by);
  if (archived) s.archived = id(*archived);
  return s;
}

inline std::vector<std::uint8_t> bytes_of(const sql::LiveStatement& s) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(sql::stored::stored_write(s, out).has_value());
  return out;
}

class ClusterStore : public ::testing::Test {
 public:
  void SetUp() override {
    auto opened = rocksdb::Db::open(dir_.sub("db"));
    ASSERT_TRUE(opened.has_value()) << opened.error().to_string();
    db_ = *opened;
  }

  Transaction begin() { return Transaction::begin(db_, true).value(); }

  void raw(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& value) {
    Transaction tx = begin();
    ASSERT_TRUE(tx.set(key, value).has_value());
    ASSERT_TRUE(tx.commit().has_value());
  }
  void node(char n, std::optional<std::string> name = std::nullopt, std::uint64_t registered = 1) {
    raw(key::Node{id(n)}.encode().value(),
        cluster_membership_write(ClusterMembership{name.value_or(id_text(n)), Timestamp{registered}}));
  }
  void heartbeat(std::uint64_t ms, char n) {
    key::Hb k;
    k.hb = ms;
    k.nd = id(n);
    raw(k.encode().value(), cluster_membership_write(ClusterMembership{id_text(n), Timestamp{ms}}));
  }
  void node_lq(char n, char q, const std::string& tb = "person") {
    key::Lq k;
    k.nd = id(n);
    k.lq = id(q);
    k.ns = "test";
    k.db = "test";
    raw(k.encode().value(), std::vector<std::uint8_t>(tb.begin(), tb.end()));
  }
  void table_lq(char q, char served_by, const std::string& tb = "person", std::optional<char> archived = std::nullopt) {
    raw(tlq_key(q, tb), bytes_of(live(q, served_by, archived)));
  }
  static std::vector<std::uint8_t> tlq_key(char q, const std::string& tb = "person") {
    key::TableLq k;
    k.ns = "test";
    k.db = "test";
    k.tb = tb;
    k.lq = id(q);
    return key::table_lq_key_try_encode(k).value();
  }

  // Every entry of the store as a line, sorted.
  std::vector<std::string> lines() {
    Transaction tx = Transaction::begin(db_, false).value();
    std::vector<std::uint8_t> begin{0x00}, end(4, 0xFF);
    auto pairs = tx.get_range(begin, end).value();
    std::vector<std::string> out;
    for (const auto& [k, v] : pairs) {
      std::string_view s(reinterpret_cast<const char*>(k.data()), k.size());
      // Damaged entries (seeded by the decode tests) show as "<kind> damaged <n bytes>".
      const std::string damaged = fmt::format(" damaged {}", k.size());
      if (s.starts_with("/!nd")) {
        auto m = cluster_membership_read(v);
        char n = static_cast<char>(k.back());
        if (!m) out.push_back("nd" + damaged);
        else out.push_back(m->name == id_text(n) ? fmt::format("nd {}", n) : fmt::format("nd {} name={}", n, m->name));
      } else if (s.starts_with("/!hb")) {
        auto hb = key::hb_key_read(k);
        out.push_back(hb ? fmt::format("hb {} {}", hb->hb, letter(hb->nd)) : "hb" + damaged);
      } else if (s.starts_with("/$")) {
        auto lq = key::lq_key_read(k);
        out.push_back(lq ? fmt::format("ndlq {} {} {}/{}/{}", letter(lq->nd), letter(lq->lq), lq->ns, lq->db,
                                       std::string(v.begin(), v.end()))
                         : "ndlq" + damaged);
      } else if (s.starts_with("/*")) {
        auto t = key::table_lq_key_read(k);
        sql::stored::StoredReader in(v);
        auto st = sql::stored::stored_read<sql::LiveStatement>(in);
        if (!t || !st) {
          out.push_back("tblq" + damaged);
          continue;
        }
        std::string line =
            fmt::format("tblq {}/{}/{} {} node={}", t->ns, t->db, t->tb, letter(t->lq), letter(st->node));
        if (st->archived) line += fmt::format(" archived={}", letter(*st->archived));
        out.push_back(line);
      } else {
        out.push_back("other " + std::string(s));
      }
    }
    tx.cancel().value();
    std::sort(out.begin(), out.end());
    return out;
  }

  std::shared_ptr<rocksdb::Db> db_;

 private:
  tolvane::test::TempDir dir_;
};

}  // namespace tolvane::kvs::cluster_testing
