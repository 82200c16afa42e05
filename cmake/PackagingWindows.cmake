# Windows: an NSIS installer (quillonscan-<version>-win64-setup.exe, -win32-setup.exe) and a
# portable zip per architecture. Everything lies in one folder, the program's own, which is
# where it loads ORVANE.dll from: the simulated board is a component the user leaves out when
# the vendor's DLL takes its place.

install(TARGETS quillonscan RUNTIME DESTINATION . COMPONENT viewer)
if(TARGET quillonscan-cli)
  install(TARGETS quillonscan-cli RUNTIME DESTINATION . COMPONENT viewer)
endif()
install(TARGETS ORVANE RUNTIME DESTINATION . COMPONENT simulator)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME quillonscan)
set(CPACK_PACKAGE_VENDOR "QUILLON Scan developers")
set(CPACK_PACKAGE_CONTACT "QUILLON Scan developers <quillonscan@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer for 128-channel QUILLON USB analog-input boards")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "QUILLON Scan")
# The installer's name gains "-setup" (cmake/CPackWindowsOptions.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackWindowsOptions.cmake)

set(CPACK_COMPONENTS_ALL viewer simulator)
set(CPACK_COMPONENT_VIEWER_DISPLAY_NAME "QUILLON Scan")
set(CPACK_COMPONENT_VIEWER_DESCRIPTION
    "The viewer, and quillonscan-cli to record scans to CSV or JSON Lines.")
set(CPACK_COMPONENT_VIEWER_REQUIRED ON)
set(CPACK_COMPONENT_SIMULATOR_DISPLAY_NAME "Simulated board (ORVANE.dll)")
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION
    "Runs the viewer with no hardware. Leave it out when the vendor's ORVANE.dll goes into the program's folder instead.")
# The zip holds both, in one folder named like the package.
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)

set(CPACK_NSIS_DISPLAY_NAME "QUILLON Scan")
set(CPACK_NSIS_PACKAGE_NAME "QUILLON Scan")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/icons/quillonscan.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/icons/quillonscan.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME quillonscan.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The Start-menu entry.
set(CPACK_PACKAGE_EXECUTABLES quillonscan "QUILLON Scan")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  # A 64-bit installer for the 64-bit program: it installs under "Program Files", not the
  # 32-bit "Program Files (x86)", and runs where no 32-bit code can.
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  if(CMAKE_HOST_UNIX)
    set(CPACK_NSIS_EXECUTABLE ${PROJECT_SOURCE_DIR}/packaging/windows/makensis-amd64.sh)
  endif()
else()
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES")
endif()
include(CPack)
