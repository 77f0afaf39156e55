// Forward declarations of the execution layer's types, for headers that only hold or pass them:
// what a compute is handed (context, options, frame, current document) and the pieces a data
// statement runs through.
#pragma once

#include <cstdint>

namespace tolvane::dbs {

class Context;
class Options;
// What a compute is handed: context, options, transaction and current document (frame.h).
class Frame;
class Datastore;
class Executor;
class Iterator;
class Processor;
class DocumentPipeline;
class IterationStatement;
enum class IterationKind : std::uint8_t;
struct ProcessedRecord;

}  // namespace tolvane::dbs

namespace tolvane::eval {

// The record a statement is processing, as evaluation sees it (engine/eval/current_doc.h).
struct CurrentDoc;

}  // namespace tolvane::eval
