// ViewFeed: marks the writes the table-view step makes into a view table, and the rebuild of a
// view from its source tables (a source may be a view), so that the pipeline can refuse every
// other write aimed at a table defined as a view.
//
// The mark is held per thread for the span of one view write: the view step's statements run on
// the thread of the record that feeds them, and a statement's own records (PARALLEL or not) are
// processed on that thread too. Marks nest: a view fed by a view marks its own table inside.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tolvane::doc {

class ViewFeed {
 public:
  explicit ViewFeed(std::string view) : view_(std::move(view)), previous_(fed()) { fed() = view_; }
  ~ViewFeed() { fed() = previous_; }
  ViewFeed(const ViewFeed&) = delete;
  ViewFeed& operator=(const ViewFeed&) = delete;
  ViewFeed(ViewFeed&&) = delete;
  ViewFeed& operator=(ViewFeed&&) = delete;

  // Whether the current thread is inside a view step's write into the view table `table`.
  static bool feeding(std::string_view table) { return fed().data() != nullptr && fed() == table; }

 private:
  static std::string_view& fed() {
    thread_local std::string_view current;
    return current;
  }

  std::string view_;
  std::string_view previous_;
};

}  // namespace tolvane::doc
