// The one shared datasource of the process: a cell that is empty until the first data command
// opens the datasource, and set for ever after.
//
//   DatasourceCell cell;                                     // usually one per process
//   DataResult<std::shared_ptr<const LocalDatasource>> ds = cell.get();
//
// Exactly one caller opens at a time (it holds the cell's one permit); the others wait for it.
// A failed open leaves the cell empty and gives the permit back, so the next waiter (or the next
// command) opens afresh with a new client. Once set, get() reads one flag and copies one shared
// reference; nothing clears or replaces the value.
//
// Threads: get() from any number of threads at once; waiting blocks the calling thread (the
// commands run on threads of their own, never on the window thread).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "desktop/datasource/local_datasource.h"

namespace tolvane::desktop::datasource {

class DatasourceCell {
 public:
  explicit DatasourceCell(DatasourceConfig config = {}) : config_(std::move(config)) {}
  DatasourceCell(const DatasourceCell&) = delete;
  DatasourceCell& operator=(const DatasourceCell&) = delete;

  // The shared datasource, opening it first when the cell is empty; the open's error otherwise.
  DataResult<std::shared_ptr<const LocalDatasource>> get();

  bool is_set() const { return set_.load(std::memory_order_acquire); }
  // Ends the engine request running for a command now, and every later one, with the engine's
  // cancel error (the app closing); nothing when the datasource was never opened.
  void cancel_running() const;
  // How many callers are waiting for the permit right now (for tests that stage a race).
  std::size_t waiting() const { return waiting_.load(std::memory_order_acquire); }
  // How many opens have been started so far.
  std::size_t opens() const { return opens_.load(std::memory_order_acquire); }

 private:
  const DatasourceConfig config_;
  std::mutex permit_;
  std::atomic<bool> set_{false};
  std::shared_ptr<const LocalDatasource> value_;  // written once, before set_
  std::atomic<std::size_t> waiting_{0};
  std::atomic<std::size_t> opens_{0};
};

}  // namespace tolvane::desktop::datasource
