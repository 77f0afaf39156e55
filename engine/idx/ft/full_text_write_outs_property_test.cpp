// Property: a full-text index a statement wrote out again and again in the middle of its records
// (its writer going on over the tree nodes, term sets and term ids it kept) answers as the same
// records written one statement each. The writers are made to write out after every `share`
// records (RebuildWriters::ShareForTests), keeping few bytes or many across a write-out; the
// statements of many records create, update and delete 0, 1, a share less one, a share, a share
// more and several shares of records whose texts bring many new words, some with a search inside
// them (a read that writes the writer out too) and some failing after their writes. The index is
// of small tree orders in most rounds. Searches with their scores, highlights and offsets must
// answer alike on both stores and name the records the test wrote; every failure must fail on
// both; a rebuild under the same small share must answer as they do.
// The seeds: testing/random_index_values.h.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/idx/rebuild_writers.h"
#include "testing/query_file.h"
#include "testing/query_store.h"
#include "testing/random_index_values.h"

namespace engine_idx_ft_full_text_write_outs_property_test {

using tolvane::idx::RebuildWriters;
using tolvane::test::QueryStore;

const std::vector<std::string> kShared = {"camera", "room", "hall", "north", "smoke", "fire"};

// A number written in letters ("bc" for 12): the analyzer's class tokenizer would part digits
// from letters.
std::string letters(std::size_t n) {
  std::string out;
  for (const char digit : std::to_string(n)) out += static_cast<char>('a' + (digit - '0'));
  return out;
}

// A word of record `id`'s own, of the text written in `round`.
std::string own_word(std::size_t id, std::size_t round, std::size_t n) {
  return "u" + letters(id) + "r" + letters(round) + "w" + letters(n);
}

class Draw {
 public:
  explicit Draw(std::uint64_t seed) : rng_(seed) {}
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  // A record's text: shared words, and words of its own (new to the index when it is written).
  std::vector<std::string> words(std::size_t id, std::size_t round) {
    std::vector<std::string> out;
    for (std::size_t n = below(4); n > 0; --n) out.push_back(kShared[below(kShared.size())]);
    for (std::size_t n = below(12); n > 0; --n) out.push_back(own_word(id, round, below(40)));
    if (below(4) == 0) out.push_back(out.empty() ? "alone" : out.front());  // a word twice
    return out;
  }
  // The count of records of a statement, about a share: 0, 1, a share less one, a share, a share
  // more, or several shares.
  std::size_t count(std::size_t share) {
    switch (below(6)) {
      case 0: return 0;
      case 1: return 1;
      case 2: return share - 1;
      case 3: return share;
      case 4: return share + 1;
      default: return share * (2 + below(3)) + below(share);
    }
  }
  std::string order() {
    static const char* const kOrders[] = {"2", "3", "4", "5", ""};
    return kOrders[below(5)];
  }

 private:
  std::mt19937_64 rng_;
};

std::string text_of(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// A statement of many records and the same records one statement each.
struct Step {
  std::string many;
  std::vector<std::string> each;
  bool fails = false;  // both roads fail, and neither leaves a write
};

struct Script {
  std::string index;
  std::vector<Step> steps;
  std::vector<std::string> searches;
  std::map<std::size_t, std::vector<std::string>> records;  // what the test wrote, as it stands
};

std::string search_query(const std::string& word) {
  return fmt::format(
      "SELECT meta::id(id) AS i, search::score(1) AS s, search::highlight('<', '>', 1) AS h, search::offsets(1) AS o "
      "FROM note WHERE body @1@ '{}' ORDER BY i",
      word);
}

Script draw_script(Draw& draw, std::size_t share) {
  Script out;
  std::string orders;
  for (const char* tree : {"DOC_IDS_ORDER", "DOC_LENGTHS_ORDER", "POSTINGS_ORDER", "TERMS_ORDER"}) {
    const std::string order = draw.order();
    if (!order.empty()) orders += fmt::format(" {} {}", tree, order);
  }
  out.index = "DEFINE INDEX body ON note FIELDS body SEARCH ANALYZER az BM25" + orders + " HIGHLIGHTS;";
  std::size_t next_id = 1;
  std::size_t logs = 0;
  for (std::size_t round = 0; round < 6; ++round) {
    Step step;
    const std::size_t n = draw.count(share);
    // A search inside the statement, after its `at`-th record, logged: it writes the writer out.
    const std::size_t at = draw.below(3) == 0 && n > 0 ? draw.below(n) : n;
    const std::string probe = draw.below(2) ? kShared[draw.below(kShared.size())]
                                            : own_word(1 + draw.below(next_id), draw.below(round + 1), draw.below(40));
    step.fails = draw.below(6) == 0;
    std::map<std::size_t, std::vector<std::string>> after = out.records;
    std::vector<std::size_t> ids;
    const bool creates = out.records.empty() || draw.below(3) == 0;
    switch (creates ? 0 : 1) {
      case 0:  // new records
        for (std::size_t i = 0; i < n; ++i) ids.push_back(next_id++);
        break;
      default: {  // records written before, updated or deleted
        std::vector<std::size_t> held;
        for (const auto& [id, words] : out.records) held.push_back(id);
        for (std::size_t i = 0; i < n && !held.empty(); ++i) ids.push_back(held[draw.below(held.size())]);
        std::set<std::size_t> once(ids.begin(), ids.end());
        ids.assign(once.begin(), once.end());
      }
    }
    const bool removes = !out.records.empty() && draw.below(3) == 0 && ids.size() > 0 && after.contains(ids.front());
    std::string list;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const std::size_t id = ids[i];
      std::string one;
      if (removes) {
        after.erase(id);
        one = fmt::format("DELETE note:{}", id);
        list += fmt::format("{}{{ n: {}, id: {}, body: NONE }}", i == 0 ? "" : ", ", i, id);
      } else {
        const std::vector<std::string> words = draw.words(id, round);
        after[id] = words;
        one = fmt::format("{} note:{} SET body = '{}' RETURN NONE", creates ? "CREATE" : "UPDATE", id, text_of(words));
        list += fmt::format("{}{{ n: {}, id: {}, body: '{}' }}", i == 0 ? "" : ", ", i, id, text_of(words));
      }
      step.each.push_back(one);
      if (i == at) {
        step.each.push_back(fmt::format("CREATE log:{} SET got = ({})", logs + 1, search_query(probe)));
      }
    }
    const std::string write = removes   ? "DELETE type::thing('note', $r.id)"
                              : creates ? "CREATE type::thing('note', $r.id) SET body = $r.body RETURN NONE"
                                        : "UPDATE type::thing('note', $r.id) SET body = $r.body RETURN NONE";
    step.many = fmt::format(
        "FOR $r IN [{}] {{ {}; IF $r.n = {} {{ CREATE log:{} SET got = ({}); }}; }};", list, write, at, logs + 1,
        search_query(probe));
    if (at < ids.size()) ++logs;
    if (step.fails) {
      step.many = "BEGIN; " + step.many + " THROW 'refused'; COMMIT;";
      std::string block = "BEGIN; ";
      for (const std::string& s : step.each) block += s + "; ";
      step.each = {block + "THROW 'refused'; COMMIT;"};
      if (at < ids.size()) --logs;
    } else {
      out.records = std::move(after);
    }
    out.steps.push_back(std::move(step));
    out.searches.push_back(probe);
  }
  for (const std::string& w : kShared) out.searches.push_back(w);
  for (std::size_t i = 0; i < 6 && next_id > 1; ++i) {
    out.searches.push_back(own_word(1 + draw.below(next_id - 1), draw.below(6), draw.below(40)));
  }
  return out;
}

// Each statement's answer, as text.
std::vector<std::string> ran(QueryStore& store, const std::string& text) {
  std::vector<std::string> out;
  for (const auto& a : store.run(text)) out.push_back(a ? "ok" : "error: " + a.error().to_string());
  return out;
}

std::vector<std::string> searches_of(QueryStore& store, const Script& script) {
  std::vector<std::string> out;
  out.push_back(tolvane::test::answer_text(store.last("SELECT * FROM log ORDER BY id")));
  for (const std::string& w : script.searches) out.push_back(tolvane::test::answer_text(store.last(search_query(w))));
  return out;
}

// The ids of the records the test wrote holding `word`, as the search's ids would show them.
std::string model_ids(const Script& script, const std::string& word) {
  std::string out;
  for (const auto& [id, words] : script.records) {
    if (std::find(words.begin(), words.end(), word) != words.end()) out += fmt::format("{}{}", out.empty() ? "" : ",", id);
  }
  return "[" + out + "]";
}

TEST(FullTextWriteOutsProperty, AStatementWrittenOutEveryShareAnswersAsItsRecordsOneEach) {
  for (const std::uint64_t seed : tolvane::test::index_property_seeds(185, 24)) {
    SCOPED_TRACE(fmt::format("seed {} (TOLVANE_PROPERTY_SEED={} repeats it)", seed, seed));
    Draw draw(seed);
    const std::size_t share = 2 + draw.below(5);
    static const std::size_t kKeeps[] = {0, 700, 6000, std::size_t{1} << 24};
    const std::size_t keep = kKeeps[draw.below(4)];
    const Script script = draw_script(draw, share);
    SCOPED_TRACE(fmt::format("a write-out every {} records, keeping {} bytes; {}", share, keep, script.index));
    const std::string schema = "DEFINE ANALYZER az TOKENIZERS blank,class FILTERS lowercase; DEFINE TABLE log;";
    QueryStore many;
    QueryStore each;
    ASSERT_EQ(ran(each, schema + script.index), (std::vector<std::string>{"ok", "ok", "ok"}));
    ASSERT_EQ(ran(many, schema + script.index), (std::vector<std::string>{"ok", "ok", "ok"}));
    std::string written;
    for (const Step& step : script.steps) {
      written += step.many + "\n";
      std::vector<std::string> got;
      {
        const RebuildWriters::ShareForTests small(share, keep);
        got = ran(many, step.many);
      }
      bool each_failed = false;
      for (const std::string& s : step.each) {
        for (const std::string& a : ran(each, s)) each_failed = each_failed || a.starts_with("error");
      }
      const bool many_failed =
          std::any_of(got.begin(), got.end(), [](const std::string& a) { return a.starts_with("error"); });
      ASSERT_EQ(many_failed, step.fails) << ::testing::PrintToString(got) << "\n" << written;
      ASSERT_EQ(each_failed, step.fails) << written;
    }
    const std::vector<std::string> expected = searches_of(each, script);
    EXPECT_EQ(searches_of(many, script), expected) << written;
    for (std::size_t i = 0; i < script.searches.size(); ++i) {
      const std::string ids = tolvane::test::answer_text(
          each.last(fmt::format("RETURN array::sort(SELECT VALUE meta::id(id) FROM note WHERE body @@ '{}')", script.searches[i])));
      EXPECT_EQ(ids, model_ids(script, script.searches[i])) << script.searches[i] << "\n" << written;
    }
    {
      const RebuildWriters::ShareForTests small(share, keep);
      ASSERT_EQ(ran(many, "REMOVE INDEX body ON note; " + script.index), (std::vector<std::string>{"ok", "ok"}));
    }
    std::vector<std::string> rebuilt = searches_of(many, script);
    EXPECT_EQ(std::vector<std::string>(rebuilt.begin() + 1, rebuilt.end()),
              std::vector<std::string>(expected.begin() + 1, expected.end()))
        << "rebuild\n"
        << written;
    if (HasFailure()) return;
  }
}

}  // namespace engine_idx_ft_full_text_write_outs_property_test
