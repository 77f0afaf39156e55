#include "engine/dbs/document_pipeline.h"

namespace tolvane::dbs {
namespace {

// The per-record document steps are not built yet; every record ends with this error, so a
// statement never reports success for work it did not do.
class PendingDocumentPipeline final : public DocumentPipeline {
 public:
  Result<sql::Value> process(const Context&, const Options&, kvs::SharedTransaction&, const IterationStatement&,
                             ProcessedRecord) override {
    return fail(err::Unimplemented{"the document pipeline is not available yet"});
  }
};

}  // namespace

DocumentPipeline& default_document_pipeline() {
  static PendingDocumentPipeline pipeline;
  return pipeline;
}

}  // namespace tolvane::dbs
