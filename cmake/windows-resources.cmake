# The Windows programs' resources, compiled by the toolchain's resource compiler:
# an icon made from the SVG logo at build time, a version resource with the
# project's version, and the manifest. Included after packaging.cmake, which names
# the maintainers and the copyright year.
enable_language(RC)

find_program(MORVO_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(MORVO_ICOTOOL icotool REQUIRED)
set(resources_src ${CMAKE_SOURCE_DIR}/packaging/windows)
set(resources_out ${CMAKE_BINARY_DIR}/windows-resources)
set(logo ${CMAKE_SOURCE_DIR}/packaging/morvo-wallet.svg)
set(MORVO_ICON ${resources_out}/morvo.ico)
set(MORVO_MANIFEST ${resources_src}/morvo.manifest)

# Every size Windows asks for at the usual scales; 256 is stored as PNG, the
# smaller ones as bitmaps, which older readers of icons expect.
set(icon_pngs)
set(icon_commands)
foreach(size 16 20 24 32 40 48 64 256)
  set(png ${resources_out}/logo-${size}.png)
  list(APPEND icon_commands COMMAND ${MORVO_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${logo})
  if(size EQUAL 256)
    list(APPEND icon_pngs -r ${png})
  else()
    list(APPEND icon_pngs ${png})
  endif()
endforeach()
add_custom_command(OUTPUT ${MORVO_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${resources_out}
  ${icon_commands}
  COMMAND ${MORVO_ICOTOOL} -c -o ${MORVO_ICON} ${icon_pngs}
  DEPENDS ${logo}
  COMMENT "Making the Windows icon from the logo"
  VERBATIM)
add_custom_target(morvo_windows_icon DEPENDS ${MORVO_ICON})

function(morvo_windows_resources target file_name description)
  set(MORVO_FILE_NAME ${file_name})
  get_filename_component(MORVO_INTERNAL_NAME ${file_name} NAME_WE)
  set(MORVO_DESCRIPTION ${description})
  set(rc ${resources_out}/${MORVO_INTERNAL_NAME}.rc)
  configure_file(${resources_src}/resources.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${MORVO_ICON};${MORVO_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} morvo_windows_icon)
endfunction()

if(TARGET morvo-wallet)
  morvo_windows_resources(morvo-wallet morvo-wallet.exe "Morvo wallet")
endif()
if(TARGET morvo)
  morvo_windows_resources(morvo morvo.exe "Morvo node tool")
endif()
