// The outside forms of the access records (Actor, Resource, ResourceKind, Level), for a live
// query's auth that is stored, keyed or shown. The key forms are in key/ordered/definition_codec.h.
//
// JSON: ResourceKind and Role their names ("Table", "Owner"); Level "No", "Root",
// {"Namespace": "ns"}, {"Database": ["ns", "db"]}, {"Scope": ["ns", "db", "sc"]}; Resource the
// array [id, kind, level]; Actor {"res": ..., "roles": [...]}.
// Debug: a kind its name (Table); a resource Resource("root", Actor, Database("ns", "db")).
// Stored: an Actor is revision 1, its res (revision 1, id, kind, level), then its roles; the
// readers fail with RevisionError Deserialize ("Unknown 'Actor' variant 2." and the like).
//
// The forms are written once over the records' field tables: the JSON functions live with the JSON
// writer (sql/json/value_json.cpp), the debug ones with the debug writer (sql/debug.cpp), the
// stored ones with the definitions' codec (sql/stored/definitions.cpp). Pure; thread-safe.
#pragma once

#include <string>

#include "engine/err/result.h"
#include "engine/iam/types/actor.h"
#include "engine/sql/json/json.h"
#include "engine/sql/stored/reader.h"
#include "engine/sql/stored/revision_error.h"
#include "engine/sql/stored/writer.h"

namespace tolvane::iam {

// The JSON writer fails only on nesting too deep, which these flat records never reach.
Result<sql::Json> actor_to_json(const Actor& actor);
Result<sql::Json> resource_to_json(const Resource& res);
Result<sql::Json> resource_kind_to_json(ResourceKind kind);
Result<sql::Json> level_to_json(const Level& level);

std::string resource_debug(const Resource& res);
std::string resource_kind_debug(ResourceKind kind);

sql::stored::RevisionResult<void> actor_revisioned_write(const Actor& actor, sql::stored::StoredBytes& out);
sql::stored::RevisionResult<Actor> actor_revisioned_read(sql::stored::StoredReader& in);

}  // namespace tolvane::iam
