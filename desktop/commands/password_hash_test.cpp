#include "desktop/commands/password_hash.h"

#include <argon2.h>

#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <thread>
#include <vector>

namespace tolvane::desktop::commands {
namespace desktop_commands_password_hash_test {

// A PHC string made by libargon2 itself, with small costs so the table runs quickly.
std::string reference(argon2_type type, std::uint32_t version, std::string_view password) {
  const std::string salt = "saltsaltsalt";
  std::vector<char> encoded(256);
  int rc = argon2_hash(2, 64, 1, password.data(), password.size(), salt.data(), salt.size(), nullptr, 16,
                       encoded.data(), encoded.size(), type, version);
  EXPECT_EQ(rc, ARGON2_OK);
  return encoded.data();
}

std::string without_version(std::string phc) {
  auto at = phc.find("$v=");
  return phc.erase(at, phc.find('$', at + 1) - at);
}

bool verifies(const std::string& phc, std::string_view password) {
  auto parsed = parse_phc(phc);
  EXPECT_TRUE(parsed.has_value()) << phc;
  return parsed && verify_password(*parsed, password);
}

TEST(PasswordHash, VerifiesEveryArgonVariantAndVersion) {
  struct Case {
    const char* name;
    std::string phc;
    bool right_password;
  };
  const std::vector<Case> cases = {
      {"argon2d v19", reference(Argon2_d, ARGON2_VERSION_13, "pw"), true},
      {"argon2i v19", reference(Argon2_i, ARGON2_VERSION_13, "pw"), true},
      {"argon2id v19", reference(Argon2_id, ARGON2_VERSION_13, "pw"), true},
      {"argon2d v16", reference(Argon2_d, ARGON2_VERSION_10, "pw"), true},
      {"argon2i v16", reference(Argon2_i, ARGON2_VERSION_10, "pw"), true},
      {"argon2id v16", reference(Argon2_id, ARGON2_VERSION_10, "pw"), true},
      // A missing version counts as 19.
      {"argon2id no v, made as 19", without_version(reference(Argon2_id, ARGON2_VERSION_13, "pw")), true},
      {"argon2i no v, made as 19", without_version(reference(Argon2_i, ARGON2_VERSION_13, "pw")), true},
      {"argon2id no v, made as 16", without_version(reference(Argon2_id, ARGON2_VERSION_10, "pw")), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(verifies(c.phc, "pw"), c.right_password) << c.name << ": " << c.phc;
    EXPECT_FALSE(verifies(c.phc, "pW")) << c.name;
    EXPECT_FALSE(verifies(c.phc, "")) << c.name;
  }
}

TEST(PasswordHash, WellFormedButNotVerifiable) {
  const std::string good = reference(Argon2_id, ARGON2_VERSION_13, "pw");
  ASSERT_TRUE(verifies(good, "pw"));
  auto replace = [&](std::string_view from, std::string_view to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const std::string salt_and_hash = good.substr(good.find("$", good.find("p=1")));
  const std::vector<std::string> cases = {
      replace("argon2id", "argon2x"),                  // unknown algorithm
      replace("argon2id", "scrypt"),
      replace("v=19", "v=18"),                         // only 16 and 19
      replace("v=19", "v=0"),
      replace("m=64,t=2,p=1", "t=2,p=1"),              // m missing
      replace("m=64,t=2,p=1", "m=64,t=2,p=1,x=1"),     // unknown parameter
      replace("m=64,t=2,p=1", "m=64,m=64,t=2,p=1"),    // twice
      replace("m=64", "m=abc"),                        // not a number
      replace("m=64", "m=1"),                          // below Argon2's minimum
      replace("t=2", "t=3"),                           // another cost: another hash
      "$argon2id$v=19$m=64,t=2,p=1",                   // no salt, no hash
      good.substr(0, good.rfind('$')),                 // no hash
      "$argon2id$v=19$m=64,t=2,p=1$c2FsdA$",           // empty hash field
  };
  for (const auto& phc : cases) {
    auto parsed = parse_phc(phc);
    if (parsed) {
      EXPECT_FALSE(verify_password(*parsed, "pw")) << phc;
    }
  }
  EXPECT_TRUE(parse_phc("$argon2id$v=19$m=64,t=2,p=1").has_value());
  EXPECT_TRUE(parse_phc(good.substr(0, good.rfind('$'))).has_value());
}

TEST(PasswordHash, MalformedStringsAreRefused) {
  const std::vector<std::string> cases = {
      "",
      "plain password",
      "argon2id$v=19$m=1,t=1,p=1$c2FsdHNhbHQ$aGFzaA",  // no leading $
      "$",
      "$Argon2id$v=19",                                 // upper case id
      "$argon2id$v=x$m=1",                              // version not decimal
      "$argon2id$v=19$m=1,t$c2FsdA$aGFzaA",             // parameter without value
      "$argon2id$v=19$m=,t=1$c2FsdA$aGFzaA",            // empty value
      "$argon2id$v=19$M=1$c2FsdA$aGFzaA",               // upper-case name
      "$argon2id$v=19$m=1$sa*lt$aGFzaA",                // salt character
      "$argon2id$v=19$m=1$c2FsdA$aGF-zaA",              // hash character
      "$argon2id$v=19$m=1$c2FsdA$aGFzaA$extra",         // too many fields
      "$argon2id$v=19$m=1$c2FsdA$aGFzaA=",              // padding is not B64
      "$" + std::string(33, 'a') + "$v=19",             // id too long
  };
  for (const auto& phc : cases) EXPECT_FALSE(parse_phc(phc).has_value()) << phc;
}

TEST(PasswordHash, WritesArgon2idV19WithFixedCostsIn97Characters) {
  auto a = hash_password("secret");
  auto b = hash_password("secret");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), kPhcLength);
  EXPECT_TRUE(a->starts_with("$argon2id$v=19$m=19456,t=2,p=1$")) << *a;
  const std::string_view written(*a);
  const std::string_view salt_text = written.substr(31, 22);
  const std::string_view hash_text = written.substr(54);
  EXPECT_EQ(written[53], '$');
  EXPECT_EQ(hash_text.size(), 43u);
  EXPECT_EQ(salt_text.find('='), std::string::npos);
  EXPECT_EQ(hash_text.find('='), std::string::npos);
  auto parsed = parse_phc(*a);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->salt->size(), kSaltBytes);
  EXPECT_EQ(parsed->hash->size(), kHashBytes);
  EXPECT_NE(*a, *b) << "fresh salt each time";
  EXPECT_TRUE(verify_password(*parsed, "secret"));
  EXPECT_FALSE(verify_password(*parsed, "Secret"));
}

TEST(PasswordHash, GivenSaltGivesKnownShape) {
  const std::vector<std::uint8_t> salt(kSaltBytes, 0);
  auto h = hash_password_with_salt("", salt);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->starts_with("$argon2id$v=19$m=19456,t=2,p=1$AAAAAAAAAAAAAAAAAAAAAA$")) << *h;
  EXPECT_EQ(h->size(), kPhcLength);
  auto parsed = parse_phc(*h);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(verify_password(*parsed, ""));
  EXPECT_FALSE(verify_password(*parsed, " "));
}

// Strings the reference library wrote: what the app stored before still signs in, and a hash
// with the same salt is the same string.
TEST(PasswordHash, KnownAnswers) {
  std::vector<std::uint8_t> salt(kSaltBytes);
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i);
  const char* const kStored =
      "$argon2id$v=19$m=19456,t=2,p=1$AAECAwQFBgcICQoLDA0ODw$1Vu+T8TL7wWBtLbpAAadHZ0KUOERiaQZWTWY8kDThgU";
  EXPECT_EQ(hash_password_with_salt("room_north", salt).value_or("failed"), kStored);
  const struct {
    const char* phc;
    const char* password;
    bool verifies;
  } cases[] = {
      {kStored, "room_north", true},
      {kStored, "room_south", false},
      {"$argon2i$v=19$m=64,t=2,p=1$AAECAwQFBgcICQoLDA0ODw$J02zqvoO4wIlKDQ3KREjhYOa0LY1hbLfWbaIpOldnYk", "room_north",
       true},
      {"$argon2d$v=16$m=64,t=3,p=2$AAECAwQFBgcICQoLDA0ODw$78iX0jar5P6I44hKDbOrCI/0qkGNQ97PKLkxf8XoWm0", "room_north",
       true},
      // Without its version a string is of version 19 here.
      {"$argon2d$m=64,t=3,p=2$AAECAwQFBgcICQoLDA0ODw$78iX0jar5P6I44hKDbOrCI/0qkGNQ97PKLkxf8XoWm0", "room_north",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(verifies(c.phc, c.password), c.verifies) << c.phc;
}

// Sign-ins run on the command workers, each hash on whichever worker is free. The 19 MiB the hash
// works in must go back to the system afterwards, not stay behind as free heap in the workers'
// arenas, where the app's memory grew by 19 MiB per sign-in.
TEST(PasswordHash, HashMemoryIsGivenBackAfterEachHash) {
  const PhcString stored = *parse_phc(*hash_password("secret"));
  const std::size_t free_before = mallinfo2().fordblks;
  for (int round = 0; round < 3; ++round) {
    std::thread worker([&] {
      EXPECT_TRUE(hash_password("secret").has_value());
      EXPECT_TRUE(verify_password(stored, "secret"));
    });
    worker.join();
  }
  const std::size_t free_after = mallinfo2().fordblks;
  const std::size_t kept = free_after > free_before ? free_after - free_before : 0;
  EXPECT_LT(kept, std::size_t{8} << 20) << "free heap kept after hashing: " << kept << " bytes";
}

}  // namespace desktop_commands_password_hash_test
}  // namespace tolvane::desktop::commands
