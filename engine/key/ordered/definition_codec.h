// Definitions and access records in the order-preserving key encoding: the named entry points of
// the one codec of value_codec.h, for values that hold a DEFINE statement or a live query's auth.
//
// Layouts (no revisions, no names; the general rules of value_codec.h):
//   DefineIndexStatement  name 0x00, what 0x00, each col then 0x01, Index, comment (0x00 | 0x01 text 0x00)
//   Index                 u32 variant (Idx 0, Uniq 1, Search 2, MTree 3), then the parameters
//   SearchParams          az 0x00, hl byte, Scoring, the eight u32 fields
//   Scoring               u32 variant; Bm then k1 and b as ordered f32
//   MTreeParams           dimension u16, _distance, distance, vector_type u32, capacity u16, three u32
//   Distance, Distance1   u32 variant; Minkowski then its Number
//   ResourceKind          u32 index (0 to 14)
//   Level                 u32 index (No 0 .. Scope 4), then ns, db, sc texts as the level has them
//   Resource              id 0x00, kind, level
//   Actor                 res, then each role's u32 index, then 0x01
//
// Writers refuse a text holding 0x00 (it would read back as another text); nothing else fails.
// Readers fail with the key decoder's errors (a record read with fewer fields than its own:
// ordered_read_fields of record_codec.h): too few bytes for an index is Io "failed to fill
// whole buffer", an index out of range "invalid value: integer `n`, expected variant index
// 0 <= i < count". Plain functions; any thread.
#pragma once

#include "engine/key/ordered/reader.h"
#include "engine/key/ordered/writer.h"
#include "engine/sql/fwd.h"

namespace tolvane::key::ordered {

// --- definitions ---

EncodeResult<void> define_index_ordered_write(const sql::DefineIndexStatement& d, KeyBytes& out);
EncodeResult<void> analyzer_definition_ordered_write(const sql::DefineAnalyzerStatement& d, KeyBytes& out);
EncodeResult<void> event_definition_ordered_write(const sql::DefineEventStatement& d, KeyBytes& out);
EncodeResult<void> param_definition_ordered_write(const sql::DefineParamStatement& d, KeyBytes& out);
EncodeResult<void> index_kind_ordered_write(const sql::Index& index, KeyBytes& out);
EncodeResult<void> search_params_ordered_write(const sql::SearchParams& p, KeyBytes& out);
EncodeResult<void> mtree_params_ordered_write(const sql::MTreeParams& p, KeyBytes& out);
EncodeResult<void> scoring_ordered_write(const sql::Scoring& s, KeyBytes& out);
EncodeResult<void> distance_ordered_write(const sql::Distance& d, KeyBytes& out);
EncodeResult<void> distance1_ordered_write(const sql::Distance1& d, KeyBytes& out);
EncodeResult<void> permissions_ordered_write(const sql::Permissions& p, KeyBytes& out);

// A DEFINE statement: u32 kind (Namespace 0 .. Model 12), then the definition's fields.
DecodeResult<sql::DefineStatement> define_statement_ordered_read(Reader& in);
DecodeResult<sql::DefineIndexStatement> define_index_ordered_read(Reader& in);
DecodeResult<sql::DefineAnalyzerStatement> define_analyzer_ordered_read(Reader& in);
DecodeResult<sql::DefineEventStatement> define_event_ordered_read(Reader& in);
DecodeResult<sql::DefineParamStatement> define_param_ordered_read(Reader& in);
DecodeResult<sql::Index> index_kind_ordered_read(Reader& in);
DecodeResult<sql::SearchParams> search_params_ordered_read(Reader& in);
DecodeResult<sql::MTreeParams> mtree_params_ordered_read(Reader& in);
DecodeResult<sql::Scoring> scoring_ordered_read(Reader& in);
DecodeResult<sql::Distance> distance_ordered_read(Reader& in);
DecodeResult<sql::Distance1> distance1_ordered_read(Reader& in);
DecodeResult<sql::Permission> permission_ordered_read(Reader& in);
DecodeResult<sql::Permissions> permissions_ordered_read(Reader& in);

// --- access records ---

EncodeResult<void> resource_kind_ordered_write(iam::ResourceKind kind, KeyBytes& out);
EncodeResult<void> level_ordered_write(const iam::Level& level, KeyBytes& out);
EncodeResult<void> resource_ordered_write(const iam::Resource& res, KeyBytes& out);
EncodeResult<void> actor_ordered_write(const iam::Actor& actor, KeyBytes& out);

DecodeResult<iam::ResourceKind> resource_kind_ordered_read(Reader& in);
DecodeResult<iam::Level> level_ordered_read(Reader& in);
DecodeResult<iam::Resource> resource_ordered_read(Reader& in);
DecodeResult<iam::Actor> actor_ordered_read(Reader& in);

}  // namespace tolvane::key::ordered
