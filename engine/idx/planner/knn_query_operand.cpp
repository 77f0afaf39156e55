#include "engine/idx/planner/knn_query_operand.h"

#include <string_view>
#include <vector>

#include "engine/sql/ast/cast.h"
#include "engine/sql/ast/expression.h"
#include "engine/sql/ast/function.h"
#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/ast/subquery.h"
#include "engine/sql/text/display.h"

namespace tolvane::idx {
namespace {

bool knn_operand_names_record(const sql::Param& p) {
  const std::string_view name = p.value.value;
  // $parent is the record of the statement around this one, the same for every record judged here.
  return name == "this" || name == "self";
}

// A step that reads within the value the path has reached, never anything else.
bool knn_operand_plain_step(const sql::Part& part) {
  return std::holds_alternative<sql::Part::All>(part) || std::holds_alternative<sql::Part::Flatten>(part) ||
         std::holds_alternative<sql::Part::Last>(part) || std::holds_alternative<sql::Part::First>(part) ||
         std::holds_alternative<sql::Part::Field>(part) || std::holds_alternative<sql::Part::Index>(part);
}

// The parts still to look at; the answer is "every part reads no record", so the order of the
// walk does not change it, and a value nested to any depth is answered without recursion.
class KnnOperandWalk {
 public:
  explicit KnnOperandWalk(const sql::Value& v) { pending_.push_back(&v); }

  bool run() {
    while (!pending_.empty()) {
      const sql::Value* v = pending_.back();
      pending_.pop_back();
      if (!value(*v)) return false;
    }
    return true;
  }

 private:
  void push(const sql::Value& v) { pending_.push_back(&v); }

  // Whether `v` itself reads no record, its parts pushed to be looked at.
  bool value(const sql::Value& v) {
    return std::visit(
        [&]<class T>(const T& x) -> bool {
          if constexpr (std::is_same_v<T, sql::Value::None> || std::is_same_v<T, sql::Value::Null> ||
                        std::is_same_v<T, bool> || std::is_same_v<T, sql::Number> ||
                        std::is_same_v<T, sql::Strand> || std::is_same_v<T, sql::Duration> ||
                        std::is_same_v<T, sql::Datetime> || std::is_same_v<T, sql::Uuid> ||
                        std::is_same_v<T, sql::Geometry> || std::is_same_v<T, sql::Bytes> ||
                        std::is_same_v<T, sql::Regex> || std::is_same_v<T, sql::Constant> ||
                        std::is_same_v<T, sql::Table>) {
            return true;
          } else if constexpr (std::is_same_v<T, sql::Array>) {
            for (const sql::Value& e : x.values) push(e);
            return true;
          } else if constexpr (std::is_same_v<T, sql::Object>) {
            for (const auto& [key, e] : x.entries) push(e);
            return true;
          } else if constexpr (std::is_same_v<T, sql::Thing>) {
            if (const auto* a = std::get_if<sql::Array>(&x.id)) {
              for (const sql::Value& e : a->values) push(e);
            } else if (const auto* o = std::get_if<sql::Object>(&x.id)) {
              for (const auto& [key, e] : o->entries) push(e);
            }
            return true;
          } else if constexpr (std::is_same_v<T, sql::Param>) {
            return !knn_operand_names_record(x);
          } else if constexpr (std::is_same_v<T, sql::Idiom>) {
            if (x.parts.empty()) return false;
            const auto* start = std::get_if<sql::Part::Start>(&x.parts.front());
            if (start == nullptr) return false;  // a field of the record
            for (std::size_t i = 1; i < x.parts.size(); ++i) {
              if (!knn_operand_plain_step(x.parts[i])) return false;
            }
            push(start->value);
            return true;
          } else if constexpr (std::is_same_v<T, Box<sql::Cast>>) {
            push(x->value);
            return true;
          } else if constexpr (std::is_same_v<T, Box<sql::Function>>) {
            const auto* normal = std::get_if<sql::Function::Normal>(&*x);
            if (normal == nullptr) return false;
            for (const sql::Value& e : normal->args) push(e);
            return true;
          } else if constexpr (std::is_same_v<T, Box<sql::Expression>>) {
            if (const auto* u = std::get_if<sql::Expression::Unary>(&*x)) {
              push(u->v);
              return true;
            }
            const auto& b = std::get<sql::Expression::Binary>(*x);
            // These two ask an index about the record.
            if (std::holds_alternative<sql::Operator::Matches>(b.o) || std::holds_alternative<sql::Operator::Knn>(b.o)) {
              return false;
            }
            push(b.l);
            push(b.r);
            return true;
          } else if constexpr (std::is_same_v<T, Box<sql::Subquery>>) {
            if (const auto* inner = std::get_if<sql::Value>(&*x)) {
              push(*inner);
              return true;
            }
            const auto* select = std::get_if<sql::SelectStatement>(&*x);
            if (select == nullptr) return false;
            // Its other clauses read its own records; only $parent reaches the one judged here.
            if (sql::display(v).find("$parent") != std::string::npos) return false;
            for (const sql::Value& e : select->what.values) push(e);
            if (select->limit) push(select->limit->value);
            if (select->start) push(select->start->value);
            return true;
          } else {
            return false;
          }
        },
        v.variant());
  }

  std::vector<const sql::Value*> pending_;
};

}  // namespace

bool knn_operand_reads_no_record(const sql::Value& operand) { return KnnOperandWalk(operand).run(); }

}  // namespace tolvane::idx
