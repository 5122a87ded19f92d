# Runs the tests of PROGRAM that FILTER (GoogleTest's patterns, joined by ":") selects, under
# VALGRIND. Each pattern must select a test first: a suite renamed or instantiated under a prefix
# would otherwise drop out of the run unseen, and the run pass on fewer tests or on none.
string(REPLACE ":" ";" patterns "${FILTER}")
foreach(pattern IN LISTS patterns)
  execute_process(COMMAND ${PROGRAM} --gtest_list_tests --gtest_filter=${pattern}
                  OUTPUT_VARIABLE listed RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} could not list its tests")
  endif()
  # A test is listed indented under its suite.
  if(NOT listed MATCHES "(^|\n)  [^ ]")
    message(FATAL_ERROR "${pattern} selects no test of ${PROGRAM}")
  endif()
endforeach()
execute_process(COMMAND ${VALGRIND} --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite
                        --show-leak-kinds=definite --num-callers=30 ${PROGRAM} --gtest_filter=${FILTER}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the run under valgrind failed (${result})")
endif()
