// The two operators with a payload written inside them.
//
//   @@  @2@                        MATCHES, without or with a match reference (0 to 255); after
//                                  the first "@" anything that does not complete the form ends
//                                  the parse
//   <3>  knn<3>  <3,COSINE>        KNN, angle form: an optional "knn" (any case) directly before
//   <2,MINKOWSKI 3>                "<"; every miss is recoverable (so "< 3" is still LessThan)
//   <|3|>  <|3,EUCLIDEAN|>         KNN, bar form: after "<|" every miss ends the parse
//
// No white space may stand inside either operator, except the required space between MINKOWSKI
// and its order.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<sql::Operator> match_operator(Input in);
Outcome<sql::Operator> knn_operator(Input in);
// One distance name: CHEBYSHEV, COSINE, EUCLIDEAN, HAMMING, JACCARD, MANHATTAN, MINKOWSKI with
// its order, PEARSON (any case, prefix only; the caller checks what follows).
Outcome<sql::Distance> knn_distance(Input in);
// "MINKOWSKI" (any case), required_space, an unsigned 32-bit order: Minkowski with an Int.
Outcome<sql::Distance> minkowski_distance(Input in);
// "," directly followed by a distance; no comma, or no distance after it: nothing, and the comma
// stays unread.
Outcome<std::optional<sql::Distance>> knn_distance_suffix(Input in);
// One or more ASCII digits as an unsigned 32-bit number; none or too large: a recoverable Plain at
// the input.
Outcome<std::uint32_t> unsigned_integer32(Input in);

}  // namespace tolvane::syn
