#include "engine/dbs/options.h"

#include <variant>

#include "engine/cnf/max_computation_depth.h"
#include "engine/iam/types/level.h"
#include "engine/iam/policy.h"
#include "engine/iam/types/role.h"

namespace tolvane::dbs {

Options::Options()
    : capabilities_(std::make_shared<const cnf::Capabilities>(cnf::capabilities_default())),
      auth_(std::make_shared<const iam::Auth>()) {}

Options::Options(std::shared_ptr<const iam::Auth> auth, std::shared_ptr<const cnf::Capabilities> capabilities)
    : capabilities_(std::move(capabilities)), auth_(std::move(auth)) {}

Options Options::with_ns(SharedName ns) && {
  ns_ = std::move(ns);
  return std::move(*this);
}

Options Options::with_db(SharedName db) && {
  db_ = std::move(db);
  return std::move(*this);
}

Options Options::with_auth(std::shared_ptr<const iam::Auth> auth) && {
  // An options record always has an actor: a null handle stands for the anonymous one.
  auth_ = auth ? std::move(auth) : std::make_shared<const iam::Auth>();
  return std::move(*this);
}

Options Options::with_force(Force force) && {
  force_ = std::move(force);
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
  copy.force_ = std::move(force);
  return copy;
}

Options Options::with_sender(NotificationSink sender) const {
  Options copy = *this;
  copy.sender_ = std::move(sender);
  return copy;
}

Result<std::string_view> Options::ns() const {
  if (!ns_) return fail(err::NsEmpty{});
  return std::string_view(*ns_);
}

Result<std::string_view> Options::db() const {
  if (!db_) return fail(err::DbEmpty{});
  return std::string_view(*db_);
}

Result<sql::Uuid> Options::id() const {
  if (!id_) return fail(err::Unreachable{"Options::id"});
  return *id_;
}

Result<Options> Options::dive(std::uint8_t cost) const {
  const unsigned sum = static_cast<unsigned>(dive_) + cost;
  const auto depth = static_cast<std::uint8_t>(sum > 255 ? 255 : sum);
  if (depth > cnf::max_computation_depth()) return fail(err::ComputationDepthExceeded{});
  Options copy = *this;
  copy.dive_ = depth;
  return copy;
}

Result<void> Options::is_allowed(iam::Action action, iam::ResourceKind kind, const sql::Base& base) const {
  auto level = std::visit(
      [&](const auto& b) -> Result<iam::Level> {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, sql::Base::Root>) {
          return iam::Level(iam::Level::Root{});
        } else {
          if (!ns_) return fail(err::NsEmpty{});
          if constexpr (std::is_same_v<B, sql::Base::Ns>) {
            return iam::Level(iam::Level::Namespace{*ns_});
          } else {
            if (!db_) return fail(err::DbEmpty{});
            if constexpr (std::is_same_v<B, sql::Base::Db>) {
              return iam::Level(iam::Level::Database{*ns_, *db_});
            } else {
              return iam::Level(iam::Level::Scope{*ns_, *db_, b.name.value});
            }
          }
        }
      },
      static_cast<const sql::Base::variant&>(base));
  if (!level) return fail(std::move(level).error());
  const iam::Resource resource{std::string(), kind, std::move(*level)};
  return iam::check_allowed(*auth_, auth_enabled_, action, resource);
}

bool Options::check_perms(iam::Action action) const {
  if (!perms_) return false;
  const iam::Actor& actor = auth_->actor;
  if (!auth_enabled_ && actor.is_anonymous()) return false;
  const bool covers = std::visit(
      [&](const auto& l) -> bool {
        using L = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<L, iam::Level::Root>) {
          return true;
        } else if constexpr (std::is_same_v<L, iam::Level::Namespace>) {
          return ns_ && *ns_ == l.ns;
        } else if constexpr (std::is_same_v<L, iam::Level::Database>) {
          return ns_ && db_ && *ns_ == l.ns && *db_ == l.db;
        } else {
          return false;  // No and Scope never cover
        }
      },
      static_cast<const iam::Level::variant&>(actor.res.level));
  bool grants = false;
  for (iam::Role role : actor.roles) {
    if (role == iam::Role::Owner || role == iam::Role::Editor) grants = true;
    if (role == iam::Role::Viewer && action == iam::Action::View) grants = true;
  }
  return !(covers && grants);
}

}  // namespace tolvane::dbs
