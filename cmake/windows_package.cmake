# What a Windows user downloads: mirvald-<version>-windows-x64.zip and an NSIS
# installer, each holding the two programs, the placeholder picture, the
# README and the licence in one folder (the window looks for noimg.gif
# beside itself).
configure_file(${PROJECT_SOURCE_DIR}/res/windows/README.txt.in
               ${PROJECT_BINARY_DIR}/package/README.txt @ONLY
               NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE
               ${PROJECT_BINARY_DIR}/package/LICENSE.txt NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/package/README.txt
              ${PROJECT_BINARY_DIR}/package/LICENSE.txt
        DESTINATION ${MIRVALD_INSTALL_BINDIR})

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME mirvald)
set(CPACK_PACKAGE_VENDOR mirvald)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME mirvald-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "M.I.R.V.A.L.D. Mod Manager")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_BINARY_DIR}/package/LICENSE.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_PACKAGE_NAME "M.I.R.V.A.L.D. Mod Manager ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "M.I.R.V.A.L.D. Mod Manager")
set(CPACK_NSIS_INSTALLED_ICON_NAME mirvald.exe)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_PACKAGE_EXECUTABLES mirvald "M.I.R.V.A.L.D. Mod Manager")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
# A 64-bit installer (NSIS's amd64 stubs) installing into the 64-bit
# program folder.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# .mvmd files open with the window (res/windows/*register_mvmd.nsh).
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS
    "!include '${PROJECT_SOURCE_DIR}/res/windows/register_mvmd.nsh'")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
    "!include '${PROJECT_SOURCE_DIR}/res/windows/unregister_mvmd.nsh'")
include(CPack)
