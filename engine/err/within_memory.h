// within_memory: runs one unit of work (a statement, a request of the router) so that memory
// running out beneath it ends that unit alone, with an error value:
//
//   Result<sql::Value> v = err::within_memory([&] { return compute(...); });
//
// What the work held is released on the way out, and its caller, its thread and the process go
// on. The work returns a std::expected whose error an EngineError converts into.
#pragma once

#include <new>

#include "engine/err/result.h"

namespace tolvane::err {

inline EngineError out_of_memory() { return EngineError(Internal{"the statement ran out of memory"}); }

template <class Work>
auto within_memory(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return fail(out_of_memory());
  }
}

}  // namespace tolvane::err
