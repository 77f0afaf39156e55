// Helpers for the alternatives of the tagged unions of the value model and syntax tree.
//
// Every tagged union is a struct deriving from std::variant; its alternatives are either model
// types used as the payload directly, or small "arm" structs declared in namespace
// tolvane::sql::arms::<union> and aliased inside the union (Kind::Option, Part::Where). An arm
// without data is a unit arm.
#pragma once

// A unit alternative: no payload, equal to every value of its own type.
#define TOLVANE_UNIT(Name)                        \
  struct Name {                                   \
    bool operator==(const Name&) const = default; \
  }
