# The libraries of the Windows build, cross-built from Debian's source packages by
# scripts/windows-deps into MORVO_WINDOWS_DEPS. They take the names the Linux build
# gets from pkg-config, so the rest of the build links them the same way.
set(MORVO_WINDOWS_DEPS "" CACHE PATH "Libraries built by scripts/windows-deps")
if(NOT EXISTS "${MORVO_WINDOWS_DEPS}/lib/libsodium.a")
  message(FATAL_ERROR "MORVO_WINDOWS_DEPS must name the folder scripts/windows-deps prints")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${MORVO_WINDOWS_DEPS}")
list(APPEND CMAKE_PREFIX_PATH "${MORVO_WINDOWS_DEPS}")
# The folder, in the builder's cache, stays out of the programs (see the top-level file).
add_compile_options(-ffile-prefix-map=${MORVO_WINDOWS_DEPS}/=win64-deps/)

function(morvo_windows_library name lib)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${MORVO_WINDOWS_DEPS}/lib/${lib}"
    INTERFACE_INCLUDE_DIRECTORIES "${ARGN}")
endfunction()

morvo_windows_library(PkgConfig::SODIUM libsodium.a "${MORVO_WINDOWS_DEPS}/include")
# Linked statically: the headers must not ask for dllimport.
set_property(TARGET PkgConfig::SODIUM APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
set_property(TARGET PkgConfig::SODIUM APPEND PROPERTY INTERFACE_LINK_LIBRARIES advapi32)

morvo_windows_library(morvo_windows_stb libstb.a "${MORVO_WINDOWS_DEPS}/include")
morvo_windows_library(PkgConfig::IMGUI libimgui.a
  "${MORVO_WINDOWS_DEPS}/include/imgui;${MORVO_WINDOWS_DEPS}/include")
set_property(TARGET PkgConfig::IMGUI APPEND PROPERTY INTERFACE_LINK_LIBRARIES morvo_windows_stb)

morvo_windows_library(PkgConfig::GLFW libglfw3.a "${MORVO_WINDOWS_DEPS}/include")
set_property(TARGET PkgConfig::GLFW APPEND PROPERTY INTERFACE_LINK_LIBRARIES gdi32)

# The programs allocate from the C runtime's heap. mimalloc is the peer that
# scripts/windows/allocators.sh measures it against: with this option every program
# takes mimalloc's operator new and delete (bench/mimalloc_new_delete.cpp).
option(MORVO_WINDOWS_MIMALLOC "Windows programs allocate with mimalloc (a measurement peer)" OFF)
morvo_windows_library(morvo_windows_mimalloc libmimalloc-static.a "${MORVO_WINDOWS_DEPS}/include")
set_property(TARGET morvo_windows_mimalloc APPEND PROPERTY INTERFACE_LINK_LIBRARIES psapi advapi32 bcrypt)
