// Owning handles over the storage library's C objects. Each library object that the adapter
// creates is held by exactly one of these from the moment it is returned, so every path (early
// return, failure, release of the owner) gives it back with the library's own release call.
//
// Internal to engine/kvs: this header brings in the library's C interface, which the rest of the
// engine never sees. Swapping the store means swapping this header's functions.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include <rocksdb/c.h>

#include "engine/rt/memory_account.h"

namespace tolvane::kvs::rocksdb {

namespace detail {
template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* p) const noexcept {
    const rt::OutsideAccount outside;  // the library's memory was taken outside any account
    Release(p);
  }
};
// Objects the library hands out with plain allocation: error texts and snapshot wrappers.
inline void free_library_memory(const void* p) noexcept {
  const rt::OutsideAccount outside;
  rocksdb_free(const_cast<void*>(p));
}
}  // namespace detail

using OptionsPtr = std::unique_ptr<rocksdb_options_t, detail::Releaser<rocksdb_options_destroy>>;
using ReadOptionsPtr = std::unique_ptr<rocksdb_readoptions_t, detail::Releaser<rocksdb_readoptions_destroy>>;
using WriteOptionsPtr = std::unique_ptr<rocksdb_writeoptions_t, detail::Releaser<rocksdb_writeoptions_destroy>>;
using OptimisticTxnOptionsPtr =
    std::unique_ptr<rocksdb_optimistictransaction_options_t,
                    detail::Releaser<rocksdb_optimistictransaction_options_destroy>>;
// Destroying a transaction that was not committed discards its writes.
using TxnPtr = std::unique_ptr<rocksdb_transaction_t, detail::Releaser<rocksdb_transaction_destroy>>;
using IteratorPtr = std::unique_ptr<rocksdb_iterator_t, detail::Releaser<rocksdb_iter_destroy>>;
using PinnedPtr = std::unique_ptr<rocksdb_pinnableslice_t, detail::Releaser<rocksdb_pinnableslice_destroy>>;
// The wrapper that the library returns for a transaction's snapshot. Freeing it releases only the
// wrapper: the snapshot itself belongs to the transaction and lives as long as it.
using SnapshotPtr = std::unique_ptr<const rocksdb_snapshot_t, detail::Releaser<detail::free_library_memory>>;
// An error text the library allocated through its char** out parameter.
using ErrorPtr = std::unique_ptr<char, detail::Releaser<detail::free_library_memory>>;

// Collects the library's error out parameter: pass `out()` to a call, then test `failed()`.
class ErrorSlot {
 public:
  char** out() { return &raw_; }
  bool failed() const { return raw_ != nullptr; }
  // Takes the text; the slot is empty afterwards.
  ErrorPtr take() { return ErrorPtr(std::exchange(raw_, nullptr)); }
  ~ErrorSlot() { detail::free_library_memory(raw_); }
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;

 private:
  char* raw_ = nullptr;
};

inline const char* chars(const std::uint8_t* p) { return reinterpret_cast<const char*>(p); }

}  // namespace tolvane::kvs::rocksdb
