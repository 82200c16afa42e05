# qscan_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [LIBRARY_PATH <folder>])
# One GoogleTest binary; CTest sees each of its cases as a test of its own, named
# <Suite>.<Case>, so a failing run names the case and `ctest -R` picks cases. GUI tests get a
# main() that creates the Qt application object (qscan_gui_test_main, platform/tests) and run
# on Qt's offscreen platform. LIBRARY_PATH puts a folder first on the loader's path (Linux).
if(QSCAN_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# The test binaries of the code that runs threads of its own or takes signals: the target
# qscan_threaded_tests builds them, and the tsan test preset picks their cases by label (the same
# names). A name joins once its binary is added.
set(QSCAN_THREADED_TESTS session_tests recorder_tests window_test window_run_test
                         window_fault_table_test platform_application_test window_chart_test
                         platform_charts_test platform_progress_end_test controllers_test
                         alarms_tests triggers_tests)
# A long recording is parsed by two threads (playback/RowPass.h).
list(APPEND QSCAN_THREADED_TESTS playback_tests)
# Publishing to a broker, where its client library is found.
# The central recorder's files are written on the recorder's writer threads.
list(APPEND QSCAN_THREADED_TESTS publish_tests publish_broker_tests controllers_publish_test window_publish_test)
# A missing client library refused from each client's thread.
list(APPEND QSCAN_THREADED_TESTS publish_client_library_tests)
# A remote station's source, fed through the broker.
list(APPEND QSCAN_THREADED_TESTS remote_tests controllers_station_test window_station_test)
if(QSCAN_BUILD_TESTS)
  add_custom_target(qscan_threaded_tests)
endif()

# ThreadSanitizer maps its shadow memory at fixed addresses, which a kernel's wider address
# randomisation can collide with; tests run without randomisation where the system allows it.
set(QSCAN_TEST_LAUNCHER "")
if(QSCAN_BUILD_TESTS AND QSCAN_TSAN AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
  find_program(QSCAN_SETARCH_PROGRAM setarch)
  if(QSCAN_SETARCH_PROGRAM)
    execute_process(COMMAND ${QSCAN_SETARCH_PROGRAM} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R true
                    RESULT_VARIABLE setarch_result OUTPUT_QUIET ERROR_QUIET)
    if(setarch_result EQUAL 0)
      set(QSCAN_TEST_LAUNCHER ${QSCAN_SETARCH_PROGRAM} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R)
    endif()
  endif()
endif()

function(qscan_add_test name)
  if(NOT QSCAN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "GUI" "LIBRARY_PATH" "SOURCES;LIBS" ${ARGN})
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
  if(name IN_LIST QSCAN_THREADED_TESTS)
    add_dependencies(qscan_threaded_tests ${name})
  endif()
  # The discovery and every case run through it (GoogleTest's module reads this property).
  if(QSCAN_TEST_LAUNCHER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${QSCAN_TEST_LAUNCHER}")
  endif()
  # Listed when CTest runs, not after each build: the list then always matches the binary, and
  # cross-built binaries are listed through the emulator only when tests run. Each case carries
  # its binary's name as a label, so a preset or `ctest -L` picks the cases of some binaries.
  set(properties TIMEOUT 120 LABELS ${name})
  if(env)
    # An empty value would take the next property's name as its own.
    list(APPEND properties ENVIRONMENT "${env}")
  endif()
  if(ARG_LIBRARY_PATH)
    # A property of its own: the discovery passes each property one value.
    list(APPEND properties ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=set:${ARG_LIBRARY_PATH}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${properties})
endfunction()

# Every folder adds its tests/ folder through this, so QSCAN_BUILD_TESTS=OFF leaves them all out.
macro(qscan_add_tests_folder)
  if(QSCAN_BUILD_TESTS)
    add_subdirectory(tests)
  endif()
endmacro()
