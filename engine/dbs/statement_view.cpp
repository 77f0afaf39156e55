#include "engine/dbs/statement_view.h"

#include "engine/sql/text/display.h"
#include "engine/sql/ast/statement.h"

namespace tolvane::dbs {

const sql::Data* IterationStatement::data() const {
  return visit([](const auto& s) -> const sql::Data* {
    using T = std::decay_t<decltype(s)>;
    if constexpr (std::is_same_v<T, sql::InsertStatement>) {
      return &s.data;
    } else if constexpr (requires { s.data; }) {
      return s.data ? &*s.data : nullptr;
    } else {
      return nullptr;
    }
  });
}

std::string IterationStatement::text() const {
  // The text forms are written for whole statements; a copy is made for this diagnostic only.
  return visit([](const auto& s) {
    auto text = sql::to_text(sql::Statement(s));
    return text ? std::move(*text) : std::string();
  });
}

}  // namespace tolvane::dbs
