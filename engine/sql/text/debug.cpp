// The debug text, written once over the field tables: a union shows the name of its alternative
// and then the payload in parentheses (a unit alternative shows the name alone), a record its type
// name and its fields in braces, a tuple its type name and its fields in parentheses. Texts are
// quoted with escapes, lists are in brackets, maps in braces, an absent optional is None.
//
// Diagnostics only: nothing parses this text. Nesting deeper than kMaxDepth is cut with "..", so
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
#include "engine/util/debug_text.h"

namespace tolvane::sql {
namespace {

constexpr int kMaxDepth = 200;

using describe::IsBox;
using describe::IsMap;
using describe::IsOptional;
using describe::IsTuple;
using describe::IsVector;
using describe::IsArray;
using describe::IsShared;

// Key material of tokens, scopes and users never shows in diagnostics.
template <class T>
constexpr bool secret_field(std::string_view name) {
  if constexpr (std::is_same_v<T, DefineTokenStatement> || std::is_same_v<T, DefineScopeStatement>) {
    return name == "code";
  } else if constexpr (std::is_same_v<T, DefineUserStatement>) {
    return name == "hash" || name == "code";
  } else {
    return false;
  }
}

class Writer {
 public:
  std::string out;

  template <class T>
  void write(const T& x) {
    if (depth_ >= kMaxDepth) {
      out += "..";
      return;
    }
    ++depth_;
    write_inner(x);
    --depth_;
  }

 private:
  int depth_ = 0;

  template <class C>
  void write_list(const C& items, char open, char close) {
    out.push_back(open);
    bool first = true;
    for (const auto& e : items) {
      if (!first) out += ", ";
      first = false;
      write(e);
    }
    out.push_back(close);
  }

  template <class T>
  void write_fields(const T& x, bool named) {
    out += named ? " { " : "(";
    bool first = true;
    describe::for_each_field(x, [&](std::string_view name, const auto& member) {
      if (!first) out += ", ";
      first = false;
      if (named) {
        out += name;
        out += ": ";
      }
      if (secret_field<T>(name)) {
        out += "\"[redacted]\"";
      } else {
        write(member);
      }
    });
    out += named ? " }" : ")";
  }

  template <class A>
  void write_alternative(std::string_view name, const A& a) {
    out += name;
    if constexpr (describe::Shaped<A>) {
      constexpr auto shape = describe::shape_of<A>();
      if constexpr (shape == describe::Shape::kArmRecord) {
        if constexpr (describe::field_count<A> > 0) write_fields(a, true);
      } else if constexpr (shape == describe::Shape::kArmTuple) {
        if constexpr (describe::field_count<A> > 0) write_fields(a, false);
      } else {
        out.push_back('(');
        write(a);
        out.push_back(')');
      }
    } else if constexpr (std::is_empty_v<A> && !describe::Described<A>) {
      // a unit alternative
    } else {
      out.push_back('(');
      write(a);
      out.push_back(')');
    }
  }

  template <class T>
  void write_inner(const T& x) {
    if constexpr (std::is_same_v<T, bool>) {
      out += x ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
      out += util::float_debug(x);
    } else if constexpr (std::is_arithmetic_v<T>) {
      out += fmt::format("{}", x);
    } else if constexpr (std::is_same_v<T, std::string>) {
      out += util::quoted(x);
    } else if constexpr (std::is_same_v<T, Decimal>) {
      out += x.to_string();
    } else if constexpr (std::is_same_v<T, Regex>) {
      out += "/" + x.pattern() + "/";
    } else if constexpr (std::is_same_v<T, Duration> || std::is_same_v<T, Datetime> ||
                         std::is_same_v<T, Uuid>) {
      // The type name around the wrapped value's own text.
      out += describe::type_name<T>();
      out.push_back('(');
      if constexpr (std::is_same_v<T, Datetime>) {
        out += datetime_rfc3339(x);
      } else if constexpr (std::is_same_v<T, Uuid>) {
        out += uuid_text(x);
      } else {
        out += display(x);
      }
      out.push_back(')');
    } else if constexpr (std::is_same_v<T, Value>) {
      // None and Null show their name alone.
      if (x.index() <= 1) {
        out += x.index() == 0 ? "None" : "Null";
        return;
      }
      write_union(x);
    } else if constexpr (describe::DescribedEnum<T>) {
      const char* name = boost::describe::enum_to_string(x, nullptr);
      out += name ? name : fmt::format("{}", static_cast<long long>(x));
    } else if constexpr (IsBox<T>::value) {
      if (x.empty()) {
        out += "..";
      } else {
        write(*x);
      }
    } else if constexpr (IsShared<T>::value) {
      if (x) {
        write(*x);
      } else {
        out += "None";
      }
    } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
      write_list(x, '[', ']');
    } else if constexpr (IsOptional<T>::value) {
      if (x) {
        out += "Some(";
        write(*x);
        out.push_back(')');
      } else {
        out += "None";
      }
    } else if constexpr (IsMap<T>::value) {
      out.push_back('{');
      bool first = true;
      for (const auto& [k, v] : x) {
        if (!first) out += ", ";
        first = false;
        write(k);
        out += ": ";
        write(v);
      }
      out.push_back('}');
    } else if constexpr (IsTuple<T>::value) {
      out.push_back('(');
      bool first = true;
      std::apply(
          [&](const auto&... member) {
            ((out += first ? "" : ", ", first = false, write(member)), ...);
          },
          x);
      out.push_back(')');
    } else if constexpr (describe::Union<T>) {
      write_union(x);
    } else if constexpr (describe::Shaped<T>) {
      out += describe::type_name<T>();
      write_fields(x, describe::shape_of<T>() == describe::Shape::kRecord);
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
      out += "..";
      return;
    }
    constexpr auto names = describe::union_names<U>();
    std::visit([&](const auto& a) { write_alternative(names[v.index()], a); }, v);
  }
};

template <class T>
std::string render(const T& x) {
  Writer w;
  w.write(x);
  return std::move(w.out);
}

}  // namespace

std::string debug(const Value& value) { return render(value); }
std::string debug(const Thing& thing) { return render(thing); }
std::string debug(const Idiom& idiom) { return render(idiom); }

std::string index_kind_debug(const Index& index) { return render(index); }
std::string distance_debug(const Distance& d) { return render(d); }
std::string distance1_debug(const Distance1& d) { return render(d); }

}  // namespace tolvane::sql

namespace tolvane::iam {

std::string resource_debug(const Resource& res) { return sql::render(res); }
std::string resource_kind_debug(ResourceKind kind) { return sql::render(kind); }

}  // namespace tolvane::iam
