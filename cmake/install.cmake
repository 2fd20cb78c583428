# What `cmake --install` puts where, and the packages CPack makes.
include(GNUInstallDirs)

set(MIRVALD_APP_ID org.mirvald.ModManager)
# Made by the tool's generators (from its command table) as part of `all`,
# and installed compressed.
set(MIRVALD_MAN_PAGES ${PROJECT_BINARY_DIR}/man/mirvald-tool.1.gz
                      ${PROJECT_BINARY_DIR}/man/mirvald.1.gz)
# The package's maintainer, as the repository's commits name them.
set(MIRVALD_MAINTAINER
    "The M.I.R.V.A.L.D. Mod Manager developers <maintainers@users.noreply.c-seed-d45084a5.example>")
set(MIRVALD_BASH_COMPLETION ${PROJECT_BINARY_DIR}/completion/mirvald-tool)

# The programs install to MIRVALD_INSTALL_BINDIR (app/, tool/); the
# Windows packages are cmake/windows_package.cmake's.

# The window's placeholder picture: beside the program on Windows, in the
# data folder elsewhere. The window looks in its game folder first, then
# beside itself, then in MIRVALD_DATA_FROM_PROGRAM (relative to its folder).
if(WIN32)
  set(MIRVALD_DATA_DIR ${MIRVALD_INSTALL_BINDIR})
else()
  set(MIRVALD_DATA_DIR ${CMAKE_INSTALL_DATADIR}/mirvald)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/res/noimg.gif
        DESTINATION ${MIRVALD_DATA_DIR})
if(TARGET mirvald_gui)
  file(RELATIVE_PATH data_from_program
       ${CMAKE_INSTALL_PREFIX}/${MIRVALD_INSTALL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${MIRVALD_DATA_DIR})
  if(data_from_program STREQUAL "")
    set(data_from_program ".")
  endif()
  target_compile_definitions(mirvald_gui PRIVATE
    MIRVALD_DATA_FROM_PROGRAM="${data_from_program}")
endif()

if(UNIX AND NOT APPLE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # What a Debian system looks for beside it: the licence in its copyright
  # format, and the changelog, compressed.
  install(FILES ${PROJECT_SOURCE_DIR}/res/linux/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  configure_file(${PROJECT_SOURCE_DIR}/res/linux/changelog.in
                 ${PROJECT_BINARY_DIR}/changelog @ONLY)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND gzip -9n -c ${PROJECT_BINARY_DIR}/changelog
            > ${PROJECT_BINARY_DIR}/changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/changelog
    COMMENT "Compressed changelog")
  add_custom_target(mirvald_changelog ALL
                    DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # Desktop integration of the window: entry, AppStream metainfo, icons.
  if(MIRVALD_BUILD_GUI)
    set(linux_res ${PROJECT_SOURCE_DIR}/res/linux)
    configure_file(${linux_res}/${MIRVALD_APP_ID}.metainfo.xml.in
                   ${PROJECT_BINARY_DIR}/${MIRVALD_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${linux_res}/${MIRVALD_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # The packages' own MIME type, which the desktop entry opens.
    install(FILES ${linux_res}/${MIRVALD_APP_ID}.mime.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
            RENAME ${MIRVALD_APP_ID}.xml)
    install(FILES ${PROJECT_BINARY_DIR}/${MIRVALD_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/icons/hicolor
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
  endif()

  # Manual pages and bash completion, where the tool's generators made them.
  install(FILES ${MIRVALD_MAN_PAGES}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
  install(FILES ${MIRVALD_BASH_COMPLETION}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          OPTIONAL)

  # The installed tree (of a build with the window), checked in a temporary
  # prefix.
  if(MIRVALD_BUILD_TESTS AND MIRVALD_BUILD_GUI)
    add_test(NAME InstalledTreeTest
             COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-install
                     ${PROJECT_BINARY_DIR})
    # The Debian package, as lintian sees it.
    add_test(NAME DebianPackageLintTest
             COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-lintian
                     ${PROJECT_BINARY_DIR})
    set_tests_properties(DebianPackageLintTest PROPERTIES
                         SKIP_RETURN_CODE 77)
  endif()

  # The Debian package: cpack -G DEB in the build folder.
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME mirvald)
  set(CPACK_PACKAGE_VENDOR "The M.I.R.V.A.L.D. Mod Manager developers")
  set(CPACK_PACKAGE_CONTACT "${MIRVALD_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MIRVALD_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "mod manager for the game: install mods and start the game with them")
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Installs mod packages (.mvmd) into a local catalogue in the game's\n"
    "folder, from disk or from an online catalogue, and starts the game after\n"
    "rebuilding its gamedata folder from the installed mods' patch scripts.\n"
    "Holds the window (mirvald) and the command-line tool (mirvald-tool).")
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # A tool beside the game, which is no Debian game of its own.
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The libraries that the programs link come from dpkg-shlibdeps. What Qt
  # loads at run time, the X11 platform and the GIF reader, comes with
  # libqt6gui6, which that names.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Russian texts of Qt's own dialogs (the window's file and folder dialogs
  # and standard buttons); the fonts the skin asks for.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
  # The game is a Windows program; Qt's native Wayland platform.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine, qt6-wayland")
  include(CPack)
endif()
