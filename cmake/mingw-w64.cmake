# Cross-build for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads flavour,
# which std::thread and std::mutex need). The C and C++ runtimes and winpthread are
# linked in statically, so the programs need nothing beside Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_ASM_COMPILER ${MINGW_TRIPLE}-gcc-posix)

# Libraries built for this target live under the prefixes given in CMAKE_PREFIX_PATH
# (and in the compiler's own sysroot), never in the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs call GetSystemTimePreciseAsFileTime, which Windows 8 (6.2) brought:
# the header says so, where the linker's default would claim Windows XP.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ \
-Wl,--major-subsystem-version,6,--minor-subsystem-version,2,--major-os-version,6,--minor-os-version,2")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Tests and other helpers run under Wine, in the build folder's own prefix, which
# scripts/windows/wine-test makes ready before any program starts in it, however
# ctest is run.
find_program(MINGW_WINE NAMES wine wine64)
if(MINGW_WINE)
  get_filename_component(MORVO_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVO_SOURCE_ROOT}/scripts/windows/wine-test ${CMAKE_BINARY_DIR})
endif()
