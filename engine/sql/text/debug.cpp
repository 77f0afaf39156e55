// The debug text, written once over the field tables: a union shows the name of its alternative
// and then the payload in parentheses (a unit alternative shows the name alone), a record its type
// name and its fields in braces, a tuple its type name and its fields in parentheses. Texts are
// quoted with escapes, lists are in brackets, maps in braces, an absent optional is None.
//
// Diagnostics only: nothing parses this text. Nesting deeper than kMaxDebugDepth is cut with "..", so
// that a hostile value cannot exhaust the stack.
#include "engine/sql/text/debug.h"

#include "engine/iam/types/access_forms.h"
#include "engine/sql/text/definition_forms.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "engine/sql/text/datetime_format.h"
#include "engine/sql/describe/model.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/describe/traits.h"
#include "engine/util/debug_builder.h"
#include "engine/util/debug_text.h"

namespace tolvane::sql {
namespace {

constexpr int kMaxDebugDepth = 200;

using describe::IsBox;
using describe::IsMap;
using describe::IsOptional;
using describe::IsTuple;
using describe::IsVector;
using describe::IsArray;
using describe::IsShared;

// Key material never shows in diagnostics: a user's password hash and signing key are left out
// altogether, a token's or scope's key keeps its field with a placeholder.
enum class Secret : std::uint8_t { kNone, kRedact, kOmit };

// A record's name in the debug text: its type name, but a point of a shape is a coordinate.
template <class T>
constexpr std::string_view debug_record_name() {
  if constexpr (std::is_same_v<T, geo::Point>) {
    return "Coord";
  } else {
    return describe::type_name<T>();
  }
}

template <class T>
constexpr Secret secret_field(std::string_view name) {
  if constexpr (std::is_same_v<T, DefineTokenStatement> || std::is_same_v<T, DefineScopeStatement>) {
    return name == "code" ? Secret::kRedact : Secret::kNone;
  } else if constexpr (std::is_same_v<T, DefineUserStatement>) {
    return name == "hash" || name == "code" ? Secret::kOmit : Secret::kNone;
  } else {
    return Secret::kNone;
  }
}

class DebugWriter {
 public:
  explicit DebugWriter(bool multi_line) : out(multi_line) {}

  util::DebugOut out;

  template <class T>
  void write(const T& x) {
    if (depth_ >= kMaxDebugDepth) {
      out.write("..");
      return;
    }
    ++depth_;
    write_inner(x);
    --depth_;
  }

 private:
  int depth_ = 0;

  template <class T>
  auto writes(const T& x) {
    return [this, &x](util::DebugOut&) { write(x); };
  }

  template <class C>
  void write_list(const C& items) {
    util::DebugList list(out);
    for (const auto& e : items) list.entry(writes(e));
    list.finish();
  }

  template <class T>
  void write_fields(std::string_view type, const T& x, bool named) {
    if (named) {
      util::DebugRecord rec(out, type);
      describe::for_each_field(x, [&](std::string_view name, const auto& member) {
        switch (secret_field<T>(name)) {
          case Secret::kOmit:
            break;
          case Secret::kRedact:
            rec.field(name, [](util::DebugOut& o) { o.write("\"[redacted]\""); });
            break;
          case Secret::kNone:
            rec.field(name, writes(member));
            break;
        }
      });
      rec.finish();
    } else {
      util::DebugTuple tup(out, type);
      describe::for_each_field(x, [&](std::string_view, const auto& member) { tup.field(writes(member)); });
      tup.finish();
    }
  }

  template <class A>
  void wrapped(std::string_view name, const A& a) {
    util::DebugTuple(out, name).field(writes(a)).finish();
  }

  template <class A>
  void write_alternative(std::string_view name, const A& a) {
    if constexpr (describe::Shaped<A>) {
      constexpr auto shape = describe::shape_of<A>();
      if constexpr (shape == describe::Shape::kArmRecord) {
        write_fields(name, a, true);
      } else if constexpr (shape == describe::Shape::kArmTuple) {
        write_fields(name, a, false);
      } else {
        wrapped(name, a);
      }
    } else if constexpr (std::is_empty_v<A> && !describe::Described<A>) {
      out.write(name);  // a unit alternative
    } else {
      wrapped(name, a);
    }
  }

  template <class T>
  void write_inner(const T& x) {
    if constexpr (std::is_same_v<T, bool>) {
      out.write(x ? "true" : "false");
    } else if constexpr (std::is_floating_point_v<T>) {
      out.write(util::float_debug(x));
    } else if constexpr (std::is_arithmetic_v<T>) {
      out.write(fmt::format("{}", x));
    } else if constexpr (std::is_same_v<T, std::string>) {
      out.write(util::quoted(x));
    } else if constexpr (std::is_same_v<T, Decimal>) {
      out.write(x.to_string());
    } else if constexpr (std::is_same_v<T, Regex>) {
      out.write("/" + x.pattern() + "/");
    } else if constexpr (std::is_same_v<T, Duration> || std::is_same_v<T, Datetime> ||
                         std::is_same_v<T, Uuid>) {
      // The type name around the wrapped value's own text.
      util::DebugTuple(out, describe::type_name<T>())
          .field([&](util::DebugOut& o) {
            if constexpr (std::is_same_v<T, Datetime>) {
              o.write(datetime_rfc3339(x));
            } else if constexpr (std::is_same_v<T, Uuid>) {
              o.write(uuid_text(x));
            } else {
              o.write(display(x));
            }
          })
          .finish();
    } else if constexpr (std::is_same_v<T, Value>) {
      // None and Null show their name alone.
      if (x.index() <= 1) {
        out.write(x.index() == 0 ? "None" : "Null");
        return;
      }
      write_union(x);
    } else if constexpr (describe::DescribedEnum<T>) {
      const char* name = boost::describe::enum_to_string(x, nullptr);
      out.write(name ? std::string(name) : fmt::format("{}", static_cast<long long>(x)));
    } else if constexpr (IsBox<T>::value) {
      if (x.empty()) {
        out.write("..");
      } else {
        write(*x);
      }
    } else if constexpr (IsShared<T>::value) {
      if (x) {
        write(*x);
      } else {
        out.write("None");
      }
    } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
      write_list(x);
    } else if constexpr (IsOptional<T>::value) {
      if (x) {
        wrapped("Some", *x);
      } else {
        out.write("None");
      }
    } else if constexpr (IsMap<T>::value) {
      util::DebugMap map(out);
      for (const auto& [k, v] : x) map.entry(writes(k), writes(v));
      map.finish();
    } else if constexpr (IsTuple<T>::value) {
      util::DebugTuple group(out, "");
      std::apply([&](const auto&... member) { (group.field(writes(member)), ...); }, x);
      group.finish();
    } else if constexpr (describe::Union<T>) {
      write_union(x);
    } else if constexpr (describe::Shaped<T>) {
      write_fields(debug_record_name<T>(), x, describe::shape_of<T>() == describe::Shape::kRecord);
    } else if constexpr (std::is_empty_v<T>) {
      // an empty marker without a table shows nothing beyond its alternative's name
    } else {
      static_assert(sizeof(T) == 0, "a type without a debug form");
    }
  }

  template <class U>
  void write_union(const U& x) {
    const auto& v = describe::as_variant(x);
    if (v.valueless_by_exception()) {
      out.write("..");
      return;
    }
    constexpr auto names = describe::union_names<U>();
    std::visit([&](const auto& a) { write_alternative(names[v.index()], a); }, v);
  }
};

template <class T>
std::string render(const T& x, bool multi_line = false) {
  DebugWriter w(multi_line);
  w.write(x);
  return w.out.take();
}

}  // namespace

std::string debug(const Value& value, DebugRequest r) { return render(value, r.multi_line); }
std::string debug(const Thing& thing, DebugRequest r) { return render(thing, r.multi_line); }
std::string debug(const Idiom& idiom, DebugRequest r) { return render(idiom, r.multi_line); }
std::string kind_debug(const Kind& kind, DebugRequest r) { return render(kind, r.multi_line); }
std::string operator_debug(const Operator& op, DebugRequest r) { return render(op, r.multi_line); }
std::string dir_debug(Dir dir) { return render(dir); }
std::string statement_debug(const Statement& s, DebugRequest r) { return render(s, r.multi_line); }
std::string query_debug(const Query& query, DebugRequest r) { return render(query, r.multi_line); }
std::string live_statement_debug(const LiveStatement& live, DebugRequest r) { return render(live, r.multi_line); }

std::string index_kind_debug(const Index& index) { return render(index); }
std::string distance_debug(const Distance& d) { return render(d); }
std::string distance1_debug(const Distance1& d) { return render(d); }

}  // namespace tolvane::sql

namespace tolvane::iam {

std::string resource_debug(const Resource& res) { return sql::render(res); }
std::string resource_kind_debug(ResourceKind kind) { return sql::render(kind); }

}  // namespace tolvane::iam
