# Runs qmllint over the QML module through its build target; any message at all fails.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target zarvo_ui_qmllint
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
string(REGEX MATCHALL "(Warning|Info|Critical|Error): [^\n]*" messages "${output}")
if(NOT result EQUAL 0 OR messages)
  message(FATAL_ERROR "qmllint is not clean:\n${output}")
endif()
message(STATUS "qmllint: no messages")
