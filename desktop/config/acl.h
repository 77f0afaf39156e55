// Access control for the shell's plugin commands ("plugin:<plugin>|<command>"): the permission
// manifests of the plugins, the resolved list of grants for the window "main", and the authority
// that decides each call. Built once on the context thread; afterwards the authority is read-only
// and may be consulted from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tolvane::desktop::config {

struct AclPermission {
  std::string identifier;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> scope_allow;  // JSON texts; absent in every permission here
  std::optional<std::vector<std::string>> scope_deny;
  std::optional<std::vector<std::uint8_t>> platforms;
  std::optional<std::uint64_t> extra;
};

struct AclPermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // stored order, not sorted
};

struct AclManifest {
  std::optional<AclPermissionSet> default_permission;
  std::shared_ptr<const nlohmann::ordered_json> global_scope_schema;  // null when absent
  std::map<std::string, AclPermission> permissions;
  std::map<std::string, AclPermissionSet> permission_sets;
};

using ManifestMap = std::map<std::string, AclManifest>;

// A glob over a whole label, case-sensitive: "*" any run without "/", "**" any run, "?" one
// character, "\" escapes the next character; every other character stands for itself.
class LabelPattern {
 public:
  enum class TokenKind : std::uint8_t { Char, AnyChar, AnyRun, AnyRecursive };
  struct Token {
    TokenKind kind = TokenKind::Char;
    char c = 0;
  };
  static std::expected<LabelPattern, std::string> compile(std::string_view source);
  bool matches(std::string_view label) const;
  const std::string& source() const { return source_; }
  const std::vector<Token>& tokens() const { return tokens_; }
  bool is_recursive() const { return recursive_; }

 private:
  std::string source_;
  std::vector<Token> tokens_;
  bool recursive_ = false;
};

enum class OriginKind : std::uint8_t { Local, Remote };

struct ResolvedCommand {
  std::optional<std::uint64_t> scope_id;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  OriginKind context = OriginKind::Local;
  std::string remote_url_pattern;  // remote contexts only: a URL prefix
};

struct ResolvedAcl {
  std::map<std::string, std::vector<ResolvedCommand>> allowed_commands;
  std::map<std::string, std::vector<ResolvedCommand>> denied_commands;
  std::map<std::uint64_t, std::vector<std::string>> command_scope;
  std::vector<std::string> global_scope;
};

// Where a call comes from.
struct CallOrigin {
  std::string window_label;
  std::string webview_label;
  OriginKind kind = OriginKind::Local;
  std::string url;  // the calling page
};

class CommandAuthority {
 public:
  CommandAuthority(ManifestMap manifests, ResolvedAcl acl);

  // True for calls the authority decides: names that begin with "plugin:", or every name when the
  // manifests hold the app's own entry "__app-acl__".
  bool governs(std::string_view command) const;
  // The grants that fit the call, or the refusal "Command <key> not allowed by ACL".
  std::expected<std::vector<const ResolvedCommand*>, std::string> resolve(std::string_view key,
                                                                          const CallOrigin& origin) const;

  const ManifestMap& manifests() const { return manifests_; }
  const std::map<std::string, std::vector<ResolvedCommand>>& allowed() const { return allowed_; }
  const std::map<std::string, std::vector<ResolvedCommand>>& denied() const { return denied_; }
  const std::map<std::uint64_t, std::vector<std::string>>& command_scope() const { return command_scope_; }
  const std::vector<std::string>& global_scope() const { return global_scope_; }

 private:
  ManifestMap manifests_;
  std::map<std::string, std::vector<ResolvedCommand>> allowed_;
  std::map<std::string, std::vector<ResolvedCommand>> denied_;
  std::map<std::uint64_t, std::vector<std::string>> command_scope_;
  std::vector<std::string> global_scope_;
};

// The plugin manifests, keyed "core", "core:app" ... "core:window", "shell".
ManifestMap build_manifests();
// The schema of one shell scope entry (the shell manifest's global scope schema).
nlohmann::ordered_json shell_scope_schema();
// The grants of the window "main": 84 commands, each once, local content only.
std::expected<ResolvedAcl, std::string> build_resolved_acl();

// The error text of a refused plugin call.
std::string not_allowed_by_acl(std::string_view key);

}  // namespace tolvane::desktop::config
