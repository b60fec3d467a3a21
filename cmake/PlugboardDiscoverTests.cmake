# Run after each build of a GoogleTest program (see PlugboardTests.cmake):
# lists its cases and writes OUTPUT, which ctest reads, one entry per case.
# Names follow gtest_discover_tests's (parameters shown by value), so test
# selections written for it still hold. Inputs: PROGRAM, ARGS_FILE, OUTPUT,
# TIMEOUT.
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

# Brackets in parameter values would end the bracket arguments below.
string(REPLACE "[" "__plugboard_osb" listing "${listing}")
string(REPLACE "]" "__plugboard_csb" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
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
  if(NOT line MATCHES "^  ")
    # "Suite." or "Prefix/Suite/0.  # TypeParam = int"
    string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
    if(line MATCHES "#")
      string(REGEX REPLACE "/.*" "" pretty_suite "${line}")
      string(REGEX REPLACE ".*/[0-9]+[ .#]+TypeParam = (.*)" "<\\1>" type_suffix "${line}")
    else()
      set(pretty_suite "${suite}")
      set(type_suffix "")
    endif()
    string(REGEX REPLACE "^DISABLED_" "" pretty_suite "${pretty_suite}")
    continue()
  endif()
  string(STRIP "${line}" test)
  if(test MATCHES "#")
    string(REGEX REPLACE "/[0-9]+[ #]+GetParam\\(\\) = " "/" pretty_test "${test}")
  else()
    set(pretty_test "${test}")
  endif()
  string(REGEX REPLACE "^DISABLED_" "" pretty_test "${pretty_test}")
  string(REGEX REPLACE " +#.*" "" test "${test}")
  set(name "${PREFIX}${pretty_suite}.${pretty_test}${type_suffix}")
  string(REPLACE "__plugboard_osb" "[" name "${name}")
  string(REPLACE "__plugboard_csb" "]" name "${name}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.${test}]==] --gtest_also_run_disabled_tests)\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==] SKIP_RETURN_CODE 77${property_args})\n")
  if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endforeach()
file(WRITE ${OUTPUT} "${script}")
