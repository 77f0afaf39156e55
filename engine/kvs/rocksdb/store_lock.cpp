#include "engine/kvs/rocksdb/store_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace tolvane::kvs::rocksdb {

bool store_held_by_another_process(std::string_view directory) {
  // The library's name for the lock file of every store directory.
  const std::string lock = std::string(directory) + "/LOCK";
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The lock the open would ask for (the whole file, for writing); F_GETLK answers the one that
  // stands in its way, if any, and takes nothing.
  struct flock asked {};
  asked.l_type = F_WRLCK;
  asked.l_whence = SEEK_SET;
  const bool held = ::fcntl(fd, F_GETLK, &asked) == 0 && asked.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace tolvane::kvs::rocksdb
