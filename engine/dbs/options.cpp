/*
 * Builds the settings of a request and answers from them which names and depth apply and what the
 * actor may do. Flags, node id and depth sit in the record itself; the names, actor, force lists,
 * sink and capabilities sit in a part that own_shared() replaces rather than edits. Setters and
 * the && builders change the record they are called on, the const ones a copy. is_allowed() and
 * check_perms() read selection, actor and authentication flag together.
 */
#include "engine/dbs/options.h"

#include <variant>

#include "engine/cnf/max_computation_depth.h"
#include "engine/iam/types/level.h"
#include "engine/iam/policy.h"
#include "engine/iam/types/role.h"

namespace tolvane::dbs {

Options::Options()
    : shared_(std::make_shared<const Shared>(Shared{.capabilities = std::make_shared<const cnf::Capabilities>(
                                                        cnf::capabilities_default()),
                                                    .auth = std::make_shared<const iam::Auth>()})) {}

// Keeps both handles as given. is_allowed() and check_perms() dereference the auth, so it must not
// be null here; only with_auth() replaces a null one.
Options::Options(std::shared_ptr<const iam::Auth> auth, std::shared_ptr<const cnf::Capabilities> capabilities)
    : shared_(std::make_shared<const Shared>(Shared{.capabilities = std::move(capabilities), .auth = std::move(auth)})) {}

// Copies the whole part, even when no other record holds it. The reference points into the part
// that shared_ now holds, so callers write through it at once, before this record is copied and
// the part becomes shared.
Options::Shared& Options::own_shared() {
  // Made here, never shared yet: changing it changes no other record.
  auto own = std::make_shared<Shared>(*shared_);
  Shared& out = *own;
  shared_ = std::move(own);
  return out;
}

void Options::set_ns(SharedName ns) {
  // Compares handles, not texts: the same handle, or null over null, keeps the part, while an
  // equal text in another string makes a new one.
  if (shared_->ns == ns) return;
  own_shared().ns = std::move(ns);
}

void Options::set_db(SharedName db) {
  if (shared_->db == db) return;
  own_shared().db = std::move(db);
}

Options Options::with_ns(SharedName ns) && {
  set_ns(std::move(ns));
  // Moving out leaves this record with a null shared_, so it must be assigned anew before it is
  // asked anything.
  return std::move(*this);
}

Options Options::with_db(SharedName db) && {
  set_db(std::move(db));
  return std::move(*this);
}

Options Options::with_auth(std::shared_ptr<const iam::Auth> auth) && {
  // An options record always has an actor: a null handle stands for the anonymous one.
  own_shared().auth = auth ? std::move(auth) : std::make_shared<const iam::Auth>();
  return std::move(*this);
}

Options Options::with_force(Force force) && {
  if (!(shared_->force == force)) own_shared().force = std::move(force);
  return std::move(*this);
}

Options Options::with_perms(bool perms) const {
  Options copy = *this;
  copy.perms_ = perms;
  return copy;
}

Options Options::with_futures(bool futures) const {
  Options copy = *this;
  copy.futures_ = futures;
  return copy;
}

Options Options::with_projections(bool projections) const {
  Options copy = *this;
  copy.projections_ = projections;
  return copy;
}

Options Options::new_with_force(Force force) const {
  Options copy = *this;
  // Runs own_shared() on the copy, so this record keeps its old part. An equal force leaves both
  // on the same part.
  if (!(copy.shared_->force == force)) copy.own_shared().force = std::move(force);
  return copy;
}

Options Options::with_sender(NotificationSink sender) const {
  Options copy = *this;
  copy.own_shared().sender = std::move(sender);
  return copy;
}

Result<std::string_view> Options::ns() const {
  if (!shared_->ns) return fail(err::NsEmpty{});
  return std::string_view(*shared_->ns);
}

Result<std::string_view> Options::db() const {
  if (!shared_->db) return fail(err::DbEmpty{});
  return std::string_view(*shared_->db);
}

Result<sql::Uuid> Options::id() const {
  if (!id_) return fail(err::Unreachable{"Options::id"});
  return *id_;
}

Result<Options> Options::dive(std::uint8_t cost) const {
  const unsigned sum = static_cast<unsigned>(dive_) + cost;
  // Clamped before narrowing: 120 + 255 is 375, which would wrap to 119 and pass the limit; as 255
  // it is refused.
  const auto depth = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
  if (depth > cnf::max_computation_depth()) return fail(err::ComputationDepthExceeded{});
  Options copy = *this;
  copy.dive_ = depth;
  return copy;
}

Result<void> Options::is_allowed(iam::Action action, iam::ResourceKind kind, const sql::Base& base) const {
  const SharedName& ns = shared_->ns;
  const SharedName& db = shared_->db;
  // The checks nest: Root needs no selection, Ns a namespace, Db and scope both names. With
  // neither selected, a Db base therefore reports NsEmpty.
  auto level = std::visit(
      [&](const auto& b) -> Result<iam::Level> {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, sql::Base::Root>) {
          return iam::Level(iam::Level::Root{});
        } else {
          if (!ns) return fail(err::NsEmpty{});
          if constexpr (std::is_same_v<B, sql::Base::Ns>) {
            return iam::Level(iam::Level::Namespace{*ns});
          } else {
            if (!db) return fail(err::DbEmpty{});
            if constexpr (std::is_same_v<B, sql::Base::Db>) {
              return iam::Level(iam::Level::Database{*ns, *db});
            } else {
              return iam::Level(iam::Level::Scope{*ns, *db, b.name.value});
            }
          }
        }
      },
      static_cast<const sql::Base::variant&>(base));
  if (!level) return fail(std::move(level).error());
  const iam::Resource resource{std::string(), kind, std::move(*level)};
  return iam::check_allowed(*shared_->auth, auth_enabled_, action, resource);
}

bool Options::check_perms(iam::Action action) const {
  if (!perms_) return false;
  const SharedName& ns = shared_->ns;
  const SharedName& db = shared_->db;
  const iam::Actor& actor = shared_->auth->actor;
  if (!auth_enabled_ && actor.is_anonymous()) return false;
  const bool covers = std::visit(
      [&](const auto& l) -> bool {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, iam::Level::Root>) {
          return true;
        } else if constexpr (std::is_same_v<L, iam::Level::Namespace>) {
          // The null test comes first, as an unselected namespace has no text to compare; it
          // counts as not covered.
          return ns && *ns == l.ns;
        } else if constexpr (std::is_same_v<L, iam::Level::Database>) {
          return ns && db && *ns == l.ns && *db == l.db;
        } else {
          return false;  // No and Scope never cover
        }
      },
      static_cast<const iam::Level::variant&>(actor.res.level));
  // One granting role is enough, whatever the others are: Viewer with Editor grants Edit.
  bool grants = false;
  for (iam::Role role : actor.roles) {
    if (role == iam::Role::Owner || role == iam::Role::Editor) grants = true;
    if (role == iam::Role::Viewer && action == iam::Action::View) grants = true;
  }
  // A root Viewer covers the selection but is granted only View, so the answer is false for View
  // and true for Edit.
  return !(covers && grants);
}

}  // namespace tolvane::dbs
