/*
 * Turns a value, record id or path held by an error into text by forwarding to the sql formatters,
 * where the debug forms also pass a layout request that is built anew on each call from the
 * multi-line setting.
 */
#include "engine/sql/value/error_payloads.h"

#include "engine/sql/text/debug.h"
#include "engine/sql/text/display.h"
#include "engine/util/debug_layout.h"

namespace tolvane::err {
namespace {

// The layout the error's debug text was asked for (engine/util/debug_layout.h).
sql::DebugRequest held_debug_request() { return {.multi_line = util::multi_line_debug_requested()}; }

}  // namespace

std::string HeldText<sql::Value>::display(const sql::Value& value) { return sql::display(value); }
// The three debug members share one helper, so a change to how the layout is chosen reaches them
// all.
std::string HeldText<sql::Value>::debug(const sql::Value& value) { return sql::debug(value, held_debug_request()); }
std::string HeldText<sql::Thing>::display(const sql::Thing& thing) { return sql::display(thing); }
std::string HeldText<sql::Thing>::debug(const sql::Thing& thing) { return sql::debug(thing, held_debug_request()); }
std::string HeldText<sql::Idiom>::display(const sql::Idiom& idiom) { return sql::display(idiom); }
std::string HeldText<sql::Idiom>::debug(const sql::Idiom& idiom) { return sql::debug(idiom, held_debug_request()); }

}  // namespace tolvane::err
