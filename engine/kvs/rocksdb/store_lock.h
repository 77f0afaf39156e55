// Whether a store directory is held by another process, asked before this one opens it.
//
//   if (kvs::rocksdb::store_held_by_another_process(path)) ...   // an open now would be refused
//
// The store's open takes a record lock on the directory's LOCK file and is refused while another
// process has it (err::is_store_held). This only looks: it opens no store, creates nothing (a
// missing directory or LOCK file is a store nobody holds) and takes no lock. Record locks belong
// to a process and end when it closes any descriptor of the file, this look's own too: ask before
// the process opens the store itself, never while it has it open. Any thread.
#pragma once

#include <string_view>

namespace tolvane::kvs::rocksdb {

bool store_held_by_another_process(std::string_view directory);

}  // namespace tolvane::kvs::rocksdb
