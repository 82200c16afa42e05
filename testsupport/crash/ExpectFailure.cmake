# cmake -DPROGRAM=<file> [-DEMULATOR=<program>] -P ExpectFailure.cmake
# Succeeds only when the program, run as the tests are run (under the cross build's emulator),
# ran to the end of main and then ended with a failure: a status other than 0, or a signal.
if(EMULATOR)
  set(command ${EMULATOR} ${PROGRAM})
else()
  set(command ${PROGRAM})
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE errors TIMEOUT 100)
if(NOT output MATCHES "main returned")
  message(FATAL_ERROR "${PROGRAM} did not run to the end of main (${result}):\n"
                      "${output}${errors}")
endif()
if("${result}" STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} crashed after main returned, yet ended with status 0:\n"
                      "${output}${errors}")
endif()
message(STATUS "${PROGRAM} ended with: ${result}")
