// The local sign-in's password hash (Argon2id at the generation settings, a fresh salt each time),
// as save_auth_data and check_auth compute it: what the sign-in in the window spends on it
// (bench/sign_in_bench.mjs runs it beside the window). And a user's wrong password against hashes
// of other settings than a new one's, beside the floor every refusal stands on: an unknown name,
// whose check is one new hash against the stand-in.
//   PasswordHash               one Argon2id PHC string of a short password
//   WrongPassword_OnePassWide  a wrong password against m=38912,t=1 (a new hash's work in one pass)
//   WrongPassword_Cheaper      a wrong password against m=9728,t=2, and the work it lacks
//   WrongPassword_UnknownName  the floor: the stand-in's check of an unknown name
// Under callgrind (--toggle-collect='tolvane::iam::verify_pass*') the rows give the instructions of
// each check: bench/README.md has the figures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "engine/iam/credentials.h"
#include "engine/iam/types/argon2_password.h"

namespace {

void PasswordHash(benchmark::State& state) {
  for (auto _ : state) {
    auto phc = tolvane::iam::argon2id_phc("secret", std::nullopt);
    if (!phc) state.SkipWithError(phc.error().c_str());
    benchmark::DoNotOptimize(phc);
  }
}

BENCHMARK(PasswordHash)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string stored_hash(std::uint32_t m, std::uint32_t t) {
  using namespace tolvane::iam;
  const std::vector<std::uint8_t> salt(kArgon2SaltLength, 7);
  std::vector<std::uint8_t> hash(kArgon2HashLength);
  Argon2Params params;
  params.m = m;
  params.t = t;
  if (!argon2_hash_into(params, "right", salt, hash)) return {};
  return PhcString{"argon2id", kArgon2Version13, {{"m", std::to_string(m)}, {"t", std::to_string(t)}, {"p", "1"}}, salt,
                   hash}
      .to_string();
}

// A wrong password checked against `hash` through the sign-in's check; an empty hash is checked
// against the stand-in, as a name found nowhere is.
void wrong_password(benchmark::State& state, const std::string& hash) {
  for (auto _ : state) {
    auto checked = tolvane::iam::verify_pass("wrong", hash);
    if (checked) state.SkipWithError("a wrong password was taken");
    benchmark::DoNotOptimize(checked);
  }
}

void WrongPassword_OnePassWide(benchmark::State& state) {
  wrong_password(state, stored_hash(2 * tolvane::iam::kArgon2MemoryKib, 1));
}
void WrongPassword_Cheaper(benchmark::State& state) {
  wrong_password(state, stored_hash(tolvane::iam::kArgon2MemoryKib / 2, tolvane::iam::kArgon2Passes));
}
void WrongPassword_UnknownName(benchmark::State& state) {
  (void)tolvane::iam::unknown_user_hash();  // made once per process, before it is measured
  wrong_password(state, std::string());
}

BENCHMARK(WrongPassword_OnePassWide)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WrongPassword_Cheaper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WrongPassword_UnknownName)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter("wrong password / unknown name", "_OnePassWide", {"_UnknownName"});
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  return 0;
}
