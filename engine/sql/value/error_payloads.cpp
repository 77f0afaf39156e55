#include "engine/sql/value/error_payloads.h"

#include "engine/sql/text/debug.h"
#include "engine/sql/text/display.h"

namespace tolvane::err {

std::string HeldText<sql::Value>::display(const sql::Value& value) { return sql::display(value); }
std::string HeldText<sql::Value>::debug(const sql::Value& value) { return sql::debug(value); }
std::string HeldText<sql::Thing>::display(const sql::Thing& thing) { return sql::display(thing); }
std::string HeldText<sql::Thing>::debug(const sql::Thing& thing) { return sql::debug(thing); }
std::string HeldText<sql::Idiom>::display(const sql::Idiom& idiom) { return sql::display(idiom); }
std::string HeldText<sql::Idiom>::debug(const sql::Idiom& idiom) { return sql::debug(idiom); }

}  // namespace tolvane::err
