/*
 * Checks that each algorithm accepts the right kind of key text and that the resulting settings
 * admit one algorithm only. Key pairs are generated at run time and exported as PEM, so no key
 * material is stored here. The last part signs tokens with the P-521 key and decodes them with the
 * configuration made from its public half.
 */
#include "engine/iam/token_key_config.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

namespace tolvane::iam {
namespace engine_iam_token_key_config_test {

std::string public_pem(EVP_PKEY* pkey) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, pkey);
  char* data = nullptr;
  // The pointer received here refers to memory owned by the BIO, so the text is copied into a
  // string before BIO_free.
  const long len = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  return out;
}

TEST(TokenKeyConfig, SecretsAndValidation) {
  auto config = token_key_config(sql::Algorithm::Hs512, "seven77");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->first.secret(), "seven77");
  EXPECT_EQ(config->second.algorithms, std::vector<JwtAlgorithm>{JwtAlgorithm::Hs512});
  EXPECT_TRUE(config->second.validate_signature);
  EXPECT_TRUE(config->second.validate_exp);
  EXPECT_FALSE(config->second.validate_nbf);
  EXPECT_EQ(config->second.leeway, 60);
  EXPECT_TRUE(token_key_config(sql::Algorithm::Hs256, ""));  // any text is a secret
}

TEST(TokenKeyConfig, PublicKeysByFamily) {
  // The function is variadic and reads the RSA key size as a size_t, so a plain int literal would
  // have the wrong type.
  EVP_PKEY* rsa = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048});
  EVP_PKEY* p521 = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-521");
  EVP_PKEY* ed = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  const std::string rsa_pem = public_pem(rsa), ec_pem = public_pem(p521), ed_pem = public_pem(ed);
  struct Case {
    sql::Algorithm alg;
    const std::string* pem;
    bool ok;
  };
  // Each family appears with its own key, then with a key of another family. Those later texts are
  // well-formed PEM, so their refusal shows that the key type is checked and not just the format.
  const Case cases[] = {
      {sql::Algorithm::Rs256, &rsa_pem, true},  {sql::Algorithm::Ps512, &rsa_pem, true},
      {sql::Algorithm::Es512, &ec_pem, true},   {sql::Algorithm::EdDSA, &ed_pem, true},
      {sql::Algorithm::EdDSA, &rsa_pem, false}, {sql::Algorithm::Rs256, &ec_pem, false},
      {sql::Algorithm::Es256, &ed_pem, false},
  };
  for (const Case& c : cases) {
    auto config = token_key_config(c.alg, *c.pem);
    EXPECT_EQ(config.has_value(), c.ok) << static_cast<int>(c.alg);
    if (!config) {
      EXPECT_EQ(config.error().to_string(), "There was a problem with authentication");
    }
  }
  // Covers text that is not PEM at all.
  EXPECT_FALSE(token_key_config(sql::Algorithm::Rs256, "not a key"));
  // ES512 definitions take ES512 tokens, and only those.
  const JwtKey signer = JwtKey::from_pkey(p521);
  auto config = token_key_config(sql::Algorithm::Es512, ec_pem);
  ASSERT_TRUE(config);
  const auto es512 = jwt_sign(JwtAlgorithm::Es512, R"({"alg":"ES512"})", R"({"exp":4102444800})", signer);
  ASSERT_TRUE(es512);
  EXPECT_TRUE(jwt_decode(*es512, config->first, config->second, 1'700'000'000));
  // Signed by the same key and method as the token above, with the same payload; only the
  // algorithm named in the header differs, and that alone must get it refused.
  const auto es384_header = jwt_sign(JwtAlgorithm::Es512, R"({"alg":"ES384"})", R"({"exp":4102444800})", signer);
  EXPECT_FALSE(jwt_decode(*es384_header, config->first, config->second, 1'700'000'000));
  EVP_PKEY_free(rsa);
  EVP_PKEY_free(ed);
}

}  // namespace engine_iam_token_key_config_test
}  // namespace tolvane::iam
