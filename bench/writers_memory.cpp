// The memory of engine sessions writing small records into one store: each session a thread of its
// own, each record a statement (and a transaction) of its own. After N and after 2N records per
// session it prints the process's resident size and its peak, what of it is anonymous memory and
// what mapped files, and the allocator's heaps (arenas) with the bytes they hold from the system
// and in use: what grows with the records written is the difference of the two rows, counted in
// records, not in time.
//
//   ./build/bench/writers_memory [sessions=9] [records=20000]
//   MALLOC_ARENA_MAX=64 ./build/bench/writers_memory   # the allocator's own cap, not the engine's
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/dbs/datastore.h"
#include "engine/iam/session.h"
#include "testing/temp_dir.h"

namespace {

using tolvane::dbs::Datastore;

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double status_mib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
  }
  return 0;
}

// The allocator's heaps: how many, and the bytes they hold from the system and in use.
struct Heaps {
  std::size_t arenas = 0;
  double held_mib = 0;
  double used_mib = 0;
};

Heaps heaps() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return {};
  (void)malloc_info(0, out);
  std::fclose(out);
  Heaps h;
  for (std::string_view rest(text, size); rest.find("<heap nr=") != std::string_view::npos;) {
    rest.remove_prefix(rest.find("<heap nr=") + 1);
    ++h.arenas;
  }
  std::free(text);
  const struct mallinfo2 info = mallinfo2();
  h.held_mib = static_cast<double>(info.arena + info.hblkhd) / (1 << 20);
  h.used_mib = static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
  return h;
}

// Each session writes `count` records of its own, one statement at a time.
void write_records(Datastore& ds, int session, std::uint64_t from, std::uint64_t count) {
  tolvane::iam::Session s = tolvane::iam::session_for_level(tolvane::iam::Level::Root{}, tolvane::iam::Role::Owner);
  s.ns = "bench";
  s.db = "writers";
  for (std::uint64_t i = from; i < from + count; ++i) {
    const std::string q =
        fmt::format("CREATE note:s{}_{} SET session = {}, n = {}, text = 'a small record of a few words'", session, i,
                    session, i);
    auto out = ds.execute(q, s, std::nullopt);
    // Records of their own never conflict; the first writes of the table may, and run again.
    for (int again = 0; again < 10 && out && !out->empty() && !out->front().result; ++again) {
      out = ds.execute(q, s, std::nullopt);
    }
    if (!out || out->empty() || !out->front().result) {
      const std::string why = !out ? out.error().to_string()
                              : out->empty() ? std::string("no answer")
                                             : out->front().result.error().to_string();
      std::fprintf(stderr, "write failed: %s: %s\n", q.c_str(), why.c_str());
      std::abort();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int sessions = argc > 1 ? std::atoi(argv[1]) : 9;
  const std::uint64_t records = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20000;
  tolvane::test::TempDir dir;
  auto opened = Datastore::open("speedb://" + dir.sub("store"));
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().to_string().c_str());
    return 1;
  }
  std::shared_ptr<Datastore> ds = std::move(*opened);
  {
    // The namespace, database and table made once, before the sessions start.
    tolvane::iam::Session s = tolvane::iam::session_for_level(tolvane::iam::Level::Root{}, tolvane::iam::Role::Owner);
    s.ns = "bench";
    s.db = "writers";
    if (!ds->execute("DEFINE TABLE note", s, std::nullopt)) return 1;
  }
  std::printf("sessions %d, records per session per row %llu\n", sessions, static_cast<unsigned long long>(records));
  std::printf("%-12s %10s %10s %10s %10s %8s %12s %12s\n", "records", "rss MiB", "peak MiB", "anon MiB", "file MiB",
              "arenas", "held MiB", "used MiB");
  for (int row = 0; row < 2; ++row) {
    std::vector<std::thread> threads;
    for (int s = 0; s < sessions; ++s) threads.emplace_back(write_records, std::ref(*ds), s, row * records, records);
    for (std::thread& t : threads) t.join();
    const Heaps h = heaps();
    std::printf("%-12llu %10.1f %10.1f %10.1f %10.1f %8zu %12.1f %12.1f\n",
                static_cast<unsigned long long>((row + 1) * records * static_cast<std::uint64_t>(sessions)),
                status_mib("VmRSS"), status_mib("VmHWM"), status_mib("RssAnon"), status_mib("RssFile"), h.arenas,
                h.held_mib, h.used_mib);
    std::fflush(stdout);
  }
  return 0;
}
