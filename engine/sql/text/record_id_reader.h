// Whether a text reads back, as a whole, as a record id (person:1, person:{ a: 1 }, ...). The text
// display writes such a text with the s prefix, so that it stays a string when it is read back.
//
// Answering takes the query grammar (an object or array id holds any value), which sits above the
// model; so the parser installs its reader here before main (engine/syn/frame/entries.cpp) and the model
// only asks. The slot is one atomic pointer: any thread may ask; installing is for start-up and tests.
#pragma once

#include <string_view>

namespace tolvane::sql {

using RecordIdReader = bool (*)(std::string_view text);

// Puts `reader` in the slot (nullptr empties it) and answers the reader it replaces.
RecordIdReader install_record_id_reader(RecordIdReader reader);

// A text without a ':' is never a record id and no reader is asked. With the slot empty (a program
// without the parser) every text with a ':' counts as one: the prefix is then at worst redundant.
bool reads_as_record_id(std::string_view text);

}  // namespace tolvane::sql
