/*
 * Copies, assigns, destroys, shows and compares a type-erased value by calling through its table
 * of operations, and only while a value is present.
 */
#include "engine/err/held.h"

namespace tolvane::err {

Held::Held(const Held& other) : ops_(other.ops_), p_(other.p_ ? other.ops_->copy(other.p_) : nullptr) {}

Held& Held::operator=(const Held& other) {
  if (this != &other) {
    // Copying first means a throwing copy leaves this value untouched; the old value then dies
    // with the temporaries.
    Held copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Held& Held::operator=(Held&& other) noexcept {
  std::swap(ops_, other.ops_);
  std::swap(p_, other.p_);
  return *this;
}

Held::~Held() {
  if (p_) ops_->destroy(p_);
}

std::string Held::display() const { return p_ ? ops_->display(p_) : std::string(); }

std::string Held::debug() const { return p_ ? ops_->debug(p_) : std::string(); }

bool operator==(const Held& a, const Held& b) {
  if (a.p_ == nullptr || b.p_ == nullptr) return a.p_ == b.p_;
  return a.ops_ == b.ops_ && a.ops_->equal(a.p_, b.p_);
}

}  // namespace tolvane::err
