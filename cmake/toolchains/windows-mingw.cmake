# Shared part of the Windows cross toolchains; windows-x64.cmake and windows-x86.cmake set
# QSCAN_WINDOWS_TRIPLE and include this.
set(CMAKE_SYSTEM_NAME Windows)

# The posix-thread compilers by name: the win32-thread ones (a possible alternatives default)
# lack std::mutex.
set(CMAKE_C_COMPILER ${QSCAN_WINDOWS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QSCAN_WINDOWS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QSCAN_WINDOWS_TRIPLE}-windres)

# Static Qt, GoogleTest and the MQTT client library from scripts/windows/build-qt.sh,
# build-gtest.sh and build-mosquitto.sh; their folders come from scripts/windows/paths.sh
# (environment) or -D on the command line.
# The MQTT library's folder follows the environment even in a configured tree: it is found
# through pkg-config, which looks again when the folder changes (a new compiler or source).
foreach(var QSCAN_WINDOWS_QT QSCAN_WINDOWS_GTEST QSCAN_WINDOWS_MOSQUITTO)
  if((NOT ${var} OR var STREQUAL "QSCAN_WINDOWS_MOSQUITTO") AND DEFINED ENV{${var}})
    set(${var} "$ENV{${var}}")
  endif()
  if(${var})
    set(${var} "${${var}}" CACHE PATH "" FORCE)
    # try_compile projects read this file again without the cache.
    set(ENV{${var}} "${${var}}")
  endif()
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${QSCAN_WINDOWS_TRIPLE} ${QSCAN_WINDOWS_QT} ${QSCAN_WINDOWS_GTEST}
                         ${QSCAN_WINDOWS_MOSQUITTO})
# pkg-config sees only the Windows libraries' .pc files, never the Linux ones: the same
# pkg_check_modules(... libmosquitto) as on Linux then finds the cross-built library.
if(QSCAN_WINDOWS_MOSQUITTO)
  set(ENV{PKG_CONFIG_LIBDIR} "${QSCAN_WINDOWS_MOSQUITTO}/lib/pkgconfig")
else()
  set(ENV{PKG_CONFIG_LIBDIR} "/usr/${QSCAN_WINDOWS_TRIPLE}/lib/pkgconfig")
endif()
unset(ENV{PKG_CONFIG_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The Linux Qt of the same version supplies moc, rcc and uic.
set(QT_HOST_PATH /usr CACHE PATH "")
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
  OUTPUT_VARIABLE _qscan_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT _qscan_multiarch)
  set(_qscan_multiarch x86_64-linux-gnu)
endif()
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${_qscan_multiarch}/cmake CACHE PATH "")

# Everything static: the mingw runtime DLLs would not be found, since the program loads
# libraries only from its own folder.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# ctest and gtest_discover_tests run the test programs under Wine. Debian's `wine` starts the
# 32-bit loader even for 64-bit programs, which fails on a kernel without 32-bit support; 64-bit
# programs go straight to the 64-bit loader. Where Debian's loaders are, through
# scripts/windows/fixed-layout/, which starts them with the same address space layout each time.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(_qscan_wine_name wine64)
else()
  set(_qscan_wine_name wine)
endif()
get_filename_component(_qscan_fixed_layout
  "${CMAKE_CURRENT_LIST_DIR}/../../scripts/windows/fixed-layout" ABSOLUTE)
if(EXISTS /usr/lib/wine/${_qscan_wine_name} AND EXISTS ${_qscan_fixed_layout}/${_qscan_wine_name})
  set(QSCAN_WINE ${_qscan_fixed_layout}/${_qscan_wine_name})
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  find_program(QSCAN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(QSCAN_WINE NAMES wine64 wine)
else()
  find_program(QSCAN_WINE NAMES wine)
endif()
if(QSCAN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QSCAN_WINE})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
