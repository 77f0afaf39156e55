// DocumentPipeline: where the record hand-off sends each record it lets through. One call runs
// the document steps of the statement's kind (SELECT, CREATE, UPDATE, RELATE, DELETE, INSERT) on
// one record and answers what the statement outputs for it, or Ignore when the record yields no
// output, or the record's failure. A retry with another record id is settled inside and never
// reaches the caller.
//
// The production pipeline (default_document_pipeline) is the engine's document module; tests hand
// the iterator a stand-in. Ownership: the iterator borrows the pipeline, which must outlive it.
// Threads: process may be called from any task that owns the record.
#pragma once

#include "engine/dbs/fwd.h"
#include "engine/dbs/iterable.h"
#include "engine/dbs/statement_view.h"
#include "engine/err/result.h"

namespace tolvane::dbs {

class DocumentPipeline {
 public:
  virtual ~DocumentPipeline() = default;
  // The statement's frame, without a current document: the record becomes the document.
  // The record is the callee's to take apart; the caller only releases what is left of it.
  virtual Result<sql::Value> process(const Frame& frame, const IterationStatement& stm, ProcessedRecord&& record) = 0;
};

// The engine's own pipeline; shared, stateless.
DocumentPipeline& default_document_pipeline();

}  // namespace tolvane::dbs
