// The store survives its writer being killed: a crash_writer process creates records through the
// client and is killed with SIGKILL at a random moment, during its start-up or in the middle of its
// creates; then the store is reopened through the client and every create the writer had been
// answered must be there, with the id it was answered with. One store serves every trial, so the
// records of earlier trials (and the recoveries of earlier kills) are checked again each time.
//
// Opening the store costs most of a trial, so the reopening is the next writer's: it lists what
// the store holds before it creates anything, and the test compares that listing with every answer
// so far. A writer killed before its listing is complete leaves the comparison to the next one;
// the last comparison opens the store in this process.
//
// The waits come from a seeded generator; the seed is printed, and TOLVANE_CRASH_SEED replays one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "client/connection.h"
#include "client/methods.h"
#include "engine/kvs/rocksdb/db.h"
#include "testing/crash_entry.h"
#include "testing/crash_save_set.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace tolvane::test::crash {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int kTrials = 200;
// Share of the trials killed before the writer's first answer, while it opens (or creates) the store.
constexpr double kStartUpShare = 0.25;
// After the first answer a kill lands within this much more of creating.
constexpr microseconds kMidStreamWindow = milliseconds(20);
// Bounds on what must happen promptly; a writer that takes longer has hung, not merely been slow.
constexpr auto kFirstAnswerLimit = std::chrono::seconds(30);
constexpr auto kDrainLimit = std::chrono::seconds(10);
constexpr auto kUnlockLimit = std::chrono::seconds(10);
constexpr std::int64_t kNumbersPerTrial = 1'000'000;

// Answered creates: number → record id.
using Answered = std::map<std::int64_t, std::string>;

// The line between a writer's listing of the stored records and its answers.
constexpr std::string_view kReady = "ready\n";

std::uint64_t crash_seed() {
  if (const char* text = std::getenv("TOLVANE_CRASH_SEED")) {
    std::uint64_t seed = 0;
    const std::string_view s(text);
    if (std::from_chars(s.data(), s.data() + s.size(), seed).ec == std::errc{}) return seed;
  }
  return std::random_device{}();
}

// A running crash_writer whose stdout is the read end of a pipe.
class Writer {
 public:
  Writer(const std::string& store, std::int64_t first, std::string program = TOLVANE_CRASH_WRITER) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      error_ = "pipe failed";
      return;
    }
    read_fd_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto stdout drops close-on-exec for the writer's copy only.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const std::string first_text = std::to_string(first);
    char* argv[] = {program.data(), const_cast<char*>(store.c_str()), const_cast<char*>(first_text.c_str()), nullptr};
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);  // the writer holds the only write end, so its death is the pipe's end
    if (rc != 0) {
      pid_ = -1;
      error_ = "posix_spawn of " + program + " failed: " + std::to_string(rc);
    }
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (read_fd_ >= 0) ::close(read_fd_);
  }

  const std::string& error() const { return error_; }

  // Reads what the writer has written until `deadline`, or until `stop_at_answer` and the first
  // answered create has arrived, or until the pipe ends. True when the pipe has ended.
  bool read_until(Clock::time_point deadline, bool stop_at_answer = false) {
    while (!ended_) {
      if (stop_at_answer && has_answer()) return false;
      if (Clock::now() >= deadline) return false;
      read_some(deadline);
    }
    return ended_;
  }

  // SIGKILL, then the status: "" for death by SIGKILL, else how the writer ended instead.
  std::string kill_and_reap() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return "";
    if (WIFEXITED(status)) return "the writer exited with status " + std::to_string(WEXITSTATUS(status));
    return "the writer ended with wait status " + std::to_string(status);
  }

  // Reads until `n` answers have arrived after the listing, the deadline passes or the pipe ends.
  // True when the n answers are there.
  bool read_answers(std::size_t n, Clock::time_point deadline) {
    const auto there = [&] { return text_.find(kReady) != std::string::npos && answers() >= n; };
    while (!there() && !ended_ && Clock::now() < deadline) read_some(deadline);
    return there();
  }

  const std::string& text() const { return text_; }
  // The answer lines after the listing.
  std::size_t answers() const {
    const auto ready = text_.find(kReady);
    if (ready == std::string::npos) return 0;
    return static_cast<std::size_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(ready + kReady.size()), text_.end(), '\n'));
  }
  bool has_answer() const {
    const auto ready = text_.find(kReady);
    return ready != std::string::npos && text_.find('\n', ready + kReady.size()) != std::string::npos;
  }

 private:
  // Waits until the writer writes or the deadline passes, and appends what it wrote; the pipe's
  // end sets ended_.
  void read_some(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd p{read_fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left, 1)));
    if (ready <= 0) return;  // a timeout, or a signal: the caller looks at the clock again
    char buf[4096];
    const ssize_t n = ::read(read_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
      ended_ = true;
      return;
    }
    text_.append(buf, static_cast<std::size_t>(n));
  }

  pid_t pid_ = -1;
  int read_fd_ = -1;
  bool ended_ = false;
  std::string text_;
  std::string error_;
};

// What a writer wrote: the records it found stored (complete once `ready`) and its answers.
struct Output {
  Answered listed;
  bool ready = false;
  Answered answered;
};

// Lines are written whole, so a partial line can only be the end of a listing cut by the kill.
std::optional<Output> parse_output(std::string_view text, std::string& error) {
  Output out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
      if (out.ready) {
        error = "a partial answer line: " + std::string(text);
        return std::nullopt;
      }
      break;
    }
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line == kReady.substr(0, kReady.size() - 1)) {
      out.ready = true;
      continue;
    }
    const bool listed = line.starts_with("= ");
    if (listed == out.ready) {
      error = "a line out of place: " + std::string(line);
      return std::nullopt;
    }
    if (listed) line.remove_prefix(2);
    const auto space = line.find(' ');
    std::int64_t n = 0;
    if (space == std::string_view::npos || space + 1 == line.size() ||
        std::from_chars(line.data(), line.data() + space, n).ptr != line.data() + space) {
      error = "a malformed line: " + std::string(line);
      return std::nullopt;
    }
    (listed ? out.listed : out.answered).emplace(n, std::string(line.substr(space + 1)));
  }
  return out;
}

// "" when every answered create is among the stored records with its id.
std::string compare(const Answered& answered, const Answered& stored) {
  std::size_t lost = 0;
  std::string first_lost;
  for (const auto& [n, id] : answered) {
    auto it = stored.find(n);
    if (it == stored.end() || it->second != id) {
      if (lost++ == 0)
        first_lost = std::to_string(n) + " " + id + (it == stored.end() ? " (absent)" : " (stored as " + it->second + ")");
    }
  }
  if (lost == 0) return "";
  return std::to_string(lost) + " of " + std::to_string(answered.size()) +
         " answered creates are missing; the first: " + first_lost;
}

// Waits until nobody in this process holds the store: the router task closes its datastore on its
// own thread after the last handle goes, and the next writer must be able to lock the store.
std::string wait_until_unlocked(const std::string& store) {
  const auto deadline = Clock::now() + kUnlockLimit;
  for (;;) {
    auto db = kvs::rocksdb::Db::open(store);
    if (db) return "";  // closed again as it goes out of scope
    if (Clock::now() >= deadline) return "the store stayed locked after the client was released";
    std::this_thread::sleep_for(milliseconds(1));
  }
}

// Reopens the store through the client and compares: every answered create is there with its id.
std::string check_store(const std::string& store, const Answered& answered) {
  std::string error;
  {
    auto db = client::connect_with_version_check(client::storage_endpoint_from_path(store));
    if (!db) return "the store did not reopen: " + db.error().to_string();
    auto used = client::use_ns_db(*db, kNamespace, kDatabase);
    auto all = used ? client::select<Entry>(*db, kTable).get() : client::fail(used.error());
    if (!all) {
      error = "the select failed: " + all.error().to_string();
    } else {
      Answered stored;
      for (const Entry& e : *all) {
        const auto* id = std::get_if<std::string>(&e.id.id);
        stored.emplace(e.n, id != nullptr ? *id : std::string("<not a text id>"));
      }
      error = compare(answered, stored);
    }
  }
  const std::string unlocked = wait_until_unlocked(store);
  return error.empty() ? unlocked : error;
}

// How long a writer takes from its start to its first answer, on a store of its own.
std::optional<microseconds> measure_start_up(std::string& error) {
  TempDir scratch;
  Writer w(scratch.sub("store"), 0);
  if (!w.error().empty()) {
    error = w.error();
    return std::nullopt;
  }
  const auto start = Clock::now();
  w.read_until(start + kFirstAnswerLimit, true);
  const auto took = std::chrono::duration_cast<microseconds>(Clock::now() - start);
  const bool answered = w.has_answer();
  const std::string end = w.kill_and_reap();
  if (!answered) {
    error = "the writer gave no answer: " + (end.empty() ? std::string("it hung") : end);
    return std::nullopt;
  }
  return took;
}

TEST(StoreCrash, AnsweredCreatesSurviveSigkill) {
  const std::uint64_t seed = crash_seed();
  std::printf("store crash test seed: %llu (replay with TOLVANE_CRASH_SEED)\n", static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  std::mt19937_64 rng(seed);

  std::string error;
  auto start_up = measure_start_up(error);
  ASSERT_TRUE(start_up.has_value()) << error;

  TempDir dir;
  const std::string store = dir.sub("store");
  Answered all;
  int start_up_kills = 0;
  int mid_stream_kills = 0;
  int reopen_checks = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    // The first kill lands while the store is being created; the rest are drawn.
    const bool during_start_up = trial == 0 || std::bernoulli_distribution(kStartUpShare)(rng);
    const auto window = during_start_up ? *start_up : kMidStreamWindow;
    const microseconds wait(std::uniform_int_distribution<std::int64_t>(0, window.count())(rng));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial) +
                 (during_start_up ? ", start-up kill after " : ", mid-stream kill after ") +
                 std::to_string(wait.count()) + " us");

    Writer w(store, static_cast<std::int64_t>(trial) * kNumbersPerTrial);
    ASSERT_EQ(w.error(), "");
    const auto spawned = Clock::now();
    if (during_start_up) {
      w.read_until(spawned + wait);
    } else {
      w.read_until(spawned + kFirstAnswerLimit, true);
      ASSERT_TRUE(w.has_answer()) << "no answer from the writer: " << w.text();
      const auto first_answer = Clock::now();
      // Kept current, so start-up kills follow the writer's real start-up time.
      *start_up = std::chrono::duration_cast<microseconds>(first_answer - spawned);
      w.read_until(first_answer + wait);
    }
    ASSERT_EQ(w.kill_and_reap(), "") << w.text();
    ASSERT_TRUE(w.read_until(Clock::now() + kDrainLimit)) << "the pipe stayed open after the writer died";
    (during_start_up ? start_up_kills : mid_stream_kills)++;

    auto out = parse_output(w.text(), error);
    ASSERT_TRUE(out.has_value()) << error;
    if (out->ready) {
      ASSERT_EQ(compare(all, out->listed), "");
      ++reopen_checks;
    }
    if (!out->answered.empty()) {
      ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(store) / "LOCK"))
          << "the killed writer's lock file should have stayed behind";
    }
    all.merge(out->answered);
  }
  ASSERT_EQ(check_store(store, all), "");
  std::printf("store crash test: %d kills during start-up, %d mid-stream, %d reopened stores compared, %zu answered creates\n",
              start_up_kills, mid_stream_kills, reopen_checks, all.size());
  EXPECT_GT(mid_stream_kills, kTrials / 2);
  EXPECT_GT(start_up_kills, 0);
  EXPECT_GE(reopen_checks, mid_stream_kills);  // every answer came after a complete listing
  EXPECT_GT(all.size(), static_cast<std::size_t>(kTrials));
}

TEST(StoreCrash, KilledWriterLeavesNoLockBehind) {
  TempDir dir;
  const std::string store = dir.sub("store");
  Writer w(store, 0);
  ASSERT_EQ(w.error(), "");
  w.read_until(Clock::now() + kFirstAnswerLimit, true);
  ASSERT_TRUE(w.has_answer()) << "no answer from the writer: " << w.text();

  // While the writer lives its lock keeps everyone else out.
  {
    auto db = client::connect_with_version_check(client::storage_endpoint_from_path(store));
    ASSERT_FALSE(db.has_value()) << "a second process opened a store in use";
  }
  ASSERT_EQ(w.kill_and_reap(), "");
  ASSERT_TRUE(w.read_until(Clock::now() + kDrainLimit));
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(store) / "LOCK"));

  // The lock file stays, but the lock died with its process: the store opens at once.
  std::string error;
  auto out = parse_output(w.text(), error);
  ASSERT_TRUE(out.has_value()) << error;
  ASSERT_FALSE(out->answered.empty());
  EXPECT_EQ(check_store(store, out->answered), "");
}

// ---- saves that replace a table, killed in the middle ----

constexpr int kSaveTrials = 60;
constexpr std::int64_t kGenerationsPerTrial = 100'000;
constexpr std::int64_t kNoSave = -1;  // the table before its first save: empty

// What a saver wrote: the stored record ids per table (complete once `ready`) and, per table, the
// generations whose save was answered.
struct SaverOutput {
  std::map<std::string, std::vector<std::string>> listed;
  bool ready = false;
  std::map<std::string, std::vector<std::int64_t>> answered;
};

std::optional<SaverOutput> parse_saver_output(std::string_view text, std::string& error) {
  SaverOutput out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
      if (out.ready) {
        error = "a partial answer line: " + std::string(text);
        return std::nullopt;
      }
      break;
    }
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line == "ready") {
      out.ready = true;
      continue;
    }
    const bool listed = line.starts_with("= ");
    if (listed) line.remove_prefix(2);
    const auto space = line.find(' ');
    if (listed == out.ready || space == std::string_view::npos) {
      error = "a line out of place: " + std::string(line);
      return std::nullopt;
    }
    const std::string table(line.substr(0, space));
    const std::string_view rest = line.substr(space + 1);
    if (listed) {
      out.listed[table].emplace_back(rest);
      continue;
    }
    std::int64_t g = 0;
    if (std::from_chars(rest.data(), rest.data() + rest.size(), g).ptr != rest.data() + rest.size()) {
      error = "a malformed answer: " + std::string(line);
      return std::nullopt;
    }
    out.answered[table].push_back(g);
  }
  return out;
}

// "" when `ids` are exactly one whole generation among `allowed` (none at all for kNoSave).
std::string check_whole_set(const std::vector<std::string>& ids, const std::set<std::int64_t>& allowed) {
  if (ids.empty()) return allowed.contains(kNoSave) ? "" : "the table is empty after a save had been answered";
  std::int64_t g = 0;
  const std::string_view first = ids.front();
  const auto bar = first.find('_');
  if (!first.starts_with("g") || bar == std::string_view::npos ||
      std::from_chars(first.data() + 1, first.data() + bar, g).ptr != first.data() + bar) {
    return "a record of no generation: " + ids.front();
  }
  if (!allowed.contains(g)) return "generation " + std::to_string(g) + " is neither the last answered save nor the one after";
  std::set<std::string> expected;
  for (std::size_t i = 0; i < save_set_size(g); ++i) expected.insert(save_record_id(g, i));
  const std::set<std::string> got(ids.begin(), ids.end());
  if (got != expected || got.size() != ids.size()) {
    return std::to_string(ids.size()) + " records where generation " + std::to_string(g) + " has " +
           std::to_string(expected.size()) + ", or records of another generation among them";
  }
  return "";
}

TEST(StoreCrash, ReplacingSavesLeaveTheOldOrTheNewSetWhole) {
  const std::uint64_t seed = crash_seed();
  std::printf("replacing-save crash test seed: %llu (replay with TOLVANE_CRASH_SEED)\n",
              static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  std::mt19937_64 rng(seed);

  TempDir dir;
  const std::string store = dir.sub("store");
  // Per table, the generations a reopened store may hold: the last answered save, or the save
  // that was on its way when the saver died.
  std::map<std::string, std::set<std::int64_t>> allowed;
  for (const std::string_view table : kSavedTables) allowed[std::string(table)] = {kNoSave};
  int checked = 0;
  std::size_t answered_saves = 0;
  for (int trial = 0; trial < kSaveTrials; ++trial) {
    const std::int64_t first = static_cast<std::int64_t>(trial) * kGenerationsPerTrial;
    const microseconds wait(std::uniform_int_distribution<std::int64_t>(0, kMidStreamWindow.count() * 5)(rng));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial) + ", kill after " +
                 std::to_string(wait.count()) + " us of saving");

    Writer w(store, first, TOLVANE_CRASH_SAVER);
    ASSERT_EQ(w.error(), "");
    w.read_until(Clock::now() + kFirstAnswerLimit, true);
    ASSERT_TRUE(w.has_answer()) << "no answer from the saver: " << w.text();
    w.read_until(Clock::now() + wait);
    ASSERT_EQ(w.kill_and_reap(), "") << w.text();
    ASSERT_TRUE(w.read_until(Clock::now() + kDrainLimit)) << "the pipe stayed open after the saver died";

    std::string error;
    auto out = parse_saver_output(w.text(), error);
    ASSERT_TRUE(out.has_value()) << error;
    ASSERT_TRUE(out->ready);
    for (const std::string_view name : kSavedTables) {
      const std::string table(name);
      SCOPED_TRACE(table);
      ASSERT_EQ(check_whole_set(out->listed[table], allowed[table]), "");
      ++checked;
      const auto& answers = out->answered[table];
      answered_saves += answers.size();
      if (answers.empty()) {
        allowed[table].insert(first);  // this trial's first save may have committed unanswered
      } else {
        allowed[table] = {answers.back(), answers.back() + 1};
      }
    }
  }
  std::printf("replacing-save crash test: %d tables compared after a kill, %zu answered saves\n", checked,
              answered_saves);
  EXPECT_GT(answered_saves, static_cast<std::size_t>(kSaveTrials));
}

// Saves larger than a write buffer, the process killed right after the last answer: the next
// start's first command (the saver lists the rooms and devices before anything else) answers the
// last saved generation whole. Its store recovers a log larger than a write buffer and flushes it
// out of the buffers, so the first transactions' snapshots lie before any history the buffers
// keep for the conflict check; those commits answered an error before.
TEST(StoreCrash, TheFirstCommandsAfterKillingLargeSavesAnswerTheLastSaveWhole) {
  constexpr int kLargeTrials = 20;
  const std::uint64_t seed = crash_seed();
  std::printf("large-save crash test seed: %llu (replay with TOLVANE_CRASH_SEED)\n", static_cast<unsigned long long>(seed));
  std::fflush(stdout);
  std::mt19937_64 rng(seed);

  TempDir dir;
  const std::string store = dir.sub("store");
  std::map<std::string, std::set<std::int64_t>> allowed;
  for (const std::string_view table : kSavedTables) allowed[std::string(table)] = {kNoSave};
  for (int trial = 0; trial <= kLargeTrials; ++trial) {
    const std::int64_t first = kLargeSaveFirst + static_cast<std::int64_t>(trial) * kGenerationsPerTrial;
    // Three to eight saves of each table, each answered before the next begins.
    const auto saves = std::uniform_int_distribution<std::size_t>(3, 8)(rng);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial) + ", " + std::to_string(saves) +
                 " saves of each table");

    Writer w(store, first, TOLVANE_CRASH_SAVER);
    ASSERT_EQ(w.error(), "");
    // Killed right after a room save's answer, while the log still holds it: the device save
    // after it starts the write buffer's flush. The last trial only lists: its first commands are
    // the check of the trial before.
    const std::size_t answers = trial == kLargeTrials ? 0 : saves * std::size(kSavedTables) - 1;
    ASSERT_TRUE(w.read_answers(answers, Clock::now() + kFirstAnswerLimit * 4))
        << "the saver did not answer " << answers << " saves: " << w.text();
    ASSERT_EQ(w.kill_and_reap(), "") << w.text();
    ASSERT_TRUE(w.read_until(Clock::now() + kDrainLimit)) << "the pipe stayed open after the saver died";

    std::string error;
    auto out = parse_saver_output(w.text(), error);
    ASSERT_TRUE(out.has_value()) << error;
    ASSERT_TRUE(out->ready) << "the first commands after the kill failed: " << w.text();
    for (const std::string_view name : kSavedTables) {
      const std::string table(name);
      SCOPED_TRACE(table);
      ASSERT_EQ(check_whole_set(out->listed[table], allowed[table]), "");
      const auto& answered = out->answered[table];
      if (!answered.empty()) allowed[table] = {answered.back(), answered.back() + 1};
    }
  }
}

}  // namespace
}  // namespace tolvane::test::crash
