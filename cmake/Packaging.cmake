# Installation and packages: on Linux the two Debian packages, on Windows an NSIS installer
# and a portable zip (cmake/PackagingWindows.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/PackagingWindows.cmake)
  return()
endif()

# The program lives in a folder of its own under the library directory, with the device library
# beside it, and a link on the PATH; the program finds the device library through the folder of
# its real executable, so no search path or wrapper is involved.
include(GNUInstallDirs)

set(QSCAN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/quillonscan)

install(TARGETS quillonscan RUNTIME DESTINATION ${QSCAN_INSTALL_DIR} COMPONENT viewer)
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK ../${QSCAN_INSTALL_DIR}/quillonscan
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quillonscan\" SYMBOLIC)
" COMPONENT viewer)
install(FILES packaging/quillonscan.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT viewer)
foreach(size 16 24 32 48 64 128 256)
  install(FILES packaging/icons/quillonscan-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME quillonscan.png COMPONENT viewer)
endforeach()

# The command-line recorder beside the window program, so it finds the same device library,
# with its own link on the PATH and its manual page.
if(TARGET quillonscan-cli)
  install(TARGETS quillonscan-cli RUNTIME DESTINATION ${QSCAN_INSTALL_DIR} COMPONENT viewer)
  install(CODE "
    file(CREATE_LINK ../${QSCAN_INSTALL_DIR}/quillonscan-cli
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quillonscan-cli\" SYMBOLIC)
  " COMPONENT viewer)
  install(FILES ${CMAKE_BINARY_DIR}/recorder/quillonscan-cli.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT viewer)
endif()

install(TARGETS ORVANE LIBRARY DESTINATION ${QSCAN_INSTALL_DIR} COMPONENT simulator)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillonscan)
set(CPACK_PACKAGE_VENDOR "QUILLON Scan developers")
set(CPACK_PACKAGE_CONTACT "QUILLON Scan developers <quillonscan@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer for 128-channel QUILLON USB analog-input boards")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL viewer simulator)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME quillonscan)
# Native Wayland through Qt's plugin; without it Qt falls back to X11 (XWayland).
set(CPACK_DEBIAN_VIEWER_PACKAGE_RECOMMENDS "quillonscan-simulator, qt6-wayland")
set(CPACK_COMPONENT_VIEWER_DESCRIPTION
    "Reads all 128 channels of the board on each Scan press and shows them as text and bars; quillonscan-cli records scans to CSV or JSON Lines from the command line.")
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME quillonscan-simulator)
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION
    "A simulated board behind the device library's seven operations, so the viewer runs without hardware. Remove it before installing the vendor's library.")
include(CPack)
