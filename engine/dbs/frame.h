// Frame: what a compute is handed, in one small value: the statement's context, its options, the
// shared transaction and the current document (the record being processed; null when there is
// none).
//
// A frame borrows everything it names: the caller keeps the context, options, transaction and
// document alive for as long as the frame or any frame made from it is in use. It is cheap to copy,
// so a compute that changes one part hands down a new frame (with, with_doc) and leaves its own as
// it was. The helpers refuse temporaries, which would not outlive the frame.
//
// Threads: a frame is as shareable as what it names; the transaction is used under its own lock.
#pragma once

#include "engine/dbs/fwd.h"
#include "engine/kvs/fwd.h"

namespace tolvane::dbs {

class Frame {
 public:
  Frame(const Context& ctx, const Options& opt, kvs::SharedTransaction& txn,
        const eval::CurrentDoc* doc = nullptr)
      : ctx_(&ctx), opt_(&opt), txn_(&txn), doc_(doc) {}
  Frame(const Context&&, const Options&, kvs::SharedTransaction&, const eval::CurrentDoc* = nullptr) = delete;
  Frame(const Context&, const Options&&, kvs::SharedTransaction&, const eval::CurrentDoc* = nullptr) = delete;
  Frame(const Context&&, const Options&&, kvs::SharedTransaction&, const eval::CurrentDoc* = nullptr) = delete;

  const Context& ctx() const { return *ctx_; }
  const Options& opt() const { return *opt_; }
  kvs::SharedTransaction& txn() const { return *txn_; }
  const eval::CurrentDoc* doc() const { return doc_; }

  // The same frame with other options, another context or another current document.
  Frame with(const Options& opt) const {
    Frame f = *this;
    f.opt_ = &opt;
    return f;
  }
  Frame with(const Context& ctx) const {
    Frame f = *this;
    f.ctx_ = &ctx;
    return f;
  }
  Frame with(const Options&&) const = delete;
  Frame with(const Context&&) const = delete;
  Frame with_doc(const eval::CurrentDoc* doc) const {
    Frame f = *this;
    f.doc_ = doc;
    return f;
  }

 private:
  const Context* ctx_;
  const Options* opt_;
  kvs::SharedTransaction* txn_;
  const eval::CurrentDoc* doc_;
};

}  // namespace tolvane::dbs
