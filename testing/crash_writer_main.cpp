// crash_writer <store-directory> <first-number>: reopens the store through the client, lists the
// records it holds, then creates records one after another, numbered from <first-number>, until
// it is killed.
//
// stdout: one line "= <number> <record id>" per stored record, then "ready", then per answered
// create one line "<number> <record id>" written with a single write(2) after the answer, so
// whoever reads the pipe sees exactly the creates that had been answered (a line shorter than
// PIPE_BUF is written whole or not at all). The listing is complete once "ready" has arrived.
// Errors go to stderr with a non-zero exit status.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "client/connection.h"
#include "client/methods.h"
#include "testing/crash_child_output.h"
#include "testing/crash_entry.h"

namespace {

int child_fail(std::string_view what, const std::string& text) {
  return tolvane::test::crash::fail("crash_writer", what, text);
}

using tolvane::test::crash::Entry;

constexpr std::int64_t kMaxCreates = 1'000'000;  // a writer nobody kills still ends

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvane::client;
  namespace crash = tolvane::test::crash;
  if (argc != 3) return child_fail("usage", "crash_writer <store-directory> <first-number>");
  const std::string_view first_text = argv[2];
  std::int64_t first = 0;
  const auto parsed = std::from_chars(first_text.data(), first_text.data() + first_text.size(), first);
  if (parsed.ec != std::errc{} || parsed.ptr != first_text.data() + first_text.size())
    return child_fail("first number", std::string(first_text));

  auto db = connect_with_version_check(storage_endpoint_from_path(argv[1]));
  if (!db) return child_fail("connect", db.error().to_string());
  if (auto used = use_ns_db(*db, crash::kNamespace, crash::kDatabase); !used)
    return child_fail("use", used.error().to_string());

  // Opening the store is the costly part of a run, so the writer that reopens it also reports
  // what survived the previous kill.
  auto stored = select<Entry>(*db, crash::kTable).get();
  if (!stored) return child_fail("select", stored.error().to_string());
  std::string listing;
  for (const Entry& e : *stored) {
    const auto* id = std::get_if<std::string>(&e.id.id);
    listing += "= " + std::to_string(e.n) + " " + (id != nullptr ? *id : std::string("<not a text id>")) + "\n";
  }
  listing += "ready\n";
  if (!tolvane::test::crash::write_all(listing)) return child_fail("stdout", "the reader has gone");

  for (std::int64_t i = 0; i < kMaxCreates; ++i) {
    const std::int64_t n = first + i;
    auto created = create(*db, crash::kTable).content(Entry{{}, n}).get();
    if (!created) return child_fail("create", created.error().to_string());
    if (created->size() != 1 || (*created)[0].n != n) return child_fail("create", "the answer is not the created record");
    const auto* id = std::get_if<std::string>(&(*created)[0].id.id);
    if (id == nullptr) return child_fail("create", "the created record has no text id");
    if (!tolvane::test::crash::write_all(std::to_string(n) + " " + *id + "\n")) return child_fail("stdout", "the reader has gone");
  }
  return 0;
}
