# The packages the build may use, each from Debian (tools/install-deps.sh installs them all).
# The search programs need none of them: a package that is missing leaves out only what
# needs it, and the configure step says so in one STATUS line per package, naming what was
# left out. Hiding a package (-DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON) configures as if it
# were missing, which is how CI proves that the README's first command needs none of them.
#
# For every package P below: SOLVERS_HAVE_P is ON or OFF, and where it is ON the target
# named beside it links it. A subsystem that needs P defines its targets under
# if(SOLVERS_HAVE_P) and otherwise calls solvers_left_out(P "what"), so that the summary
# line names it.
include_guard(GLOBAL)

# Records that WHAT (a program, a test suite) is not built because PACKAGE is missing.
function(solvers_left_out package what)
  set_property(GLOBAL APPEND PROPERTY SOLVERS_LEFT_OUT_${package} "${what}")
endfunction()

# Records WHAT as left out for each of the packages after it that is missing: for a
# subsystem that needs several.
function(solvers_left_out_for_missing what)
  foreach(package ${ARGN})
    if(NOT SOLVERS_HAVE_${package})
      solvers_left_out(${package} "${what}")
    endif()
  endforeach()
endfunction()

# CLI11 (libcli11-dev), target CLI11::CLI11: the command lines of mbview, mbsplit and the
# benchmarks.
find_package(CLI11 CONFIG QUIET)
set(SOLVERS_HAVE_CLI11 ${CLI11_FOUND})

# GoogleTest (libgtest-dev), targets GTest::gtest and GTest::gtest_main: the test suite.
if(SOLVERS_TESTS)
  find_package(GTest QUIET)
  set(SOLVERS_HAVE_GTEST ${GTest_FOUND})
else()
  set(SOLVERS_HAVE_GTEST OFF)
endif()

# Google Benchmark (libbenchmark-dev), target benchmark::benchmark.
find_package(benchmark CONFIG QUIET)
set(SOLVERS_HAVE_BENCHMARK ${benchmark_FOUND})

# nlohmann-json (nlohmann-json3-dev), target nlohmann_json::nlohmann_json.
find_package(nlohmann_json CONFIG QUIET)
set(SOLVERS_HAVE_NLOHMANN_JSON ${nlohmann_json_FOUND})

# libzstd (libzstd-dev), target solvers_zstd (Debian's zstd package configuration, or the
# header and library where a system has no configuration file).
find_package(zstd CONFIG QUIET)
if(zstd_FOUND AND (TARGET zstd::libzstd_shared OR TARGET zstd::libzstd_static))
  add_library(solvers_zstd INTERFACE)
  if(TARGET zstd::libzstd_shared)
    target_link_libraries(solvers_zstd INTERFACE zstd::libzstd_shared)
  else()
    target_link_libraries(solvers_zstd INTERFACE zstd::libzstd_static)
  endif()
  set(SOLVERS_HAVE_ZSTD ON)
elseif(NOT CMAKE_DISABLE_FIND_PACKAGE_zstd)
  find_path(SOLVERS_ZSTD_INCLUDE zstd.h)
  find_library(SOLVERS_ZSTD_LIBRARY zstd)
  if(SOLVERS_ZSTD_INCLUDE AND SOLVERS_ZSTD_LIBRARY)
    add_library(solvers_zstd INTERFACE)
    target_include_directories(solvers_zstd INTERFACE ${SOLVERS_ZSTD_INCLUDE})
    target_link_libraries(solvers_zstd INTERFACE ${SOLVERS_ZSTD_LIBRARY})
    set(SOLVERS_HAVE_ZSTD ON)
  else()
    set(SOLVERS_HAVE_ZSTD OFF)
  endif()
else()
  set(SOLVERS_HAVE_ZSTD OFF)
endif()

# LMDB (liblmdb-dev), target solvers_lmdb. LMDB has no CMake configuration file; hidden
# like the others with -DCMAKE_DISABLE_FIND_PACKAGE_LMDB=ON.
set(SOLVERS_HAVE_LMDB OFF)
if(NOT CMAKE_DISABLE_FIND_PACKAGE_LMDB)
  find_path(SOLVERS_LMDB_INCLUDE lmdb.h)
  find_library(SOLVERS_LMDB_LIBRARY lmdb)
  if(SOLVERS_LMDB_INCLUDE AND SOLVERS_LMDB_LIBRARY)
    add_library(solvers_lmdb INTERFACE)
    target_include_directories(solvers_lmdb INTERFACE ${SOLVERS_LMDB_INCLUDE})
    target_link_libraries(solvers_lmdb INTERFACE ${SOLVERS_LMDB_LIBRARY})
    set(SOLVERS_HAVE_LMDB ON)
  endif()
endif()

# Python 3 runs the end-to-end tests of mbview and of the large boards.
if(SOLVERS_TESTS)
  find_package(Python3 QUIET COMPONENTS Interpreter)
  set(SOLVERS_HAVE_PYTHON3 ${Python3_Interpreter_FOUND})
else()
  set(SOLVERS_HAVE_PYTHON3 OFF)
endif()

# One STATUS line per missing package that something needed: the package, its Debian
# package, what was left out. Called once, at the end of the top-level CMakeLists.txt.
function(solvers_report_left_out)
  foreach(entry "CLI11|CLI11|libcli11-dev" "GTEST|GoogleTest|libgtest-dev"
                "BENCHMARK|Google Benchmark|libbenchmark-dev"
                "NLOHMANN_JSON|nlohmann-json|nlohmann-json3-dev" "ZSTD|libzstd|libzstd-dev"
                "LMDB|LMDB|liblmdb-dev" "PYTHON3|Python 3|python3")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 package)
    list(GET entry 1 name)
    list(GET entry 2 debian)
    get_property(what GLOBAL PROPERTY SOLVERS_LEFT_OUT_${package})
    if(what)
      string(REPLACE ";" ", " what "${what}")
      message(STATUS "${name} not found: left out ${what} "
                     "(Debian package ${debian}; tools/install-deps.sh installs it)")
    endif()
  endforeach()
endfunction()
