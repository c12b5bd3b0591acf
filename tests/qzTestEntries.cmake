# Writes the ctest entries of the test executable (cmake -P, run after each link of it).
#   TEST_EXECUTABLE  the test executable       LAUNCHER  list run in front of it (the headless environment)
#   SOURCES_FILE     file listing the test sources, one a line
#   OUTPUT           the ctest file to write   WORKING_DIRECTORY  where the tests run
#   SHARDS           the number of shard entries the small suites share (0: one entry per suite)
#   COSTS_FILE       measured seconds per suite or entry under the sanitizers (tests/qzTestCosts.txt)
# A process and its runtime (the sanitizers' above all) start once per entry rather than once per test:
#  - the small suites run together in SHARDS entries, shard_<i>_of_<n>, each one process with the filter of its
#    suites; a failing test is named by GoogleTest's [  FAILED  ] line in its shard's output. With SHARDS 0
#    each small suite is an entry of its own, named after it;
#  - a suite that boots the game for itself (its file has a SetUpTestSuite, a qzDemoGameSuite or a
#    qzDemoGame::BootedOnce, whose game lives until the process ends) keeps an entry of its own, named after the
#    suite, so that ctest spreads these long ones over the cores; such an entry carries the label "booted"
#    (ctest -LE booted leaves them out);
#  - a test that ends its process or needs a fresh one runs in a process of its own, and its suite's entry leaves
#    it out: a death test (one that calls a death assertion, or any test of a suite named ...DeathTest), and a
#    test whose body says QZ_OWN_PROCESS() or of a suite named by QZ_OWN_PROCESS_SUITE
#    (tests/support/qzOwnProcess.h). Such tests of one suite share an entry, named after the suite (Suite.alone
#    when the suite has an entry or shard place for its other tests), which runs each of them in a child process
#    forked before any test ran (--qz_process_per_test, tests/support/qzTestMain.cpp): each starts as a fresh
#    process would, without starting the executable and its sanitizer runtime again.
# With QZ_CTEST_SUITES set in ctest's environment every suite is an entry of its own, named after it (ctest -R).
# Each entry's COST is its measured seconds from COSTS_FILE, or its tests times the measured seconds of an average
# small test when it is not listed (a new suite or test needs no line there): ctest starts the longest entries
# first in a fresh build folder, and the shards are filled by seconds, so that they end at about the same time.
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

# "name seconds" lines; "#" starts a comment. A line "*per-test seconds" gives the cost of a test of an unlisted
# suite or entry.
set(per_test "0.1")
if(COSTS_FILE AND EXISTS "${COSTS_FILE}")
  file(STRINGS "${COSTS_FILE}" cost_lines REGEX "^[^#]")
  foreach(line IN LISTS cost_lines)
    if(line MATCHES "^\\*per-test[ \t]+([0-9.]+)")
      set(per_test "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^([^ \t]+)[ \t]+([0-9.]+)")
      set("cost_${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endif()
# Milliseconds, whole: CMake's math knows integers only.
function(qz_cost name tests out)
  if(DEFINED "cost_${name}")
    set(seconds "${cost_${name}}")
  else()
    set(seconds "${per_test}")
    set(multiplier ${tests})
  endif()
  string(REGEX MATCH "^([0-9]*)\\.?([0-9]*)" _ "${seconds}")
  set(whole "${CMAKE_MATCH_1}")
  string(SUBSTRING "${CMAKE_MATCH_2}000" 0 3 fraction)
  if(whole STREQUAL "")
    set(whole 0)
  endif()
  math(EXPR ms "${whole} * 1000 + 1${fraction} - 1000")
  if(DEFINED multiplier)
    math(EXPR ms "${ms} * ${multiplier}")
  endif()
  if(ms LESS 1)
    set(ms 1)
  endif()
  set(${out} ${ms} PARENT_SCOPE)
endfunction()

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
# cost: the entry's milliseconds, given to ctest in seconds as measured ones are. A stuck test ends its entry after
# five minutes, half a minute per test in it and four times its measured time (the route's entry, which plays the
# whole campaign twice, would otherwise end on a two-core machine before it does).
macro(qz_entry out name filter tests cost)
  math(EXPR timeout "300 + 30 * ${tests} + 4 * ${cost} / 1000")
  math(EXPR cost_whole "${cost} / 1000")
  math(EXPR cost_fraction "${cost} % 1000 + 1000")
  string(SUBSTRING "${cost_fraction}" 1 3 cost_fraction)
  set(extra "")
  foreach(argument ${ARGN})
    string(APPEND extra " [=[${argument}]=]")
  endforeach()
  string(APPEND ${out} "add_test([=[${name}]=] \"${launcher}\" [=[${TEST_EXECUTABLE}]=] [=[--gtest_filter=${filter}]=]${extra})\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKING_DIRECTORY}]=] "
    "COST ${cost_whole}.${cost_fraction} TIMEOUT ${timeout})\n")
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
    qz_cost("${suite}" ${shared_${suite}} cost_${suite})
    if(unprefixed IN_LIST booting_suites OR unindexed IN_LIST booting_suites)
      qz_entry(alone_content "${suite}" "${filter}" ${shared_${suite}} ${cost_${suite}})
      string(APPEND alone_content "set_tests_properties([=[${suite}]=] PROPERTIES LABELS booted)\n")
    else()
      qz_entry(suite_content "${suite}" "${filter}" ${shared_${suite}} ${cost_${suite}})
      # Sorted by cost, most first (zero-padded), for the shards below.
      string(LENGTH "${cost_${suite}}" digits)
      math(EXPR padding "12 - ${digits}")
      string(REPEAT "0" ${padding} zeros)
      list(APPEND small "${zeros}${cost_${suite}}|${suite}")
    endif()
  endif()
  # The suite's tests that keep a process of their own: one entry, each test in a process forked for it.
  if(alone)
    set(group "${suite}")
    if(separate LESS total)
      set(group "${suite}.alone")
    endif()
    if(DEFINED "cost_${group}")
      qz_cost("${group}" ${separate} alone_cost)
    else()
      set(alone_cost 0)
      foreach(test IN LISTS alone)
        qz_cost("${test}" 1 test_cost)
        math(EXPR alone_cost "${alone_cost} + ${test_cost}")
      endforeach()
    endif()
    string(REPLACE ";" ":" alone_filter "${alone}")
    qz_entry(alone_content "${group}" "${alone_filter}" ${separate} ${alone_cost} --qz_process_per_test)
  endif()
endforeach()

# The small suites into SHARDS shards: each suite, costliest first, goes whole to the shard with the least cost so
# far, so that a suite's fixture and any boot it shares run once and the shards end together.
if(NOT SHARDS GREATER 0)
  file(WRITE "${OUTPUT}" "# Written by qzTestEntries.cmake after each link of the tests.\n"
    "${suite_content}${alone_content}# ${count} tests\n")
  return()
endif()
math(EXPR last "${SHARDS} - 1")
foreach(shard RANGE ${last})
  set(load_${shard} 0)
  set(tests_in_${shard} 0)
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
  math(EXPR load_${lightest} "${load_${lightest}} + ${cost_${suite}}")
  math(EXPR tests_in_${lightest} "${tests_in_${lightest}} + ${shared_${suite}}")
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
    qz_entry(shard_content "shard_${number}_of_${SHARDS}" "${filter}" ${tests_in_${shard}} ${load_${shard}})
  endif()
endforeach()

file(WRITE "${OUTPUT}" "# Written by qzTestEntries.cmake after each link of the tests.\n"
  "if(DEFINED ENV{QZ_CTEST_SUITES})\n${suite_content}else()\n${shard_content}endif()\n${alone_content}# ${count} tests\n")
