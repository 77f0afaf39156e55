// The road a file export takes to its target, decided from what is there before anything is
// written.
#include "client/export_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

namespace tolvane::client {
namespace client_export_file_test {

// Three distinct ids let the user, the file's owner and the folder's owner all differ in one case.
// export_road just compares them for equality, so they need not exist on the machine.
constexpr uid_t kUser = 1000;
constexpr uid_t kOther = 1001;
constexpr uid_t kThird = 1002;

// Fills the fields export_road reads and leaves the rest zero; it serves for folders too, through
// the type bits in `mode`. One link is the default because a count above 1 already means a linked
// file.
struct stat file_of(uid_t owner, mode_t mode, nlink_t links = 1) {
  struct stat s {};
  s.st_uid = owner;
  s.st_mode = mode;
  s.st_nlink = links;
  return s;
}

TEST(ExportRoad, IsDecidedFromTheTargetItsFolderAndTheUser) {
  struct Case {
    const char* what;
    std::optional<struct stat> existing;
    struct stat folder;
    // Set by hand, since export_road takes the kernel's answer and does not work it out from the
    // permission bits.
    bool may_write;
    ExportRoad road;
  };
  const struct stat open_folder = file_of(kUser, S_IFDIR | 0755);
  const struct stat sticky_of_other = file_of(kOther, S_IFDIR | S_ISVTX | 0777);
  const struct stat sticky_of_user = file_of(kUser, S_IFDIR | S_ISVTX | 0777);
  // Rows that meet two conditions pin the order of the checks: a linked read-only file is Refused,
  // not InPlaceLinked, and a pipe in a sticky folder is still IntoSpecialFile. For the sticky
  // rule, file owner 1002 and folder owner 1001 against user 1000 gives InPlaceSticky; owning
  // either one gives ThroughTemporary.
  const Case cases[] = {
      {"no file yet", std::nullopt, open_folder, true, ExportRoad::ThroughTemporary},
      {"no file yet in a sticky folder", std::nullopt, sticky_of_other, true, ExportRoad::ThroughTemporary},
      {"the user's file", file_of(kUser, S_IFREG | 0644), open_folder, true, ExportRoad::ThroughTemporary},
      {"the user's read-only file", file_of(kUser, S_IFREG | 0444), open_folder, false, ExportRoad::Refused},
      {"another's file the user may not write", file_of(kOther, S_IFREG | 0644), open_folder, false,
       ExportRoad::Refused},
      {"another's file the user may write", file_of(kOther, S_IFREG | 0666), open_folder, true,
       ExportRoad::ThroughTemporary},
      {"a linked file", file_of(kUser, S_IFREG | 0644, 2), open_folder, true, ExportRoad::InPlaceLinked},
      {"a linked read-only file", file_of(kUser, S_IFREG | 0444, 2), open_folder, false, ExportRoad::Refused},
      {"the user's file in another's sticky folder", file_of(kUser, S_IFREG | 0644), sticky_of_other, true,
       ExportRoad::ThroughTemporary},
      {"another's file in the user's sticky folder", file_of(kOther, S_IFREG | 0666), sticky_of_user, true,
       ExportRoad::ThroughTemporary},
      {"another's file in another's sticky folder", file_of(kOther, S_IFREG | 0666), sticky_of_other, true,
       ExportRoad::InPlaceSticky},
      {"a third's file in another's sticky folder", file_of(kThird, S_IFREG | 0666), sticky_of_other, true,
       ExportRoad::InPlaceSticky},
      {"another's unwritable file in another's sticky folder", file_of(kOther, S_IFREG | 0644), sticky_of_other,
       false, ExportRoad::Refused},
      {"a pipe", file_of(kOther, S_IFIFO | 0666), sticky_of_other, true, ExportRoad::IntoSpecialFile},
      {"a directory", file_of(kUser, S_IFDIR | 0755), open_folder, true, ExportRoad::Refused},
  };
  for (const Case& c : cases) EXPECT_EQ(export_road(c.existing, c.folder, kUser, c.may_write), c.road) << c.what;
}

}  // namespace client_export_file_test
}  // namespace tolvane::client
