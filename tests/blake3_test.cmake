# The BLAKE3 test also calls the library's per-instruction-set kernels directly.
if(TARGET blake3_test)
  target_link_libraries(blake3_test PRIVATE blake3)
endif()
