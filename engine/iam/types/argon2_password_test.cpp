#include "engine/iam/types/argon2_password.h"

#include <argon2.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/iam/types/password_hash.h"

namespace tolvane::iam {
namespace engine_iam_types_argon2_password_test {

// An encoded hash made by the library's own encoder, with small costs.
std::string library_hash(argon2_type type, std::uint32_t t, std::uint32_t m, std::uint32_t p, const char* password) {
  const char salt[] = "somesalt";
  std::string out(argon2_encodedlen(t, m, p, 8, 32, type), '\0');
  EXPECT_EQ(argon2_hash(t, m, p, password, std::char_traits<char>::length(password), salt, 8, nullptr, 32, out.data(),
                        out.size(), type, ARGON2_VERSION_13),
            ARGON2_OK);
  out.resize(out.find('\0'));
  return out;
}

TEST(Argon2Password, GeneratesFreshArgon2idStrings) {
  const std::string a = argon2_generate("secret"), b = argon2_generate("secret");
  EXPECT_EQ(a.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << a;
  EXPECT_EQ(a.size(), 97u);
  EXPECT_NE(a, b);  // fresh salt
  EXPECT_TRUE(argon2_compare(a, "secret"));
  EXPECT_FALSE(argon2_compare(a, "Secret"));
  EXPECT_FALSE(argon2_compare("secret", a));  // arguments swapped
  // The library verifies what we write.
  EXPECT_EQ(argon2id_verify(b.c_str(), "secret", 6), ARGON2_OK);
  // The user password form is the same hash.
  EXPECT_EQ(hash_password("pw").rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u);
}

TEST(Argon2Password, ChecksEveryVariantTheLibraryWrites) {
  for (argon2_type type : {Argon2_d, Argon2_i, Argon2_id}) {
    const std::string hash = library_hash(type, 2, 64, 1, "password");
    EXPECT_TRUE(argon2_compare(hash, "password")) << hash;
    EXPECT_FALSE(argon2_compare(hash, "passwore")) << hash;
  }
  // At the limits of passes and lanes it still hashes.
  EXPECT_TRUE(argon2_compare(library_hash(Argon2_id, 8, 64, 4, "pw"), "pw"));
}

TEST(Argon2Password, RefusesCostlyAndMalformedStrings) {
  const std::string good = library_hash(Argon2_i, 2, 64, 1, "pw");
  ASSERT_TRUE(argon2_compare(good, "pw"));
  const std::string tail = good.substr(good.find("$c29tZXNhbHQ$"));
  const std::string cases[] = {
      "$argon2i$v=19$m=77825,t=2,p=1" + tail,  // over each limit
      "$argon2i$v=19$m=64,t=9,p=1" + tail,
      "$argon2i$v=19$m=64,t=2,p=5" + tail,
      "$argon2i$v=18$m=64,t=2,p=1" + tail,     // no such version
      "$argon2i$v=16$m=64,t=2,p=1" + tail,     // another version: another hash
      "$argon2x$v=19$m=64,t=2,p=1" + tail,     // no such variant
      "$argon2i$v=19$m=64,t=2,p=1,q=1" + tail, // unknown parameter
      "$argon2i$v=19$m=4,t=2,p=1" + tail,      // too little memory for the library
      "$argon2i$v=19$m=64,t=0,p=1" + tail,
      "$argon2i$v=19$m=64,t=2,p=1$c29tZXNhbHQ",  // no hash
      "$argon2i$v=19$m=64,t=2,p=1",
      "",
      "not a hash",
      good.substr(0, good.size() - 2),
  };
  for (const std::string& c : cases) EXPECT_FALSE(argon2_compare(c, "pw")) << c;
  // Without m, t and p the generation settings are read; ours verify with them left out.
  const std::string full = argon2_generate("pw");
  std::string bare = full;
  bare.replace(bare.find("m=19456,t=2,p=1"), 15, "data=");
  EXPECT_FALSE(argon2_compare(bare, "pw"));  // an empty value does not parse
  bare = full;
  bare.replace(bare.find("$m=19456,t=2,p=1"), 16, "");
  EXPECT_TRUE(argon2_compare(bare, "pw")) << bare;
}

// Strings the reference library wrote, read by the engine's rules (no version is version 16),
// and the string a given salt makes.
TEST(Argon2Password, KnownAnswers) {
  std::vector<std::uint8_t> salt(kArgon2SaltLength);
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i);
  const std::string stored =
      "$argon2id$v=19$m=19456,t=2,p=1$AAECAwQFBgcICQoLDA0ODw$1Vu+T8TL7wWBtLbpAAadHZ0KUOERiaQZWTWY8kDThgU";
  EXPECT_EQ(argon2id_phc("room_north", salt).value_or("failed"), stored);
  const struct {
    const char* phc;
    bool verifies;
  } cases[] = {
      {"$argon2i$v=19$m=64,t=2,p=1$AAECAwQFBgcICQoLDA0ODw$J02zqvoO4wIlKDQ3KREjhYOa0LY1hbLfWbaIpOldnYk", true},
      {"$argon2d$v=16$m=64,t=3,p=2$AAECAwQFBgcICQoLDA0ODw$78iX0jar5P6I44hKDbOrCI/0qkGNQ97PKLkxf8XoWm0", true},
      {"$argon2d$m=64,t=3,p=2$AAECAwQFBgcICQoLDA0ODw$78iX0jar5P6I44hKDbOrCI/0qkGNQ97PKLkxf8XoWm0", true},
      {"$argon2d$v=19$m=64,t=3,p=2$AAECAwQFBgcICQoLDA0ODw$78iX0jar5P6I44hKDbOrCI/0qkGNQ97PKLkxf8XoWm0", false},
  };
  EXPECT_TRUE(argon2_compare(stored, "room_north"));
  EXPECT_FALSE(argon2_compare(stored, "room_south"));
  for (const auto& c : cases) EXPECT_EQ(argon2_compare(c.phc, "room_north"), c.verifies) << c.phc;
}

// The process's mapped size in KiB, as the kernel reports it.
long mapped_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
  }
  return -1;
}

bool huge_pages_on_request() {
  std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
  std::stringstream text;
  text << enabled.rdbuf();
  return text.str().find("[never]") == std::string::npos && !text.str().empty();
}

// The kernel's count of huge-page faults it served with small pages instead (no huge page free,
// memory too fragmented to compact), machine-wide; -1 where it keeps none.
long huge_page_fallbacks() {
  std::ifstream vmstat("/proc/vmstat");
  for (std::string name, value; vmstat >> name >> value;) {
    if (name == "thp_fault_fallback") return std::stol(value);
  }
  return -1;
}

// A hash at the generation settings writes its 19 MiB through huge pages where the kernel offers
// them (4 KiB pages took about 4 900 faults), and every hash gives back all it mapped. Where the
// kernel had no huge page free for the hash, it fell back to small pages whatever was asked of it.
TEST(Argon2Password, WorkingMemoryIsMappedInHugePagesAndGivenBack) {
  ASSERT_TRUE(argon2id_phc("warm", std::nullopt).has_value());
  const long before = mapped_kib();
  ASSERT_GT(before, 0);
  for (int i = 0; i < 24; ++i) ASSERT_TRUE(argon2id_phc("room_north", std::nullopt).has_value()) << i;
  EXPECT_LT(mapped_kib() - before, 24 * 1024) << "at most one hash's mapping more than before";
  if (!huge_pages_on_request()) GTEST_SKIP() << "the kernel offers no huge pages";
  rusage start{};
  rusage end{};
  const long fallbacks_before = huge_page_fallbacks();
  ASSERT_EQ(getrusage(RUSAGE_THREAD, &start), 0);
  ASSERT_TRUE(argon2id_phc("room_north", std::nullopt).has_value());
  ASSERT_EQ(getrusage(RUSAGE_THREAD, &end), 0);
  const long faults = end.ru_minflt - start.ru_minflt;
  if (faults >= 1000 && huge_page_fallbacks() > fallbacks_before)
    GTEST_SKIP() << "the kernel had no huge page free for the hash (" << faults << " faults)";
  EXPECT_LT(faults, 1000);
}

// A hash of `m` KiB and `t` passes of a fixed password, as a PHC string.
std::string phc_with(std::uint32_t m, std::uint32_t t) {
  const std::vector<std::uint8_t> salt(kArgon2SaltLength, 7);
  std::vector<std::uint8_t> hash(kArgon2HashLength);
  Argon2Params params;
  params.m = m;
  params.t = t;
  EXPECT_TRUE(argon2_hash_into(params, "room_north", salt, hash));
  return PhcString{"argon2id", kArgon2Version13, {{"m", std::to_string(m)}, {"t", std::to_string(t)}, {"p", "1"}}, salt,
                   hash}
      .to_string();
}

// What the hashes wrote of the shared working memory: `kib`, or up to the huge page it ends in
// where the kernel gave huge pages (a huge page is made whole on its first write).
void expect_written(std::uint32_t kib, std::uint32_t area) {
  constexpr std::uint32_t kHugePageKib = 2048;
  const std::uint64_t resident = argon2_shared_memory_resident_kib();
  EXPECT_GE(resident, kib);
  EXPECT_LE(resident, std::min(area, (kib + kHugePageKib - 1) / kHugePageKib * kHugePageKib));
}

// The shared working memory is written by the hashes alone: none of it before the first, then what
// each hash's own memory spans, so a sign-in's check and the work it lacks cost their hashes' work
// and no pass more. (Zeroed up front, a check of one pass over twice a new hash's memory cost a
// wrong password 1.13 to 1.17 times an unknown name's.)
TEST(Argon2Password, TheSharedWorkingMemoryIsWrittenByTheHashesAlone) {
  struct Case {
    const char* name;
    std::uint32_t check_m;
    std::uint32_t check_t;
  };
  const Case cases[] = {
      {"one pass over twice a new hash's memory", 2 * kArgon2MemoryKib, 1},
      {"a new hash", kArgon2MemoryKib, kArgon2Passes},
      {"a cheaper one, then the work it lacks", kArgon2MemoryKib / 2, kArgon2Passes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stored = phc_with(c.check_m, c.check_t);
    const auto cost = argon2_check_cost(stored);
    ASSERT_TRUE(cost.has_value());
    ASSERT_TRUE(cost->within_new_hash());
    const std::uint32_t area = std::max(kArgon2MemoryKib, c.check_m);
    const Argon2WorkingMemory memory(area);
    EXPECT_EQ(argon2_shared_memory_resident_kib(), 0u) << "nothing written before the first hash";
    EXPECT_EQ(argon2_check_within(stored, "room_south"), std::optional<bool>(false));
    expect_written(c.check_m, area);
    if (cost->work < kArgon2Work) {
      (void)argon2_spend(kArgon2Work - cost->work);
      expect_written(kArgon2MemoryKib, area);  // the lacking work in one pass over the rest
    }
  }
  EXPECT_EQ(argon2_shared_memory_resident_kib(), 0u) << "no working memory held";
}

}  // namespace engine_iam_types_argon2_password_test
}  // namespace tolvane::iam
