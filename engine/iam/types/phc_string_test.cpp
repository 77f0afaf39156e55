/*
 * Checks the reading of PHC strings, the writing of one back, and the decimal rule that parse_phc
 * applies to the version. One full string is taken apart field by field; a table then shows which
 * parts may be left out and which texts are refused.
 */
#include "engine/iam/types/phc_string.h"

#include <gtest/gtest.h>

namespace tolvane::iam {
namespace engine_iam_types_phc_string_test {

TEST(PhcString, ReadsEveryPart) {
  const auto phc = parse_phc("$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHQ$aGFzaGhhc2g");
  // Stops the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(phc);
  EXPECT_EQ(phc->id, "argon2id");
  EXPECT_EQ(phc->version, 19u);
  EXPECT_EQ(phc->param("m"), "19456");
  EXPECT_EQ(phc->param("p"), "1");
  EXPECT_EQ(phc->param("x"), std::nullopt);
  EXPECT_EQ(phc->salt, (std::vector<std::uint8_t>{'s', 'o', 'm', 'e', 's', 'a', 'l', 't'}));
  EXPECT_EQ(phc->hash->size(), 8u);
  // Writing the parsed parts gives back the input exactly, which needs the parameters kept in
  // written order.
  EXPECT_EQ(phc->to_string(), "$argon2id$v=19$m=19456,t=2,p=1$c29tZXNhbHQ$aGFzaGhhc2g");
}

TEST(PhcString, OptionalPartsAndRefusals) {
  struct Case {
    const char* text;
    bool parses;
  };
  // A lone $ fails on its empty id, and the comma after m=1 on the empty parameter it leaves.
  const Case cases[] = {
      {"$scrypt", true},
      {"$scrypt$ln=10,r=8,p=1", true},
      {"$pbkdf2-sha256$i=1,l=4$c2FsdA", true},  // a salt, no hash
      {"$argon2i$c2FsdA$aGFzaA", true},         // no version, no parameters
      {"", false},
      {"argon2id$v=19", false},                  // no leading $
      {"$", false},
      {"$Argon2", false},                        // upper case identifier
      {"$argon2id$v=x$m=1", false},
      {"$argon2id$v=019$m=1", false},
      {"$argon2id$m=1,m=2$c2FsdA$aGFzaA", false},  // a repeated parameter
      {"$argon2id$m=$c2FsdA$aGFzaA", false},
      {"$argon2id$m=1,$c2FsdA$aGFzaA", false},
      {"$argon2id$m=1$c2FsdA==$aGFzaA", false},    // padded Base64
      {"$argon2id$m=1$c2F*dA$aGFzaA", false},
      {"$argon2id$m=1$c2FsdA$aGFzaA$more", false},
      {"$argon2id$m=1$$aGFzaA", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_phc(c.text).has_value(), c.parses) << c.text;
}

TEST(PhcString, Decimals) {
  EXPECT_EQ(phc_decimal("0"), 0u);
  EXPECT_EQ(phc_decimal("4294967295"), 4294967295u);
  // One above the largest 32-bit value and equally long, so the length check alone cannot refuse
  // it.
  EXPECT_EQ(phc_decimal("4294967296"), std::nullopt);
  EXPECT_EQ(phc_decimal("07"), std::nullopt);
  EXPECT_EQ(phc_decimal("-1"), std::nullopt);
  EXPECT_EQ(phc_decimal(""), std::nullopt);
}

}  // namespace engine_iam_types_phc_string_test
}  // namespace tolvane::iam
