// What a statement may take, measured from outside: each case runs a query file through the
// query runner in a child process at the default value budget (the variable unset) and reads the
// child's peak resident memory when it ends. Every case builds, copies or reads values far past
// the budget: one that keeps them is refused with "Record or value is too large", one that only
// passes through them answers; the engine answers the statement after it, and the child's peak
// stays under kPeakLimit.
//
// The child's address space is capped (kAddressCap), so a statement that is not held to the
// budget ends in the child, with an allocation failure, instead of taking the machine's memory.
// Resident memory means nothing under AddressSanitizer (its shadow and quarantine), so the cases
// are skipped in the sanitizer tree.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
#define TOLVANE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVANE_UNDER_ASAN 1
#endif
#endif

namespace tolvane::test::statement_memory {
namespace {

constexpr std::uint64_t kPeakLimit = std::uint64_t{768} << 20;
constexpr rlim_t kAddressCap = rlim_t{3} << 30;

struct ChildRun {
  int status = -1;
  std::uint64_t peak_bytes = 0;
};

// Runs the query runner over `query_text` in a child process without NIMBRA_VALUE_BUDGET, its
// address space capped; its exit status and peak resident memory.
ChildRun run_child(const std::string& query_text) {
  TempDir dir;
  const std::string file = dir.sub("case.query");
  std::ofstream(file, std::ios::binary) << query_text;
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (entry.rfind("NIMBRA_VALUE_BUDGET=", 0) != 0) env_text.push_back(entry);
  }
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string program = TOLVANE_QUERY_RUNNER;
  std::string file_arg = file;
  std::vector<char*> argv{program.data(), file_arg.data(), nullptr};
  // The cap is set in this process around the spawn (the child inherits it) and given back.
  rlimit saved{};
  getrlimit(RLIMIT_AS, &saved);
  rlimit capped = saved;
  capped.rlim_cur = std::min<rlim_t>(kAddressCap, saved.rlim_max);
  setrlimit(RLIMIT_AS, &capped);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env.data());
  setrlimit(RLIMIT_AS, &saved);
  ChildRun run;
  if (spawned != 0) return run;
  rusage usage{};
  if (wait4(pid, &run.status, 0, &usage) != pid) return run;
  run.peak_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
  return run;
}

struct MemoryCase {
  const char* name;
  const char* query;  // a whole query file: its cases and expected answers
};

constexpr const char* kRefused = "error: Record or value is too large\n";

// Each ends with a statement after the refused ones, which must be answered as ever.
const std::vector<MemoryCase>& cases() {
  static const std::vector<MemoryCase> all = [] {
    static const std::string concat_ints = std::string(
        "query\n"
        "LET $a = <array<int>> string::split(string::repeat('7,', 500000) + '7', ',');\n"
        "LET $a = array::concat($a, $a);\n"
        "LET $a = array::concat($a, $a);\n"
        "LET $a = array::concat($a, $a);\n"
        "LET $a = array::concat($a, $a);\n"
        "LET $a = array::concat($a, $a);\n"
        "RETURN 1 + 1;\n"
        "----\n"
        "null\nnull\n") + kRefused + kRefused + kRefused + kRefused + "2\n";
    static const std::string concat_texts = std::string(
        "query\n"
        "LET $a = string::split(string::repeat('a', 500001), '');\n"
        "LET $a = array::concat($a, $a);\n"
        "LET $a = array::concat($a, $a);\n"
        "LET $a = array::concat($a, $a);\n"
        "LET $a = array::concat($a, $a);\n"
        "LET $a = array::concat($a, $a);\n"
        "RETURN 1 + 1;\n"
        "----\n"
        "null\nnull\n") + kRefused + kRefused + kRefused + kRefused + "2\n";
    static const std::string ids = std::string(
        "query\n"
        "LET $l = <array<int>> string::split(string::repeat('7,', 200000) + '7', ',');\n"
        "LET $r = type::thing('t', $l);\n"
        "LET $a = [$r, $r, $r, $r, $r, $r, $r, $r];\n"
        "RETURN array::len([$a, $a, $a, $a, $a, $a, $a, $a]);\n"
        "RETURN array::len([[$a, $a, $a, $a, $a, $a, $a, $a], [$a, $a, $a, $a, $a, $a, $a, $a]]);\n"
        "RETURN 1 + 1;\n"
        "----\n"
        "null\nnull\nnull\n") + kRefused + kRefused + "2\n";
    static const std::string pieces = std::string(
        "query\n"
        "LET $p = string::split(string::repeat('b', 1000000), '');\n"
        "RETURN array::len(array::clump(array::concat($p, $p), 1));\n"
        "RETURN array::len(array::transpose([$p, $p, $p]));\n"
        "LET $t = string::repeat('b', 1000000);\n"
        "RETURN array::len(string::split($t + $t + $t + $t, ''));\n"
        "RETURN 1 + 1;\n"
        "----\n"
        "null\n") + kRefused + kRefused + "null\n" + kRefused + "2\n";
    static const std::string fetched = std::string(
        "query\n"
        "CREATE f:1 SET p = string::repeat('x', 50000), refs = [f:1, f:1, f:1, f:1, f:1, f:1, f:1, f:1, f:1, f:1] "
        "RETURN NONE;\n"
        "RETURN array::len(f:1.refs.refs.refs.refs.refs.p);\n"
        "RETURN array::len((SELECT * FROM f:1 FETCH refs, refs.refs, refs.refs.refs, refs.refs.refs.refs, "
        "refs.refs.refs.refs.refs)[0].refs);\n"
        "RETURN 1 + 1;\n"
        "----\n"
        "[]\n") + kRefused + kRefused + "2\n";
    static const std::string ranges = std::string(
        "query\n"
        "LET $k = string::repeat('a', 600000);\n"
        "LET $g = t:[$k]..[$k];\n"
        "LET $a = [$g, $g, $g, $g, $g, $g, $g, $g, $g, $g];\n"
        "LET $b = [$a, $a, $a, $a, $a, $a, $a, $a, $a, $a, $a, $a, $a, $a, $a, $a, $a, $a, $a, $a];\n"
        "RETURN array::len([$b, $b, $b, $b, $b, $b, $b, $b, $b, $b, $b, $b, $b, $b, $b, $b, $b, $b, $b, $b]);\n"
        "RETURN 1 + 1;\n"
        "----\n"
        "null\nnull\nnull\nnull\n") + kRefused + "2\n";
    // Not refused: a range of new records is walked one record at a time and keeps none of them,
    // and an aggregate over them all holds its running state, not their rows.
    static const std::string created = std::string(
        "query\n"
        "CREATE |t:1..1000000| RETURN NONE;\n"
        "SELECT VALUE id FROM t:1000000;\n"
        "SELECT count() FROM t GROUP ALL;\n"
        "SELECT math::sum(meta::id(id)) AS s FROM t GROUP ALL;\n"
        "SELECT math::mean(meta::id(id)) AS m FROM t GROUP ALL;\n"
        "RETURN 1 + 1;\n"
        "----\n"
        "[]\n[\"t:1000000\"]\n[{\"count\": 1000000}]\n[{\"s\": 500000500000}]\n[{\"m\": 500000.5}]\n2\n");
    return std::vector<MemoryCase>{
        {"list of integers doubled by array::concat", concat_ints.c_str()},
        {"list of one-letter texts doubled by array::concat", concat_texts.c_str()},
        {"record ids keyed by a long list, nested", ids.c_str()},
        {"clump, transpose and split into characters", pieces.c_str()},
        {"FETCH and path reads through a record that lists itself", fetched.c_str()},
        {"record ranges with long bounds", ranges.c_str()},
        {"a million new records created from a range, counted, summed and averaged", created.c_str()},
    };
  }();
  return all;
}

class StatementMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(StatementMemory, IsRefusedWithinThePeakAndTheEngineAnswersAfterwards) {
#ifdef TOLVANE_UNDER_ASAN
  GTEST_SKIP() << "resident memory is not measured under AddressSanitizer";
#endif
  const MemoryCase& c = GetParam();
  const ChildRun run = run_child(c.query);
  ASSERT_TRUE(WIFEXITED(run.status)) << c.name << ": the query runner did not end normally";
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.name << ": an answer differed (the runner's output above)";
  EXPECT_LT(run.peak_bytes, kPeakLimit) << c.name << ": peak resident memory " << (run.peak_bytes >> 20) << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Cases, StatementMemory, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace tolvane::test::statement_memory
