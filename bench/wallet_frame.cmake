# The wallet window's benchmarks (bench/window/frame_bench.cpp): they need Dear ImGui
# and the node tool, so they are not part of the plain bench/*_bench.cpp set.
if(TARGET morvo_wallet_window AND TARGET morvo)
  add_executable(wallet_frame_bench ${CMAKE_CURRENT_LIST_DIR}/window/frame_bench.cpp)
  target_link_libraries(wallet_frame_bench PRIVATE morvo_wallet_window benchmark::benchmark)
  target_compile_definitions(wallet_frame_bench PRIVATE
    MORVO_TOOL="$<TARGET_FILE:morvo>"
    MORVO_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  add_dependencies(wallet_frame_bench morvo)
endif()
