#include "engine/dbs/document_pipeline.h"

#include "engine/doc/document.h"

namespace tolvane::dbs {
namespace {

// The engine's pipeline: each record becomes a document and runs its statement kind's sequence.
class DocumentSteps final : public DocumentPipeline {
 public:
  Result<sql::Value> process(const Frame& frame, const IterationStatement& stm, ProcessedRecord&& record) override {
    return doc::Document::process(frame, stm, std::move(record));
  }
};

}  // namespace

DocumentPipeline& default_document_pipeline() {
  static DocumentSteps pipeline;
  return pipeline;
}

}  // namespace tolvane::dbs
