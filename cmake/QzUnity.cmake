# Unity batches: the files of one folder compile a batch at a time as one translation unit, so the headers they
# share (the engine, the standard library, GoogleTest) are parsed once per batch, not once per file.
# A file's own helpers, constants and macros then meet the other files of its batch: two files must not define the
# same file-local name (share one definition in a header of the folder, or rename the less-used one to say what it
# is), and a macro a file defines is #undef'd at its end.
# -DQZ_UNITY=OFF compiles each file on its own (a developer chasing a clash or editing one file in a loop).
# CMake's own UNITY_BUILD names the sources by absolute path, which would make each checkout's batches its own in
# the compiler cache; these batch files name them relative to the batch, as the build folder lies in any checkout.
option(QZ_UNITY "Compile the libraries and the test files in unity batches" ON)
# A test batch costs some seconds before its first test (GoogleTest, the engine's and the game's headers, and the
# code of every inline function they use, emitted again in each batch), a test file about half a second more:
# the tests compile in few large batches, which a build on two cores still spreads evenly.
set(QZ_UNITY_BATCH 40 CACHE STRING "Test files per unity batch (at most)")
set(QZ_UNITY_LIBRARY_BATCH 8 CACHE STRING "Library source files per unity batch")

# qz_unity_sources(<target> <batch size> [BY_TOP_FOLDER] [EVEN] <file>...): adds the files to the target, batched
# by folder (in name order, so a file added to a folder changes that folder's batches only): full batches and one
# of the rest, or with EVEN batches of even size (45 files in batches of 40: 23 and 22, not 40 and 5).
# BY_TOP_FOLDER batches a folder's subfolders with it (tests/engine/core/ and tests/engine/render/ as
# tests/engine/).
function(qz_unity_sources target batch_size)
  cmake_parse_arguments(PARSE_ARGV 2 unity "BY_TOP_FOLDER;EVEN" "" "")
  set(files ${unity_UNPARSED_ARGUMENTS})
  if(NOT QZ_UNITY)
    target_sources(${target} PRIVATE ${files})
    return()
  endif()
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/unity)
  file(RELATIVE_PATH to_sources ${unity_dir} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/$" "" to_sources "${to_sources}")
  set(folders)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${file})
    get_filename_component(folder ${relative} DIRECTORY)
    if(unity_BY_TOP_FOLDER)
      string(REGEX REPLACE "/.*$" "" folder "${folder}")
    endif()
    string(MAKE_C_IDENTIFIER "${folder}" key)
    list(APPEND folders ${key})
    list(APPEND unity_files_${key} ${relative})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(batches)
  foreach(key IN LISTS folders)
    list(SORT unity_files_${key})
    set(index 0)
    set(in_batch 0)
    set(content "")
    list(LENGTH unity_files_${key} left)
    # EVEN: ceil(files / batch size) batches of files / batches each, the first (files % batches) a file larger.
    set(batch_limit ${batch_size})
    set(larger -1)
    if(unity_EVEN)
      math(EXPR batch_count "(${left} + ${batch_size} - 1) / ${batch_size}")
      math(EXPR per_batch "${left} / ${batch_count}")
      math(EXPR larger "${left} % ${batch_count}")
      set(batch_limit ${per_batch})
      if(larger GREATER 0)
        math(EXPR batch_limit "${per_batch} + 1")
      endif()
    endif()
    foreach(relative IN LISTS unity_files_${key})
      string(APPEND content "#include \"${to_sources}/${relative}\"\n")
      math(EXPR in_batch "${in_batch} + 1")
      math(EXPR left "${left} - 1")
      if(in_batch EQUAL batch_limit OR left EQUAL 0)
        set(batch ${unity_dir}/${key}_${index}.cpp)
        file(CONFIGURE OUTPUT ${batch} CONTENT "// Written by cmake/QzUnity.cmake: one unity batch.\n${content}")
        list(APPEND batches ${batch})
        math(EXPR index "${index} + 1")
        set(in_batch 0)
        set(content "")
        if(index EQUAL larger)
          set(batch_limit ${per_batch})
        endif()
      endif()
    endforeach()
  endforeach()
  # Listed for editors, compiled through their batch.
  set_source_files_properties(${files} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batches} ${files})
  # A type in a file's anonymous namespace is sound in a batch too (no other translation unit sees the file), but
  # GCC warns on it once the file is included rather than compiled.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()
