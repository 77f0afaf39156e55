// within_memory: runs one unit of work (a statement, a request of the router) so that memory
// running out beneath it ends that unit alone, with an error value:
//
//   Result<sql::Value> v = err::within_memory([&] { return compute(...); });
//
// What the work held is released on the way out, and its caller, its thread and the process go
// on. The work returns a std::expected whose error an EngineError converts into.
//
// within_budget runs a statement so, under a memory account of `limit` bytes
// (engine/rt/memory_account.h): an allocation that would pass it ends the statement with
// TxValueTooLarge ("Record or value is too large"). A statement run inside another keeps the
// outer statement's account.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "engine/err/result.h"
#include "engine/rt/memory_account.h"

namespace tolvane::err {

inline constexpr std::string_view kOutOfMemoryText = "the statement ran out of memory";
inline EngineError out_of_memory() { return EngineError(Internal{std::string(kOutOfMemoryText)}); }

// Whether `e` is memory refused to the work: the budget's refusal, a record, a diff or a change set
// past the share of the budget one may take, or the process's refusal. A caller that answers one text for
// its failures still tells this one: it says what to change, not what exists.
inline bool is_memory_refusal(const EngineError& e) {
  if (e.is<TxValueTooLarge>() || e.is<RecordTooLarge>() || e.is<DiffTooLarge>() || e.is<ChangeSetTooLarge>()) {
    return true;
  }
  const auto* internal = e.get_if<Internal>();
  return internal != nullptr && internal->text == kOutOfMemoryText;
}

template <class Work>
auto within_memory(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return fail(out_of_memory());
  }
}

// Runs a part of a statement whose failure the statement answers for itself (a live query's
// judging): memory refused within it is its error value, TxValueTooLarge for the account's
// refusal, and what it built is released on the way out. The account stays the statement's.
template <class Work>
auto refusal_as_error(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const rt::MemoryLimitPassed&) {
    return fail(EngineError(TxValueTooLarge{}));
  } catch (const std::bad_alloc&) {
    return fail(out_of_memory());
  }
}

template <class Work>
auto within_budget(std::uint64_t limit, Work&& work) -> decltype(work()) {
  const rt::MemoryAccount account(limit);
  return refusal_as_error(std::forward<Work>(work));
}

}  // namespace tolvane::err
