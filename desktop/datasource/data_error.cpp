#include "desktop/datasource/data_error.h"

#include "engine/util/debug_text.h"

namespace tolvane::desktop::datasource {

std::string DataError::debug() const {
  struct Visit {
    std::string operator()(const Nimbra& n) const { return "Nimbra(" + n.error.debug() + ")"; }
    std::string operator()(const IO& e) const {
      return "IO(Os { code: " + std::to_string(e.error.value()) + ", message: " + util::quoted(e.error.message()) +
             " })";
    }
    std::string operator()(const JsonCodec& j) const { return "JsonCodec(" + util::quoted(j.message) + ")"; }
    std::string operator()(const DBOperationError&) const { return "DBOperationError"; }
  };
  return std::visit(Visit{}, variant);
}

}  // namespace tolvane::desktop::datasource
