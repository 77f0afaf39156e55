// The JSON and debug forms of the records inside definitions, under their own names.
#include "engine/sql/text/definition_forms.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/sql/describe/model.h"

namespace tolvane::sql {
namespace engine_sql_text_definition_forms_test {

// Pins the exact JSON and debug text of index kinds, distances, scoring, permissions and other
// parts of definitions. The JSON test calls each writer while its table is built, keeps the
// Result, and turns it into text here only when comparing. A failed Result becomes a string
// starting with "error: ", so it shows up as an ordinary mismatch instead of a read of a value
// that is not there. Because whole strings are compared, field order and spelling are checked
// along with the values.
std::string dumped(const Result<Json>& j) { return j ? j->dump() : "error: " + j.error().to_string(); }

TEST(DefinitionForms, Json) {
  // Manhattan differs from the Euclidean that _distance keeps by default, so the expected text
  // would expose a writer that mixed up the two fields. The remaining fields are left alone and
  // show their defaults, such as F64 and 0.
  MTreeParams mt;
  mt.dimension = 3;
  mt.distance = Distance(Distance::Manhattan{});
  SearchParams search;
  search.az = Ident{"like"};
  search.sc = Scoring(Scoring::Vs{});
  // Only update is set; the other three actions are expected to come out as "None", their default.
  Permissions perms;
  perms.update = Permission::Specific{Value(true)};
  DefineParamStatement param{Ident{"p"}, Value(Strand{"v"}), std::nullopt, Permission::Full{}};
  struct Case {
    std::string name;
    Result<Json> json;
    std::string text;
  };
  // The scoring floats 0.5 and 0.75 are exact in binary, so widening them to double adds no
  // digits. A value such as 0.1f would widen to about 0.100000001 and need a longer expected text.
  const std::vector<Case> cases = {
      {"Idx", index_kind_to_json(Index(Index::Idx{})), R"("Idx")"},
      {"Uniq", index_kind_to_json(Index(Index::Uniq{})), R"("Uniq")"},
      {"Vs", scoring_to_json(Scoring(Scoring::Vs{})), R"("Vs")"},
      {"Bm", scoring_to_json(Scoring(Scoring::Bm{0.5f, 0.75f})), R"({"Bm":{"k1":0.5,"b":0.75}})"},
      {"Bm not finite", scoring_to_json(Scoring(Scoring::Bm{std::numeric_limits<float>::quiet_NaN(), 0.75f})),
       R"({"Bm":{"k1":null,"b":0.75}})"},
      {"Minkowski", distance_to_json(Distance(Distance::Minkowski{Number(std::int64_t{3})})), R"({"Minkowski":{"Int":3}})"},
      {"retired distance", distance1_to_json(Distance1(Distance1::Hamming{})), R"("Hamming")"},
      {"mtree params keep the retired field",
       mtree_params_to_json(mt),
       R"({"dimension":3,"_distance":"Euclidean","distance":"Manhattan","vector_type":"F64","capacity":0,)"
       R"("doc_ids_order":0,"doc_ids_cache":0,"mtree_cache":0})"},
      {"search params", search_params_to_json(search),
       R"({"az":"like","hl":false,"sc":"Vs","doc_ids_order":0,"doc_lengths_order":0,"postings_order":0,"terms_order":0,)"
       R"("doc_ids_cache":0,"doc_lengths_cache":0,"postings_cache":0,"terms_cache":0})"},
      {"index definition without comment",
       define_index_to_json(DefineIndexStatement{Ident{"i"}, Ident{"t"}, {}, Index(Index::Uniq{}), std::nullopt}),
       R"({"name":"i","what":"t","cols":[],"index":"Uniq","comment":null})"},
      {"filter", filter_to_json(Filter(Filter::EdgeNgram{1, 3})), R"({"EdgeNgram":[1,3]})"},
      {"permission", permission_to_json(Permission::Specific{Value(true)}), R"({"Specific":{"Bool":true}})"},
      {"permissions", permissions_to_json(perms),
       R"({"select":"None","create":"None","update":{"Specific":{"Bool":true}},"delete":"None"})"},
      {"param", param_definition_to_json(param),
       R"({"name":"p","value":{"Strand":"v"},"comment":null,"permissions":"Full"})"},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each mismatch, labelled with its case
  // name.
  for (const auto& c : cases) EXPECT_EQ(dumped(c.json), c.text) << c.name;
}

TEST(DefinitionForms, Debug) {
  EXPECT_EQ(index_kind_debug(Index(Index::Idx{})), "Idx");
  EXPECT_EQ(distance_debug(Distance(Distance::Cosine{})), "Cosine");
  EXPECT_EQ(distance_debug(Distance(Distance::Minkowski{Number(std::int64_t{3})})), "Minkowski(Int(3))");
  EXPECT_EQ(distance1_debug(Distance1(Distance1::Euclidean{})), "Euclidean");
  MTreeParams mt;
  mt.dimension = 4;
  mt.distance = Distance(Distance::Euclidean{});
  // F32 is not the default (the JSON test shows F64), so the expected text proves that the
  // assigned type is printed.
  mt.vector_type = VectorType::F32;
  EXPECT_EQ(index_kind_debug(Index(mt)),
            "MTree(MTreeParams { dimension: 4, _distance: Euclidean, distance: Euclidean, vector_type: F32, capacity: 0, "
            "doc_ids_order: 0, doc_ids_cache: 0, mtree_cache: 0 })");
}

}  // namespace engine_sql_text_definition_forms_test
}  // namespace tolvane::sql
