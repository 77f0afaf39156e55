// Capabilities: which built-in functions and network targets a query may use.
//
// A function target is a family ("string") with an optional name ("len", "is::alpha"); a target
// without a name stands for the whole family. A list matches nothing, everything, or a set.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvane::cnf {

struct FuncTarget {
  std::string family;
  std::optional<std::string> name;
  bool operator==(const FuncTarget&) const = default;
};

// "string::*" and "string" are the family string; "string::is::alpha" is family string, name
// is::alpha. Every "::*" is dropped first.
FuncTarget func_target_parse(std::string_view text);

// A network target as written in the allow and deny lists (host, host:port or a network); its
// matching belongs to the network built-ins.
struct NetTarget {
  std::string text;
  bool operator==(const NetTarget&) const = default;
};

template <class T>
struct Targets {
  struct None {
    bool operator==(const None&) const = default;
  };
  struct All {
    bool operator==(const All&) const = default;
  };
  using Some = std::vector<T>;
  std::variant<None, Some, All> list = None{};
  bool operator==(const Targets&) const = default;
};

// Whether `targets` admits the function `target`: a whole-family entry admits the family and each
// of its functions; a named entry admits only that function.
bool targets_match(const Targets<FuncTarget>& targets, const FuncTarget& target);

struct Capabilities {
  bool scripting = false;
  bool guest_access = false;
  bool live_query_notifications = true;
  std::shared_ptr<const Targets<FuncTarget>> allow_funcs;
  std::shared_ptr<const Targets<FuncTarget>> deny_funcs;
  std::shared_ptr<const Targets<NetTarget>> allow_net;
  std::shared_ptr<const Targets<NetTarget>> deny_net;

  // Admitted when allowed and not denied.
  bool allows_function(const FuncTarget& target) const;
  bool allows_function_name(std::string_view name) const { return allows_function(func_target_parse(name)); }
};

// Every function allowed, none denied, no network target allowed or denied; scripting and guest
// access off, live-query notifications on.
Capabilities capabilities_default();

}  // namespace tolvane::cnf
