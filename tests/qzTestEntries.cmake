# Writes the ctest entries of the test executable (cmake -P, run after each link of it).
#   TEST_EXECUTABLE  the test executable       LAUNCHER  list run in front of it (the headless environment)
#   SOURCES_FILE     file listing the test sources, one a line
#   OUTPUT           the ctest file to write   WORKING_DIRECTORY  where the tests run
# Each test suite is one entry and one process (--gtest_filter=Suite.*), so a process and its runtime (the
# sanitizers' above all) start once per suite rather than once per test. A test that ends its process or needs
# a fresh one gets an entry of its own, named Suite.Test, and the suite's entry leaves it out:
#  - a death test: one that calls a death assertion, or any test of a suite named ...DeathTest;
#  - a test whose body says QZ_OWN_PROCESS(), or of a suite named by QZ_OWN_PROCESS_SUITE (tests/support/qzOwnProcess.h).
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${LAUNCHER} "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}" OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${listing}\n${errors}")
endif()

# Tests that keep a process of their own, from the sources: each test header starts a line, and a marker line
# belongs to the last test header above it.
set(own)
set(own_suites)
file(STRINGS "${SOURCES_FILE}" sources)
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^(TEST|TEST_F|TEST_P)\\(|(EXPECT|ASSERT)_(DEATH|EXIT|DEBUG_DEATH)|QZ_OWN_PROCESS")
  set(current "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^QZ_OWN_PROCESS_SUITE\\([ \t]*([A-Za-z0-9_]+)")
      list(APPEND own_suites "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(TEST|TEST_F|TEST_P)\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)")
      set(current "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
      if(CMAKE_MATCH_1 STREQUAL "TEST_P")
        set(current "*${current}/*")
      endif()
    elseif(current AND line MATCHES "(EXPECT|ASSERT)_(DEATH|EXIT|DEBUG_DEATH)|QZ_OWN_PROCESS\\(\\)")
      list(APPEND own "${current}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES own)

# The listing: "Suite." lines, each followed by its "  Test" lines (either may carry a "  # ..." comment).
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS listing)
  string(REGEX REPLACE "[ \t]*#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_${suite})
  elseif(suite AND line MATCHES "^  ([^ ]+)$")
    list(APPEND tests_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

function(qz_matches_own name out)
  set(result FALSE)
  foreach(pattern IN LISTS own)
    if(pattern MATCHES "^\\*")
      # A parameterised test: Prefix/Suite.Test/Index.
      string(REGEX REPLACE "^\\*(.*)/\\*$" "\\1" plain "${pattern}")
      string(REPLACE "." "\\." plain "${plain}")
      if(name MATCHES "^([^/]+/)?${plain}/[^/]+$")
        set(result TRUE)
      endif()
    elseif(name STREQUAL pattern)
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

string(REPLACE ";" "\" \"" launcher "${LAUNCHER}")
set(content "# Written by qzTestEntries.cmake after each link of the tests: one entry per suite, one per test that keeps its own process.\n")
# ctest starts the entries with the most tests first, so that a long suite does not start last. A stuck test ends
# its entry after five minutes and half a minute per test in it.
macro(qz_entry name filter tests)
  math(EXPR timeout "300 + 30 * ${tests}")
  string(APPEND content "add_test([=[${name}]=] \"${launcher}\" [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${filter}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=] COST ${tests} TIMEOUT ${timeout})\n")
endmacro()
set(count 0)
foreach(suite IN LISTS suites)
  set(alone)
  foreach(test IN LISTS tests_${suite})
    math(EXPR count "${count} + 1")
    qz_matches_own("${suite}.${test}" match)
    # A parameterised suite is listed as Prefix/Suite, a typed one as Suite/Index.
    string(REGEX REPLACE "^[^/]*/" "" unprefixed "${suite}")
    string(REGEX REPLACE "/[^/]*$" "" unindexed "${suite}")
    if(match OR suite MATCHES "DeathTest$" OR unprefixed IN_LIST own_suites OR unindexed IN_LIST own_suites)
      list(APPEND alone "${suite}.${test}")
    endif()
  endforeach()
  list(LENGTH tests_${suite} total)
  list(LENGTH alone separate)
  if(separate LESS total)
    set(filter "${suite}.*")
    if(alone)
      string(REPLACE ";" ":" excluded "${alone}")
      string(APPEND filter "-${excluded}")
    endif()
    math(EXPR shared "${total} - ${separate}")
    qz_entry("${suite}" "${filter}" ${shared})
  endif()
  foreach(test IN LISTS alone)
    qz_entry("${test}" "${test}" 1)
  endforeach()
endforeach()
string(APPEND content "# ${count} tests\n")
file(WRITE "${OUTPUT}" "${content}")
