# The wallet window, morvo-wallet: Dear ImGui on GLFW and OpenGL 1.1 or later. Everything but
# main.cpp goes into morvo_wallet_window so the tests and benchmarks can drive the
# frame cycle without a window.
if(CMAKE_SCRIPT_MODE_FILE)
  # Run as a script (cmake -P) by the build below: writes a C++ source holding one
  # font file as a byte array. Inputs: IN (the .ttf), OUT (the .cpp), NAME (the
  # array's name in morvo::embedded).
  file(READ "${IN}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Break the one long line every 24 bytes so compilers and editors stay comfortable.
  string(REPEAT "0x..," 24 row)
  string(REGEX REPLACE "(${row})" "\\1\n" bytes "${bytes}")
  file(WRITE "${OUT}.tmp"
    "// Generated from ${IN} at build time; not kept in the repository.\n"
    "#include <cstddef>\n"
    "namespace morvo::embedded {\n"
    "extern const unsigned char ${NAME}[];\n"
    "extern const std::size_t ${NAME}_size;\n"
    "alignas(4) const unsigned char ${NAME}[] = {\n${bytes}\n};\n"
    "const std::size_t ${NAME}_size = ${size};\n"
    "}  // namespace morvo::embedded\n")
  file(RENAME "${OUT}.tmp" "${OUT}")
  return()
endif()

find_package(OpenGL REQUIRED)
if(WIN32)
  # Dear ImGui, GLFW and stb come from cmake/windows-libraries.cmake; that Dear ImGui
  # has no FreeType rasteriser, so FreeType is not needed.
  set(MORVO_WINDOW_SYSTEM_LIBRARIES)
else()
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  # Debian's libimgui.a also holds a FreeType rasteriser (imgui_freetype.o), but the
  # wallet never calls it, so the linker leaves it out and FreeType is not needed.
  # stb's font rasteriser and rectangle packer come from libstb at run time.
  set(MORVO_WINDOW_SYSTEM_LIBRARIES ${CMAKE_DL_LIBS})
endif()

# The two built-in faces, embedded at build time from Debian's font packages.
set(MORVO_LIGHT_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf" CACHE FILEPATH
    "Light proportional face built into the wallet (\"Ubuntu-Light\")")
set(MORVO_MONO_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf" CACHE FILEPATH
    "Monospace face built into the wallet")
set(embedded_fonts)
foreach(pair "light_ttf;${MORVO_LIGHT_FONT}" "mono_ttf;${MORVO_MONO_FONT}")
  list(GET pair 0 name)
  list(GET pair 1 ttf)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${name}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${ttf} -DOUT=${out} -DNAME=${name}
            -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${ttf} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Embedding ${ttf}"
    VERBATIM)
  list(APPEND embedded_fonts ${out})
endforeach()

add_library(morvo_wallet_window STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/balance_panel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/font_check.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/fonts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/system_fonts_$<IF:$<BOOL:${WIN32}>,windows,posix>.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/error_output_$<IF:$<BOOL:${WIN32}>,windows,posix>.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/layout.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/opengl_version.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screen.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/send_form.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screen_rules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/theme.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/wallet_app.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/window_size.cpp
  ${embedded_fonts})
target_include_directories(morvo_wallet_window PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(morvo_wallet_window PUBLIC
  morvo_view_and_send morvo_ledger PkgConfig::IMGUI PkgConfig::GLFW OpenGL::GL ${MORVO_WINDOW_SYSTEM_LIBRARIES})
# The tests' build, which also keeps where each button was drawn (layout.h).
morvo_library_variant(morvo_wallet_window _testing MORVO_TEST_HOOKS)

# A console program on Windows too: a console stands beside the window, a command
# prompt waits for it and sees its exit status.
add_executable(morvo-wallet ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(morvo-wallet PRIVATE morvo_wallet_window)
