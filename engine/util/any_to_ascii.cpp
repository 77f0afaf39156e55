/*
 * Creates the ICU transliterator on a thread's first call and lends it out; the thread keeps
 * ownership, so callers must not delete it.
 */
#include "engine/util/any_to_ascii.h"

#include <memory>

namespace tolvane::util {

const icu::Transliterator* any_to_ascii_transliterator() {
  // The initializer runs once per thread, so a failed creation stays null there and is not
  // retried.
  thread_local std::unique_ptr<icu::Transliterator> made = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) t.reset();
    return t;
  }();
  return made.get();
}

}  // namespace tolvane::util
