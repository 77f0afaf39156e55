// The value budget: the most memory one statement may hold at once while it runs: the values it
// makes, the copies it works on, what it collects and keeps; and, by a share of it, the largest
// record written, by its stored form. It is counted where memory is taken: the statement runs
// under a memory account (engine/rt/memory_account.h, opened by err::within_budget) that
// operator new charges and operator delete credits on the statement's thread, and an allocation
// that would pass the budget is refused before it is made; the statement then ends with
// TxValueTooLarge. Other threads, and the store's own caches and buffers, are not charged. A
// statement lets go of what it does not keep (the rows before START, the rows an ORDER BY with a
// LIMIT no longer needs).
//
// 256 MiB unless the environment variable NIMBRA_VALUE_BUDGET holds a whole number of bytes; one
// below 1048576 (1 MiB) is raised to it, and that or a text that is no whole number is warned of
// by the variable's name. It is read once, on first use, and kept for the life of the process, so
// the operations that consult it pay no more than a load.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvane::cnf {

inline constexpr std::string_view kValueBudgetVariable = "NIMBRA_VALUE_BUDGET";
inline constexpr std::uint64_t kValueBudgetDefault = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kValueBudgetLeast = std::uint64_t{1} << 20;

// The reading rule, given the variable's text (nullopt when unset): digits only, raised to
// kValueBudgetLeast with a warning; unset or empty gives the default, any other text the default
// with a warning.
std::uint64_t value_budget(std::optional<std::string_view> value);
// The budget in force.
std::uint64_t value_budget();

// The largest record written, by its stored form and by what it holds in memory: a share of the
// budget narrower than any road through a record takes (an UPDATE holds the record as read and as
// changed with their stored forms, and takes one of about a fifth of the budget; a projection or
// an import holds fewer copies), so that a record any road may store, every road may read,
// update, project and import. An export reads outside any statement's account.
inline constexpr std::uint64_t kRecordShareOfBudget = 6;
inline std::uint64_t record_size_limit(std::uint64_t budget) { return budget / kRecordShareOfBudget; }

// The budget the statement running on this thread is held to: the limit of the memory account
// open here, where a statement is run under a smaller one than the process's, and never more than
// value_budget(), so that a record any statement stores every other statement can read. Outside
// any account, value_budget().
std::uint64_t statement_value_budget();

// Where `budget` was set, as a refusal names it: the variable's name for the process's budget,
// "the statement's own" for a smaller one a statement runs under.
std::string_view value_budget_setting(std::uint64_t budget);

}  // namespace tolvane::cnf
