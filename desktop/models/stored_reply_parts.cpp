#include "desktop/models/stored_reply_parts.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "engine/rt/memory_account.h"

namespace tolvane::desktop::models {
namespace {

// The cores this process may run on; 1 where the system will not say.
unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

// The cores this process may run on but the one this thread runs on now, or nullopt where there is
// no other. A thread started here is queued on this core, behind this thread, and the system
// moves it to an idle core only after milliseconds (it is thought to have a warm cache here): the
// helper is put on the others before it first runs.
std::optional<cpu_set_t> other_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int here = sched_getcpu();
  if (here < 0 || here >= CPU_SETSIZE || sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
  CPU_CLR(here, &set);
  if (CPU_COUNT(&set) == 0) return std::nullopt;
  return set;
}

// `records` in up to `count` pieces of about equal bytes, in order, after those `pieces` holds;
// fewer where there are fewer records or a length is damaged (the last piece then holds it, for
// its writer to meet).
void add_pieces_of(sql::stored::RecordBatch records, std::size_t count, std::vector<sql::stored::RecordBatch>& pieces) {
  for (std::size_t left = count; left > 1; --left) {
    const auto cut = records.cut(records.size_left() / left);
    if (!cut) break;
    pieces.push_back(cut->first);
    records = cut->second;
  }
  pieces.push_back(records);
}

// `batches` in about `count` pieces of about equal bytes, in order: each batch in a share of them
// by its bytes, one at least.
std::vector<sql::stored::RecordBatch> pieces_of(std::span<const sql::stored::RecordBatch> batches, std::size_t count,
                                                std::size_t total) {
  std::vector<sql::stored::RecordBatch> pieces;
  pieces.reserve(count + batches.size());
  for (const sql::stored::RecordBatch& batch : batches) {
    const std::size_t share = total == 0 ? 1 : (batch.size_left() * count + total / 2) / total;
    add_pieces_of(batch, std::max<std::size_t>(1, share), pieces);
  }
  return pieces;
}

// Whether any record comes before each of `pieces`, records before all of them where `after_others`.
std::vector<bool> records_before(const std::vector<sql::stored::RecordBatch>& pieces, bool after_others) {
  std::vector<bool> before;
  before.reserve(pieces.size());
  for (const sql::stored::RecordBatch& piece : pieces) {
    before.push_back(after_others);
    after_others = after_others || piece.count() > 0;
  }
  return before;
}

// `batches` one after another on the calling thread.
bool write_each(std::span<const sql::stored::RecordBatch> batches, std::string& out, RecordsWriter write,
                bool after_others) {
  for (const sql::stored::RecordBatch& batch : batches) {
    if (!write(batch, out, after_others)) return false;
    after_others = after_others || batch.count() > 0;
  }
  return true;
}

// Which pieces are still to be written: the calling thread takes them from the front, the helper
// from the back, until they meet or either side stops them.
class Claims {
 public:
  explicit Claims(std::size_t pieces) : back_(pieces) {}
  std::optional<std::size_t> front() {
    const std::lock_guard lock(mu_);
    if (stopped_ || front_ == back_) return std::nullopt;
    return front_++;
  }
  std::optional<std::size_t> back() {
    const std::lock_guard lock(mu_);
    if (stopped_ || front_ == back_) return std::nullopt;
    return --back_;
  }
  void stop() {
    const std::lock_guard lock(mu_);
    stopped_ = true;
  }
  // The first piece the helper took (all of them from there on are its), once both have ended.
  std::size_t helpers_first() const { return back_; }

 private:
  std::mutex mu_;
  std::size_t front_ = 0;
  std::size_t back_;
  bool stopped_ = false;
};

}  // namespace

unsigned reply_threads(std::size_t record_bytes) {
  if (record_bytes < kTwoThreadsFromBytes) return 1;
  return usable_cores() >= 2 ? 2 : 1;
}

bool write_in_parts(sql::stored::RecordBatch records, std::string& out, RecordsWriter write) {
  return write_in_parts(std::span(&records, 1), out, write, false);
}

bool write_in_parts(std::span<const sql::stored::RecordBatch> batches, std::string& out, RecordsWriter write,
                    bool after_others) {
  std::size_t total = 0;
  for (const sql::stored::RecordBatch& batch : batches) total += batch.size_left();
  if (reply_threads(total) < 2 || rt::MemoryAccount::current() != nullptr)
    return write_each(batches, out, write, after_others);
  const std::vector<sql::stored::RecordBatch> pieces = pieces_of(batches, kReplyPieces, total);
  if (pieces.size() < 2) return write_each(batches, out, write, after_others);
  const std::vector<bool> before = records_before(pieces, after_others);
  const std::optional<cpu_set_t> elsewhere = other_cores();
  // Declared before the thread, so that they outlive it on every road out of here.
  Claims claims(pieces.size());
  std::vector<std::string> texts(pieces.size());  // the helper's pieces
  bool declined = false;                          // the helper's; read once it has ended
  std::exception_ptr failure;
  // The helper ends only once it has been placed: placing a thread that has already ended places
  // the caller instead (its id is then no thread's, which the system reads as "this thread").
  std::atomic<bool> placed{false};
  std::optional<std::jthread> helper;
  try {
    helper.emplace([&] {
      try {
        while (const auto i = claims.back()) {
          // A piece's text is about as long as its records' bytes.
          texts[*i].reserve(pieces[*i].size() + pieces[*i].size() / 8 + 1);
          if (!write(pieces[*i], texts[*i], before[*i])) {
            declined = true;
            claims.stop();
          }
        }
      } catch (...) {
        failure = std::current_exception();
        claims.stop();
      }
      placed.wait(false);
    });
  } catch (...) {
    return write_each(batches, out, write, after_others);  // no thread: all of it here
  }
  if (elsewhere) (void)pthread_setaffinity_np(helper->native_handle(), sizeof *elsewhere, &*elsewhere);
  placed = true;
  placed.notify_one();
  bool written = true;
  try {
    while (const auto i = claims.front()) {
      if (!write(pieces[*i], out, before[*i])) {
        written = false;
        claims.stop();
      }
    }
  } catch (...) {
    claims.stop();
    throw;  // the helper is joined on the way out
  }
  helper.reset();
  if (failure) std::rethrow_exception(failure);
  if (!written || declined) return false;
  for (std::size_t i = claims.helpers_first(); i < pieces.size(); ++i) out.append(texts[i]);
  return true;
}

}  // namespace tolvane::desktop::models
