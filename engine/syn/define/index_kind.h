// The kind clause of DEFINE INDEX and its pieces.
//
//   UNIQUE
//   SEARCH [ANALYZER az] BM25[(k1,b)] | VS  [DOC_IDS_ORDER n] [DOC_LENGTHS_ORDER n]
//          [POSTINGS_ORDER n] [TERMS_ORDER n] [DOC_IDS_CACHE n] [DOC_LENGTHS_CACHE n]
//          [POSTINGS_CACHE n] [TERMS_CACHE n] [HIGHLIGHTS]
//   MTREE DIMENSION d [DIST EUCLIDEAN|COSINE|MANHATTAN|MINKOWSKI p] [TYPE F64|F32|I64|I32|I16]
//         [CAPACITY c] [DOC_IDS_ORDER n] [DOC_IDS_CACHE n] [MTREE_CACHE n]
//
// The options come only in the order shown; an option written elsewhere is not read at its place
// and is left for the caller (which then fails on it). Every absent order or cache size is 100,
// an absent capacity 40. Once SEARCH or MTREE and the space after it are read, every miss of the
// clause is final; a DIST, TYPE or CAPACITY part that does not read counts as absent.
// HIGHLIGHTS is the one case-sensitive word.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// UNIQUE, SEARCH ... or MTREE ...; when none starts, the MTREE attempt's recoverable error.
Outcome<sql::Index> index_kind(Input in);
// One or more local idioms separated by commas; a comma not followed by one stays unread.
Outcome<sql::Idioms> index_columns(Input in);

// VS, BM25(k1,b) or BM25 (k1 1.2, b 0.75). The "(" must follow BM25 directly; after it every miss
// is final, a missing ")" the failure UnclosedDelimiter pointing back at the "(".
Outcome<sql::Scoring> scoring_clause(Input in);
// [+-] (digits [. digits] | . digits) [(e|E) [+-] digits] as the nearest 32-bit float; after the
// exponent mark missing digits are final. No digit or "." to start: a recoverable Plain.
Outcome<float> float32_number(Input in);

// EUCLIDEAN, COSINE, MANHATTAN or MINKOWSKI and its order; else the MINKOWSKI error.
Outcome<sql::Distance> mtree_distance(Input in);
// F64, F32, I64, I32 or I16 (any case).
Outcome<sql::VectorType> vector_type_keyword(Input in);

// optional_space, `keyword` (any case), required_space, then an unsigned 32-bit number under cut.
Outcome<std::uint32_t> keyword_number(Input in, std::string_view keyword);
// keyword_number where the keyword or its space is missing: nothing, the input unchanged.
Outcome<std::optional<std::uint32_t>> optional_keyword_number(Input in, std::string_view keyword);
// optional_space, then the exact word HIGHLIGHTS: whether it was there. The space is consumed
// only with the word.
Success<bool> highlights_flag(Input in);

// One or more ASCII digits as an unsigned 16-bit number; none or too large: a recoverable Plain at
// the input.
Outcome<std::uint16_t> unsigned_integer16(Input in);

}  // namespace tolvane::syn
