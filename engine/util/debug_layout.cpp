/*
 * Keeps one flag per thread; each scope saves the value it found and restores it, so scopes must
 * end in reverse order of opening.
 */
#include "engine/util/debug_layout.h"

namespace tolvane::util {
namespace {

thread_local bool multi_line_requested = false;

}  // namespace

bool multi_line_debug_requested() noexcept { return multi_line_requested; }

MultiLineDebug::MultiLineDebug() noexcept : previous_(multi_line_requested) { multi_line_requested = true; }

MultiLineDebug::~MultiLineDebug() { multi_line_requested = previous_; }

}  // namespace tolvane::util
