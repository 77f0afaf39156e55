// The engine's side of the token cross-check against an independent JWT library (testing/jose):
// it signs tokens with the engine's JWS layer, issues a sign-in token, and authenticates tokens
// signed elsewhere through a token definition, each on a fresh store of its own.
//
//   jwt_cross sign <ALG> <key file>            payload JSON on stdin; prints the compact token
//   jwt_cross verify <ALG> <key file> <token>  prints "ok <actor> <exp>" or "refused <error>: <text>"
//   jwt_cross signin                           prints the sign-in token, then the user's key
// Key files: HS* the secret's bytes; sign takes a private key in PEM, verify the text a token
// definition holds (the secret, or the public key in PEM).
#include <openssl/bio.h>
#include <openssl/pem.h>

#include <fmt/format.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "engine/dbs/datastore.h"
#include "engine/iam/jwt.h"
#include "engine/iam/session.h"
#include "engine/iam/signin.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/transaction.h"
#include "engine/sql/text/escape.h"
#include "testing/temp_dir.h"

namespace {

using tolvane::iam::JwtAlgorithm;
using tolvane::iam::JwtKey;

int usage() {
  std::fputs("usage: jwt_cross sign <ALG> <key file> | verify <ALG> <key file> <token> | signin\n", stderr);
  return 2;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_hmac(JwtAlgorithm alg) {
  return alg == JwtAlgorithm::Hs256 || alg == JwtAlgorithm::Hs384 || alg == JwtAlgorithm::Hs512;
}

std::optional<JwtKey> private_key(JwtAlgorithm alg, const std::string& text) {
  if (is_hmac(alg)) return JwtKey::hmac(text);
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (bio == nullptr) return std::nullopt;
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (pkey == nullptr) return std::nullopt;
  return JwtKey::from_pkey(pkey);
}

// A fresh store in its own directory, which goes with it.
struct Store {
  tolvane::test::TempDir dir;
  std::shared_ptr<tolvane::dbs::Datastore> ds;

  bool open() {
    auto opened = tolvane::dbs::Datastore::open("speedb://" + dir.sub("store"));
    if (!opened) {
      std::fprintf(stderr, "cannot open the store: %s\n", opened.error().to_string().c_str());
      return false;
    }
    ds = std::move(*opened);
    return true;
  }

  bool run(const std::string& text) {
    auto out = ds->execute(text, tolvane::iam::session_for_level(tolvane::iam::Level::Root{}, tolvane::iam::Role::Owner),
                           std::nullopt);
    if (!out) {
      std::fprintf(stderr, "%s: %s\n", text.c_str(), out.error().to_string().c_str());
      return false;
    }
    for (const auto& r : *out) {
      if (!r.result) {
        std::fprintf(stderr, "%s: %s\n", text.c_str(), r.result.error().to_string().c_str());
        return false;
      }
    }
    return true;
  }
};

int sign(JwtAlgorithm alg, const std::string& key_text) {
  auto key = private_key(alg, key_text);
  if (!key) {
    std::fputs("the key file holds no key for this algorithm\n", stderr);
    return 1;
  }
  std::ostringstream payload;
  payload << std::cin.rdbuf();
  const std::string header = fmt::format(R"({{"typ":"JWT","alg":"{}"}})", tolvane::iam::jwt_algorithm_name(alg));
  auto token = tolvane::iam::jwt_sign(alg, header, payload.str(), *key);
  if (!token) {
    std::fputs("signing failed\n", stderr);
    return 1;
  }
  std::cout << *token << '\n';
  return 0;
}

// Authenticates with `token` against the database token `tk_cross` of namespace `n`, database `d`.
int verify(JwtAlgorithm alg, const std::string& key_text, const std::string& token) {
  Store store;
  if (!store.open()) return 1;
  // The query language writes the algorithms in upper case only ("EDDSA").
  std::string type(tolvane::iam::jwt_algorithm_name(alg));
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!store.run(fmt::format("USE NS n DB d; DEFINE TOKEN tk_cross ON DATABASE TYPE {} VALUE {}", type,
                             tolvane::sql::quote_text(key_text)))) {
    return 1;
  }
  tolvane::iam::Session session;
  auto verified = tolvane::iam::verify_token(*store.ds, session, token);
  if (!verified) {
    std::cout << "refused " << verified.error().name() << ": " << verified.error().to_string() << '\n';
    return 0;
  }
  std::cout << "ok " << session.auth->actor.to_string() << ' ' << session.exp.value_or(0) << '\n';
  return 0;
}

// A database user signs in; the token and the key it was signed with (the user's code).
int signin() {
  Store store;
  if (!store.open()) return 1;
  if (!store.run("USE NS n DB d; DEFINE USER person_one ON DATABASE PASSWORD 'pass_one' ROLES EDITOR")) return 1;
  tolvane::sql::Object credentials;
  for (const auto& [k, v] : {std::pair{"NS", "n"}, {"DB", "d"}, {"user", "person_one"}, {"pass", "pass_one"}}) {
    credentials.entries.insert_or_assign(k, tolvane::sql::Value(tolvane::sql::Strand{v}));
  }
  tolvane::iam::Session session;
  auto token = tolvane::iam::signin(*store.ds, session, std::move(credentials));
  if (!token || !token->has_value()) {
    std::fprintf(stderr, "sign-in failed: %s\n", token ? "no token" : token.error().to_string().c_str());
    return 1;
  }
  auto tx = store.ds->transaction(false);
  if (!tx) return 1;
  auto user = tolvane::kvs::catalogue::get<tolvane::kvs::def::DatabaseUser>(*tx, "n", "d", "person_one");
  if (!user) return 1;
  std::cout << **token << '\n' << user->code << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "signin" && argc == 2) return signin();
  if ((command == "sign" && argc == 4) || (command == "verify" && argc == 5)) {
    auto alg = tolvane::iam::jwt_algorithm_from_name(argv[2]);
    auto key = read_file(argv[3]);
    if (!alg || !key) return usage();
    return command == "sign" ? sign(*alg, *key) : verify(*alg, *key, argv[4]);
  }
  return usage();
}
