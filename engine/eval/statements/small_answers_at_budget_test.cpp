// A statement whose answer is small is never refused for the roads it takes: what it holds at once
// is bounded by a small constant times its page, its record, its group and its answer. Each case
// sets up its store at the process budget and runs its statements, one by one, under an account of
// 1 MiB (whose record bound is 174762 bytes), where each of them was refused before: records whose
// ids hold 10 kB texts under write scans and range deletes, records near the bound through an
// index's rebuild and write and a change feed, one commit of many records passed over in its
// change feed (or refused there by its versionstamp), groups of large values, long words under a
// search index, statements of thousands of records into a search index (whose writers are written
// out as they pass their share), a statement of ten records and ten single ones, each of 300
// words held by many records, the writes that follow a word of thousands of characters, and
// the diffs of small edits in long texts (inside, far apart, at both ends) and their patches (of
// hunks longer than a match pattern too, and of hunks without context over a text of one repeated
// character), splits of many records that a group, a sort or a LIMIT follows, and sorts of many
// groups kept to a few; a record user's reads of long records hold what root's hold.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/err/within_memory.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/value.h"
#include "testing/query_store.h"

namespace tolvane::eval {
namespace engine_eval_statements_small_answers_at_budget_test {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// What the compared searches run under: the default budget's room.
constexpr std::uint64_t kWholeBudget = std::uint64_t{256} << 20;

// Each statement's answer as its text or "error: ...", each run under an account of `budget`
// bytes of its own, as each statement of a query runs at that process budget.
std::vector<std::string> each_at(test::QueryStore& store, std::uint64_t budget, const std::vector<std::string>& statements) {
  std::vector<std::string> shown;
  for (const std::string& s : statements) {
    const Result<sql::Value> r = err::within_budget(budget, [&] { return store.last(s); });
    shown.push_back(r ? sql::display(*r) : "error: " + r.error().to_string());
  }
  return shown;
}

// `count` records of table `tb` whose ids hold texts of 10 kB, after `short_ids` records of
// short ids (which sort before them), each with field n.
std::string long_ids(const std::string& tb, int count, int short_ids = 0) {
  std::string make;
  if (short_ids > 0) make += "CREATE |" + tb + ":1.." + std::to_string(short_ids) + "| SET n = 0 RETURN NONE;\n";
  for (int i = 1; i <= count; ++i) {
    make += "CREATE type::thing('" + tb + "', string::repeat('k', 10000) + '" + std::to_string(i) + "') SET n = " +
            std::to_string(i) + " RETURN NONE;\n";
  }
  return make;
}

// 1,100 records of table `tb` whose field v holds a short text, then 150 whose v holds 10 kB and
// sorts after them, under index `tb`_v.
std::string long_index_values(const std::string& tb) {
  std::string make = "DEFINE INDEX " + tb + "_v ON " + tb + " FIELDS v;\nCREATE |" + tb + ":1..1100| SET v = 'a' RETURN NONE;\n";
  for (int i = 1; i <= 150; ++i) {
    make += "CREATE " + tb + ":x" + std::to_string(i) + " SET v = string::repeat('z', 10000) + '" + std::to_string(i) +
            "' RETURN NONE;\n";
  }
  return make;
}

// An analyzer splitting at blanks and, unless `later`, table `tb`'s SEARCH index over field t.
std::string one_word_index(const std::string& tb, bool later) {
  std::string make = "DEFINE ANALYZER blank TOKENIZERS blank;\n";
  if (!later) make += "DEFINE INDEX " + tb + "_t ON " + tb + " FIELDS t SEARCH ANALYZER blank BM25;\n";
  return make;
}

// `count` distinct words of seven characters with their blanks ("w00000 w00001 ..."), quoted.
std::string distinct_words(int count) {
  std::string words = "'";
  for (int i = 0; i < count; ++i) words += fmt::format("{}w{:05}", i == 0 ? "" : " ", i);
  return words + "'";
}

// Records 1 to `count` of table seq, written at the process budget, whose fields drive the
// statements of many records below (a statement that lists its records in its text holds them in
// its parse too): n, its number; t, two short words of vocabularies of 50 and 43 ("w7 v12"); m3
// and m5, its number modulo 3 and 5.
std::string numbers(int count) {
  // INSERTs of 200 records each, so that the set-up itself holds little under a process budget of
  // 1 MiB (the *AtOneMebibyte* run).
  std::string out;
  for (int first = 1; first <= count; first += 200) {
    std::string list;
    for (int i = first; i <= count && i < first + 200; ++i) {
      list += fmt::format("{}{{ id: {}, n: {}, t: 'w{} v{}', m3: {}, m5: {} }}", i == first ? "" : ", ", i, i, i % 50,
                          i % 43, i % 3, i % 5);
    }
    out += "INSERT INTO seq [" + list + "] RETURN NONE;\n";
  }
  return out;
}

// Each record of seq as a record of `tb` of the same id and fields, through one FOR statement.
std::string short_records(const std::string& tb) {
  return "FOR $i IN (SELECT VALUE id FROM seq) { CREATE type::thing('" + tb +
         "', meta::id($i)) SET n = $i.n, t = $i.t, m3 = $i.m3, m5 = $i.m5 RETURN NONE; }";
}

// How many records of short_records hold w7, v3 and w49.
std::string word_counts(const std::string& tb) {
  return "RETURN [array::len(SELECT id FROM " + tb + " WHERE t @@ 'w7'), array::len(SELECT id FROM " + tb +
         " WHERE t @@ 'v3'), array::len(SELECT id FROM " + tb + " WHERE t @@ 'w49')]";
}

// One INSERT of records `from` to `from + count - 1` of table `tb`, each of field t holding three
// short words of vocabularies of 50, 43 and 211 ("w7 v12 x99"): each statement's postings land
// beside the earlier ones of nearly every term.
std::string inserted(const std::string& tb, int from, int count) {
  std::string list;
  for (int i = from; i < from + count; ++i) {
    list += fmt::format("{}{{ id: {}, t: 'w{} v{} x{}' }}", i == from ? "" : ", ", i, i % 50, i % 43, i % 211);
  }
  return "INSERT INTO " + tb + " [" + list + "] RETURN NONE";
}

// A text of `size` characters of numbers and blanks, whose every stretch of a dozen characters
// stands once.
std::string numbered_text(std::size_t size) {
  std::string out;
  for (int i = 0; out.size() < size; ++i) out += std::to_string(i) + " ";
  out.resize(size);
  return out;
}

// Two small edits far apart: a character replaced at 10,000, words inserted at 60,001.
constexpr const char* kTwoFarEdits =
    "SET t = string::slice(t, 0, 10000) + 'X' + string::slice(t, 10001, 50000) + 'new words' + string::slice(t, 60001) "
    "RETURN DIFF";

// Records 1 to `count` of table `tb`, in INSERTs of 200: g, half the number; v, seven times it
// modulo 1000; k, a pair of it modulo 5 and 3 (which SPLIT k makes two rows of).
std::string split_rows(const std::string& tb, int count) {
  std::string out;
  for (int first = 1; first <= count; first += 200) {
    std::string list;
    for (int i = first; i <= count && i < first + 200; ++i) {
      list += fmt::format("{}{{ id: {}, g: {}, v: {}, k: [{}, {}] }}", i == first ? "" : ", ", i, i / 2, i * 7 % 1000, i % 5, i % 3);
    }
    out += "INSERT INTO " + tb + " [" + list + "] RETURN NONE;\n";
  }
  return out;
}

// 300 words of record `r`'s own, of seven characters and a blank each ("n12z034"), quoted.
std::string own_words(int r) {
  std::string words = "'";
  for (int j = 0; j < 300; ++j) words += fmt::format("{}n{}z{:03}", j == 0 ? "" : " ", r, j);
  return words + "'";
}

// Records `from` to `from + count - 1` of table `tb`, each CREATEd with field t: `words` of its number.
std::string worded_records(const std::string& tb, int from, int count, std::string (*words)(int)) {
  std::string out;
  for (int r = from; r < from + count; ++r) {
    out += fmt::format("CREATE {}:{} SET t = {} RETURN NONE;\n", tb, r, words(r));
  }
  return out;
}

// Records 1 to `count` of table `tb`, in INSERTs of 200: k, the record's number; arr, the list 0 to 9
// (which SPLIT arr makes ten rows of).
std::string ten_each(const std::string& tb, int count) {
  std::string out;
  for (int first = 1; first <= count; first += 200) {
    std::string list;
    for (int i = first; i <= count && i < first + 200; ++i) {
      list += fmt::format("{}{{ id: {}, k: {}, arr: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9] }}",
                          i == first ? "" : ", ", i, i);
    }
    out += "INSERT INTO " + tb + " [" + list + "] RETURN NONE;\n";
  }
  return out;
}

// Each record of table `from` as a record of `tb` of the same id and text, through one FOR statement.
std::string copied_records(const std::string& from, const std::string& tb) {
  return "FOR $i IN (SELECT VALUE id FROM " + from + ") { CREATE type::thing('" + tb +
         "', meta::id($i)) SET t = $i.t RETURN NONE; }";
}

// Word `i` of a vocabulary of 600 words of six letters ("aaword" to "xbword"), which a tokenizer
// splitting where the class of character changes keeps whole; two letters of its own lead, so that
// edge grams too tell the words apart.
std::string vocabulary_word(int i) {
  return fmt::format("{}{}word", static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26));
}

// Record `r`'s 300 words: half the vocabulary, from a word shifted with the record on; or 300 drawn
// for it from the whole vocabulary, some of them twice. Neither quoted.
std::vector<int> half_vocabulary(int r) {
  std::vector<int> words;
  for (int j = 0; j < 300; ++j) words.push_back((r * 37 + j) % 600);
  return words;
}
std::vector<int> whole_vocabulary(int r) {
  std::vector<int> words;
  for (int j = 0; j < 600; ++j) words.push_back((r * 37 + j) % 600);
  return words;
}
std::vector<int> fifths_of_whole_vocabulary(int r) {
  return r % 5 == 0 ? whole_vocabulary(r) : std::vector<int>{r % 600};
}
std::vector<int> drawn_vocabulary(int r) {
  std::mt19937 rng(static_cast<std::uint32_t>(r));
  std::vector<int> words;
  for (int j = 0; j < 300; ++j) words.push_back(static_cast<int>(rng() % 600));
  return words;
}
using VocabularyWords = std::vector<int> (*)(int);
std::string vocabulary_text(const std::vector<int>& words) {
  std::string text;
  for (const int w : words) text += (text.empty() ? "" : " ") + vocabulary_word(w);
  return text;
}

// Records 1 to `count` of table `tb`, in INSERTs of 200, each of field t holding `words` of its
// number and n, that modulo 5, under a SEARCH index of an analyzer splitting at blanks and classes
// with `filters`; and the ten records after them as records of `tb`_src, for a FOR to copy.
std::string vocabulary_records(const std::string& tb, int count, VocabularyWords words,
                               const std::string& filters = "lowercase") {
  std::string out = "DEFINE ANALYZER " + tb + "_az TOKENIZERS blank,class FILTERS " + filters + ";\n"
                    "DEFINE INDEX " + tb + "_t ON " + tb + " FIELDS t SEARCH ANALYZER " + tb + "_az BM25;\n";
  const auto insert = [&](const std::string& into, int first, int last) {
    std::string list;
    for (int i = first; i <= last; ++i) {
      list += fmt::format("{}{{ id: {}, n: {}, t: '{}' }}", i == first ? "" : ", ", i, i % 5, vocabulary_text(words(i)));
    }
    out += "INSERT INTO " + into + " [" + list + "] RETURN NONE;\n";
  };
  for (int first = 1; first <= count; first += 200) insert(tb, first, std::min(count, first + 199));
  insert(tb + "_src", count + 1, count + 10);
  return out;
}

// At 1 MiB after vocabulary_records: a FOR copying the ten records of `tb`_src, then ten single
// CREATEs of the same texts under ids 1,000,000 on, and how many records hold each of three words.
std::vector<std::string> vocabulary_writes(const std::string& tb, int count, VocabularyWords words) {
  std::vector<std::string> out = {copied_records(tb + "_src", tb)};
  for (int i = count + 1; i <= count + 10; ++i) {
    out.push_back(fmt::format("CREATE {}:{} SET t = '{}' RETURN NONE", tb, 1000000 + i, vocabulary_text(words(i))));
  }
  std::string counts;
  for (const int w : {0, 299, 599}) {
    counts += fmt::format("{}array::len(SELECT id FROM {} WHERE t @@ '{}')", counts.empty() ? "" : ", ", tb,
                          vocabulary_word(w));
  }
  out.push_back("RETURN [" + counts + "]");
  return out;
}
std::vector<std::string> vocabulary_answers(int count, VocabularyWords words) {
  std::vector<std::string> out = {"NONE"};
  for (int i = 0; i < 10; ++i) out.push_back("[]");
  std::string counts;
  for (const int w : {0, 299, 599}) {
    int holding = 0;
    for (int r = 1; r <= count + 10; ++r) {
      const std::vector<int> held = words(r);
      // The ten records after `count` are written twice, by the FOR and one by one.
      if (std::find(held.begin(), held.end(), w) != held.end()) holding += r > count ? 2 : 1;
    }
    counts += fmt::format("{}{}", counts.empty() ? "" : ", ", holding);
  }
  out.push_back("[" + counts + "]");
  return out;
}

struct Case {
  const char* what;
  std::function<std::string()> setup;   // run at the process budget, or at 8 `budget` above 1 MiB
  std::vector<std::string> statements;  // each run at 1 MiB
  std::vector<std::string> answers;
  std::uint64_t budget = kMiB;  // what each statement runs at
  // Set up at the default budget's room at any process budget: a fill of thousands of records of
  // many words takes many times as long at 1 MiB, and what it leaves is the same.
  bool roomy_setup = false;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // A write statement's page of a table scan is bounded by its keys and ids as by its values.
      {"UPDATE WHERE over long ids", [] { return long_ids("a", 150); },
       {"UPDATE a SET m = 1 WHERE n > 0 RETURN NONE", "RETURN array::len(SELECT VALUE n FROM a WHERE m = 1)"},
       {"[]", "150"}},
      {"DELETE WHERE true over long ids", [] { return long_ids("b", 150); },
       {"DELETE b WHERE true", "RETURN array::len(SELECT id FROM b)"},
       {"[]", "0"}},
      {"DEFINE TABLE AS over long ids", [] { return long_ids("c", 150); },
       {"DEFINE TABLE cv AS SELECT n FROM c", "RETURN array::len(SELECT VALUE n FROM cv)"},
       {"NONE", "150"}},
      {"SELECT WHERE in a transaction over long ids", [] { return long_ids("d", 150); },
       {"BEGIN; RETURN array::len(SELECT VALUE n FROM d WHERE n > 0); COMMIT;"},
       {"150"}},
      // A range delete's batch is bounded by its keys' bytes wherever the long keys stand.
      {"DELETE of a table after short ids", [] { return long_ids("e", 150, 1100); },
       {"DELETE e", "RETURN array::len(SELECT id FROM e)"},
       {"[]", "0"}},
      {"REMOVE TABLE after short ids", [] { return long_ids("f", 150, 1100); },
       {"REMOVE TABLE f", "RETURN array::len(SELECT id FROM f)"},
       {"NONE", "0"}},
      {"REMOVE DATABASE after short ids",
       [] { return "DEFINE DATABASE other; USE DB other;\n" + long_ids("g", 150, 1100) + "USE DB test;"; },
       {"REMOVE DATABASE other", "INFO FOR NS"},
       {"NONE", "{ databases: {  }, tokens: {  }, users: {  } }"}},
      {"REMOVE INDEX of long values after short ones", [] { return long_index_values("h"); },
       {"REMOVE INDEX h_v ON h", "RETURN array::len(SELECT VALUE n FROM h WHERE v = 'a')"},
       {"NONE", "1100"}},
      {"DEFINE INDEX again over long values after short ones", [] { return long_index_values("i"); },
       {"DEFINE INDEX i_v ON i FIELDS v", "RETURN array::len(SELECT VALUE n FROM i WHERE v = 'a')"},
       {"NONE", "1100"}},
      // An index's rebuild and write read a one-column entry's value where it lies in the record.
      {"DEFINE INDEX over a record of 130 kB", [] { return "CREATE ra:1 SET v = string::repeat('x', 130000) RETURN NONE;"; },
       {"DEFINE INDEX ra_v ON ra FIELDS v",
        "RETURN array::len(SELECT VALUE meta::id(id) FROM ra WHERE v = string::repeat('x', 130000))"},
       {"NONE", "1"}},
      {"UPDATE of an indexed field near the record bound",
       [] { return "DEFINE INDEX rb_v ON rb FIELDS v; CREATE rb:1 SET v = string::repeat('x', 150000) RETURN NONE;"; },
       {"UPDATE rb:1 SET v = string::repeat('z', 170000) RETURN NONE", "UPDATE rb SET v = string::repeat('w', 174000) RETURN NONE",
        "RETURN array::len(SELECT VALUE meta::id(id) FROM rb WHERE v = string::repeat('w', 174000))"},
       {"[]", "[]", "1"}},
      // A commit's changes to a table are one change set, read past unread by another table's
      // read; one past what the statement may hold is refused by its versionstamp, and the read
      // from the next one answers.
      {"SHOW CHANGES after one commit of many records",
       [] { return "DEFINE TABLE cf CHANGEFEED 1h; DEFINE TABLE other CHANGEFEED 1h; CREATE other:1 SET v = 1 RETURN NONE;"; },
       {"CREATE |cf:1..100| SET v = string::repeat('x', 10000) RETURN NONE", "CREATE other:2 SET v = 2 RETURN NONE",
        "SHOW CHANGES FOR TABLE other SINCE 3", "SHOW CHANGES FOR TABLE cf SINCE 4 LIMIT 1", "SHOW CHANGES FOR DATABASE SINCE 5"},
       {"[]", "[]",
        "[{ changes: [{ update: { id: other:1, v: 1 } }], versionstamp: 196608 }, "
        "{ changes: [{ update: { id: other:2, v: 2 } }], versionstamp: 327680 }]",
        "error: The change set at versionstamp 262144 takes more memory than its statement may hold within the value "
        "budget of 1048576 bytes (...",
        "[{ changes: [{ update: { id: other:2, v: 2 } }], versionstamp: 327680 }]"}},
      {"a table-scan UPDATE of a change-feed table near the record bound",
       [] { return "DEFINE TABLE cg CHANGEFEED 1h; CREATE cg:1 SET v = string::repeat('x', 174000) RETURN NONE;"; },
       {"UPDATE cg SET v = string::repeat('y', 174000) RETURN NONE", "RETURN string::len(cg:1.v)"},
       {"[]", "174000"}},
      // A GROUP path's field is answered from the group's key, and large values are grouped a few
      // at a time.
      {"GROUP BY of a 150 kB field over 3 records",
       [] {
         return "CREATE gb:1 SET g = string::repeat('a', 150000), n = 1 RETURN NONE;"
                "CREATE gb:2 SET g = string::repeat('b', 150000), n = 2 RETURN NONE;"
                "CREATE gb:3 SET g = string::repeat('c', 150000), n = 3 RETURN NONE;";
       },
       {"RETURN array::len(SELECT count() AS c, g FROM gb GROUP BY g)",
        "RETURN (SELECT math::sum(n) AS s, g AS h FROM gb GROUP BY h).s"},
       {"3", "[1, 2, 3]"}},
      // The diff of a small edit inside a long text costs its changed middle, not the whole text.
      {"RETURN DIFF of a small edit inside 60,000 characters",
       [] { return "CREATE df:1 SET t = string::repeat('abcdefghij', 6000) RETURN NONE;"; },
       {"UPDATE df:1 SET t = string::slice(t, 0, 30000) + 'X' + string::slice(t, 30001) RETURN DIFF",
        "UPDATE df:1 SET t = string::slice(t, 0, 40000) + 'new words' + string::slice(t, 40000) RETURN DIFF",
        "UPDATE df:1 SET t = string::slice(t, 0, 10) + string::slice(t, 13) RETURN DIFF", "RETURN string::len(df:1.t)"},
       {"[[{ op: 'change', path: '/t', value: '@@ -29985,33 +29985,33 @@\n efghijabcdefghij\n-a\n+X\n "
        "bcdefghijabcdefg\n' }]]",
        "[[{ op: 'change', path: '/t', value: '@@ -39985,32 +39985,41 @@\n efghijabcdefghij\n+new words\n "
        "abcdefghijabcdef\n' }]]",
        "[[{ op: 'change', path: '/t', value: '@@ -1,29 +1,26 @@\n abcdefghij\n-abc\n defghijabcdefghi\n' }]]",
        "60006"}},
      // So do edits far apart, and one at each end: the kept runs between them are cut out.
      {"RETURN DIFF of two edits far apart and of one at each end of 70,000 characters",
       [] { return "CREATE dg:1 SET t = string::repeat('abcdefghij', 7000) RETURN NONE;"; },
       {std::string("UPDATE dg:1 ") + kTwoFarEdits,
        "UPDATE dg:1 SET t = 'Y' + string::slice(t, 1, string::len(t) - 2) + 'Z' RETURN DIFF", "RETURN string::len(dg:1.t)"},
       {"[[{ op: 'change', path: '/t', value: '@@ -9985,33 +9985,33 @@\n efghijabcdefghij\n-a\n+X\n bcdefghijabcdefg\n"
        "@@ -59986,32 +59986,41 @@\n fghijabcdefghija\n+new words\n bcdefghijabcdefg\n' }]]",
        "[[{ op: 'change', path: '/t', value: '@@ -1,29 +1,29 @@\n-a\n+Y\n bcdefghijabcdefghijabcdefghi\n"
        "@@ -69981,29 +69981,29 @@\n bcdefghijabcdefghijabcdefghi\n-j\n+Z\n' }]]",
        "70009"}},
      // The diff of edits far apart applies back as it came.
      {"PATCH of its own RETURN DIFF of two edits far apart in 70,000 characters",
       [] {
         const std::string text = numbered_text(70000);
         return "CREATE dp:1 SET t = '" + text + "' RETURN NONE; CREATE dq:1 SET t = '" + text + "' RETURN NONE;";
       },
       {std::string("UPDATE dp:1 ") + kTwoFarEdits,
        "UPDATE dq:1 PATCH [{ op: 'change', path: '/t', value: '@@ -9993,17 +9993,17 @@\\n 20 2221 \\n-2\\n+X\\n 222 "
        "2223\\n@@ -59994,16 +59994,25 @@\\n 50 11851\\n+new words\\n  11852 1\\n' }] RETURN NONE",
        "RETURN dq:1.t == dp:1.t"},
       {"[[{ op: 'change', path: '/t', value: '@@ -9993,17 +9993,17 @@\n 20 2221 \n-2\n+X\n 222 2223\n"
        "@@ -59994,16 +59994,25 @@\n 50 11851\n+new words\n  11852 1\n' }]]",
        "[]", "true"}},
      // So does the diff of edits far apart whose hunk is longer than a match pattern: it is
      // applied in chunks of one from the bytes, as over the characters.
      {"PATCH of its own RETURN DIFF of hunks of 33 characters in 70,000 characters",
       [] {
         return "CREATE dh:1 SET t = string::repeat('abcdefghij', 7000) RETURN NONE;"
                "CREATE di:1 SET t = string::repeat('abcdefghij', 7000) RETURN NONE;";
       },
       {std::string("UPDATE dh:1 ") + kTwoFarEdits,
        "UPDATE di:1 PATCH [{ op: 'change', path: '/t', value: '@@ -9985,33 +9985,33 @@\\n efghijabcdefghij\\n-a\\n+X\\n "
        "bcdefghijabcdefg\\n@@ -59986,32 +59986,41 @@\\n fghijabcdefghija\\n+new words\\n bcdefghijabcdefg\\n' }] RETURN NONE",
        "RETURN di:1.t == dh:1.t"},
       {"[[{ op: 'change', path: '/t', value: '@@ -9985,33 +9985,33 @@\n efghijabcdefghij\n-a\n+X\n bcdefghijabcdefg\n"
        "@@ -59986,32 +59986,41 @@\n fghijabcdefghija\n+new words\n bcdefghijabcdefg\n' }]]",
        "[]", "true"}},
      // A patch's change of three characters found at its place costs the hunk, not the text.
      {"PATCH change of three characters on 60,000 characters",
       [] { return "CREATE pt:1 SET t = string::repeat('abcdefghij', 6000) RETURN NONE;"; },
       {"UPDATE pt:1 PATCH [{ op: 'change', path: '/t', value: '@@ -29997,11 +29997,11 @@\\n ghij\\n-abc\\n+XYZ\\n defg\\n' }] "
        "RETURN NONE",
        "RETURN [string::slice(pt:1.t, 29996, 10), string::len(pt:1.t)]"},
       {"[]", "['ghijXYZdef', 60000]"}},
      // A split that a group follows folds its rows into the groups as it makes them; a split
      // that a sort of three fields follows holds each row's fields compared alone beside its
      // stored form.
      {"SPLIT then GROUP BY over 1,600 records", [] { return split_rows("sk", 1600); },
       {"SELECT k, count() AS c, math::max(v) AS m FROM sk SPLIT k GROUP BY k"},
       {"[{ c: 853, k: 0, m: 998 }, { c: 854, k: 1, m: 997 }, { c: 853, k: 2, m: 999 }, { c: 320, k: 3, m: 996 }, "
        "{ c: 320, k: 4, m: 998 }]"}},
      {"SPLIT then ORDER BY three fields over 800 records", [] { return split_rows("so", 800); },
       {"SELECT k, v, g FROM so SPLIT k ORDER BY v DESC, g, k LIMIT 3"},
       {"[{ g: 357, k: 0, v: 998 }, { g: 357, k: 4, v: 998 }, { g: 285, k: 1, v: 997 }]"}},
      // A split with a LIMIT keeps its first rows past START as it makes them, and one that a sort
      // follows its top rows: neither holds every copy it makes.
      {"SPLIT with LIMIT, START and ORDER BY over 1,500 records of ten", [] { return ten_each("sl", 1500); },
       {"SELECT k, arr FROM sl SPLIT arr LIMIT 5", "SELECT k, arr FROM sl SPLIT arr START 12 LIMIT 2",
        "SELECT k, arr FROM sl SPLIT arr ORDER BY k LIMIT 5", "SELECT k, arr FROM sl SPLIT arr ORDER BY k DESC, arr START 3 LIMIT 2",
        "SELECT k, arr FROM sl SPLIT arr LIMIT 0"},
       {"[{ arr: 0, k: 1 }, { arr: 1, k: 1 }, { arr: 2, k: 1 }, { arr: 3, k: 1 }, { arr: 4, k: 1 }]",
        "[{ arr: 2, k: 2 }, { arr: 3, k: 2 }]",
        "[{ arr: 0, k: 1 }, { arr: 1, k: 1 }, { arr: 2, k: 1 }, { arr: 3, k: 1 }, { arr: 4, k: 1 }]",
        "[{ arr: 3, k: 1500 }, { arr: 4, k: 1500 }]", "[]"}},
      // The finished groups of a sort with a LIMIT go through the sort's top rows as they are made:
      // what is held is the groups' running state and the top rows, ties in the groups' order.
      {"GROUP BY then ORDER BY LIMIT over 1,501 groups", [] { return split_rows("gt", 3000); },
       {"SELECT g, math::max(v) AS m FROM gt GROUP BY g ORDER BY m DESC LIMIT 3",
        "SELECT g, math::max(v) AS m FROM gt GROUP BY g ORDER BY m DESC START 2 LIMIT 2"},
       {"[{ g: 428, m: 999 }, { g: 928, m: 999 }, { g: 1428, m: 999 }]", "[{ g: 1428, m: 999 }, { g: 357, m: 998 }]"}},
      // A unique index's entry key of a text near the record bound is held once at a time, by a
      // rebuild and an update as by a create.
      {"DEFINE INDEX UNIQUE and UPDATE over a text of 170 kB",
       [] { return "CREATE ua:1 SET v = string::repeat('x', 170000) RETURN NONE;"; },
       {"DEFINE INDEX ua_v ON ua FIELDS v UNIQUE", "CREATE ua:2 SET v = string::repeat('z', 170000) RETURN NONE",
        "UPDATE ua:1 SET v = string::repeat('y', 170000) RETURN NONE",
        "RETURN array::len(SELECT id FROM ua WHERE v = string::repeat('y', 170000))"},
       {"NONE", "[]", "[]", "1"}},
      {"UPDATE of a text of 170 kB under a UNIQUE index",
       [] { return "DEFINE INDEX ub_v ON ub FIELDS v UNIQUE; CREATE ub:1 SET v = string::repeat('x', 170000) RETURN NONE;"; },
       {"UPDATE ub:1 SET v = string::repeat('y', 170000) RETURN NONE",
        "RETURN array::len(SELECT id FROM ub WHERE v = string::repeat('y', 170000))"},
       {"[]", "1"}},
      // A patch whose first or last hunk starts or ends the text (no outer context) costs its hunks
      // too, as the diff of such an edit does.
      {"PATCH change of the first and of the last character of 60,000 characters",
       [] { return "CREATE pe:1 SET t = string::repeat('abcdefghij', 6000) RETURN NONE;"; },
       {"UPDATE pe:1 SET t = 'X' + string::slice(t, 1) RETURN DIFF",
        "UPDATE pe:1 PATCH [{ op: 'change', path: '/t', value: '@@ -1,5 +1,5 @@\\n-X\\n+Y\\n bcde\\n' }] RETURN NONE",
        "UPDATE pe:1 PATCH [{ op: 'change', path: '/t', value: '@@ -59996,5 +59996,5 @@\\n fghi\\n-j\\n+Z\\n' }] RETURN NONE",
        "RETURN [string::slice(pe:1.t, 0, 3), string::slice(pe:1.t, -3), string::len(pe:1.t)]"},
       {"[[{ op: 'change', path: '/t', value: '@@ -1,29 +1,29 @@\n-a\n+X\n bcdefghijabcdefghijabcdefghi\n' }]]", "[]", "[]",
        "['Ybc', 'hiZ', 60000]"}},
      // A patch of three characters without context, over a text of one repeated character and
      // over a varied one, at the start, the middle and the end: each is matched near its place
      // holding the text once and the states of that neighbourhood, and its hunk applied in place.
      // (Without context the middle hunk matches nowhere well enough and is passed over.)
      {"PATCH change of three characters over 60,000 of one character and of ten",
       [] {
         return "CREATE h:1 SET s = string::repeat('y', 60000) RETURN NONE;"
                "CREATE h:2 SET s = string::repeat('abcdefghij', 6000) RETURN NONE;";
       },
       {"UPDATE h:1 PATCH [{op: 'change', path: '/s', value: '@@ -1,3 +1,3 @@\\n-yyy\\n+zzz\\n'}] RETURN NONE",
        "UPDATE h:1 PATCH [{op: 'change', path: '/s', value: '@@ -30001,3 +30001,3 @@\\n-yyy\\n+zzz\\n'}] RETURN NONE",
        "UPDATE h:1 PATCH [{op: 'change', path: '/s', value: '@@ -59998,3 +59998,3 @@\\n-yyy\\n+zzz\\n'}] RETURN NONE",
        "RETURN [string::slice(h:1.s, 0, 5), string::slice(h:1.s, 29998, 6), string::slice(h:1.s, -5), "
        "string::len(h:1.s), string::len(string::replace(h:1.s, 'z', ''))]",
        "UPDATE h:2 PATCH [{op: 'change', path: '/s', value: '@@ -1,3 +1,3 @@\\n-abc\\n+zzz\\n'}] RETURN NONE",
        "UPDATE h:2 PATCH [{op: 'change', path: '/s', value: '@@ -30001,3 +30001,3 @@\\n-abc\\n+zzz\\n'}] RETURN NONE",
        "UPDATE h:2 PATCH [{op: 'change', path: '/s', value: '@@ -59998,3 +59998,3 @@\\n-hij\\n+zzz\\n'}] RETURN NONE",
        "RETURN [string::slice(h:2.s, 0, 5), string::slice(h:2.s, 29998, 6), string::slice(h:2.s, -5), "
        "string::len(h:2.s), string::len(string::replace(h:2.s, 'z', ''))]"},
       {"[]", "[]", "[]", "['zzzyy', 'yyyyyy', 'yyzzz', 60000, 59994]", "[]", "[]", "[]",
        "['zzzde', 'ijabcd', 'fgzzz', 60000, 59994]"}},
      // A search index's terms are compiled by a builder holding a few words per byte of a term.
      {"CREATE of one word of 4,125 characters under a SEARCH index", [] { return one_word_index("fa", false); },
       {"CREATE fa:1 SET t = string::repeat('a', 4125) RETURN NONE",
        "LET $w = string::repeat('a', 4125); RETURN array::len(SELECT id FROM fa WHERE t @@ $w)"},
       {"[]", "1"}},
      {"UPDATE to one word of 4,125 characters under a SEARCH index",
       [] { return one_word_index("fb", false) + "CREATE fb:1 SET t = 'short' RETURN NONE;"; },
       {"UPDATE fb:1 SET t = string::repeat('b', 4125) RETURN NONE",
        "LET $w = string::repeat('b', 4125); RETURN array::len(SELECT id FROM fb WHERE t @@ $w)"},
       {"[]", "1"}},
      {"DEFINE INDEX SEARCH over one word of 4,125 characters",
       [] { return one_word_index("fc", true) + "CREATE fc:1 SET t = string::repeat('c', 4125) RETURN NONE;"; },
       {"DEFINE INDEX fc_t ON fc FIELDS t SEARCH ANALYZER blank BM25",
        "LET $w = string::repeat('c', 4125); RETURN array::len(SELECT id FROM fc WHERE t @@ $w)"},
       {"NONE", "1"}},
      // A search index's terms of one record are held in compact node key sets: 1,640 distinct
      // words (11.5 kB) at CREATE, UPDATE and a rebuild.
      {"CREATE of 1,640 distinct words under a SEARCH index", [] { return one_word_index("da", false); },
       {"CREATE da:1 SET t = " + distinct_words(1640) + " RETURN NONE",
        "RETURN [array::len(SELECT id FROM da WHERE t @@ 'w00000'), array::len(SELECT id FROM da WHERE t @@ 'w01639')]"},
       {"[]", "[1, 1]"}},
      {"UPDATE to 1,640 distinct words under a SEARCH index",
       [] { return one_word_index("db", false) + "CREATE db:1 SET t = 'short' RETURN NONE;"; },
       {"UPDATE db:1 SET t = " + distinct_words(1640) + " RETURN NONE",
        "RETURN [array::len(SELECT id FROM db WHERE t @@ 'w00820'), array::len(SELECT id FROM db WHERE t @@ 'short')]"},
       {"[]", "[1, 0]"}},
      {"DEFINE INDEX SEARCH over 1,640 distinct words",
       [] { return one_word_index("dc", true) + "CREATE dc:1 SET t = " + distinct_words(1640) + " RETURN NONE;"; },
       {"DEFINE INDEX dc_t ON dc FIELDS t SEARCH ANALYZER blank BM25",
        "RETURN array::len(SELECT id FROM dc WHERE t @@ 'w01000')"},
       {"NONE", "1"}},
      // A statement's full-text writers are written out whenever they pass their share of the
      // budget, and go on with an empty hold: a statement of many records into a SEARCH index, one
      // after many others, and a rebuild over many records each answer.
      {"FOR of 2,000 CREATEs under a SEARCH index", [] { return one_word_index("ga", false) + numbers(2000); },
       {short_records("ga"), word_counts("ga")},
       {"NONE", "[40, 47, 40]"}},
      {"DEFINE INDEX SEARCH over 2,000 records",
       [] { return one_word_index("gc", true) + numbers(2000) + short_records("gc") + ";"; },
       {"DEFINE INDEX gc_t ON gc FIELDS t SEARCH ANALYZER blank BM25", word_counts("gc")},
       {"NONE", "[40, 47, 40]"}},
      {"UPDATE of every record under a SEARCH index",
       [] { return one_word_index("gd", false) + numbers(2000) + short_records("gd") + ";"; },
       {"UPDATE gd SET t = t + ' w7' WHERE n >= 0 RETURN NONE", word_counts("gd")},
       {"[]", "[2000, 47, 40]"}},
      // Six INSERTs of 500 records, each its own statement: each writes out its postings tree's
      // changed leaves as they pass their share, whatever the tree holds from the earlier ones.
      {"six INSERTs of 500 records under a SEARCH index", [] { return one_word_index("gi", false); },
       {inserted("gi", 1, 500), inserted("gi", 501, 500), inserted("gi", 1001, 500), inserted("gi", 1501, 500),
        inserted("gi", 2001, 500), inserted("gi", 2501, 500), word_counts("gi"),
        "RETURN array::len(SELECT id FROM gi WHERE t @@ 'x5')"},
       {"[]", "[]", "[]", "[]", "[]", "[]", "[60, 70, 60]", "15"}},
      {"DELETE of every record under a SEARCH index",
       [] { return one_word_index("ge", false) + numbers(2000) + short_records("ge") + ";"; },
       {"DELETE ge WHERE n >= 0 RETURN NONE", word_counts("ge")},
       {"[]", "[0, 0, 0]"}},
      // A word of 5,000 characters is held by its node as one chain: a later write into that node,
      // and the removal of the word, cost the word's bytes, as its own write did.
      {"writes after one word of 5,000 characters under a SEARCH index", [] { return one_word_index("gf", false); },
       {"CREATE gf:1 SET t = string::repeat('a', 5000) RETURN NONE", "CREATE gf:2 SET t = 'short words' RETURN NONE",
        "UPDATE gf:2 SET t = 'other words' RETURN NONE", "DELETE gf:1",
        "RETURN [array::len(SELECT id FROM gf WHERE t @@ 'words'), array::len(SELECT id FROM gf WHERE t @@ 'short')]"},
       {"[]", "[]", "[]", "[]", "[1, 0]"}},
      // A statement's writers bound the term ids they keep by their share: records of words of their
      // own, 300 each, through a rebuild and a FOR; and one record of new words under a terms tree
      // of small order.
      {"DEFINE INDEX SEARCH over 20 records of 300 words of their own",
       [] { return one_word_index("na", true) + worded_records("na", 1, 20, own_words); },
       {"DEFINE INDEX na_t ON na FIELDS t SEARCH ANALYZER blank BM25",
        "RETURN [array::len(SELECT id FROM na WHERE t @@ 'n1z000'), array::len(SELECT id FROM na WHERE t @@ 'n20z299')]"},
       {"NONE", "[1, 1]"}},
      {"FOR of 60 CREATEs of 300 words of their own under a SEARCH index",
       [] { return one_word_index("nb", false) + worded_records("nbs", 1, 60, own_words); },
       {copied_records("nbs", "nb"),
        "RETURN [array::len(SELECT id FROM nb WHERE t @@ 'n1z000'), array::len(SELECT id FROM nb WHERE t @@ 'n60z299')]"},
       {"NONE", "[1, 1]"}},
      {"CREATE of 300 new words at TERMS_ORDER 2",
       [] { return std::string("DEFINE ANALYZER blank TOKENIZERS blank;\n") +
                   "DEFINE INDEX nd2_t ON nd2 FIELDS t SEARCH ANALYZER blank BM25 TERMS_ORDER 2;"; },
       {"CREATE nd2:1 SET t = " + own_words(1) + " RETURN NONE",
        "RETURN [array::len(SELECT id FROM nd2 WHERE t @@ 'n1z000'), array::len(SELECT id FROM nd2 WHERE t @@ 'n1z299')]"},
       {"[]", "[1, 1]"}},
      {"CREATE of 300 new words at TERMS_ORDER 3",
       [] { return std::string("DEFINE ANALYZER blank TOKENIZERS blank;\n") +
                   "DEFINE INDEX nd3_t ON nd3 FIELDS t SEARCH ANALYZER blank BM25 TERMS_ORDER 3;"; },
       {"CREATE nd3:1 SET t = " + own_words(1) + " RETURN NONE",
        "RETURN [array::len(SELECT id FROM nd3 WHERE t @@ 'n1z000'), array::len(SELECT id FROM nd3 WHERE t @@ 'n1z299')]"},
       {"[]", "[1, 1]"}},
      {"CREATE of 300 new words at TERMS_ORDER 4",
       [] { return std::string("DEFINE ANALYZER blank TOKENIZERS blank;\n") +
                   "DEFINE INDEX nd4_t ON nd4 FIELDS t SEARCH ANALYZER blank BM25 TERMS_ORDER 4;"; },
       {"CREATE nd4:1 SET t = " + own_words(1) + " RETURN NONE",
        "RETURN [array::len(SELECT id FROM nd4 WHERE t @@ 'n1z000'), array::len(SELECT id FROM nd4 WHERE t @@ 'n1z299')]"},
       {"[]", "[1, 1]"}},
      // A record of many words, each held by many records, holds their term sets a share at a time:
      // a FOR of ten and ten single CREATEs after 1,800 records of 300 words of a vocabulary of 600,
      // each record half of it, and after 2,000 records of 300 words drawn from it.
      {"FOR of 10 and 10 CREATEs after 1,800 records of half of 600 words under a SEARCH index",
       [] { return vocabulary_records("va", 1800, half_vocabulary); }, vocabulary_writes("va", 1800, half_vocabulary),
       vocabulary_answers(1800, half_vocabulary), kMiB, true},
      {"FOR of 10 and 10 CREATEs after 2,000 records of 300 words drawn from 600 under a SEARCH index",
       [] { return vocabulary_records("vb", 2000, drawn_vocabulary); }, vocabulary_writes("vb", 2000, drawn_vocabulary),
       vocabulary_answers(2000, drawn_vocabulary), kMiB, true},
      // A record's UPDATE analyses its text as it was and as it becomes, each distinct term held
      // once: records of all 600 words in edge grams (2,400 terms each), one in five of 1,500 (the
      // others of one word), a word of one of them changed, then of the others by one UPDATE.
      {"UPDATE of records of 600 words in edge grams under a SEARCH index",
       [] { return vocabulary_records("vc", 1500, fifths_of_whole_vocabulary, "lowercase,edgengram(2,5)"); },
       {"UPDATE vc:5 SET t = string::replace(t, 'pzword', 'mvword') RETURN NONE",
        "RETURN [array::len(SELECT id FROM vc WHERE t @@ 'pzword'), array::len(SELECT id FROM vc WHERE t @@ 'mvword')]",
        "UPDATE vc SET t = string::replace(t, 'pzword', 'mvword') WHERE n = 0 RETURN NONE",
        "RETURN [array::len(SELECT id FROM vc WHERE t @@ 'pzword'), array::len(SELECT id FROM vc WHERE t @@ 'mvword')]"},
       {"[]", "[299, 302]", "[]", "[0, 302]"}, kMiB, true},
      // A slice of a parameter of 1 MiB holds the text once: its argument's copy becomes the answer.
      {"string::slice of a 1 MiB parameter at 2 MiB",
       [] { return "DEFINE PARAM $m VALUE string::repeat('m', 1048575) + 'z'; RETURN 1;"; },
       {"RETURN string::len(string::slice($m, 1))", "RETURN string::slice($m, -2)",
        "RETURN string::len(string::slice($m, 2, 1048570))", "RETURN string::len(string::slice($m, 0, -1))",
        "RETURN string::len(string::slice($m))"},
       {"1048575", "'mz'", "1048570", "1048575", "1048576"},
       2 * kMiB},
  };
  return all;
}

TEST(SmallAnswersAtBudget, EachCaseAnswersAtOneMebibyte) {
  for (const Case& c : cases()) {
    test::QueryStore store;
    // A case that runs above 1 MiB sets up with room for what it builds (a text of its budget's
    // size is built from copies), whatever the process's budget is.
    std::vector<Result<sql::Value>> set_up;
    if (c.budget > kMiB || c.roomy_setup) {
      const std::uint64_t room = c.roomy_setup ? kWholeBudget : 8 * c.budget;
      const Result<sql::Value> ran = err::within_budget(room, [&]() -> Result<sql::Value> {
        set_up = store.run(c.setup());
        return sql::Value();
      });
      ASSERT_TRUE(ran.has_value()) << c.what << ": setting up: " << ran.error().to_string();
    } else {
      set_up = store.run(c.setup());
    }
    for (const Result<sql::Value>& r : set_up) {
      ASSERT_TRUE(r.has_value()) << c.what << ": setting up: " << r.error().to_string();
    }
    const std::vector<std::string> given = each_at(store, c.budget, c.statements);
    ASSERT_EQ(given.size(), c.answers.size()) << c.what;
    for (std::size_t i = 0; i < given.size(); ++i) {
      // An answer ending in "..." is given by its start: the rest is long.
      const std::string& want = c.answers[i];
      const bool start_only = want.ends_with("...");
      const std::string shown = start_only ? given[i].substr(0, want.size() - 3) : given[i];
      EXPECT_EQ(shown, start_only ? want.substr(0, want.size() - 3) : want) << c.what << ": " << c.statements[i];
    }
  }
}

// A record user's read of a table open to all holds what root's same read holds: records of 50 to
// 100 kB texts beside small ones, read in a page past a START, answer at 1 MiB for both, alike.
TEST(SmallAnswersAtBudget, ARecordUsersReadOfLongRecordsAnswersAsRootsAtOneMebibyte) {
  test::QueryStore store;
  std::string make = "DEFINE TABLE r SCHEMALESS PERMISSIONS FULL;\n";
  for (int i = 1; i <= 60; ++i) {
    const int size = i % 3 == 0 ? 50000 + 1100 * (i % 40) : 20;
    make += fmt::format("CREATE r:{} SET n = {}, t = string::repeat('{}', {}) RETURN NONE;\n", i, i,
                        static_cast<char>('a' + i % 26), size);
  }
  for (const Result<sql::Value>& r : store.run(make)) ASSERT_TRUE(r.has_value()) << r.error().to_string();
  const std::vector<std::string> reads = {
      "SELECT * FROM r LIMIT 33 START 12", "SELECT n, string::len(t) AS l FROM r LIMIT 33 START 12",
      "SELECT * FROM r WHERE string::len(t) > 1000 LIMIT 3 START 4", "SELECT * FROM r:10..=40 LIMIT 5 START 20"};
  for (const std::string& read : reads) {
    const Result<sql::Value> root = err::within_budget(kMiB, [&] { return store.last(read); });
    const Result<sql::Value> user =
        err::within_budget(kMiB, [&] {
          std::vector<Result<sql::Value>> all = store.run_as(read, test::web_record_user());
          return std::move(all.back());
        });
    ASSERT_TRUE(root.has_value()) << read << ": " << root.error().to_string();
    ASSERT_TRUE(user.has_value()) << read << ": " << user.error().to_string();
    EXPECT_EQ(sql::display(*user), sql::display(*root)) << read;
  }
  // Where a field may be hidden the record is judged as stored beside its output: the field stays
  // hidden from the record user, and shown to root.
  for (const Result<sql::Value>& r :
       store.run("DEFINE FIELD secret ON r PERMISSIONS FOR select NONE; UPDATE r:3 SET secret = 'k' RETURN NONE;")) {
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
  }
  const std::string read = "SELECT * FROM r:3..=4";
  const std::string text = "string::repeat('d', 53300)";
  EXPECT_EQ(sql::display(*store.last(read)), sql::display(*store.last("RETURN [{ id: r:3, n: 3, secret: 'k', t: " + text +
                                                                      " }, { id: r:4, n: 4, t: 'eeeeeeeeeeeeeeeeeeee' }]")));
  EXPECT_EQ(sql::display(*store.run_as(read, test::web_record_user()).back()),
            sql::display(*store.last("RETURN [{ id: r:3, n: 3, t: " + text + " }, { id: r:4, n: 4, t: 'eeeeeeeeeeeeeeeeeeee' }]")));
}

// The index a statement's writers wrote out in many steps at 1 MiB (a FOR of creates, an UPDATE of
// a third of the records and a DELETE of another) answers every search, with its scores, as the
// index a rebuild of the same records writes at the process budget.
TEST(SmallAnswersAtBudget, SearchesAfterWriteOutsAreARebuildsAtOneMebibyte) {
  test::QueryStore store;
  for (const Result<sql::Value>& r : store.run(one_word_index("wo", false) + numbers(3000))) ASSERT_TRUE(r.has_value());
  const std::vector<std::string> writes = {
      short_records("wo"),
      "UPDATE wo SET t = t + ' u' + <string> m5 WHERE m3 = 0 RETURN NONE", "DELETE wo WHERE m5 = 1 RETURN NONE"};
  const std::vector<std::string> wrote = each_at(store, kMiB, writes);
  for (std::size_t i = 0; i < wrote.size(); ++i) ASSERT_TRUE(!wrote[i].starts_with("error")) << writes[i] << ": " << wrote[i];
  std::vector<std::string> searches;
  for (const char* word : {"w7", "w0", "v3", "v42", "u0", "u4", "w49", "none"}) {
    searches.push_back(fmt::format(
        "RETURN SELECT meta::id(id) AS i, search::score(1) AS s FROM wo WHERE t @1@ '{}' ORDER BY i", word));
  }
  const std::vector<std::string> written_out = each_at(store, kWholeBudget, searches);
  for (const Result<sql::Value>& r :
       store.run("REMOVE INDEX wo_t ON wo; DEFINE INDEX wo_t ON wo FIELDS t SEARCH ANALYZER blank BM25;")) {
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
  }
  EXPECT_EQ(written_out, each_at(store, kWholeBudget, searches));
  EXPECT_NE(written_out.front(), "[]");
}

// A statement's writers written out at 1 MiB go on over the tree nodes they kept: the same
// records written again after a write-out in the same statement, a search inside it between
// its writes, blocks that write the same records twice and are cancelled or committed, and the
// searches after each: every answer, with its scores, is the one the same statements give at the
// process budget (where nothing is written out before the statement's end).
TEST(SmallAnswersAtBudget, WritesAfterKeptWriteOutsAnswerAsAtTheWholeBudgetAtOneMebibyte) {
  std::vector<std::string> searches;
  for (const char* word : {"w7", "v3", "u0", "u4", "r1", "s2", "none"}) {
    searches.push_back(fmt::format(
        "RETURN SELECT meta::id(id) AS i, search::score(1) AS s FROM wk WHERE t @1@ '{}' ORDER BY i", word));
  }
  std::vector<std::string> statements = {
      // One statement: writes, a search of what it wrote, the same records written again.
      "FOR $k IN [0, 1, 2] { UPDATE wk SET t = t + ' r' + <string> $k WHERE m3 = $k RETURN NONE; "
      "CREATE log SET k = $k, hits = array::len(SELECT id FROM wk WHERE t @@ 'r0'); "
      "UPDATE wk SET t = t + ' s' + <string> $k WHERE m3 = $k AND m5 < 3 RETURN NONE; }",
      "RETURN SELECT k, hits FROM log ORDER BY k",
      "BEGIN; UPDATE wk SET t = t + ' u' + <string> m5 WHERE m3 = 0 RETURN NONE; "
      "UPDATE wk SET t = 'u4 ' + t WHERE m3 = 0 AND m5 = 2 RETURN NONE; DELETE wk WHERE m5 = 1 RETURN NONE; CANCEL;",
  };
  statements.insert(statements.end(), searches.begin(), searches.end());
  statements.push_back(
      "BEGIN; UPDATE wk SET t = t + ' u' + <string> m5 WHERE m3 = 0 RETURN NONE; "
      "DELETE wk WHERE m5 = 1 AND m3 = 0 RETURN NONE; UPDATE wk SET t = 'u4 ' + t WHERE m3 = 0 AND m5 = 2 RETURN NONE; "
      "COMMIT;");
  statements.insert(statements.end(), searches.begin(), searches.end());
  std::vector<std::vector<std::string>> given;
  for (const std::uint64_t budget : {kMiB, kWholeBudget}) {
    test::QueryStore store;
    for (const Result<sql::Value>& r : store.run(one_word_index("wk", false) + numbers(3000) + "DEFINE TABLE log;")) {
      ASSERT_TRUE(r.has_value()) << r.error().to_string();
    }
    const std::vector<std::string> filled = each_at(store, budget, {short_records("wk")});
    ASSERT_FALSE(filled.front().starts_with("error")) << filled.front();
    given.push_back(each_at(store, budget, statements));
  }
  ASSERT_EQ(given[0].size(), statements.size());
  for (std::size_t i = 0; i < statements.size(); ++i) {
    // A cancelled block answers that its statements were not run.
    if (!statements[i].ends_with("CANCEL;")) EXPECT_FALSE(given[1][i].starts_with("error")) << statements[i] << ": " << given[1][i];
    EXPECT_EQ(given[0][i], given[1][i]) << statements[i];
  }
  EXPECT_NE(given[1][3], "[]");
}

}  // namespace engine_eval_statements_small_answers_at_budget_test
}  // namespace tolvane::eval
