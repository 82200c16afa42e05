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
  install(FILES ${CMAKE_BINARY_DIR}/cli/quillonscan-cli.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT viewer)
  # Unattended recording: a service template, one instance per configuration file in
  # /etc/quillonscan, where Debian 12's systemd looks for packaged units; its example among the
  # documents, since an installed file under /etc would be a configuration to look after.
  install(FILES packaging/systemd/quillonscan-record@.service
          DESTINATION /lib/systemd/system COMPONENT viewer)
  install(FILES packaging/systemd/example.conf
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillonscan/examples COMPONENT viewer)
endif()

install(TARGETS ORVANE LIBRARY DESTINATION ${QSCAN_INSTALL_DIR} COMPONENT simulator)

# What each package ships, built here: the programs and the library, by component.
set(QSCAN_SHIPPED_TARGETS quillonscan quillonscan-cli ORVANE)
set(QSCAN_SHIPPED_COMPONENTS viewer viewer simulator)
set(QSCAN_COMPONENTS viewer simulator)
set(QSCAN_PACKAGES quillonscan quillonscan-simulator)

# A stripped install (the packages') also drops the compiler's notes, as Debian's own strip step
# does; CMake's leaves them.
foreach(target component IN ZIP_LISTS QSCAN_SHIPPED_TARGETS QSCAN_SHIPPED_COMPONENTS)
  if(TARGET ${target})
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QSCAN_INSTALL_DIR}/$<TARGET_FILE_NAME:${target}>\"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()
    " COMPONENT ${component})
  endif()
endforeach()

# The window program's manual page and the packages' changelog, compressed as Debian installs
# them (no name or time stamp: the same source gives the same packages).
set(QSCAN_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(QSCAN_VIEWER_MANPAGE ${CMAKE_BINARY_DIR}/packaging/quillonscan.1.gz)
set(QSCAN_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${QSCAN_VIEWER_MANPAGE} ${QSCAN_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh
          ${QSCAN_PACKAGING_DIR}/quillonscan.1 ${QSCAN_VIEWER_MANPAGE}
  COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh
          ${QSCAN_PACKAGING_DIR}/debian/changelog ${QSCAN_CHANGELOG}
  DEPENDS ${QSCAN_PACKAGING_DIR}/quillonscan.1 ${QSCAN_PACKAGING_DIR}/debian/changelog
  VERBATIM)
add_custom_target(quillonscan-package-docs ALL DEPENDS ${QSCAN_VIEWER_MANPAGE} ${QSCAN_CHANGELOG})
install(FILES ${QSCAN_VIEWER_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT viewer)

# Each package's copyright file, the changelog (the two packages are released together and
# share it; a native package names it changelog.gz) and lintian's overrides, each with its
# reason.
foreach(component package IN ZIP_LISTS QSCAN_COMPONENTS QSCAN_PACKAGES)
  install(FILES ${QSCAN_PACKAGING_DIR}/debian/${package}.copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} RENAME copyright
          COMPONENT ${component})
  install(FILES ${QSCAN_CHANGELOG}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${QSCAN_PACKAGING_DIR}/debian/${package}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
          COMPONENT ${component})
endforeach()

# Hardened as Debian builds its own packages: fortified libc calls and stack protection in the
# optimised builds of what the packages ship, down to the project's libraries they link, and
# relocations resolved and made read-only at start (PIE is the compiler's default already).
# The sanitizer builds are left as they are: fortified calls get past some of their checks.
function(qscan_harden)
  set(pending ${ARGN})
  set(seen "")
  while(pending)
    list(POP_FRONT pending target)
    # Imported targets (Qt, CLI11) and the markers CMake puts among the libraries are skipped.
    if(NOT TARGET ${target} OR target IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${target})
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libraries ${target} INTERFACE_LINK_LIBRARIES)
    else()
      target_compile_options(${target} PRIVATE
        "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong>")
      get_target_property(libraries ${target} LINK_LIBRARIES)
    endif()
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      target_link_options(${target} PRIVATE "LINKER:-z,relro,-z,now")
    endif()
    if(libraries)
      list(APPEND pending ${libraries})
    endif()
  endwhile()
endfunction()
if(NOT QSCAN_SANITIZE AND NOT QSCAN_FUZZ)
  qscan_harden(${QSCAN_SHIPPED_TARGETS})
endif()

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
# The window and the recorder load the broker's client library only when they publish or watch a
# station (publish/posix/ClientLibrary.cpp), so shlibdeps does not see it: named here, from the
# version that brought the newest function they look up (mosquitto_int_option).
if(QSCAN_PUBLISH)
  set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS "libmosquitto1 (>= 1.6)")
endif()
# Native Wayland through Qt's plugin; without it Qt falls back to X11 (XWayland).
set(CPACK_DEBIAN_VIEWER_PACKAGE_RECOMMENDS "quillonscan-simulator, qt6-wayland")
# Lines of the long descriptions stay within 80 columns, as dpkg and apt show them.
set(CPACK_COMPONENT_VIEWER_DESCRIPTION [[
Reads all 128 channels of the board on each Scan press and shows every channel
as a text line and as a shaded bar across its input range. The window also
scans at a set interval and records the scans to CSV or JSON Lines files;
quillonscan-cli records them from the command line.]])
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME quillonscan-simulator)
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION [[
A simulated board behind the device library's seven operations, so the viewer
runs without hardware. Remove it before putting the vendor's library in
/usr/lib/quillonscan.]])
# Stripped programs and library, as Debian ships them.
set(CPACK_STRIP_FILES ON)
include(CPack)
