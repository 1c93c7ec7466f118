add_executable(mbsearch_bench ${CMAKE_CURRENT_LIST_DIR}/mbsearch_bench.cpp)
target_compile_definitions(mbsearch_bench PRIVATE MBSEARCH_BIN="$<TARGET_FILE:mbsearch>")
add_dependencies(mbsearch_bench mbsearch)
