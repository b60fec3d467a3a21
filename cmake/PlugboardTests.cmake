# plugboard_discover_tests(TARGET [TEST_PREFIX p] [DISCOVERY_TIMEOUT s] [PROPERTIES ...])
#
# One CTest entry per GoogleTest case of TARGET, listed after each build of it.
# Unlike gtest_discover_tests, no entry gets a skip regular expression: a case
# is skipped only when its program exits with 77, which our test mains do only
# when something skipped and nothing failed (a failing SetUpTestSuite marks
# its cases skipped in the output, yet the program fails).

set(PLUGBOARD_DISCOVER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/PlugboardDiscoverTests.cmake)

function(plugboard_discover_tests TARGET)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "" "TEST_PREFIX;DISCOVERY_TIMEOUT" "PROPERTIES")
  if(_arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "plugboard_discover_tests(${TARGET}): unknown arguments ${_arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT _arg_DISCOVERY_TIMEOUT)
    set(_arg_DISCOVERY_TIMEOUT 5)
  endif()
  # The ThreadSanitizer pass builds only the programs whose cases it runs.
  if("tsan" IN_LIST _arg_PROPERTIES)
    set_property(GLOBAL APPEND PROPERTY PLUGBOARD_TSAN_PROGRAMS ${TARGET})
  endif()

  set(_base ${CMAKE_CURRENT_BINARY_DIR}/${TARGET})
  # The properties as bracket arguments, so that no value is split or unquoted.
  set(_properties "")
  foreach(_value IN LISTS _arg_PROPERTIES)
    string(APPEND _properties " [==[${_value}]==]")
  endforeach()
  file(WRITE ${_base}_discovery_args.cmake
    "set(PREFIX [==[${_arg_TEST_PREFIX}]==])\n"
    "set(WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "set(PROPERTIES ${_properties})\n")

  # A changed listing script relinks the program, so that its cases are
  # listed again by the new rules.
  set_property(TARGET ${TARGET} APPEND PROPERTY LINK_DEPENDS ${PLUGBOARD_DISCOVER_SCRIPT})
  add_custom_command(TARGET ${TARGET} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D PROGRAM=$<TARGET_FILE:${TARGET}>
      -D ARGS_FILE=${_base}_discovery_args.cmake
      -D OUTPUT=${_base}_tests.cmake
      -D TIMEOUT=${_arg_DISCOVERY_TIMEOUT}
      -P ${PLUGBOARD_DISCOVER_SCRIPT}
    BYPRODUCTS ${_base}_tests.cmake
    VERBATIM)

  # Read by ctest. A program that was never built (or whose listing failed)
  # still shows up, as one entry that fails for want of its program.
  file(WRITE ${_base}_include.cmake
    "if(EXISTS [==[${_base}_tests.cmake]==])\n"
    "  include([==[${_base}_tests.cmake]==])\n"
    "else()\n"
    "  add_test(${TARGET}_NOT_BUILT ${TARGET}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_base}_include.cmake)
endfunction()
