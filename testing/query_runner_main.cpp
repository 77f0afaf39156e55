// query_runner FILE: runs the cases of one query file (testing/query_file.h) on a temporary store
// and prints each mismatch. Exit status 0 when every answer matches, 1 on a mismatch, 2 when the
// file cannot be read or its layout is broken.
#include <fstream>
#include <iostream>
#include <sstream>

#include "testing/query_file.h"
#include "testing/temp_dir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: query_runner FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  auto cases = tolvane::test::parse_query_file(text.str());
  if (!cases) {
    std::cerr << argv[1] << ": " << cases.error() << "\n";
    return 2;
  }
  tolvane::test::TempDir dir;
  const auto reports = tolvane::test::run_query_cases(*cases, dir.sub("db"));
  for (const auto& r : reports) std::cout << argv[1] << ": " << r << "\n";
  if (!reports.empty()) return 1;
  std::cout << argv[1] << ": " << cases->size() << " cases pass\n";
  return 0;
}
