# Run after each build of a GoogleTest program (see PlugboardTests.cmake):
# lists its cases and writes OUTPUT, which ctest reads, one entry per case.
# An entry's name is PREFIX and the case's name as the program lists it
# (Suite.Test, Instance/Suite.Test/Row, Suite/0.Test for a typed suite),
# without a leading DISABLED_ and without the comment that shows the
# parameter: for a row struct without PrintTo that comment is a dump of its
# bytes, heap addresses included, and a name must be the same after every
# build. Inputs: PROGRAM, ARGS_FILE, OUTPUT, TIMEOUT.
cmake_minimum_required(VERSION 3.25)
include(${ARGS_FILE})

file(REMOVE ${OUTPUT})
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIR}
  TIMEOUT ${TIMEOUT}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${PROGRAM} failed (${result}):\n${listing}")
endif()

# The comments ("  # GetParam() = ...", "  # TypeParam = ...") go first; what
# is left is names. Semicolons and brackets would still split the lines
# wrongly below, should a printed value run over more than one line: such a
# line is then no name, and the listing is refused.
string(REGEX REPLACE " +#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "_" listing "${listing}")
string(REPLACE "[" "_" listing "${listing}")
string(REPLACE "]" "_" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")

set(script "")
set(property_args "")
foreach(value IN LISTS PROPERTIES)
  string(APPEND property_args " [==[${value}]==]")
endforeach()
set(suite "")
foreach(line IN LISTS listing)
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    continue()
  endif()
  if(NOT line MATCHES "^  ([A-Za-z0-9_/]+)$" OR suite STREQUAL "")
    message(FATAL_ERROR "Listing the cases of ${PROGRAM}: not a case's name: \"${line}\"")
  endif()
  set(test "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^DISABLED_" "" shown_suite "${suite}")
  string(REGEX REPLACE "^DISABLED_" "" shown_test "${test}")
  set(name "${PREFIX}${shown_suite}.${shown_test}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.${test}]==] --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] SKIP_RETURN_CODE 77${property_args})\n")
  # As GoogleTest decides it: a DISABLED_ at the start of the suite's or the
  # case's name or after a slash in it.
  if(suite MATCHES "(^|/)DISABLED_" OR test MATCHES "(^|/)DISABLED_")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${script}")
