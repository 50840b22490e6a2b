# Read by CTest after the unit tests are discovered (tests/CMakeLists.txt appends it to
# the test include files): gives every test of a discovery file the environment of the
# unit tests as one list. The discovery itself cannot: it re-splits a property's list
# into separate words (so only the first entry would arrive), and its list of test names
# leaves out names with square brackets, so the names are read from its file here.
cmake_policy(VERSION 3.25)

# zvb_unit_test_environment(TESTS_FILE ENTRY...): the tests added by TESTS_FILE (the
# file gtest_discover_tests writes) get ENVIRONMENT ENTRY....
function(zvb_unit_test_environment tests_file)
  if(NOT EXISTS "${tests_file}")
    return()
  endif()
  file(READ "${tests_file}" rest)
  while(TRUE)
    # add_test(<[=*[>NAME<]=*]> ...): the name is bracket-quoted, so it may hold
    # semicolons and brackets; it is handled as a string, never as a list.
    string(FIND "${rest}" "add_test(" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR at "${at} + 9")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(REGEX MATCH "^\\[=*\\[" open "${rest}")
    if(NOT open)
      continue()
    endif()
    string(REPLACE "[" "]" close "${open}")
    string(LENGTH "${open}" n)
    string(SUBSTRING "${rest}" ${n} -1 rest)
    string(FIND "${rest}" "${close}" end)
    string(SUBSTRING "${rest}" 0 ${end} name)
    # Names that cases of one parameterized test share are set once.
    if(NOT DEFINED "zvb_env_set_${name}")
      set("zvb_env_set_${name}" TRUE)
      set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${ARGN}")
    endif()
    string(SUBSTRING "${rest}" ${end} -1 rest)
  endwhile()
endfunction()
