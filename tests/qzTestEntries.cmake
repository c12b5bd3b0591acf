# Writes the ctest entries of the test executable (cmake -P, run after each link of it).
#   TEST_EXECUTABLE  the test executable       LAUNCHER  list run in front of it (the headless environment)
#   SOURCES_FILE     file listing the test sources, one a line
#   OUTPUT           the ctest file to write   WORKING_DIRECTORY  where the tests run
#   SHARDS           the number of shard entries the small suites share (0: one entry per suite)
# A process and its runtime (the sanitizers' above all) start once per entry rather than once per test:
#  - the small suites run together in SHARDS entries, shard_<i>_of_<n>, each one process with the filter of its
#    suites; a failing test is named by GoogleTest's [  FAILED  ] line in its shard's output. With SHARDS 0
#    each small suite is an entry of its own, named after it;
#  - a suite that boots the game for itself (its file has a SetUpTestSuite, a qzDemoGameSuite or a
#    qzDemoGame::BootedOnce, whose game lives until the process ends) keeps an entry of its own, named after the
#    suite, so that ctest spreads these long ones over the cores;
#  - a test that ends its process or needs a fresh one gets an entry of its own, named Suite.Test, and its suite's
#    entry leaves it out: a death test (one that calls a death assertion, or any test of a suite named
#    ...DeathTest), and a test whose body says QZ_OWN_PROCESS() or of a suite named by QZ_OWN_PROCESS_SUITE
#    (tests/support/qzOwnProcess.h).
# With QZ_CTEST_SUITES set in ctest's environment every suite is an entry of its own, named after it (ctest -R).
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${LAUNCHER} "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}" OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${listing}\n${errors}")
endif()

# Tests that keep a process of their own, from the sources: each test header starts a line, and a marker line
# belongs to the last test header above it. A file that boots the game for a suite keeps its suites whole.
set(own)
set(own_suites)
set(booting_suites)
file(STRINGS "${SOURCES_FILE}" sources)
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines
    REGEX "^(TEST|TEST_F|TEST_P)\\(|(EXPECT|ASSERT)_(DEATH|EXIT|DEBUG_DEATH)|QZ_OWN_PROCESS|SetUpTestSuite|qzDemoGameSuite|BootedOnce")
  set(current "")
  set(boots FALSE)
  set(file_suites)
  foreach(line IN LISTS lines)
    if(line MATCHES "^QZ_OWN_PROCESS_SUITE\\([ \t]*([A-Za-z0-9_]+)")
      list(APPEND own_suites "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(TEST|TEST_F|TEST_P)\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)")
      set(current "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
      list(APPEND file_suites "${CMAKE_MATCH_2}")
      if(CMAKE_MATCH_1 STREQUAL "TEST_P")
        set(current "*${current}/*")
      endif()
    elseif(current AND line MATCHES "(EXPECT|ASSERT)_(DEATH|EXIT|DEBUG_DEATH)|QZ_OWN_PROCESS\\(\\)")
      list(APPEND own "${current}")
    elseif(line MATCHES "SetUpTestSuite|qzDemoGameSuite|BootedOnce")
      set(boots TRUE)
    endif()
  endforeach()
  if(boots)
    list(APPEND booting_suites ${file_suites})
  endif()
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
# ctest starts the entries with the most tests first, so that a long entry does not start last. A stuck test ends
# its entry after five minutes and half a minute per test in it.
macro(qz_entry out name filter tests)
  math(EXPR timeout "300 + 30 * ${tests}")
  string(APPEND ${out} "add_test([=[${name}]=] \"${launcher}\" [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${filter}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=] COST ${tests} TIMEOUT ${timeout})\n")
endmacro()
set(alone_content "")
set(suite_content "")
set(small)
set(count 0)
foreach(suite IN LISTS suites)
  set(alone)
  # A parameterised suite is listed as Prefix/Suite, a typed one as Suite/Index.
  string(REGEX REPLACE "^[^/]*/" "" unprefixed "${suite}")
  string(REGEX REPLACE "/[^/]*$" "" unindexed "${suite}")
  foreach(test IN LISTS tests_${suite})
    math(EXPR count "${count} + 1")
    qz_matches_own("${suite}.${test}" match)
    if(match OR suite MATCHES "DeathTest$" OR unprefixed IN_LIST own_suites OR unindexed IN_LIST own_suites)
      list(APPEND alone "${suite}.${test}")
    endif()
  endforeach()
  list(LENGTH tests_${suite} total)
  list(LENGTH alone separate)
  if(separate LESS total)
    set(filter "${suite}.*")
    string(REPLACE ";" ":" excluded_${suite} "${alone}")
    if(alone)
      string(APPEND filter "-${excluded_${suite}}")
    endif()
    math(EXPR shared_${suite} "${total} - ${separate}")
    if(unprefixed IN_LIST booting_suites OR unindexed IN_LIST booting_suites)
      qz_entry(alone_content "${suite}" "${filter}" ${shared_${suite}})
    else()
      qz_entry(suite_content "${suite}" "${filter}" ${shared_${suite}})
      # Sorted by tests, most first (the count zero-padded), for the shards below.
      string(LENGTH "${shared_${suite}}" digits)
      math(EXPR padding "8 - ${digits}")
      string(REPEAT "0" ${padding} zeros)
      list(APPEND small "${zeros}${shared_${suite}}|${suite}")
    endif()
  endif()
  foreach(test IN LISTS alone)
    qz_entry(alone_content "${test}" "${test}" 1)
  endforeach()
endforeach()

# The small suites into SHARDS shards: each suite, most tests first, goes whole to the shard with the fewest tests
# so far, so that a suite's fixture and any boot it shares run once.
if(NOT SHARDS GREATER 0)
  file(WRITE "${OUTPUT}" "# Written by qzTestEntries.cmake after each link of the tests.\n"
    "${suite_content}${alone_content}# ${count} tests\n")
  return()
endif()
math(EXPR last "${SHARDS} - 1")
foreach(shard RANGE ${last})
  set(load_${shard} 0)
  set(positive_${shard})
  set(negative_${shard})
endforeach()
list(SORT small ORDER DESCENDING)
foreach(entry IN LISTS small)
  string(REGEX REPLACE "^[0-9]+\\|" "" suite "${entry}")
  set(lightest 0)
  foreach(shard RANGE ${last})
    if(load_${shard} LESS load_${lightest})
      set(lightest ${shard})
    endif()
  endforeach()
  math(EXPR load_${lightest} "${load_${lightest}} + ${shared_${suite}}")
  list(APPEND positive_${lightest} "${suite}.*")
  if(excluded_${suite})
    list(APPEND negative_${lightest} "${excluded_${suite}}")
  endif()
endforeach()
set(shard_content "")
foreach(shard RANGE ${last})
  if(positive_${shard})
    list(SORT positive_${shard})
    string(REPLACE ";" ":" filter "${positive_${shard}}")
    if(negative_${shard})
      string(REPLACE ";" ":" excluded "${negative_${shard}}")
      string(APPEND filter "-${excluded}")
    endif()
    math(EXPR number "${shard} + 1")
    qz_entry(shard_content "shard_${number}_of_${SHARDS}" "${filter}" ${load_${shard}})
  endif()
endforeach()

file(WRITE "${OUTPUT}" "# Written by qzTestEntries.cmake after each link of the tests.\n"
  "if(DEFINED ENV{QZ_CTEST_SUITES})\n${suite_content}else()\n${shard_content}endif()\n${alone_content}# ${count} tests\n")
