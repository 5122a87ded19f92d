# The command-line program runs on the engine alone: none of the libraries it loads, directly or
# through others, may be Qt's GUI, QML or Quick libraries.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE loaded RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd failed on ${PROGRAM}")
endif()
if(NOT loaded MATCHES "libQt6Core")
  message(FATAL_ERROR "${PROGRAM} does not load Qt's core library; is it the program built on the engine?\n${loaded}")
endif()
string(REGEX MATCHALL "libQt6(Gui|Qml|Quick)[^ ]*" forbidden "${loaded}")
if(forbidden)
  message(FATAL_ERROR "${PROGRAM} loads ${forbidden}:\n${loaded}")
endif()
