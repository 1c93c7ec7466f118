# kinrow_bench: times whole runs of the kinrow binary (default 4x4, lines of four).
add_executable(kinrow_bench ${CMAKE_CURRENT_LIST_DIR}/kinrow_bench.cpp)
target_compile_definitions(kinrow_bench PRIVATE KINROW_BINARY="$<TARGET_FILE:kinrow>")
add_dependencies(kinrow_bench kinrow)
