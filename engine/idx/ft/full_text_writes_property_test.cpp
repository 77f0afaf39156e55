// Property: a full-text index answers alike however its writes were grouped. Random CREATEs,
// UPDATEs and DELETEs of records holding texts and lists of texts (some words repeated, some
// records without text) run on five stores: one statement each, all in one statement, all in one
// transaction, one at a time between writes that never land (cancelled or failing after writing
// into the index, and the index removed and defined again), and only the final records, indexed by
// a DEFINE INDEX rebuild; and a sixth in blocks of single statements (BEGIN … COMMIT), with
// searches, ANALYZE and INFO FOR TABLE between the writes and, between the blocks, blocks that never land
// (ended by CANCEL, or failed by a statement after writing into the index). Searches at random
// points between the writes (inside the statement and the transaction too, kept in a log table)
// and at the end, with their scores, highlights and offsets, must answer the same on every store;
// ANALYZE's key counts of every tree too on those that made the same writes in the same order
// (blocks too). The writes include statements of many records: an INSERT of dozens, and DELETEs
// and UPDATEs by a condition that take most of the table, or a stretch or a share of it, at once.
// Most rounds the trees are of small orders (2 to 5, every tree alike), so that the writes split,
// merge and borrow through several levels; a writer's postings then go into their tree sorted
// by key, a run of them a leaf at once, so the postings tree's shape (not what it holds) follows
// how the writes were grouped, and only ANALYZE's key counts are compared. ANALYZE, which proves every tree of
// the index sound as it counts it, runs after every write of one store and must answer.
// The seeds and the budget: testing/random_index_values.h.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "testing/query_file.h"
#include "testing/query_store.h"
#include "testing/random_index_values.h"

namespace engine_idx_ft_full_text_writes_property_test {

using tolvane::test::QueryStore;

constexpr std::size_t kIds = 14;
constexpr std::size_t kWrites = 70;
constexpr std::size_t kChecks = 6;
// Statements of many records take ids from here on, up to kIds + kBulkIds.
constexpr std::size_t kBulkIds = 240;

const std::vector<std::string> kWords = {"amber", "birch", "cedar", "delta", "ember", "fjord", "grove", "heath",
                                         "Amber", "BIRCH", "cedar's", "dune"};

const char* const kSchema =
    "DEFINE ANALYZER simple TOKENIZERS blank,class FILTERS lowercase;"
    "DEFINE TABLE log;";
const char* const kIndex = "DEFINE INDEX body ON note FIELDS body SEARCH ANALYZER simple BM25 HIGHLIGHTS;";
// Every tree of the index at one small order.
std::string small_index(std::size_t order) {
  return fmt::format(
      "DEFINE INDEX body ON note FIELDS body SEARCH ANALYZER simple BM25 "
      "DOC_IDS_ORDER {0} DOC_LENGTHS_ORDER {0} POSTINGS_ORDER {0} TERMS_ORDER {0} HIGHLIGHTS;",
      order);
}

class Draw {
 public:
  explicit Draw(std::uint64_t seed) : rng_(seed) {}
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  std::string text() {
    std::string out;
    const std::size_t n = below(7);
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) out += ' ';
      out += kWords[below(kWords.size())];
    }
    return "\"" + out + "\"";
  }
  // A text, a list of texts, or no text at all.
  std::string body() {
    switch (below(6)) {
      case 0: return "NONE";
      case 1: return fmt::format("[{}, {}]", text(), text());
      default: return text();
    }
  }
  std::string search() {
    std::string out = kWords[below(kWords.size())];
    if (below(3) == 0) out += " " + kWords[below(kWords.size())];
    return out;
  }

 private:
  std::mt19937_64 rng_;
};

// The read made at a check: every record the search finds, with its score, highlight and offsets.
std::string search_query(const std::string& terms) {
  return fmt::format(
      "SELECT id, search::score(1) AS score, search::highlight('<', '>', 1) AS hl, search::offsets(1) AS at "
      "FROM note WHERE body @1@ \"{}\" ORDER BY id",
      terms);
}

struct Script {
  std::vector<std::string> steps;   // writes, and checks as CREATE log:<n> SET got = (search)
  std::map<std::size_t, std::string> final_bodies;  // id -> body after the last write
  std::vector<std::string> searches;                // asked again at the end
};

// A condition on a record's id and the model's reading of it: all but the few lowest ids, a
// stretch of ids, or every m-th one.
std::pair<std::string, std::function<bool(std::size_t)>> bulk_condition(Draw& draw) {
  const std::size_t span = kIds + kBulkIds;
  switch (draw.below(3)) {
    case 0: {
      const std::size_t keep = draw.below(kIds);
      return {fmt::format("meta::id(id) > {}", keep), [keep](std::size_t id) { return id > keep; }};
    }
    case 1: {
      const std::size_t from = draw.below(span);
      const std::size_t to = from + 1 + draw.below(span - from);
      return {fmt::format("meta::id(id) >= {} AND meta::id(id) <= {}", from, to),
              [from, to](std::size_t id) { return id >= from && id <= to; }};
    }
    default: {
      const std::size_t m = 2 + draw.below(4);
      const std::size_t r = draw.below(m);
      std::string ids;
      for (std::size_t id = r; id <= span; id += m) ids += fmt::format("{}{}", ids.empty() ? "" : ", ", id);
      return {fmt::format("meta::id(id) INSIDE [{}]", ids), [m, r](std::size_t id) { return id % m == r; }};
    }
  }
}

// A statement of many records: an INSERT of new ones, or a DELETE or an UPDATE by a condition on
// the id that takes most of the table, a stretch of it or a share of it.
std::string bulk_write(Draw& draw, std::map<std::size_t, std::string>& bodies) {
  switch (draw.below(3)) {
    case 0: {
      std::string rows;
      for (std::size_t n = 8 + draw.below(60); n > 0; --n) {
        const std::size_t id = kIds + 1 + draw.below(kBulkIds);
        if (bodies.contains(id)) continue;
        const std::string body = draw.body();
        rows += fmt::format("{}{{id: note:{}, body: {}}}", rows.empty() ? "" : ", ", id, body);
        bodies[id] = body;
      }
      return rows.empty() ? "RETURN NONE" : "INSERT INTO note [" + rows + "] RETURN NONE";
    }
    case 1: {
      const auto [condition, leaves] = bulk_condition(draw);
      std::erase_if(bodies, [&](const auto& entry) { return leaves(entry.first); });
      return "DELETE note WHERE " + condition;
    }
    default: {
      const auto [condition, changes] = bulk_condition(draw);
      const std::string body = draw.body();
      for (auto& [id, old] : bodies) {
        if (changes(id)) old = body;
      }
      return "UPDATE note SET body = " + body + " WHERE " + condition + " RETURN NONE";
    }
  }
}

Script draw_script(std::uint64_t seed) {
  Draw draw(seed);
  Script out;
  std::map<std::size_t, std::string> bodies;
  std::size_t checks = 0;
  for (std::size_t i = 0; i < kWrites; ++i) {
    if (draw.below(kWrites / kChecks) == 0) {
      const std::string terms = draw.search();
      out.steps.push_back(fmt::format("CREATE log:{} SET got = ({})", ++checks, search_query(terms)));
      out.searches.push_back(terms);
    }
    if (draw.below(6) == 0) {
      out.steps.push_back(bulk_write(draw, bodies));
      continue;
    }
    if (draw.below(10) == 0) {
      // The table emptied one record at a time, the last few in any order: its trees shrink to a
      // root over two leaves, then to one leaf, then to none.
      std::vector<std::size_t> ids;
      for (const auto& [id, body] : bodies) ids.push_back(id);
      for (std::size_t n = ids.size(); n > 1; --n) std::swap(ids[n - 1], ids[draw.below(n)]);
      for (const std::size_t id : ids) out.steps.push_back(fmt::format("DELETE note:{}", id));
      bodies.clear();
      continue;
    }
    const std::size_t id = 1 + draw.below(kIds);
    const bool present = bodies.contains(id);
    const std::string body = draw.body();
    if (!present) {
      out.steps.push_back(fmt::format("CREATE note:{} SET body = {}", id, body));
      bodies[id] = body;
    } else if (draw.below(3) == 0) {
      out.steps.push_back(fmt::format("DELETE note:{}", id));
      bodies.erase(id);
    } else {
      out.steps.push_back(fmt::format("UPDATE note:{} SET body = {}", id, body));
      bodies[id] = body;
    }
  }
  for (std::size_t i = 0; i < 4; ++i) out.searches.push_back(draw.search());
  out.final_bodies = std::move(bodies);
  return out;
}

std::string joined(const std::vector<std::string>& steps) {
  std::string out;
  for (const std::string& s : steps) out += s + ";\n";
  return out;
}

// Every statement must answer without an error.
void run_clean(QueryStore& store, const std::string& text, const std::string& road) {
  const auto answers = store.run(text);
  for (const auto& a : answers) ASSERT_TRUE(a.has_value()) << road << ": " << a.error().to_string() << "\n" << text;
}

// What a store answers at the end: the log of checks, each search again, and ANALYZE.
struct Answers {
  std::string log;
  std::vector<std::string> searches;
  std::string analyze;
};

Answers answers_of(QueryStore& store, const Script& script) {
  Answers out;
  out.log = tolvane::test::answer_text(store.last("SELECT * FROM log ORDER BY id"));
  for (const std::string& terms : script.searches) {
    out.searches.push_back(tolvane::test::answer_text(store.last(search_query(terms))));
  }
  // The keys each tree holds: its shape (depth, nodes, bytes) follows how the writes were grouped.
  const std::string analyzed = tolvane::test::answer_text(store.last("ANALYZE INDEX body ON note"));
  static const std::regex keys_count("keys_count\"?:\\s*([0-9]+)");
  for (auto it = std::sregex_iterator(analyzed.begin(), analyzed.end(), keys_count); it != std::sregex_iterator();
       ++it) {
    out.analyze += (*it)[1].str() + " ";
  }
  if (out.analyze.empty()) out.analyze = analyzed;
  return out;
}

TEST(FullTextWritesProperty, WritesGroupedInAnyWayAnswerAsOneAtATimeAndAsARebuild) {
  for (const std::uint64_t seed : tolvane::test::index_property_seeds(160, 6)) {
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} repeats it)", seed, seed));
    const Script script = draw_script(seed);
    // Orders 2 to 5, and the default orders, in turn.
    const std::size_t order = 2 + seed % 5;
    const bool small = order <= 5;
    const std::string index = small ? small_index(order) : kIndex;
    SCOPED_TRACE(small ? fmt::format("every tree of order {}", order) : std::string("the default orders"));

    // One at a time, every tree of the index proven sound after each write.
    QueryStore alone;
    run_clean(alone, std::string(kSchema) + index, "one at a time");
    for (const std::string& step : script.steps) {
      run_clean(alone, step + "; ANALYZE INDEX body ON note;", "one at a time");
      if (HasFatalFailure()) return;
    }
    QueryStore statement;
    run_clean(statement, std::string(kSchema) + index + "FOR $once IN [1] {\n" + joined(script.steps) + "};",
              "one statement");
    QueryStore transaction;
    run_clean(transaction, std::string(kSchema) + index + "BEGIN;\n" + joined(script.steps) + "COMMIT;",
              "one transaction");
    QueryStore rebuilt;
    std::vector<std::string> final_writes;
    for (const auto& [id, body] : script.final_bodies) {
      final_writes.push_back(fmt::format("CREATE note:{} SET body = {}", id, body));
    }
    run_clean(rebuilt, std::string(kSchema) + joined(final_writes) + index, "rebuild");
    // One at a time again, with writes that never land between them: cancelled transactions,
    // statements and transactions that fail after writing into the index, and once the index
    // removed and defined again. Nodes such writes made (or a later build read) must never answer.
    QueryStore troubled;
    run_clean(troubled, std::string(kSchema) + index, "troubled");
    Draw noise(seed ^ 0x9e3779b97f4a7c15ULL);
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      const std::size_t id = 1 + noise.below(kIds);
      switch (noise.below(5)) {
        case 0:
          (void)troubled.run(fmt::format("BEGIN; UPDATE note:{} SET body = {}; CREATE note:{} SET body = {}; CANCEL;", id,
                                         noise.body(), 100 + i, noise.body()));
          break;
        case 1:
          (void)troubled.run(
              fmt::format("FOR $x IN [1] {{ UPDATE note:{} SET body = {}; THROW 'refused'; }};", id, noise.body()));
          break;
        case 2:
          (void)troubled.run(fmt::format("BEGIN; DELETE note:{}; CREATE note:{} SET body = {}; THROW 'refused'; COMMIT;",
                                         id, 100 + i, noise.body()));
          break;
        default: break;
      }
      if (i == script.steps.size() / 2) {
        run_clean(troubled, std::string("REMOVE INDEX body ON note;") + index, "troubled: index defined again");
      }
      run_clean(troubled, script.steps[i] + ";", "troubled");
    }
    // Blocks of single statements, reads between them, and blocks that never land between those.
    QueryStore blocks;
    run_clean(blocks, std::string(kSchema) + index, "blocks");
    Draw cut(seed ^ 0x5bd1e9955bd1e995ULL);
    for (std::size_t i = 0; i < script.steps.size();) {
      const std::string read = search_query(cut.search());
      switch (cut.below(3)) {
        case 0: {
          const auto got = blocks.run(fmt::format(
              "BEGIN; UPDATE note:{} SET body = {}; {}; CREATE note:{} SET body = {}; ANALYZE INDEX body ON note; CANCEL;",
              1 + cut.below(kIds), cut.body(), read, 200 + i, cut.body()));
          for (const auto& a : got) EXPECT_FALSE(a.has_value()) << "a cancelled block answered";
          break;
        }
        case 1: {
          const auto got = blocks.run(fmt::format(
              "BEGIN; CREATE note:{} SET body = {}; {}; DELETE note:{}; THROW 'refused'; UPDATE note:{} SET body = {}; "
              "COMMIT;",
              200 + i, cut.body(), read, 1 + cut.below(kIds), 1 + cut.below(kIds), cut.body()));
          for (const auto& a : got) EXPECT_FALSE(a.has_value()) << "a failed block answered";
          break;
        }
        default: break;
      }
      std::string block = "BEGIN;\n";
      for (std::size_t n = 1 + cut.below(12); n > 0 && i < script.steps.size(); --n, ++i) {
        block += script.steps[i] + ";\n";
        switch (cut.below(6)) {
          case 0: block += search_query(cut.search()) + ";\n"; break;
          case 1: block += "ANALYZE INDEX body ON note;\n"; break;
          case 2: block += "INFO FOR TABLE note;\n"; break;
          default: break;
        }
      }
      run_clean(blocks, block + "COMMIT;", "blocks");
    }
    if (HasFatalFailure()) return;

    const Answers expected = answers_of(alone, script);
    for (auto [road, store] : {std::pair{"one statement", &statement}, std::pair{"one transaction", &transaction},
                               std::pair{"blocks", &blocks}}) {
      const Answers got = answers_of(*store, script);
      EXPECT_EQ(got.log, expected.log) << road << "\n" << joined(script.steps);
      EXPECT_EQ(got.searches, expected.searches) << road << "\n" << joined(script.steps);
      EXPECT_EQ(got.analyze, expected.analyze) << road << "\n" << joined(script.steps);
    }
    const Answers from_troubled = answers_of(troubled, script);
    EXPECT_EQ(from_troubled.log, expected.log) << "troubled\n" << joined(script.steps);
    EXPECT_EQ(from_troubled.searches, expected.searches) << "troubled\n" << joined(script.steps);
    const Answers from_rebuild = answers_of(rebuilt, script);
    EXPECT_EQ(from_rebuild.searches, expected.searches) << "rebuild\n" << joined(script.steps);
  }
}

}  // namespace engine_idx_ft_full_text_writes_property_test
