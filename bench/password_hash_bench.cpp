// The local sign-in's password hash (Argon2id at the generation settings, a fresh salt each time),
// as save_auth_data and check_auth compute it: what the sign-in in the window spends on it
// (bench/sign_in_bench.mjs runs it beside the window).
//   PasswordHash   one Argon2id PHC string of a short password
#include <benchmark/benchmark.h>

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

}  // namespace
