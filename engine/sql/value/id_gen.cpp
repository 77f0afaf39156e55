#include "engine/sql/value/id_gen.h"

#include "engine/sql/text/display.h"
#include "engine/sql/value/ulid.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/util/random.h"

namespace tolvane::sql {

Id id_rand() { return Id(util::random_string(kRandomIdLength, kRandomIdAlphabet)); }

Id id_uuid() { return Id(uuid_text(uuid_v7())); }

Id id_ulid() { return Id(ulid_new()); }

Thing thing_rand(std::string_view tb) { return Thing{std::string(tb), id_rand()}; }

Id id_from_number(const Number& n) {
  switch (n.index()) {
    case 0:
      return Id(std::get<0>(n));
    case 1: {
      // the value text of a float without its "f" suffix (infinities and NaN carry none)
      std::string text = display(Value(n));
      if (!text.empty() && text.back() == 'f') text.pop_back();
      return Id(std::move(text));
    }
    default:
      return Id(std::get<2>(n).to_string());
  }
}

Thing thing_from_texts(std::string_view tb, std::string_view id) {
  return Thing{std::string(tb), Id(std::string(id))};
}

Thing thing_from_table_id(std::string_view tb, Id id) { return Thing{std::string(tb), std::move(id)}; }

std::string random_code() { return util::random_string(kRandomCodeLength, kRandomCodeAlphabet); }

}  // namespace tolvane::sql
