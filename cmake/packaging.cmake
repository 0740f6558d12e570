# Installing and packaging: the two programs on the PATH, the menu entry with its
# icon and AppStream metadata, the manual pages, the copyright and changelog, and a
# Debian package made by CPack (morvo_VERSION_amd64.deb).
include(GNUInstallDirs)

# The project's web address, from which the AppStream id, the homepage and the
# screenshot's address are made. morvo.example is a stand-in until the project
# publishes under an address of its own.
set(MORVO_DOMAIN "morvo.example")
set(MORVO_MAINTAINER_NAME "Morvo wallet maintainers")
set(MORVO_MAINTAINER "${MORVO_MAINTAINER_NAME} <maintainers@${MORVO_DOMAIN}>")
# The date of this version, shown in the manual pages, the metainfo and the changelog.
set(MORVO_RELEASE_DATE "2026-12-13")

set(MORVO_HOMEPAGE "https://${MORVO_DOMAIN}/")
# The repository's docs/screenshot.png, as the project's site publishes it.
set(MORVO_SCREENSHOT_URL "${MORVO_HOMEPAGE}docs/screenshot.png")
string(REPLACE "." ";" domain_parts "${MORVO_DOMAIN}")
list(REVERSE domain_parts)
list(JOIN domain_parts "." MORVO_APPSTREAM_ID)
string(APPEND MORVO_APPSTREAM_ID ".wallet")
string(SUBSTRING "${MORVO_RELEASE_DATE}" 0 4 MORVO_COPYRIGHT_YEAR)
execute_process(COMMAND date -u -R -d "${MORVO_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE MORVO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

set(packaging_src ${CMAKE_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)

# Files with the version or the date in them are made at configure time, so that
# `cmake --install` and CPack need nothing built but the two programs. Manual pages
# and the changelog are installed compressed, without a timestamp in the gzip header.
function(morvo_gzip in out)
  execute_process(COMMAND gzip -9nc "${in}" OUTPUT_FILE "${out}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

configure_file(${packaging_src}/morvo.1.in ${packaging_out}/morvo.1 @ONLY)
configure_file(${packaging_src}/morvo-wallet.1.in ${packaging_out}/morvo-wallet.1 @ONLY)
configure_file(${packaging_src}/changelog.in ${packaging_out}/changelog @ONLY)
configure_file(${packaging_src}/morvo-wallet.metainfo.xml.in
               ${packaging_out}/${MORVO_APPSTREAM_ID}.metainfo.xml @ONLY)
foreach(file morvo.1 morvo-wallet.1 changelog)
  morvo_gzip(${packaging_out}/${file} ${packaging_out}/${file}.gz)
endforeach()

# Whether the programs are built hardened (MORVO_HARDENED, set by the top-level
# file), for scripts/test-package to check the packaged binaries; empty when the
# build has no such setting.
if(DEFINED MORVO_HARDENED)
  file(WRITE ${packaging_out}/hardened "${MORVO_HARDENED}\n")
else()
  file(WRITE ${packaging_out}/hardened "\n")
endif()

# Install and package need only the two programs; build them first
# (`cmake --build build --target morvo morvo-wallet`, as scripts/package does)
# rather than every test and benchmark.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# A stripped install (`cmake --install --strip`, and CPack) also drops the compiler's
# .comment and .note sections, which are of no use in an installed program.
function(morvo_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(path "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>")
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endfunction()

if(TARGET morvo)
  morvo_install_program(morvo)
  install(FILES ${packaging_out}/morvo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(TARGET morvo-wallet)
  morvo_install_program(morvo-wallet)
  install(FILES ${packaging_out}/morvo-wallet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${packaging_src}/morvo-wallet.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${packaging_src}/morvo-wallet.svg
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
  install(FILES ${packaging_out}/${MORVO_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
endif()
# A package with no upstream of its own beside it keeps its changelog as changelog.gz.
install(FILES ${packaging_src}/copyright ${packaging_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PROJECT_NAME})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${MORVO_MAINTAINER_NAME}")
set(CPACK_PACKAGE_CONTACT "${MORVO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop wallet and node tool for the local Morvo chain")
set(CPACK_PACKAGE_DESCRIPTION
    "Morvo is a small blockchain kept on this computer, whose coin is MVO.\n"
    "The wallet window, morvo-wallet, shows the address, the chain height, the\n"
    "spendable balance, the coins locked in the granary, the open window's pot\n"
    "and the transfers still waiting for a block, and sends MVO. Every transfer\n"
    "is signed with Ed25519 and with the post-quantum ML-DSA-65. The node tool,\n"
    "morvo, creates the chain and the key and writes the blocks. Both work on\n"
    "the data directory dane in the current directory and talk to no network.")
# Joined into one string; the text has no semicolon, which would split it into a list.
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MORVO_HOMEPAGE}")
# Library dependencies come from the binaries, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
