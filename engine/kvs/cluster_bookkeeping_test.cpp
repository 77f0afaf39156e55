/*
 * Runs the start-up steps against a seeded store and compares the store, written out as short text
 * lines, with what should be left. Nodes and live queries go by single letters, which id turns
 * into full ids; O stands for the node being started. The fixture gives a step its own
 * transaction, committed on success and cancelled on failure, so the store read afterwards shows
 * just what that step kept. Table-driven cases build a fixture of their own inside the loop. A
 * capturing sink, created after seeding, collects the log events that belong to the step.
 */
#include "engine/kvs/cluster_bookkeeping.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "engine/kvs/cluster_entries.h"
#include "engine/util/log.h"
#include "testing/cluster_store.h"

namespace tolvane::kvs {
namespace engine_kvs_cluster_bookkeeping_test {

using cluster_testing::id;
using cluster_testing::id_text;
using Lines = std::vector<std::string>;

// Puts the expiry threshold at 100000 - 5000 = 95000. A reading of 5000 would already be too small
// for the mark phase to subtract from.
constexpr std::uint64_t kNow = 100000;

// Every reading gives the same time, so the heartbeat written and the threshold derived from it
// can be stated exactly.
Clock fixed(std::uint64_t ms) {
  return [ms] { return Timestamp{ms}; };
}

// The bookkeeping's own events, "<level> <message>", in order: the datastore's and the
// transactions' targets.
Lines events(const log::CapturingSink& sink) {
  Lines out;
  for (const auto& e : sink.events()) {
    if (e.target == "rererare_core::kvs::ds" || e.target == "rererare_core::kvs::tx") {
      std::string level(log::level_name(e.level));
      // tolower is undefined for most negative values, which a plain char can hold, hence the
      // detour through unsigned char.
      for (char& c : level) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out.push_back(level + " " + e.message);
    }
  }
  return out;
}

// Fixture that adds the steps to the seeded store. A failed step is cancelled explicitly, as a
// transaction merely dropped would log a warning; the step's own result is returned once the
// commit or cancel has worked.
class ClusterBookkeeping : public cluster_testing::ClusterStore {
 public:
  // Runs one step in its own transaction and commits it when it succeeds.
  Result<void> clear() {
    Transaction tx = begin();
    auto r = clear_unreachable_state(tx);
    if (r) TRY(tx.commit());
    else TRY(tx.cancel());
    return r;
  }
  Result<std::vector<ArchivedLq>> mark(std::uint64_t now = kNow) {
    Transaction tx = begin();
    auto r = bootstrap_mark_phase(tx, id('O'), fixed(now));
    if (r) TRY(tx.commit());
    else TRY(tx.cancel());
    return r;
  }
};

// --- clearing unreachable state ---

struct ClearCase {
  std::string name;
  std::function<void(ClusterBookkeeping&)> seed;
  Lines after;
  Lines warnings;
};

class ClearTable : public ClusterBookkeeping {
 public:
  void run(const ClearCase& c) {
    c.seed(*this);
    log::CapturingSink sink;
    auto r = clear();
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().to_string();
    EXPECT_EQ(lines(), c.after) << c.name;
    Lines warns;
    for (const auto& e : events(sink)) if (e.starts_with("warn ")) warns.push_back(e);
    EXPECT_EQ(warns, c.warnings) << c.name;
  }
};

// Builds the text through LqValue itself, so the expected warnings follow its format; namespace
// and database are "test" as in the seeded entries.
std::string lq_debug(char nd, char q, const std::string& tb = "person") {
  return LqValue{id(nd), "test", "test", tb, id(q)}.debug();
}

TEST(ClusterClearCases, StoreStatesToDeletions) {
  const std::vector<ClearCase> cases = {
      {"empty store", [](auto&) {}, {}, {}},
      {"heartbeat of an unregistered node is deleted",
       [](auto& s) {
         // B has a heartbeat but no node entry, so it gets no place among the newest and its
         // heartbeat goes.
         s.node('A');
         s.heartbeat(10, 'A');
         s.heartbeat(15, 'B');
       },
       {"hb 10 A", "nd A"},
       {}},
      {"of two heartbeats of one node the newest stays",
       [](auto& s) {
         // In key order the heartbeats are 10 A, 15 B, 20 A: A's last index is 2, so the one at 10
         // is deleted.
         s.node('A');
         s.heartbeat(10, 'A');
         s.heartbeat(20, 'A');
         s.node('B');
         s.heartbeat(15, 'B');
       },
       {"hb 15 B", "hb 20 A", "nd A", "nd B"},
       {}},
      {"a node without heartbeat goes; its live query with both halves stays",
       [](auto& s) {
         // The node list was read before A was deleted, so A's live query is still looked up and
         // finds its table half.
         s.node('A');
         s.node_lq('A', 'q');
         s.table_lq('q', 'A');
       },
       {"ndlq A q test/test/person", "tblq test/test/person q node=A"},
       {}},
      {"half-present live queries go, in id order",
       [](auto& s) {
         // Node ids p and q meet table ids q and r from the person table: p goes first, q is
         // passed over, r goes last.
         s.node('A');
         s.heartbeat(10, 'A');
         s.node_lq('A', 'p');                 // no table half
         s.node_lq('A', 'q');                 // both halves
         s.table_lq('q', 'A');
         s.table_lq('r', 'A');                // no node half, on a named table
         s.table_lq('s', 'B', "room");        // a table no node live query names: not looked at
       },
       {"hb 10 A", "nd A", "ndlq A q test/test/person", "tblq test/test/person q node=A",
        "tblq test/test/room s node=B"},
       {"warn Deleting ndlq " + lq_debug('A', 'p'), "warn Deleting tblq " + lq_debug('A', 'r')}},
      {"a node live query is matched by id across tables",
       [](auto& s) {
         // Only person is scanned, as that is the table the node half names. It yields nothing, so
         // the node half counts as one-sided while the entry under room stays.
         s.node('A');
         s.heartbeat(10, 'A');
         s.node_lq('A', 'q', "person");
         s.table_lq('q', 'A', "room");        // same id under another table: not scanned
       },
       {"hb 10 A", "nd A", "tblq test/test/room q node=A"},
       {"warn Deleting ndlq " + lq_debug('A', 'q')}},
  };
  for (const ClearCase& c : cases) {
    // A class inside a function cannot use the function's local variables, so the case is handed
    // over through a pointer. These objects are created by hand, not by the test framework, so
    // SetUp has to be called here as well.
    struct One : ClearTable {
      const ClearCase* c;
      void TestBody() override { run(*c); }
    } one;
    one.c = &c;
    one.SetUp();
    one.TestBody();
  }
}

TEST_F(ClusterBookkeeping, ClearingTracesItsCounts) {
  node('A');
  heartbeat(10, 'A');
  // B is not registered, so this heartbeat is counted in the trace and then deleted without a
  // trace of its own.
  heartbeat(11, 'B');
  node('C');
  node_lq('A', 'q');
  table_lq('q', 'A');
  log::CapturingSink sink;
  ASSERT_TRUE(clear().has_value());
  EXPECT_EQ(events(sink), (Lines{
                              "trace Found 2 nodes",
                              "trace Found 2 heartbeats",
                              "trace Removing unreachable node " + id_text('C'),
                              "trace Found 1 node live queries",
                              "trace Found 1 table live queries",
                              "trace Successfully cleared cluster of unreachable state",
                          }));
}

// Nothing returns early on empty input: the scans still report their counts and the final line
// still appears.
TEST_F(ClusterBookkeeping, ClearingAnEmptyStoreCountsZero) {
  log::CapturingSink sink;
  ASSERT_TRUE(clear().has_value());
  EXPECT_EQ(events(sink), (Lines{"trace Found 0 nodes", "trace Found 0 heartbeats", "trace Found 0 node live queries",
                                 "trace Found 0 table live queries",
                                 "trace Successfully cleared cluster of unreachable state"}));
}

TEST_F(ClusterBookkeeping, ClearingFailsOnWhatDoesNotDecode) {
  struct Case {
    std::string name;
    std::function<void(ClusterBookkeeping&)> seed;
    std::string error;
  };
  // Each case stops the clearing at a different read. Node A in the first has no heartbeat, so its
  // name reaches the parse before delete_node.
  const std::vector<Case> cases = {
      {"node name not a uuid", [](auto& s) { s.node('A', "x"); },
       "Unimplemented functionality: cluster id was not uuid: InvalidLength { text: \"x\", len: 1 }"},
      {"node value damaged", [](auto& s) { s.raw(key::Node{id('A')}.encode().value(), {0x02}); },
       "Versioned error: A deserialization error occured: Unknown 'ClusterMembership' variant 2."},
      {"heartbeat key damaged", [](auto& s) { s.raw({'/', '!', 'h', 'b', 1}, {}); },
       "Key decoding error: failed to fill whole buffer"},
      {"table live query damaged",
       [](auto& s) {
         // The node entry and its live query are what lead the scan to this table; without them
         // the damaged value would not be read.
         s.node('A');
         s.heartbeat(1, 'A');
         s.node_lq('A', 'q');
         s.raw(ClusterBookkeeping::tlq_key('q'), {0x09});
       },
       "Versioned error: A deserialization error occured: Unknown 'LiveStatement' variant 9."},
  };
  for (const Case& c : cases) {
    struct One : ClusterBookkeeping {
      void TestBody() override {}
    } one;
    one.SetUp();
    c.seed(one);
    const Lines before = one.lines();
    auto r = one.clear();
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().to_string(), c.error) << c.name;
    EXPECT_EQ(one.lines(), before) << c.name;  // cancelled: nothing of it stays
  }
}

// --- the mark phase ---

struct MarkCase {
  std::string name;
  std::function<void(ClusterBookkeeping&)> seed;
  Lines after;
  std::vector<std::pair<char, std::string>> result;  // (live query, error text or "")
};

TEST(ClusterMarkCases, StoreStatesToExpiriesAndArchives) {
  const std::string own_hb = "hb " + std::to_string(kNow) + " O";
  const std::vector<MarkCase> cases = {
      {"only this node", [](auto&) {}, {own_hb, "nd O"}, {}},
      {"a heartbeat exactly 5000 ms old is expired",
       [](auto& s) {
         s.node('B');
         s.heartbeat(kNow - 5000, 'B');
       },
       {own_hb, "nd O"},
       {}},
      {"a heartbeat 4999 ms old is not",
       [](auto& s) {
         // 95001 is one past the threshold of 95000, so B and its heartbeat stay.
         s.node('B');
         s.heartbeat(kNow - 4999, 'B');
       },
       {own_hb, "hb 95001 B", "nd B", "nd O"},
       {}},
      {"a dead node's live queries are archived by this node",
       [](auto& s) {
         // B's heartbeat is far below 95000. Its node entry goes and both table entries get O as
         // archiver, while the ndlq entries stay, since removing them is left to the sweep. C has
         // no expired heartbeat, so it does not enter the list of dead nodes.
         s.node('B');
         s.heartbeat(1000, 'B');
         s.node_lq('B', 'p');
         s.table_lq('p', 'B');
         s.node_lq('B', 'q', "room");
         s.table_lq('q', 'B', "room");
         s.node_lq('C', 'r');  // a live node's stays as it is
         s.table_lq('r', 'C');
       },
       {own_hb, "nd O", "ndlq B p test/test/person", "ndlq B q test/test/room", "ndlq C r test/test/person",
        "tblq test/test/person p node=B archived=O", "tblq test/test/person r node=C",
        "tblq test/test/room q node=B archived=O"},
       {{'p', ""}, {'q', ""}}},
      {"a missing table entry is reported with its live query",
       [](auto& s) {
         // The failed read is passed back with the live query and the phase still succeeds,
         // leaving the ndlq entry for the sweep.
         s.node('B');
         s.heartbeat(1000, 'B');
         s.node_lq('B', 'q');
       },
       {own_hb, "nd O", "ndlq B q test/test/person"},
       {{'q', "The live query '" + id_text('q') + "' does not exist"}}},
      {"a dead node with two expired heartbeats is handled twice",
       [](auto& s) {
         // Each expired heartbeat adds B to the dead list. The second round reads the statement
         // already archived by O, writes it again and reports q once more.
         s.node('B');
         s.heartbeat(1000, 'B');
         s.heartbeat(2000, 'B');
         s.node_lq('B', 'q');
         s.table_lq('q', 'B');
       },
       {own_hb, "nd O", "ndlq B q test/test/person", "tblq test/test/person q node=B archived=O"},
       {{'q', ""}, {'q', ""}}},
  };
  for (const MarkCase& c : cases) {
    struct One : ClusterBookkeeping {
      void TestBody() override {}
    } one;
    one.SetUp();
    c.seed(one);
    auto r = one.mark();
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().to_string();
    EXPECT_EQ(one.lines(), c.after) << c.name;
    std::vector<std::pair<char, std::string>> got;
    for (const auto& [q, e] : *r) got.emplace_back(cluster_testing::letter(q.lq), e ? e->to_string() : "");
    EXPECT_EQ(got, c.result) << c.name;
  }
}

TEST_F(ClusterBookkeeping, MarkPhaseTracesEachStep) {
  node('B');
  // 90000 lies under the threshold of 95000, so B is expired and the trace runs on through the
  // archiving.
  heartbeat(90000, 'B');
  node_lq('B', 'q');
  table_lq('q', 'B');
  log::CapturingSink sink;
  ASSERT_TRUE(mark().has_value());
  const std::string b = id_text('B');
  Key lv_key = tlq_key('q');
  // The live queries of B are read twice: once by the scan in archive_dead_nodes, which reports
  // one entry, and again in archive_node_lqs before the table entry is fetched.
  EXPECT_EQ(events(sink), (Lines{
                              "trace Registering node '" + id_text('O') + "'",
                              "trace delr_hb: ts=[Hb { hb: 90000, nd: " + b + " }] limit=100000",
                              "trace Found 1 expired heartbeats",
                              "trace Deleting node " + b,
                              "trace Archiving dead nodes: [" + b + "]",
                              "trace Archiving node '" + b + "'",
                              "trace Found 1 LQ entries for " + b,
                              "trace Archiving query " + lq_debug('B', 'q'),
                              "trace Value is [112, 101, 114, 115, 111, 110]",
                              "trace Archiving lqs and found 1 LQ entries for '" + b + "'",
                              "trace Getting lv (" + id_text('q') + ") " + key_printable(lv_key),
                          }));
  // The comparison above had key_printable on both sides; spelling the key out here pins down the
  // printed form itself.
  EXPECT_EQ(key_printable(lv_key), "/*test\\x00*test\\x00*person\\x00!lq\\x00\\x00\\x00\\x00\\x00\\x00@\\x00\\x80"
                                   "\\x00\\x00\\x00\\x00\\x00\\x00q");
}

TEST_F(ClusterBookkeeping, MarkPhaseLogsAMissingTableEntry) {
  node('B');
  heartbeat(1000, 'B');
  node_lq('B', 'q');
  log::CapturingSink sink;
  ASSERT_TRUE(mark().has_value());
  EXPECT_TRUE(sink.contains(log::Level::Error, "Error getting live query for node '" + id_text('B') + "': " +
                                                  EngineError(err::LvNotFound{id_text('q')}).debug()));
}

TEST_F(ClusterBookkeeping, MarkPhaseFailures) {
  struct Case {
    std::string name;
    std::function<void(ClusterBookkeeping&)> seed;
    std::uint64_t now;
    std::string error;
  };
  // The first three fail while registering or computing the threshold. With a heartbeat of O at
  // the same time, the node entry is written before the heartbeat is refused, so an unchanged
  // store shows the cancel took it back. At 5000 a result of 0 is already refused.
  const std::vector<Case> cases = {
      {"this node already registered", [](auto& s) { s.node('O'); }, kNow,
       "The node '" + id_text('O') + "' already exists"},
      {"its heartbeat already there", [](auto& s) { s.heartbeat(kNow, 'O'); }, kNow,
       "The key being inserted already exists: Heartbeat"},
      {"a start at 5000 ms", [](auto&) {}, 5000, "Timestamp arithmetic error: Failed to subtract 5000 from 5000"},
      {"a dead node's live query value not text",
       [](auto& s) {
         // B has to be expired for its live queries to be read. 0xFF cannot begin a UTF-8
         // sequence, so the scan fails, and that ends the phase instead of being skipped.
         s.node('B');
         s.heartbeat(1, 'B');
         key::Lq k;
         k.nd = id('B');
         k.lq = id('q');
         k.ns = "test";
         k.db = "test";
         s.raw(k.encode().value(), {0xFF});
       },
       kNow,
       "Internal database error: Failed to decode a value while reading LQ: invalid utf-8 sequence of 1 bytes from "
       "index 0"},
  };
  for (const Case& c : cases) {
    struct One : ClusterBookkeeping {
      void TestBody() override {}
    } one;
    one.SetUp();
    c.seed(one);
    const Lines before = one.lines();
    auto r = one.mark(c.now);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().to_string(), c.error) << c.name;
    EXPECT_EQ(one.lines(), before) << c.name;
  }
}

TEST_F(ClusterBookkeeping, ArchivingReadsTheCurrentStatementFirst) {
  node('B');
  heartbeat(1000, 'B');
  node_lq('B', 'q');
  table_lq('q', 'B');
  // Both calls share one transaction, so the second reads the statement as the first left it,
  // uncommitted. Only the table entry changes: B's node entry, heartbeat and ndlq entry are still
  // there at the end.
  Transaction tx = begin();
  auto lqs = archive_node_lqs(tx, id('B'), id('O'));
  ASSERT_TRUE(lqs.has_value());
  ASSERT_EQ(lqs->size(), 1u);
  // Archiving again under another node: the conditional write expects the archived copy.
  auto again = archive_node_lqs(tx, id('B'), id('P'));
  ASSERT_TRUE(again.has_value());
  ASSERT_TRUE(tx.commit().has_value());
  EXPECT_EQ(lines(), (Lines{"hb 1000 B", "nd B", "ndlq B q test/test/person",
                            "tblq test/test/person q node=B archived=P"}));
}

TEST_F(ClusterBookkeeping, TheSweepDeletesBothHalvesOfEachListedLiveQuery) {
  node_lq('B', 'p');
  table_lq('p', 'B', "person", 'O');
  node_lq('B', 'q');  // listed with a failure: its missing table half is no obstacle
  node_lq('C', 'r');
  table_lq('r', 'C');
  const std::vector<LqValue> listed = {{id('B'), "test", "test", "person", id('p')},
                                       {id('B'), "test", "test", "person", id('q')}};
  Transaction ro = Transaction::begin(db_, false).value();
  auto refused = remove_archived(ro, listed);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().to_string(), "Couldn't write to a read only transaction");
  Transaction tx = begin();
  ASSERT_TRUE(remove_archived(tx, listed).has_value());
  ASSERT_TRUE(tx.commit().has_value());
  EXPECT_EQ(lines(), (Lines{"ndlq C r test/test/person", "tblq test/test/person r node=C"}));
}

// --- the whole start-up ---

TEST_F(ClusterBookkeeping, BootstrapRegistersExpiresArchivesAndSweeps) {
  // Clearing removes B's heartbeat at 1000, the live query q, D's heartbeat and node E. The mark
  // phase then finds B's 2000 below 95000, deletes the node and archives p, while C at 99900
  // stays. The sweep deletes both halves of p.
  node('B');
  heartbeat(1000, 'B');
  heartbeat(2000, 'B');
  node_lq('B', 'p');
  table_lq('p', 'B');
  node_lq('B', 'q');  // its table half is missing: cleared before the mark phase
  node('C');
  heartbeat(kNow - 100, 'C');
  node_lq('C', 'r');
  table_lq('r', 'C');
  heartbeat(50, 'D');  // no node entry
  node('E');            // no heartbeat
  log::CapturingSink sink;
  auto r = bootstrap(db_, id('O'), fixed(kNow));
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  // The lines sort as text, so 100000 stands before 99900.
  EXPECT_EQ(lines(), (Lines{"hb 100000 O", "hb 99900 C", "nd C", "nd O", "ndlq C r test/test/person",
                            "tblq test/test/person r node=C"}));
  Lines steps;
  for (const auto& e : events(sink)) {
    if (e.starts_with("trace Clearing") || e.starts_with("trace Bootstrapping") || e.starts_with("trace Gone")) {
      steps.push_back(e);
    }
  }
  EXPECT_EQ(steps, (Lines{"trace Clearing unreachable state", "trace Bootstrapping " + id_text('O'),
                          "trace Gone into removing archived: 1"}));
}

TEST_F(ClusterBookkeeping, BootstrapFailingToClearChangesNothing) {
  node('A', "x");
  // This heartbeat is deleted before the bad node name is met, so its presence in the final lines
  // shows that the cancel undid it.
  heartbeat(50, 'D');
  const Lines before = lines();
  log::CapturingSink sink;
  auto r = bootstrap(db_, id('O'), fixed(kNow));
  ASSERT_FALSE(r.has_value());
  const std::string inner =
      EngineError(err::Unimplemented{"cluster id was not uuid: InvalidLength { text: \"x\", len: 1 }"}).debug();
  const std::string text = "Error clearing unreachable cluster state at bootstrap: " + inner;
  EXPECT_EQ(r.error().kind(), EngineErrorKind::Tx);
  EXPECT_EQ(r.error().to_string(), "There was a problem with a datastore transaction: " + text);
  EXPECT_TRUE(sink.contains(log::Level::Error, text));
  EXPECT_EQ(lines(), before);
}

TEST_F(ClusterBookkeeping, BootstrapFailingToMarkKeepsWhatTheClearingCommitted) {
  node('O');
  heartbeat(kNow - 1, 'O');  // this node id is registered and alive: the mark phase refuses
  heartbeat(50, 'D');        // cleared in the first step
  log::CapturingSink sink;
  auto r = bootstrap(db_, id('O'), fixed(kNow));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().to_string(), "The node '" + id_text('O') + "' already exists");
  EXPECT_TRUE(sink.contains(log::Level::Error, "Error bootstrapping mark phase: " + r.error().debug()));
  EXPECT_EQ(lines(), (Lines{"hb 99999 O", "nd O"}));
}

// --- release of an abandoned step ---

TEST_F(ClusterBookkeeping, AnAbandonedStepLeavesNothingAndSaysSo) {
  node('B');
  heartbeat(1000, 'B');
  node_lq('B', 'q');
  table_lq('q', 'B');
  heartbeat(50, 'D');
  ASSERT_TRUE(clear().has_value());  // committed: the stray heartbeat is gone for good
  const Lines cleared = lines();
  log::CapturingSink sink;
  {
    Transaction tx = begin();
    auto marked = bootstrap_mark_phase(tx, id('O'), fixed(kNow));
    ASSERT_TRUE(marked.has_value());
    // One live query was archived, so there are writes to lose when the transaction is released.
    ASSERT_EQ(marked->size(), 1u);
  }  // released here, neither committed nor cancelled
  EXPECT_TRUE(sink.contains(log::Level::Warn, "A transaction was dropped without being committed or cancelled"));
  EXPECT_EQ(lines(), cleared);
  EXPECT_EQ(cleared, (Lines{"hb 1000 B", "nd B", "ndlq B q test/test/person", "tblq test/test/person q node=B"}));
}

}  // namespace engine_kvs_cluster_bookkeeping_test
}  // namespace tolvane::kvs
