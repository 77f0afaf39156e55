// Test helper: the lock of a store directory held by a child process, as a second copy of the app
// holds it, until the object goes.
//
//   test::HeldStoreLock held(dir.sub("store"));   // the child has the lock when this returns
//   ASSERT_TRUE(held.holding());
//
// The child takes the record lock the store takes on its LOCK file (creating the directory and
// the file when missing), tells the parent through a pipe, and waits for the pipe's other end to
// close: no clock is involved. It calls only what is safe after fork in a threaded process.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tolvane::test {

class HeldStoreLock {
 public:
  explicit HeldStoreLock(const std::string& directory) {
    std::filesystem::create_directories(directory);
    const std::string lock = directory + "/LOCK";
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
      struct flock f{};
      f.l_type = F_WRLCK;
      f.l_whence = SEEK_SET;
      const char answer = fd >= 0 && ::fcntl(fd, F_SETLK, &f) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      char none = 0;
      while (::read(release[0], &none, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 'n';
    holding_ = child_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~HeldStoreLock() { let_go(); }
  HeldStoreLock(const HeldStoreLock&) = delete;
  HeldStoreLock& operator=(const HeldStoreLock&) = delete;

  bool holding() const { return holding_; }
  pid_t child() const { return child_; }

  // Ends the child, and with it its lock.
  void let_go() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (child_ > 0) (void)::waitpid(child_, nullptr, 0);
    child_ = -1;
    holding_ = false;
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool holding_ = false;
};

}  // namespace tolvane::test
