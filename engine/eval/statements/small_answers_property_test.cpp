// A statement whose answer is small answers at a small budget as at the default one, whatever roads
// it takes: twin stores take the same seeded texts, one with each text under an account of 1 MiB
// (whose record bound is a sixth of it), the other at the process budget. The records drawn reach
// that bound, and their ids hold texts of up to 10 kB; the texts are statements of every kind:
// CREATE, INSERT, UPDATE (SET, MERGE, PATCH, small edits and slices of long texts), DELETE and
// RELATE with small answers, SELECTs with WHERE, GROUP BY, ORDER BY (of small rows) and FETCH,
// RETURN DIFF, DEFINE and REMOVE of tables, views and indexes of every kind, SHOW CHANGES and
// transactions. Between them, drawn from a generator of their own (so the other texts are drawn
// as ever), statements of many records into tables under a SEARCH index, under an MTREE index and
// feeding a min/max view: FOR statements of up to 1,500 creates, UPDATEs and DELETEs over the
// tables, the search index's rebuild, searches, nearest neighbours, the view's groups, sorts of up
// to 1,500 groups kept to a few, and sorts and splits of a table's every record. Every text whose
// answers' text at the default budget is under an eighth of 1 MiB must answer the same on both (a write's answer is always small, so the twins hold the same
// records throughout); a failure names its seed and prints the texts run. Min/max and count views
// under whole-table DELETEs are drawn apart, by a test of their own, and so are records of many
// words each held by many records, under analyzers and index options drawn for the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cnf/value_budget.h"
#include "engine/err/within_memory.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"
#include "testing/random_index_values.h"

namespace tolvane::eval {
namespace engine_eval_statements_small_answers_property_test {

constexpr std::uint64_t kSmallBudget = std::uint64_t{1} << 20;
// The most one record may take at the small budget (a sixth of it), less room for its other fields.
constexpr std::size_t kLongestText = (kSmallBudget / 6) - 12 * 1024;
constexpr std::size_t kSmallAnswer = kSmallBudget / 8;

// Each statement's answer of `text`, as texts; run under an account of `budget` bytes when one is
// given (the answers are shown outside it: their texts are the test's, not the statements').
std::vector<std::string> answers(test::QueryStore& store, const std::string& text, std::optional<std::uint64_t> budget) {
  const auto go = [&]() -> Result<std::vector<Result<sql::Value>>> { return store.run(text); };
  const Result<std::vector<Result<sql::Value>>> ran = budget ? err::within_budget(*budget, go) : go();
  if (!ran) return {"error: " + ran.error().to_string()};
  std::vector<std::string> shown;
  for (const Result<sql::Value>& r : *ran) shown.push_back(r ? sql::display(*r) : "error: " + r.error().to_string());
  return shown;
}

class Draw {
 public:
  explicit Draw(std::uint64_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  // A text length: mostly small, often large, sometimes right at the bound.
  std::size_t length() {
    switch (below(4)) {
      case 0: return 1 + below(200);
      case 1: return 1000 + below(20000);
      case 2: return kLongestText / 2 + below(kLongestText / 2);
      default: return kLongestText - below(64);
    }
  }
  std::string text() {
    return "string::repeat('" + std::string(1, static_cast<char>('a' + below(4))) + "', " + std::to_string(length()) + ")";
  }
  // One of eight ids of table `tb`: a number, or a text of up to 10 kB.
  std::string id(const char* tb = "r") {
    const std::size_t n = below(8);
    if (n < 4) return std::string(tb) + ":" + std::to_string(n + 1);
    const std::size_t size = n == 4 ? 20 : n == 5 ? 2000 : n == 6 ? 9000 : 10000;
    return "type::thing('" + std::string(tb) + "', string::repeat('k', " + std::to_string(size) + ") + '" +
           std::to_string(n) + "')";
  }
  std::string small_output() {
    static const char* const kForms[] = {" RETURN NONE", " RETURN n", " RETURN string::len(v) AS l", " RETURN DIFF"};
    // A diff of a long text changed whole is long: RETURN DIFF only where the text stays short.
    return kForms[below(3)];
  }
  std::string words() {
    static const char* const kWords[] = {"alpha", "beta", "gamma", "delta"};
    return std::string("'") + kWords[below(4)] + " " + kWords[below(4)] + "'";
  }

  std::string write() {
    switch (below(13)) {
      // A small edit inside a long text: its diff is small. A slice of most of a long text.
      case 11: {
        const std::size_t at = below(kLongestText);
        return "UPDATE " + id() + " SET v = string::slice(v, 0, " + std::to_string(at) + ") + 'edit' + string::slice(v, " +
               std::to_string(at + below(5)) + ") RETURN DIFF";
      }
      case 12: return "UPDATE " + id() + " SET v = string::slice(v, " + std::to_string(below(3)) + ", -" +
                      std::to_string(below(3)) + ") RETURN string::len(v) AS l";
      case 0:
      case 1: return "CREATE " + id() + " SET v = " + text() + ", n = " + std::to_string(below(3)) + ", w = " + words() +
                     ", p = [" + std::to_string(below(5)) + ", " + std::to_string(below(5)) + "]" + small_output();
      case 2: return "INSERT INTO r { id: " + std::to_string(1 + below(4)) + ", v: " + text() + ", n: 1 }" + small_output();
      case 3: return "UPDATE " + id() + " SET v = " + text() + small_output();
      case 4: return "UPDATE " + id() + " SET n = " + std::to_string(below(3)) + ", s = 'x" + std::to_string(below(9)) + "'" +
                     (below(2) ? " RETURN DIFF" : small_output());
      case 5: return "UPDATE " + id() + " MERGE { v: " + text() + " }" + small_output();
      case 6: return "UPDATE " + id() + " PATCH [{ op: 'replace', path: '/n', value: " + std::to_string(below(3)) + " }]" +
                     small_output();
      case 7: return "DELETE " + id() + " RETURN NONE";
      // An edge's id is drawn at random, which the twins draw apart: its reads read no id.
      case 8: return "RELATE " + id() + "->knows->" + id() + " SET since = " + std::to_string(below(9)) + " RETURN NONE";
      case 9: return "UPDATE r SET n = " + std::to_string(below(3)) + " WHERE n != 1 RETURN NONE";
      default: return below(4) == 0 ? "DELETE r WHERE n = 2 RETURN NONE" : "UPDATE r SET m = n + 1 RETURN NONE";
    }
  }

  // A read whose answer is always small: a transaction holding one commits alike on both twins.
  std::string small_read() {
    static const int kSmall[] = {0, 1, 2, 3, 5, 7};
    return read(kSmall[below(6)]);
  }
  std::string read() { return read(static_cast<int>(below(10))); }
  std::string read(int kind) {
    switch (kind) {
      case 0: return "SELECT n, string::len(v) AS l FROM r ORDER BY l, n";
      case 1: return "SELECT string::len(<string> meta::id(id)) AS l, n FROM r WHERE n = " + std::to_string(below(3)) + " ORDER BY l";
      case 2: return "SELECT n, count() AS c, math::sum(string::len(v)) AS s FROM r GROUP BY n";
      case 3: return "SELECT since FROM knows ORDER BY since";
      case 4: return "SELECT * FROM r WHERE n = " + std::to_string(below(3)) + " FETCH v";
      case 5: return "SELECT string::len(<string> meta::id(in)) AS a, string::len(<string> meta::id(out)) AS b, since FROM knows ORDER BY a, b, since";
      case 6: return "SELECT w FROM r WHERE w @@ 'alpha' ORDER BY w";
      case 7: return "SELECT count() FROM r WHERE string::len(v) > " + std::to_string(length()) + " GROUP ALL";
      case 8: return "SELECT * FROM r:1..=3";
      default: return "SHOW CHANGES FOR TABLE r SINCE " + std::to_string(1 + below(40)) + " LIMIT " + std::to_string(1 + below(3));
    }
  }

  std::string definition() {
    switch (below(9)) {
      case 0: return "DEFINE INDEX r_v ON r FIELDS v";
      case 1: return "DEFINE INDEX r_n ON r FIELDS n";
      case 2: return "DEFINE INDEX r_s ON r FIELDS s UNIQUE";
      case 3: return "DEFINE INDEX r_w ON r FIELDS w SEARCH ANALYZER words BM25";
      case 4: return "DEFINE INDEX r_p ON r FIELDS p MTREE DIMENSION 2";
      case 5: return "REMOVE INDEX " + std::string(below(2) ? "r_v" : "r_n") + " ON r";
      case 6: return "DEFINE TABLE by_n AS SELECT count() AS c, n FROM r GROUP BY n";
      case 7: return "REMOVE TABLE by_n";
      default: return "REMOVE TABLE knows";
    }
  }

  std::string text_of_round() {
    switch (below(10)) {
      case 0: return definition();
      case 1: return "BEGIN; " + write() + "; " + write() + "; " + small_read() + "; COMMIT;";
      case 2:
      case 3:
      case 4: return read();
      default: return write();
    }
  }

 private:
  std::mt19937_64 rng_;
};

// The statements of many records: into table s, under its SEARCH index s_w; into table mt, under
// its MTREE index mt_p; into table src, which feeds the min/max view mm; then searches, nearest
// neighbours, the view's groups, and sorts and splits of all the records of src.
class ManyRecords {
 public:
  explicit ManyRecords(std::uint64_t seed) : rng_(seed ^ 0x5eed5) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  std::string words() {
    static const char* const kWords[] = {"alpha", "beta", "gamma", "delta"};
    return std::string(kWords[below(4)]) + " x" + std::to_string(below(300)) + " " + kWords[below(4)];
  }

  // One FOR statement creating records of `tb`, numbered from the table's next id on, one for each
  // record of seq up to a drawn count, each SET `fields` (of $i, the seq record, and $k, the id).
  std::string creates(const std::string& tb, std::size_t& next_id, const std::string& fields) {
    const std::size_t count = 1 + below(1500);
    const std::size_t from = next_id;
    next_id += count;
    return "FOR $i IN (SELECT VALUE id FROM seq WHERE n <= " + std::to_string(count) + ") { LET $k = $i.n + " +
           std::to_string(from) + "; CREATE type::thing('" + tb + "', $k) SET " + fields + " RETURN NONE; }";
  }

  // The tables take turns; each turn draws one of six texts of its table, a third of them
  // creates.
  std::string text() {
    const std::size_t kind = below(6);
    switch (turn_++ % 3) {
      case 0:
        switch (kind) {
          case 0:
          case 1: return creates("s", next_s_, "n = $i.m, w = '" + words() + " ' + $i.x");
          case 2: return "UPDATE s SET w = w + ' " + words() + "' WHERE n = " + std::to_string(below(5)) + " RETURN NONE";
          case 3:
            return "DELETE s WHERE n = " + std::to_string(below(5)) + " AND w @@ 'x" + std::to_string(below(300)) + "' RETURN NONE";
          case 4: return "REMOVE INDEX s_w ON s; DEFINE INDEX s_w ON s FIELDS w SEARCH ANALYZER words BM25";
          default:
            return "SELECT count() AS c, math::sum(n) AS m FROM s WHERE w @@ '" + std::string(below(2) ? "alpha" : "x") +
                   std::to_string(below(300)) + "' GROUP ALL";
        }
      // Points on a lattice, asked for off it, so that no two of the nearest lie at one distance.
      case 1:
        switch (kind) {
          case 0:
          case 1: return creates("mt", next_mt_, "p = [$k, $i.m], n = $i.m");
          case 2: return "UPDATE mt SET p = [p[0], p[1] + 5] WHERE n = " + std::to_string(below(5)) + " RETURN NONE";
          case 3:
            return "DELETE mt WHERE n = " + std::to_string(below(5)) + " AND p[0] < " + std::to_string(below(3000)) + " RETURN NONE";
          default:
            return "SELECT meta::id(id) AS i, p FROM mt WHERE p <|" + std::to_string(1 + below(5)) + "|> [" +
                   std::to_string(below(3000)) + ".37, " + std::to_string(below(9)) + ".11] ORDER BY i";
        }
      // Groups of src by g, one for every one to four records; their extremes moved and left by
      // many records.
      default:
        switch (kind) {
          case 0:
          case 1:
            return creates("src", next_src_, "g = math::floor($k / " + std::to_string(1 + below(4)) + "), v = $i.r, k = [$i.m, $i.h]");
          case 2:
            return below(2) ? "UPDATE src SET v = 1000 - v WHERE g < " + std::to_string(below(2000)) + " RETURN NONE"
                            : "DELETE src WHERE v < " + std::to_string(below(200)) + " RETURN NONE";
          case 3:
            return "SELECT count() AS c, math::sum(c) AS n, math::min(lo) AS lo, math::max(hi) AS hi, math::sum(lo) AS s, "
                   "math::sum(hi) AS t FROM mm GROUP ALL";
          // Sorts: of every record, kept to the first few; of a few groups; of up to 1,500 groups of
          // one to four records, kept to the first few, ties in the groups' order; of a split slice
          // (a split holds its rows till the sort has them all).
          case 4:
            switch (below(3)) {
              case 0: return "SELECT g, v FROM src ORDER BY v, g LIMIT " + std::to_string(1 + below(4));
              case 1:
                return "SELECT math::floor(g / 100) AS b, math::max(v) AS m, count() AS c FROM src GROUP BY b "
                       "ORDER BY m DESC, b LIMIT 3";
              default:
                return "SELECT g, math::max(v) AS m, count() AS c FROM src WHERE g < " + std::to_string(below(1500)) +
                       " GROUP BY g ORDER BY m DESC" + (below(2) ? " START " + std::to_string(below(3)) : std::string()) +
                       " LIMIT " + std::to_string(1 + below(4));
            }
          default:
            return below(2) ? "SELECT k, count() AS c, math::max(v) AS m FROM src SPLIT k GROUP BY k"
                            : "SELECT k, v, g FROM src WHERE g < 200 SPLIT k ORDER BY v DESC, g, k LIMIT 3";
        }
    }
  }

 private:
  std::mt19937_64 rng_;
  std::size_t next_s_ = 1;
  std::size_t next_mt_ = 1;
  std::size_t next_src_ = 1;
  std::size_t turn_ = 0;
};

const char* const kSchema =
    "DEFINE TABLE r SCHEMALESS CHANGEFEED 1h;"
    "DEFINE ANALYZER words TOKENIZERS blank;"
    "DEFINE INDEX r_n ON r FIELDS n;"
    "DEFINE INDEX s_w ON s FIELDS w SEARCH ANALYZER words BM25;"
    "DEFINE INDEX mt_p ON mt FIELDS p MTREE DIMENSION 2;"
    "DEFINE TABLE mm AS SELECT g, math::min(v) AS lo, math::max(v) AS hi, count() AS c FROM src GROUP BY g;";

// The records whose fields drive ManyRecords's FOR statements (which list no record in their text).
// Each holds n, its number, m, that modulo 5, h, modulo 3, r, seven times it modulo 1000, and x,
// one of 300 words.
std::string numbers() {
  std::string list;
  for (int i = 1; i <= 1500; ++i) {
    list += (i == 1 ? "" : ", ") + std::string("{ id: ") + std::to_string(i) + ", n: " + std::to_string(i) +
            ", m: " + std::to_string(i % 5) + ", h: " + std::to_string(i % 3) + ", r: " + std::to_string(i * 7 % 1000) +
            ", x: 'x" + std::to_string(i * 7 % 300) + "' }";
  }
  return "INSERT INTO seq [" + list + "] RETURN NONE;";
}

std::size_t shown_size(const std::vector<std::string>& shown) {
  std::size_t n = 0;
  for (const std::string& s : shown) n += s.size();
  return n;
}

TEST(SmallAnswersProperty, EverySmallAnswerAtOneMebibyteIsTheAnswerAtTheDefaultBudget) {
  // It compares against the process's default budget, which a run at 1 MiB does not have.
  if (cnf::value_budget() != cnf::kValueBudgetDefault) GTEST_SKIP() << "runs at the process's default budget";
  for (const std::uint64_t seed : test::index_property_seeds(161, 3)) {
    Draw draw(seed);
    ManyRecords many(seed);
    test::QueryStore small;
    test::QueryStore whole;
    answers(small, std::string(kSchema) + numbers(), std::nullopt);
    answers(whole, std::string(kSchema) + numbers(), std::nullopt);
    std::ostringstream ran;
    std::size_t compared = 0;
    for (int step = 0; step < 60; ++step) {
      const std::string text = step == 45 ? std::string("REMOVE TABLE r; ") + kSchema
                               : step % 4 == 3 ? many.text()
                                               : draw.text_of_round();
      ran << text << ";\n";
      const std::vector<std::string> at_whole = answers(whole, text, std::nullopt);
      const std::vector<std::string> at_small = answers(small, text, kSmallBudget);
      if (shown_size(at_whole) >= kSmallAnswer) continue;
      ++compared;
      ASSERT_EQ(at_small, at_whole) << "seed " << seed << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it), step "
                                    << step << ", after:\n"
                                    << ran.str();
    }
    EXPECT_GT(compared, 30u) << "seed " << seed;
  }
}


// Full-text writes whose records bring many new words, under an index of small tree orders drawn
// for the seed: FOR statements of up to 400 creates of records of 120 words each, new to the index
// in every statement (a batch number rewrites them), UPDATEs turning every word of a share of the
// records into new ones, DELETEs, the index's rebuild, and searches with counts and scores.
class ManyNewWords {
 public:
  explicit ManyNewWords(std::uint64_t seed) : rng_(seed ^ 0x3e3e) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  // The index's orders, drawn once for the seed: 2 to 4, or the default.
  std::string index() {
    if (index_.empty()) {
      index_ = "DEFINE INDEX nw_t ON nw FIELDS t SEARCH ANALYZER nwa BM25";
      for (const char* tree : {"DOC_IDS_ORDER", "DOC_LENGTHS_ORDER", "POSTINGS_ORDER", "TERMS_ORDER"}) {
        if (const std::size_t order = below(4); order < 3) index_ += " " + std::string(tree) + " " + std::to_string(order + 2);
      }
    }
    return index_;
  }
  std::string schema() { return "DEFINE ANALYZER nwa TOKENIZERS blank,class FILTERS lowercase; " + index() + ";"; }

  // The records that feed the creates: n, m (n modulo 5), and t, 120 words of the record's own
  // ("q12k7") beside two shared ones.
  static std::string feed() {
    std::string out;
    for (int first = 1; first <= 400; first += 50) {
      std::string list;
      for (int i = first; i < first + 50; ++i) {
        std::string t = i % 2 ? "alpha" : "beta";
        for (int j = 0; j < 120; ++j) t += " q" + std::to_string(i) + "k" + std::to_string(j);
        list += (i == first ? "" : ", ") + std::string("{ id: ") + std::to_string(i) + ", n: " + std::to_string(i) +
                ", m: " + std::to_string(i % 5) + ", t: '" + t + " gamma' }";
      }
      out += "INSERT INTO nws [" + list + "] RETURN NONE;";
    }
    return out;
  }

  // A word some record may hold: of a batch's record, or shared.
  std::string word() {
    if (below(3) == 0) return below(2) ? "alpha" : "gamma";
    return "q" + std::to_string(1 + below(400)) + "k" + std::to_string(batch_ == 0 ? 0 : below(batch_ + 1)) + "x" +
           std::to_string(below(120));
  }

  std::string text() {
    switch (below(7)) {
      case 0:
      case 1: {
        const std::size_t count = 1 + below(400);
        const std::size_t from = next_;
        next_ += count;
        ++batch_;
        return "FOR $i IN (SELECT VALUE id FROM nws WHERE n <= " + std::to_string(count) + ") { CREATE type::thing('nw', $i.n + " +
               std::to_string(from) + ") SET n = $i.m, t = string::replace($i.t, 'k', 'k" + std::to_string(batch_) +
               "x') RETURN NONE; }";
      }
      case 2:
        ++batch_;
        return "UPDATE nw SET t = string::replace(t, 'x', 'x" + std::to_string(batch_) + "y') WHERE n = " +
               std::to_string(below(5)) + " RETURN NONE";
      case 3: return "DELETE nw WHERE n = " + std::to_string(below(5)) + " AND t @@ 'alpha' RETURN NONE";
      case 4: return "REMOVE INDEX nw_t ON nw; " + index();
      case 5:
        return "SELECT count() AS c, math::sum(n) AS m FROM nw WHERE t @@ '" + word() + "' GROUP ALL";
      default:
        return "SELECT meta::id(id) AS i, search::score(1) AS s FROM nw WHERE t @1@ '" + word() + " gamma' ORDER BY s DESC, i LIMIT 4";
    }
  }

 private:
  std::mt19937_64 rng_;
  std::string index_;
  std::size_t next_ = 1;
  std::size_t batch_ = 0;
};

TEST(SmallAnswersProperty, FullTextManyNewWords) {
  if (cnf::value_budget() != cnf::kValueBudgetDefault) GTEST_SKIP() << "runs at the process's default budget";
  for (const std::uint64_t seed : test::index_property_seeds(185, 3)) {
    ManyNewWords many(seed);
    test::QueryStore small;
    test::QueryStore whole;
    const std::string setup = many.schema() + ManyNewWords::feed();
    answers(small, setup, std::nullopt);
    answers(whole, setup, std::nullopt);
    std::ostringstream ran;
    ran << many.index() << ";\n";
    std::size_t compared = 0;
    for (int step = 0; step < 24; ++step) {
      const std::string text = many.text();
      ran << text << ";\n";
      const std::vector<std::string> at_whole = answers(whole, text, std::nullopt);
      const std::vector<std::string> at_small = answers(small, text, kSmallBudget);
      if (shown_size(at_whole) >= kSmallAnswer) continue;
      ++compared;
      ASSERT_EQ(at_small, at_whole) << "seed " << seed << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it), step "
                                    << step << ", after:\n"
                                    << ran.str();
    }
    EXPECT_GT(compared, 20u) << "seed " << seed;
  }
}

// Full-text writes of records of many words each, every word held by many records: table mw under
// a SEARCH index whose analyzer and options are drawn for the seed (splitting at blanks and classes,
// lowercase, then a stemmer, edge grams or neither; highlights or not; small tree orders or the
// default), filled with 1,500 records of 100 to 600 words of a vocabulary of 600 (half of it from a
// shifted word on, all of it, or drawn, some twice); then FORs of up to 40 creates and single
// CREATEs of such records, UPDATEs turning a word of a fifth of them into another, DELETEs, and
// searches with counts, scores and highlights. (A rebuild of such records at 1 MiB takes ten times
// its time at the default budget, its postings leaves read again for every record: the rebuilds
// are drawn by FullTextManyNewWords.)
class ManyWordsARecord {
 public:
  explicit ManyWordsARecord(std::uint64_t seed) : rng_(seed ^ 0x3a4d5) {
    static const char* const kFilters[] = {"lowercase", "lowercase,snowball(english)", "lowercase,edgengram(2,5)"};
    const std::size_t filters = below(3);
    kind_ = below(3);
    highlights_ = below(2) == 0;
    index_ = std::string("DEFINE INDEX mw_t ON mw FIELDS t SEARCH ANALYZER mwa BM25");
    // (The postings tree keeps its order: at 2 the fill's half a million postings take half a minute.)
    for (const char* tree : {"DOC_IDS_ORDER", "DOC_LENGTHS_ORDER", "TERMS_ORDER"}) {
      if (const std::size_t order = below(6); order < 3) index_ += " " + std::string(tree) + " " + std::to_string(order + 2);
    }
    if (highlights_) index_ += " HIGHLIGHTS";
    schema_ = std::string("DEFINE ANALYZER mwa TOKENIZERS blank,class FILTERS ") + kFilters[filters] + "; " + index_ + ";";
    what_ = std::string(kFilters[filters]) + ", text kind " + std::to_string(kind_) + ": " + index_;
  }

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  const std::string& schema() const { return schema_; }
  const std::string& what() const { return what_; }

  // Word `i` of the vocabulary: two letters of its own before a shared tail ("bdword"), so that
  // edge grams too tell the words apart.
  static std::string word(std::size_t i) {
    return std::string{static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26)} + "word";
  }
  // Record `r`'s text, of the seed's kind, of 100 to 600 words.
  std::string record_text(std::size_t r) const {
    const std::size_t count = 100 + r * 7919 % 501;
    std::mt19937 draws(static_cast<std::uint32_t>(r));
    std::string out;
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t w = kind_ == 0 ? (r * 37 + j) % 600 : kind_ == 1 ? (r + j) % 600 : draws() % 600;
      out += (j == 0 ? "" : " ") + word(w);
    }
    return out;
  }

  // Records 1 to 1,500 of mw, and records 1 to 400 of mwf to be copied; each with n (modulo 5 in
  // mw, the record's number in mwf) and m (its number modulo 5).
  std::string fill() const {
    std::string out;
    for (std::size_t first = 1; first <= 1900; first += 100) {
      std::string list;
      for (std::size_t r = first; r < first + 100; ++r) {
        const bool feed = r > 1500;
        const std::size_t id = feed ? r - 1500 : r;
        list += (r == first ? "" : ", ") + std::string("{ id: ") + std::to_string(id) + ", n: " +
                std::to_string(feed ? id : r % 5) + ", m: " + std::to_string(r % 5) + ", t: '" + record_text(r) + "' }";
      }
      out += std::string("INSERT INTO ") + (first > 1500 ? "mwf" : "mw") + " [" + list + "] RETURN NONE;";
    }
    return out;
  }

  std::string text() {
    switch (below(10)) {
      case 0:
      case 1: {
        const std::size_t count = 1 + below(40);
        const std::size_t first = below(400 - count + 1);
        const std::size_t from = next_;
        next_ += count;
        return "FOR $i IN (SELECT VALUE id FROM mwf WHERE n > " + std::to_string(first) + " AND n <= " +
               std::to_string(first + count) + ") { CREATE type::thing('mw', $i.n + " + std::to_string(from - first - 1) +
               ") SET n = $i.m, t = $i.t RETURN NONE; }";
      }
      case 2:
        return "CREATE mw:" + std::to_string(next_++) + " SET n = " + std::to_string(below(5)) + ", t = '" +
               record_text(2000 + below(5000)) + "' RETURN NONE";
      case 3: {
        const std::size_t from = below(600);
        return "UPDATE mw SET t = string::replace(t, '" + word(from).substr(0, 2) + "word', '" +
               word((from + 1 + below(599)) % 600).substr(0, 2) + "word') WHERE n = " + std::to_string(below(5)) +
               " RETURN NONE";
      }
      case 4:
        return "DELETE mw WHERE n = " + std::to_string(below(5)) + " AND t @@ '" + word(below(600)) + "' RETURN NONE";
      default: return search();
    }
  }

  std::string search() {
    const std::string a = word(below(600));
    switch (below(highlights_ ? 3 : 2)) {
      case 0: return "SELECT count() AS c, math::sum(n) AS m FROM mw WHERE t @@ '" + a + "' GROUP ALL";
      case 1:
        return "SELECT meta::id(id) AS i, search::score(1) AS s FROM mw WHERE t @1@ '" + a + " " + word(below(600)) +
               "' ORDER BY s DESC, i LIMIT 4";
      default:
        return "SELECT meta::id(id) AS i, string::len(search::highlight('<', '>', 1)) AS h FROM mw WHERE t @1@ '" + a +
               "' ORDER BY i LIMIT 3";
    }
  }

 private:
  std::mt19937_64 rng_;
  std::size_t kind_ = 0;
  bool highlights_ = false;
  std::string index_;
  std::string schema_;
  std::string what_;
  std::size_t next_ = 100000;
};

TEST(SmallAnswersProperty, FullTextManyWordsARecord) {
  if (cnf::value_budget() != cnf::kValueBudgetDefault) GTEST_SKIP() << "runs at the process's default budget";
  for (const std::uint64_t seed : test::index_property_seeds(185, 3)) {
    ManyWordsARecord many(seed);
    test::QueryStore small;
    test::QueryStore whole;
    const std::string setup = many.schema() + many.fill();
    for (const std::string& a : answers(small, setup, std::nullopt)) ASSERT_EQ(a.rfind("error", 0), std::string::npos) << a;
    for (const std::string& a : answers(whole, setup, std::nullopt)) ASSERT_EQ(a.rfind("error", 0), std::string::npos) << a;
    std::ostringstream ran;
    ran << many.what() << ";\n";
    std::size_t found = 0;
    for (int step = 0; step < 24; ++step) {
      const std::string text = step % 3 == 2 ? many.search() : many.text();
      ran << text.substr(0, 400) << ";\n";
      const std::vector<std::string> at_whole = answers(whole, text, std::nullopt);
      const std::vector<std::string> at_small = answers(small, text, kSmallBudget);
      for (const std::string& a : at_whole) {
        ASSERT_EQ(a.rfind("error", 0), std::string::npos) << "seed " << seed << ", step " << step << ": " << a << "\n"
                                                          << ran.str();
      }
      ASSERT_EQ(at_small, at_whole) << "seed " << seed << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it), step "
                                    << step << ", after:\n"
                                    << ran.str();
      if (text.rfind("SELECT", 0) == 0 && at_whole.back() != "[]") ++found;
    }
    EXPECT_GT(found, 4u) << "seed " << seed << ": searches finding records, after:\n" << ran.str();
  }
}

// A scope's record user reads and writes a table open to all (PERMISSIONS FULL) at 1 MiB as root
// does at 1 MiB: twin stores take the same seeded texts, one run as the record user, the other as
// root, each under an account of 1 MiB. Records of 50 to 100 kB texts lie beside small ones; the
// reads take pages of them (START and LIMIT, a range, a condition, an order) whose answers reach
// most of the budget, the writes create, change, merge, patch and delete them with small answers.
// Wherever root's texts answer, the record user's answer the same.
class RecordUserDraw {
 public:
  explicit RecordUserDraw(std::uint64_t seed) : rng_(seed ^ 0x7ec0dd) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  std::string number(std::size_t n) { return std::to_string(below(n)); }

  // Mostly 50 to 100 kB, often a few characters.
  std::string text() {
    const std::size_t size = below(3) == 0 ? 1 + below(40) : 50000 + below(50000);
    return "string::repeat('" + std::string(1, static_cast<char>('a' + below(4))) + "', " + std::to_string(size) + ")";
  }
  std::string id() { return "r:" + std::to_string(1 + below(40)); }
  std::string output() {
    static const char* const kForms[] = {" RETURN NONE", " RETURN n", " RETURN string::len(v) AS l"};
    return kForms[below(3)];
  }

  std::string write() {
    switch (below(7)) {
      case 0:
      case 1: return "CREATE " + id() + " SET v = " + text() + ", n = " + number(4) + output();
      case 2: return "UPDATE " + id() + " SET v = " + text() + output();
      case 3: return "UPDATE " + id() + " MERGE { n: " + number(4) + ", w: 'x" + number(9) + "' }" + output();
      case 4: return "UPDATE " + id() + " PATCH [{ op: 'replace', path: '/n', value: " + number(4) + " }]" + output();
      case 5: return "INSERT INTO r { id: " + std::to_string(41 + below(10)) + ", v: " + text() + ", n: 1 }" + output();
      default: return "DELETE " + id() + " RETURN NONE";
    }
  }
  std::string read() {
    const std::string page = " LIMIT " + std::to_string(1 + below(40)) + (below(3) ? " START " + number(20) : "");
    switch (below(6)) {
      case 0:
      case 1: return "SELECT * FROM r" + page;
      case 2: return "SELECT * FROM r WHERE n = " + number(4) + page;
      case 3: return "SELECT * FROM r:" + std::to_string(1 + below(20)) + "..=" + std::to_string(20 + below(30)) + page;
      case 4: return "SELECT n, v FROM r ORDER BY n" + page;
      default: return "SELECT VALUE v FROM r" + page;
    }
  }
  std::string text_of_round() { return below(2) ? read() : write(); }

 private:
  std::mt19937_64 rng_;
};

TEST(SmallAnswersProperty, RecordUsers) {
  const auto run = [](test::QueryStore& store, const std::string& text, bool as_user) {
    const auto go = [&]() -> Result<std::vector<Result<sql::Value>>> {
      return as_user ? store.run_as(text, test::web_record_user()) : store.run(text);
    };
    const Result<std::vector<Result<sql::Value>>> ran = err::within_budget(kSmallBudget, go);
    if (!ran) return std::vector<std::string>{"error: " + ran.error().to_string()};
    std::vector<std::string> shown;
    for (const Result<sql::Value>& r : *ran) shown.push_back(r ? sql::display(*r) : "error: " + r.error().to_string());
    return shown;
  };
  const std::string refused = "error: " + EngineError(err::TxValueTooLarge{}).to_string();
  for (const std::uint64_t seed : test::index_property_seeds(185, 3)) {
    RecordUserDraw draw(seed);
    test::QueryStore as_user;
    test::QueryStore as_root;
    const std::string schema = "DEFINE TABLE r SCHEMALESS PERMISSIONS FULL;";
    answers(as_user, schema, std::nullopt);
    answers(as_root, schema, std::nullopt);
    std::ostringstream ran;
    std::size_t compared = 0;
    std::size_t large = 0;
    for (int step = 0; step < 80; ++step) {
      const bool write = step < 20 || draw.below(2) == 0;
      const std::string text = write ? draw.write() : draw.read();
      ran << text << ";\n";
      const std::vector<std::string> root = run(as_root, text, false);
      const std::vector<std::string> user = run(as_user, text, true);
      const bool root_refused = std::find(root.begin(), root.end(), refused) != root.end();
      // The writes' records fit the bound: root answers them, so the twins keep the same records.
      ASSERT_TRUE(!write || !root_refused) << "seed " << seed << ", step " << step << ": " << text;
      if (root_refused) continue;
      ++compared;
      if (shown_size(root) > kSmallBudget / 4) ++large;
      ASSERT_EQ(user, root) << "seed " << seed << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it), step " << step
                            << ", after:\n"
                            << ran.str();
    }
    EXPECT_GT(compared, 50u) << "seed " << seed;
    EXPECT_GT(large, 3u) << "seed " << seed << ": reads of a quarter of the budget or more";
  }
}

// The statements of a table wd feeding a min/max view wd_mm and a count view wd_c, which a
// whole-table DELETE may empty whole or, where it cannot hold their groups, record by record:
// creates of 0, 1, a few, hundreds or 1,500 records in as many groups or in groups of up to four,
// moves between groups, whole-table DELETEs (alone, in a block, after a write of the same
// statement) and the same by a WHERE, and reads of the views kept small.
class WholeTableDeletes {
 public:
  explicit WholeTableDeletes(std::uint64_t seed) : rng_(seed ^ 0xde1e7e) {}

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  static constexpr const char* kSchema =
      "DEFINE TABLE wd_mm AS SELECT g, math::min(v) AS lo, math::max(v) AS hi FROM wd GROUP BY g;"
      "DEFINE TABLE wd_c AS SELECT g, count() AS c FROM wd GROUP BY g;";

  std::string creates() {
    static const std::size_t kCounts[] = {0, 1, 2, 150, 299, 300, 301, 700, 1500};
    const std::size_t count = below(3) == 0 ? below(1501) : kCounts[below(9)];
    const std::size_t from = next_id_;
    next_id_ += count;
    const std::string per = std::to_string(1 + below(4));
    return "FOR $i IN (SELECT VALUE id FROM seq WHERE n <= " + std::to_string(count) + ") { LET $k = $i.n + " +
           std::to_string(from) + "; CREATE type::thing('wd', $k) SET g = " +
           (below(2) ? std::string("$k") : "math::floor($k / " + per + ")") + ", v = $i.r RETURN NONE; }";
  }

  std::string text() {
    switch (below(9)) {
      case 0:
      case 1: return creates();
      case 2: return "DELETE wd";
      case 3: return "BEGIN; " + creates() + "; DELETE wd; COMMIT";
      case 4: return "UPDATE wd SET g = g + " + std::to_string(1 + below(3)) + " WHERE v < " + std::to_string(below(1000)) +
                     " RETURN NONE";
      case 5: return below(2) ? "DELETE wd WHERE true" : "DELETE wd WHERE v < " + std::to_string(below(1000));
      case 6: return "FOR $p IN [1, 2] { IF $p = 2 { DELETE wd; } ELSE { UPDATE wd SET v = 1000 - v RETURN NONE; }; }";
      default:
        return "SELECT count() AS c, math::min(lo) AS lo, math::max(hi) AS hi, math::sum(hi) AS s FROM wd_mm GROUP ALL; "
               "SELECT count() AS n, math::sum(c) AS c FROM wd_c GROUP ALL; SELECT count() AS n FROM wd GROUP ALL";
    }
  }

 private:
  std::mt19937_64 rng_;
  std::size_t next_id_ = 1;
};

TEST(SmallAnswersProperty, ViewsUnderWholeTableDelete) {
  // It compares against the process's default budget, which a run at 1 MiB does not have.
  if (cnf::value_budget() != cnf::kValueBudgetDefault) GTEST_SKIP() << "runs at the process's default budget";
  for (const std::uint64_t seed : test::index_property_seeds(185, 3)) {
    WholeTableDeletes draw(seed);
    test::QueryStore small;
    test::QueryStore whole;
    answers(small, std::string(WholeTableDeletes::kSchema) + numbers(), std::nullopt);
    answers(whole, std::string(WholeTableDeletes::kSchema) + numbers(), std::nullopt);
    std::ostringstream ran;
    for (int step = 0; step < 30; ++step) {
      // Every third text reads the views, so each write is checked soon after.
      const std::string text =
          step % 3 == 2 ? "SELECT count() AS c, math::min(lo) AS lo, math::max(hi) AS hi, math::sum(hi) AS s FROM wd_mm "
                          "GROUP ALL; SELECT count() AS n, math::sum(c) AS c FROM wd_c GROUP ALL; "
                          "SELECT count() AS n FROM wd GROUP ALL"
                        : draw.text();
      ran << text << ";\n";
      const std::vector<std::string> at_whole = answers(whole, text, std::nullopt);
      const std::vector<std::string> at_small = answers(small, text, kSmallBudget);
      ASSERT_EQ(at_small, at_whole) << "seed " << seed << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it), step "
                                    << step << ", after:\n"
                                    << ran.str();
    }
  }
}

// M-tree tables drawn for the seed (capacity 2 to 8, two or three dimensions, Euclidean,
// Manhattan or Minkowski) under creates, removals, moves and rebuilds: table mv under mv_p, over p, which
// searches use, and mv_pq, over p and q, where one record in seven holds its vector twice (q is p).
// FOR statements of up to 1,500 creates, DELETEs by a condition, FORs of single DELETEs, UPDATEs
// moving a share of the vectors, and both indexes' rebuilds; then searches of k nearest, whose
// distances must be those of the same search WITH NOINDEX (ties may pick other records).
class MTreeMoves {
  static constexpr const char* kX = "($i.n - math::floor($i.n / 40) * 40)";
  static constexpr const char* kY = "math::floor($i.r / 33)";

 public:
  explicit MTreeMoves(std::uint64_t seed) : rng_(seed ^ 0x3713ee) {
    static const char* const kDistances[] = {"EUCLIDEAN", "MANHATTAN", "EUCLIDEAN", "MINKOWSKI 3"};
    static const char* const kMeasures[] = {"euclidean", "manhattan", "euclidean", "minkowski"};
    const std::size_t d = below(4);
    dimension_ = 2 + below(2);
    params_ = "MTREE DIMENSION " + std::to_string(dimension_) + " DIST " + kDistances[d] + " CAPACITY " +
              std::to_string(2 + below(7));
    measure_ = std::string("vector::distance::") + kMeasures[d];
    extra_ = d == 3 ? ", 3" : "";
  }

  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  std::string indexes() const {
    return "DEFINE INDEX mv_p ON mv FIELDS p " + params_ + "; DEFINE INDEX mv_pq ON mv FIELDS p, q " + params_ + ";";
  }
  const std::string& params() const { return params_; }

  // The record's vector of its coordinates x, y (and z).
  std::string vector() const { return at("x", "y", "z"); }
  std::string at(const std::string& x, const std::string& y, const std::string& z) const {
    return "[" + x + ", " + y + (dimension_ == 3 ? ", " + z : std::string()) + "]";
  }
  std::string search() {
    const std::size_t k = 1 + below(8);
    std::string q = "[" + std::to_string(below(40)) + ".37, " + std::to_string(below(30)) + ".11";
    if (dimension_ == 3) q += ", " + std::to_string(below(5)) + ".53";
    q += "]";
    const std::string of = "SELECT VALUE math::fixed(" + measure_ + "(p, " + q + extra_ + "), 6) FROM mv";
    return "RETURN array::sort(" + of + " WHERE p <|" + std::to_string(k) + "|> " + q + "); RETURN array::sort(" + of +
           " WITH NOINDEX WHERE p <|" + std::to_string(k) + "|> " + q + ")";
  }

  std::string text() {
    switch (below(9)) {
      case 0:
      case 1: {
        const std::size_t count = 1 + below(500);
        const std::size_t from = next_;
        next_ += count;
        return "FOR $i IN (SELECT VALUE id FROM seq WHERE n <= " + std::to_string(count) + ") { LET $k = $i.n + " +
               std::to_string(from) + "; CREATE type::thing('mv', $k) SET n = $i.m, t = $i.r < 143, "
               "x = $i.n - math::floor($i.n / 40) * 40, y = math::floor($i.r / 33), z = $i.h, p = " + at(kX, kY, "$i.h") +
               ", q = IF $i.r < 143 { " + at(kX, kY, "$i.h") + " } ELSE { " + at(kY, kX, "$i.h") + " } RETURN NONE; }";
      }
      case 2:
        return "DELETE mv WHERE n = " + std::to_string(below(5)) + " AND x < " + std::to_string(below(40)) + " RETURN NONE";
      case 3:
        return "FOR $r IN (SELECT VALUE id FROM mv WHERE n = " + std::to_string(below(5)) + " AND y < " +
               std::to_string(below(30)) + ") { DELETE $r RETURN NONE; }";
      case 4:
      case 5:
        return "UPDATE mv SET y = y + " + std::to_string(1 + below(4)) + ", p = " + vector() + ", q = IF t { " + vector() +
               " } ELSE { q } WHERE n = " + std::to_string(below(5)) + " RETURN NONE";
      case 6: return "REMOVE INDEX mv_p ON mv; REMOVE INDEX mv_pq ON mv; " + indexes();
      default: return search();
    }
  }

 private:
  std::mt19937_64 rng_;
  std::size_t dimension_ = 2;
  std::string params_;
  std::string measure_;
  std::string extra_;
  std::size_t next_ = 1;
};

TEST(SmallAnswersProperty, MTreeRemovalsAndMoves) {
  if (cnf::value_budget() != cnf::kValueBudgetDefault) GTEST_SKIP() << "runs at the process's default budget";
  for (const std::uint64_t seed : test::index_property_seeds(185, 3)) {
    MTreeMoves many(seed);
    test::QueryStore small;
    test::QueryStore whole;
    const std::string setup = many.indexes() + numbers();
    answers(small, setup, std::nullopt);
    for (const std::string& a : answers(whole, setup, std::nullopt)) ASSERT_EQ(a.rfind("error", 0), std::string::npos) << a;
    std::ostringstream ran;
    ran << many.indexes() << "\n";
    std::size_t searched = 0;
    std::size_t found = 0;
    for (int step = 0; step < 30; ++step) {
      const std::string text = step % 3 == 2 ? many.search() : many.text();
      ran << text << ";\n";
      const std::vector<std::string> at_whole = answers(whole, text, std::nullopt);
      const std::vector<std::string> at_small = answers(small, text, kSmallBudget);
      for (const std::string& a : at_whole) {
        ASSERT_EQ(a.rfind("error", 0), std::string::npos) << "seed " << seed << ", step " << step << ": " << a << "\n"
                                                          << ran.str();
      }
      ASSERT_EQ(at_small, at_whole) << "seed " << seed << " (TOLVANE_PROPERTY_SEED=" << seed << " repeats it), step "
                                    << step << ", after:\n"
                                    << ran.str();
      if (text.rfind("RETURN array::sort", 0) == 0) {
        ++searched;
        ASSERT_EQ(at_whole.size(), 2u);
        if (at_whole[1] != "[]") ++found;
        ASSERT_EQ(at_whole[0], at_whole[1]) << "seed " << seed << " (TOLVANE_PROPERTY_SEED=" << seed
                                            << " repeats it), step " << step << ", index and scan, after:\n"
                                            << ran.str();
      }
    }
    EXPECT_GT(found, searched / 2) << "seed " << seed << ": searches finding records, after:\n" << ran.str();
  }
}

}  // namespace engine_eval_statements_small_answers_property_test
}  // namespace tolvane::eval
