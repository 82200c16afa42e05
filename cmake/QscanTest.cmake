# qscan_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI])
# One GoogleTest binary; CTest sees each of its cases as a test of its own, named
# <Suite>.<Case>, so a failing run names the case and `ctest -R` picks cases. GUI tests get a
# main() that creates the Qt application object (qscan_gui_test_main, platform/tests) and run
# on Qt's offscreen platform.
if(QSCAN_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(qscan_add_test name)
  if(NOT QSCAN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_GUI)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qscan_gui_test_main GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  # A static Qt links only the platform plugin of the real desktop; tests run offscreen.
  if(TARGET Qt6::Gui)
    get_target_property(qt_type Qt6::Gui TYPE)
    if(qt_type STREQUAL "STATIC_LIBRARY")
      qt_import_plugins(${name} INCLUDE Qt6::QOffscreenIntegrationPlugin)
    endif()
  endif()
  set(env "")
  if(ARG_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  # Listed when CTest runs, not after each build: the list then always matches the binary, and
  # cross-built binaries are listed through the emulator only when tests run.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 120 ENVIRONMENT "${env}")
endfunction()

# Every folder adds its tests/ folder through this, so QSCAN_BUILD_TESTS=OFF leaves them all out.
macro(qscan_add_tests_folder)
  if(QSCAN_BUILD_TESTS)
    add_subdirectory(tests)
  endif()
endmacro()
