# The BLAKE3 C library (libblake3 1.3.1) as the static library `blake3`: the portable
# C code, and on x86-64 the SSE2, SSE4.1, AVX2 and AVX-512 assembly, among which the
# library's own dispatch picks at run time from what the CPU offers. Its sources are
# not in the repository: scripts/fetch-blake3 (run by scripts/ensure-packages) unpacks
# them from Debian's librust-blake3-dev into the build cache.

if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_morvo_cache_home "$ENV{XDG_CACHE_HOME}")
else()
  set(_morvo_cache_home "$ENV{HOME}/.cache")
endif()
set(MORVO_BLAKE3_DIR "${_morvo_cache_home}/morvo/blake3-1.3.1/c" CACHE PATH
  "The c/ folder of the BLAKE3 1.3.1 sources (blake3.c, blake3_dispatch.c, ...)")
if(NOT EXISTS "${MORVO_BLAKE3_DIR}/blake3.h" OR NOT EXISTS "${MORVO_BLAKE3_DIR}/blake3_dispatch.c")
  message(FATAL_ERROR
    "The BLAKE3 C library sources are missing from ${MORVO_BLAKE3_DIR}.\n"
    "Run scripts/ensure-packages (it fetches them into the build cache), "
    "or set MORVO_BLAKE3_DIR to the c/ folder of the BLAKE3 1.3.1 sources.")
endif()
file(STRINGS "${MORVO_BLAKE3_DIR}/blake3.h" _morvo_blake3_version
  REGEX "^#define BLAKE3_VERSION_STRING \"1\\.3\\.1\"$")
if(NOT _morvo_blake3_version)
  message(FATAL_ERROR "${MORVO_BLAKE3_DIR} does not hold BLAKE3 1.3.1. Run scripts/ensure-packages.")
endif()

# The assembly comes in one flavour per object format and calling convention: the
# System V one for ELF, and the one for GNU tools on Windows (mingw-w64).
include(CheckCSourceCompiles)
check_c_source_compiles("
#if !defined(__x86_64__)
#error not x86-64
#endif
int main(void) { return 0; }" MORVO_BLAKE3_X86_64)
if(MORVO_BLAKE3_X86_64 AND WIN32 AND CMAKE_C_COMPILER_ID STREQUAL "GNU")
  set(_morvo_blake3_asm_flavour windows_gnu)
elseif(MORVO_BLAKE3_X86_64 AND NOT WIN32 AND NOT APPLE)
  set(_morvo_blake3_asm_flavour unix)
else()
  set(_morvo_blake3_asm_flavour "")
endif()

set(_morvo_blake3_sources
  ${MORVO_BLAKE3_DIR}/blake3.c
  ${MORVO_BLAKE3_DIR}/blake3_dispatch.c
  ${MORVO_BLAKE3_DIR}/blake3_portable.c)
if(_morvo_blake3_asm_flavour)
  enable_language(ASM)
  foreach(isa sse2 sse41 avx2 avx512)
    list(APPEND _morvo_blake3_sources
      ${MORVO_BLAKE3_DIR}/blake3_${isa}_x86-64_${_morvo_blake3_asm_flavour}.S)
  endforeach()
endif()

add_library(blake3 STATIC ${_morvo_blake3_sources})
if(NOT _morvo_blake3_asm_flavour)
  # Elsewhere the portable code alone, with the SIMD entry points switched off.
  target_compile_definitions(blake3 PRIVATE
    BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512 BLAKE3_USE_NEON=0)
endif()
# Our warning flags are for our own code; this code is not ours to change.
target_compile_options(blake3 PRIVATE $<$<COMPILE_LANGUAGE:C>:-w>)
# Its folder, in the builder's cache, stays out of the programs (see the top-level file).
target_compile_options(blake3 PRIVATE -ffile-prefix-map=${MORVO_BLAKE3_DIR}/=blake3/)
target_include_directories(blake3 SYSTEM PUBLIC ${MORVO_BLAKE3_DIR})
