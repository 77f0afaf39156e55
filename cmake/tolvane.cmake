# Clang (the fuzz targets' compiler) implements what libstdc++ 12's <expected> uses, but releases
# before 19 announce an older concepts level than the one that header asks for before it offers
# std::expected; the build states the level instead (a built-in macro, hence the warning switch).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-U__cpp_concepts -D__cpp_concepts=202002L>"
    -Wno-builtin-macro-redefined)
endif()

# Sources compile in batches (unity builds): every batch parses the engine's headers and emits its
# own copy of every template and inline function it uses (in the sanitizer tree half of all code
# emitted was such copies), so fewer, larger batches cost less CPU in all, which is what a machine
# of two cores waits for. The sizes are each compiler's best measured, with the cache off, side by
# side: in the sanitizer tree (clang) libraries in batches of 64 and test files in batches of 128
# took 2,148 CPU seconds against 2,326 with 32 and 64; in the GCC tree libraries in batches of 64
# gained nothing over 32 (769 against 765 CPU seconds), and the engine's test files took 381 CPU
# seconds in batches of 128 against 461 in batches of 64. A GCC batch of 128 test files takes up to
# 5 GB of memory (6 GB with TOLVANE_ROOMY_COMPILES), one of 64 up to 3.4.
# Both are settings, so a tree built beside other work can take smaller batches and less memory.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TOLVANE_LIBRARY_BATCH 64 CACHE STRING "Library sources compiled together")
else()
  set(TOLVANE_LIBRARY_BATCH 32 CACHE STRING "Library sources compiled together")
endif()
set(TOLVANE_TEST_BATCH 128 CACHE STRING "Test files compiled together")

# One static library per folder set: every .cpp below the folders belongs to it, except *_test.cpp
# (gathered into one test executable per library, or per group of libraries) and *_fuzz.cpp /
# *_bench.cpp, and except the sub-folders named after EXCLUDE, which belong to another library.
# Globbing keeps new files from touching the build scripts.
#
# Every library and test program precompiles the standard and third-party headers that nearly every
# file includes: GCC loads the precompiled form in half the time it takes to parse them, on every
# unity batch and every test file. Only headers from outside the project are listed: they declare
# nothing in our namespaces, so a file that does not include one of them compiles the same with it.
# (-DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns them off.) The headers are the same for every library,
# so a library compiled with the same flags as an earlier one uses that one's (PCH_FROM) rather than
# compiling its own: a precompiled header costs as much as a whole batch.
set(TOLVANE_PRECOMPILED
  <algorithm> <array> <chrono> <cmath> <compare> <cstddef> <cstdint> <expected> <functional> <limits>
  <map> <memory> <optional> <ranges> <span> <string> <string_view> <tuple> <type_traits> <utility>
  <variant> <vector> <fmt/format.h>)
set(TOLVANE_TEST_PRECOMPILED ${TOLVANE_PRECOMPILED} <gtest/gtest.h>)
#
#   tolvane_library(<name> <root> DIRS <dir>... [EXCLUDE <dir>...] [PCH_FROM <library>])
#   tolvane_library(<name> <root>)            # the whole root folder
function(tolvane_library name root)
  cmake_parse_arguments(PARSE_ARGV 2 _arg "" "PCH_FROM" "DIRS;EXCLUDE")
  set(_all)
  if(NOT _arg_DIRS)
    file(GLOB_RECURSE _all CONFIGURE_DEPENDS "${root}/*.cpp")
  endif()
  foreach(d IN LISTS _arg_DIRS)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS "${root}/${d}/*.cpp")
    list(APPEND _all ${_found})
  endforeach()
  foreach(d IN LISTS _arg_EXCLUDE)
    list(FILTER _all EXCLUDE REGEX "^${root}/${d}/")
  endforeach()
  set(_srcs)
  set(_tests)
  foreach(f IN LISTS _all)
    if(f MATCHES "_test\\.cpp$")
      list(APPEND _tests ${f})
    elseif(f MATCHES "_(fuzz|bench)\\.cpp$")
    else()
      list(APPEND _srcs ${f})
    endif()
  endforeach()
  if(NOT _srcs)
    # A library whose sources have not been written yet still links as an empty archive.
    set(_srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(_arg_PCH_FROM)
    target_precompile_headers(${name} REUSE_FROM ${_arg_PCH_FROM})
  else()
    target_precompile_headers(${name} PRIVATE ${TOLVANE_PRECOMPILED})
  endif()
  if(TOLVANE_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOLVANE_LIBRARY_BATCH})
  endif()
  set_target_properties(${name} PROPERTIES TOLVANE_TEST_SOURCES "${_tests}" TOLVANE_LIBRARY ON)
endfunction()

# Programs and libraries that only tests run (fixtures, drivers, seeders, cross-checks) compile at
# -O0 in every tree, as the test files do: they spend their run time in the code they test, which
# keeps the tree's own flags (their compile at -O0: about 40 CPU seconds less in each tree).
function(tolvane_unoptimised)
  foreach(t IN LISTS ARGN)
    target_compile_options(${t} PRIVATE -O0)
    set_target_properties(${t} PROPERTIES TOLVANE_UNOPTIMISED ON)
    get_target_property(_type ${t} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      set_property(GLOBAL APPEND PROPERTY TOLVANE_UNOPTIMISED_PROGRAMS ${t})
    endif()
  endforeach()
endfunction()

# The optimised libraries of ours that `target` links, directly or through others, nearest first.
function(_tolvane_optimised_libraries target out)
  set(_found)
  set(_seen)
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo t)
    get_target_property(_aliased ${t} ALIASED_TARGET)
    if(_aliased)
      set(t ${_aliased})
    endif()
    if(t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${t})
    get_target_property(_imported ${t} IMPORTED)
    if(_imported)
      continue()
    endif()
    get_target_property(_type ${t} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_deps ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(_deps ${t} LINK_LIBRARIES)
    endif()
    if(_type STREQUAL "STATIC_LIBRARY")
      get_target_property(_ours ${t} TOLVANE_LIBRARY)
      get_target_property(_unoptimised ${t} TOLVANE_UNOPTIMISED)
      if(_ours AND NOT _unoptimised)
        list(APPEND _found ${t})
      endif()
    endif()
    foreach(d IN LISTS _deps)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" d "${d}")
      if(TARGET "${d}")
        list(APPEND _todo ${d})
      endif()
    endforeach()
  endwhile()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# A program that only tests run compiles at -O0, but the code it tests must run as the tree built
# it. A template or inline function that a test file and a library both use is emitted by both, and
# the linker keeps the first copy it meets: with the program's own objects first on the link line,
# the library called the test file's -O0 copy (a node's destructor, a map's insert) wherever it had
# not inlined it, and a release test ran at a fraction of the speed of the code that ships. So each
# such program takes the optimised libraries it links whole, ahead of its own objects, and their
# copies are the ones kept. Called once, at the end of the configure, when every program and
# library is known.
function(tolvane_link_optimised_code_first)
  get_property(_programs GLOBAL PROPERTY TOLVANE_UNOPTIMISED_PROGRAMS)
  foreach(p IN LISTS _programs)
    _tolvane_optimised_libraries(${p} _libs)
    if(NOT _libs)
      continue()
    endif()
    set(_options "LINKER:--whole-archive")
    foreach(lib IN LISTS _libs)
      list(APPEND _options "$<TARGET_FILE:${lib}>")
    endforeach()
    list(APPEND _options "LINKER:--no-whole-archive")
    target_link_options(${p} PRIVATE ${_options})
  endforeach()
endfunction()

# Builds <name>_tests from the *_test.cpp files of the given libraries (default: <name> alone),
# links it against <link> (default: <name>) and registers it with CTest as <name>, or as
# <name>.0 ... <name>.<n-1> when it runs in n shards.
#
#   tolvane_tests(<name> [LIBRARIES <lib>...] [LINK <target>] [SHARDS <n>] [ALONE <suite>...])
function(tolvane_tests name)
  if(NOT TOLVANE_TESTS OR NOT TOLVANE_UNIT_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "LINK;SHARDS" "LIBRARIES;ALONE")
  if(NOT _arg_LIBRARIES)
    set(_arg_LIBRARIES ${name})
  endif()
  if(NOT _arg_LINK)
    set(_arg_LINK ${name})
  endif()
  set(_tests)
  foreach(lib IN LISTS _arg_LIBRARIES)
    get_target_property(_t ${lib} TOLVANE_TEST_SOURCES)
    if(_t)
      list(APPEND _tests ${_t})
    endif()
  endforeach()
  if(NOT _tests)
    return()
  endif()
  add_executable(${name}_tests ${_tests})
  # Test files compile in batches too (TOLVANE_TEST_BATCH, above; with the cache off, at 13 jobs,
  # the whole sanitizer tree took 3,421 CPU seconds with them in batches of 16 and 3,000 in batches
  # of 32; the test files alone took 727 CPU seconds in batches of 32 and 640 in batches of 64), but one batch is one translation unit, so a test
  # file's file-local names must not meet a neighbour's: a test file joins a batch only when it
  # keeps its helpers and tests in a namespace named after its path (engine/sql/value/decimal_test.cpp: `namespace engine_sql_value_decimal_test`)
  # instead of an anonymous one. Any other test file, a new one included, compiles on its own. What a
  # file declares outside its own namespace (a specialisation, a using-declaration, a name from a
  # header it includes) still reaches the files after it.
  if(TOLVANE_UNITY)
    set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TOLVANE_TEST_BATCH})
    foreach(f IN LISTS _tests)
      file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${f})
      string(REGEX REPLACE "\\.cpp$" "" _own ${_rel})
      string(REPLACE "/" "_" _own ${_own})
      file(STRINGS ${f} _found REGEX "^namespace ${_own} {$")
      if(NOT _found)
        set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  target_link_libraries(${name}_tests PRIVATE ${_arg_LINK} testing_fixtures GTest::gtest GTest::gtest_main GTest::gmock)
  # The sanitizer tree is there to check the libraries. The tests' own code is built with the
  # address checks only: the undefined-behaviour checks of the test bodies doubled their compile
  # time and checked nothing of the engine (the engine's code they reach keeps both).
  # Nor are they optimised: -O0 halves their compile time, and they spend their run time in the
  # libraries, which keep -O1.
  # The same holds in the GCC trees: the libraries under test keep the tree's own flags (the
  # release tree's -O3 is the code that ships), the test bodies compile at -O0.
  if(TOLVANE_SANITIZE)
    target_compile_options(${name}_tests PRIVATE -fno-sanitize=undefined -O0)
  else()
    target_compile_options(${name}_tests PRIVATE -O0)
  endif()
  target_precompile_headers(${name}_tests PRIVATE ${TOLVANE_TEST_PRECOMPILED})
  set_property(GLOBAL APPEND PROPERTY TOLVANE_UNOPTIMISED_PROGRAMS ${name}_tests)
  # A large program runs as SHARDS processes, each taking every SHARDS-th test (Google Test's own
  # sharding), so CTest spreads it over the cores instead of waiting on one. The test programs are
  # the longest tests, so CTest starts them first (COST) and the many short query files fill the
  # cores at the end, where one long test left to the last would keep the others waiting.
  if(NOT _arg_SHARDS OR _arg_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${name}_tests --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES COST 100)
    return()
  endif()
  # The suites named ALONE run in a process of their own, outside the shards: a suite that throws
  # through deep stacks thousands of times (a refusal at every allocation) leaves AddressSanitizer's
  # stacks for returned-from frames so full that every later call in its process is slow.
  set(_shard_filter)
  if(_arg_ALONE)
    list(JOIN _arg_ALONE ".*:" _alone)
    set(_shard_filter "--gtest_filter=-${_alone}.*")
    foreach(suite IN LISTS _arg_ALONE)
      add_test(NAME ${name}.${suite} COMMAND ${name}_tests --gtest_brief=1 --gtest_filter=${suite}.*)
      set_tests_properties(${name}.${suite} PROPERTIES COST 100)
    endforeach()
  endif()
  math(EXPR _last "${_arg_SHARDS} - 1")
  foreach(i RANGE ${_last})
    add_test(NAME ${name}.${i} COMMAND ${name}_tests --gtest_brief=1 ${_shard_filter})
    set_tests_properties(${name}.${i} PROPERTIES COST 100 ENVIRONMENT
      "GTEST_TOTAL_SHARDS=${_arg_SHARDS};GTEST_SHARD_INDEX=${i}")
  endforeach()
endfunction()

# The sanitizers' settings, the same for every test of the sanitizer tree (and the fuzz runs,
# scripts/fuzz.sh): leaks are reported, and so is the stack of undefined behaviour. An allocation's
# and a free's stacks are kept to their innermost 10 frames, where they were 30: each is taken at
# every allocation and free, and in the tests that allocate most that was an eighth of their time
# under the sanitizers; a report still names the code that allocated or freed.
set(TOLVANE_SANITIZER_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:malloc_context_size=10" "UBSAN_OPTIONS=print_stacktrace=1")

# Gives every test of the current directory the sanitizers' settings, after any environment of
# its own: called last in each directory that adds tests.
function(tolvane_sanitizer_settings_for_tests)
  if(NOT TOLVANE_SANITIZE)
    return()
  endif()
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS _tests)
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT ${TOLVANE_SANITIZER_ENVIRONMENT})
  endforeach()
endfunction()
