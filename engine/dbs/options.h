// Options: the settings under which one request runs: who acts (`auth`), the selected namespace
// and database, the node id of the datastore, what the request may do (capabilities, permission,
// live-query and strict settings), how the document pipeline behaves (force and import modes), how
// values are computed (futures, projections) and how deep nested computation has gone.
//
// The datastore makes one per request; the executor changes its own record only at USE (set_ns,
// set_db), OPTION (with_force, set_import) and once for the notification sender; every narrower
// computation works on a changed copy (with_perms, with_futures, dive, ...), which never changes
// the record it came from.
//
// Ownership: everything that holds storage (the namespace and database texts, the Auth, the
// Capabilities, the force lists and the notification sink) sits in one immutable part shared by
// reference count; a change to one of them makes a new part for the record changed (the sink's
// copy there is one more sender). So copying an Options, as every nested computation and record
// does, raises one count and releasing it lowers one; the last copy holding a sender closes the
// notification channel and its receiver sees the end.
// Threads: immutable once shared; copies may be held and released on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cnf/capabilities.h"
#include "engine/dbs/force.h"
#include "engine/dbs/notification_sink.h"
#include "engine/err/result.h"
#include "engine/iam/types/action.h"
#include "engine/iam/types/auth.h"
#include "engine/iam/types/resource.h"
#include "engine/sql/ast/base.h"
#include "engine/sql/value/uuid.h"

namespace tolvane::dbs {

// A selected namespace or database name, shared by every copy; null when none is selected.
using SharedName = std::shared_ptr<const std::string>;

class Options {
 public:
  // The defaults: no node id, namespace, database or sender; depth 0; Force::None; permissions
  // checked and authentication enforced; strict, import, futures, projections and live off; a new
  // anonymous Auth and new default Capabilities.
  Options();
  // The same defaults with these shared parts in place of new ones (a datastore's, made once for
  // all its requests).
  Options(std::shared_ptr<const iam::Auth> auth, std::shared_ptr<const cnf::Capabilities> capabilities);

  // --- builders on a record being handed over (the previous part is released) ---
  Options with_ns(SharedName ns) &&;
  Options with_db(SharedName db) &&;
  Options with_auth(std::shared_ptr<const iam::Auth> auth) &&;
  Options with_force(Force force) &&;

  // --- setters on the executor's and the datastore's own record ---
  void set_ns(SharedName ns);
  void set_db(SharedName db);
  void set_id(std::optional<sql::Uuid> id) { id_ = id; }
  void set_strict(bool strict) { strict_ = strict; }
  void set_import(bool import) { import_ = import; }
  void set_live(bool live) { live_ = live; }
  void set_auth_enabled(bool enabled) { auth_enabled_ = enabled; }

  // --- copies with one part changed ---
  Options with_perms(bool perms) const;
  Options with_futures(bool futures) const;
  Options with_projections(bool projections) const;
  Options new_with_force(Force force) const;
  Options with_sender(NotificationSink sender) const;

  // --- queries ---

  // The selected namespace or database. Asking without a selection is NsEmpty or DbEmpty, so a
  // statement that skipped its own check fails instead of running against nothing.
  Result<std::string_view> ns() const;
  Result<std::string_view> db() const;
  const SharedName& selected_ns() const { return shared_->ns; }
  const SharedName& selected_db() const { return shared_->db; }
  // The node id; Unreachable "Options::id" when none is set.
  Result<sql::Uuid> id() const;

  // A copy one level deeper: depth + cost (saturating at 255); ComputationDepthExceeded past the
  // limit of 120 (exactly 120 is allowed). Nested values cost 1, iteration passes 4.
  Result<Options> dive(std::uint8_t cost) const;
  std::uint8_t depth() const { return dive_; }

  // Whether the actor may perform `action` on a resource of `kind` at `base`. The base's
  // selection is checked first, whatever the authentication settings: NsEmpty, then DbEmpty.
  // Then, unless authentication is off and the actor anonymous, the access policy decides
  // (IamError on a refusal).
  Result<void> is_allowed(iam::Action action, iam::ResourceKind kind, const sql::Base& base) const;
  // Whether table and field permission clauses must be evaluated for `action`: false when
  // permissions are off, or authentication is off for an anonymous actor, or the actor's level
  // covers the selection and its roles grant the action (View: Viewer, Editor or Owner; Edit:
  // Editor or Owner).
  bool check_perms(iam::Action action) const;

  const Force& force() const { return shared_->force; }
  bool perms() const { return perms_; }
  bool strict() const { return strict_; }
  bool import() const { return import_; }
  bool futures() const { return futures_; }
  bool projections() const { return projections_; }
  bool auth_enabled() const { return auth_enabled_; }
  bool live() const { return live_; }
  const std::optional<NotificationSink>& sender() const { return shared_->sender; }
  const std::shared_ptr<const iam::Auth>& auth() const { return shared_->auth; }
  const std::shared_ptr<const cnf::Capabilities>& capabilities() const { return shared_->capabilities; }

 private:
  std::optional<sql::Uuid> id_;
  std::uint8_t dive_ = 0;
  bool perms_ = true;
  bool strict_ = false;
  bool import_ = false;
  bool futures_ = false;
  bool projections_ = false;
  bool auth_enabled_ = true;
  bool live_ = false;
  // What holds storage; released from the bottom up: namespace, database, auth, force lists,
  // sender, capabilities.
  struct Shared {
    std::shared_ptr<const cnf::Capabilities> capabilities;
    std::optional<NotificationSink> sender;
    Force force;
    std::shared_ptr<const iam::Auth> auth;
    SharedName db;
    SharedName ns;
  };
  // A part of this record's own to change: a new one where another record shares it.
  Shared& own_shared();
  std::shared_ptr<const Shared> shared_;
};

}  // namespace tolvane::dbs
