# Install rules for the Debian packages (debian/, built by scripts/package): the two
# programs on the PATH, the menu entry with its icons and AppStream metadata, the
# manual pages and morvo's bash completion. debian/*.install split them between the
# packages morvo and morvo-wallet.
include(GNUInstallDirs)

# The version, its date and the maintainer come from the newest entry of
# debian/changelog, the one place they are written; the version must be the
# project's own.
file(STRINGS ${CMAKE_SOURCE_DIR}/debian/changelog changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^${PROJECT_NAME} \\(([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog does not start with an entry of ${PROJECT_NAME}: ${changelog_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog's newest version ${CMAKE_MATCH_1} is not the project's ${PROJECT_VERSION}")
endif()
foreach(line ${changelog_lines})
  if(line MATCHES "^ -- ((.+) <.+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(MORVO_MAINTAINER "${CMAKE_MATCH_1}")
    set(MORVO_MAINTAINER_NAME "${CMAKE_MATCH_2}")
    set(day ${CMAKE_MATCH_3})
    set(month_name ${CMAKE_MATCH_4})
    set(MORVO_COPYRIGHT_YEAR ${CMAKE_MATCH_5})
    break()
  endif()
endforeach()
if(NOT DEFINED MORVO_MAINTAINER)
  message(FATAL_ERROR "debian/changelog's newest entry has no trailer line with its maintainer and date")
endif()
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND month_names ${month_name} month)
math(EXPR month "${month} + 1")
string(LENGTH "${day}" day_digits)
if(day_digits EQUAL 1)
  set(day "0${day}")
endif()
if(month LESS 10)
  set(month "0${month}")
endif()
# The date of this version, shown in the manual pages and the metainfo.
set(MORVO_RELEASE_DATE "${MORVO_COPYRIGHT_YEAR}-${month}-${day}")

# The project's web address, from which the AppStream id, the homepage and the
# screenshot's address are made. morvo.example is a stand-in until the project
# publishes under an address of its own.
set(MORVO_DOMAIN "morvo.example")
set(MORVO_HOMEPAGE "https://${MORVO_DOMAIN}/")
# The repository's docs/screenshot.png, as the project's site publishes it.
set(MORVO_SCREENSHOT_URL "${MORVO_HOMEPAGE}docs/screenshot.png")
string(REPLACE "." ";" domain_parts "${MORVO_DOMAIN}")
list(REVERSE domain_parts)
list(JOIN domain_parts "." MORVO_APPSTREAM_ID)
string(APPEND MORVO_APPSTREAM_ID ".wallet")

set(packaging_src ${CMAKE_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)

# Files with the version or the date in them are made at configure time.
configure_file(${packaging_src}/morvo.1.in ${packaging_out}/morvo.1 @ONLY)
configure_file(${packaging_src}/morvo-wallet.1.in ${packaging_out}/morvo-wallet.1 @ONLY)
configure_file(${packaging_src}/morvo-wallet.metainfo.xml.in
               ${packaging_out}/${MORVO_APPSTREAM_ID}.metainfo.xml @ONLY)

# Installing needs only the two programs, not every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(TARGET morvo)
  install(TARGETS morvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${packaging_out}/morvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Where bash-completion looks for a command's completion when it is first used.
  install(FILES ${packaging_src}/morvo.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME morvo)
endif()

if(TARGET morvo-wallet)
  install(TARGETS morvo-wallet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${packaging_out}/morvo-wallet.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${packaging_src}/morvo-wallet.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${packaging_out}/${MORVO_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

  # The menu icon: the logo as SVG, and PNGs for the fixed sizes of the hicolor theme.
  # The sizes up to 24 pixels are drawn from a variant made for them (fewer, bolder
  # bars), since the full logo is a faint grey stack at that size.
  set(icon_dir ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
  install(FILES ${packaging_src}/morvo-wallet.svg DESTINATION ${icon_dir}/scalable/apps)
  find_program(RSVG_CONVERT rsvg-convert)
  if(RSVG_CONVERT AND NOT WIN32)
    set(icon_pngs)
    foreach(size 16 24 32 48 64 128 256)
      if(size LESS_EQUAL 24)
        set(svg ${packaging_src}/morvo-wallet-small.svg)
      else()
        set(svg ${packaging_src}/morvo-wallet.svg)
      endif()
      set(png ${packaging_out}/icons/${size}x${size}/morvo-wallet.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons/${size}x${size}
        COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${svg}
        DEPENDS ${svg}
        COMMENT "Rendering the ${size}-pixel icon"
        VERBATIM)
      list(APPEND icon_pngs ${png})
      install(FILES ${png} DESTINATION ${icon_dir}/${size}x${size}/apps)
    endforeach()
    add_custom_target(morvo-icons ALL DEPENDS ${icon_pngs})
  else()
    message(STATUS "rsvg-convert not found: the menu icon is installed as SVG only")
  endif()
endif()
