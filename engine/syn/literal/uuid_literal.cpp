#include "engine/syn/literal/uuid_literal.h"

#include "engine/sql/text/uuid_text_reader.h"
#include "engine/sql/value/uuid.h"
#include "engine/syn/frame/combinators.h"

namespace tolvane::syn {
// Named inside the anonymous namespace: the sources of a folder are compiled together.
namespace {
namespace uuid_forms {

constexpr QuotedForm kSingle = single_quoted_form("u'");
constexpr QuotedForm kDouble = double_quoted_form("u\"");

}  // namespace uuid_forms
}  // namespace

Outcome<sql::Uuid> uuid_raw(Input in) {
  auto uuid = sql::read_uuid_text(in);
  if (!uuid) return plain(in.substr(uuid.error()));
  return success(in.substr(sql::kUuidTextLength), *uuid);
}

Outcome<sql::Uuid> quoted_uuid(Input in, const QuotedForm& form) { return quoted_value(in, form, uuid_raw); }

Outcome<sql::Uuid> uuid_literal(Input in) {
  return alt(
      in, [](Input i) { return quoted_uuid(i, uuid_forms::kSingle); },
      [](Input i) { return quoted_uuid(i, uuid_forms::kDouble); });
}

}  // namespace tolvane::syn
