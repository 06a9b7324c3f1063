# Helpers shared by every folder of the build.

# sv_write_if_changed(<file> <content>)
# A generated file is rewritten only when its content changes: a file that a
# target depends on (a linker map is a LINK_DEPENDS) would otherwise rebuild
# that target after every configure of an unchanged tree.
function(sv_write_if_changed file content)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${file} "${content}")
endfunction()

# sv_exports(<target> <table> [LINK_NAMES <export> <link name> ...])
# A deliverable's export table is one text file: "<ordinal> <name>" a line,
# '#' comments. From it come the linker version script (so the shared library
# exports exactly those names), the Windows .def file, and a test that the
# ELF dynamic symbol table matches the table. A name holding "::", a C++
# wildcard, a parameter list ("f(int)", a free function exported under its
# C++ name) or a blank ("typeinfo for C") is matched as a demangled C++ name.
# LINK_NAMES gives the version script another name for an export that the
# linker cannot take as it stands (the library renames it after the link).
function(sv_exports target table)
  cmake_parse_arguments(E "" "" "LINK_NAMES" ${ARGN})
  set(table ${CMAKE_CURRENT_SOURCE_DIR}/${table})
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} lines)
  set(c_names "")
  set(cxx_names "")
  set(def_lines "LIBRARY ${target}\nEXPORTS\n")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9]+)[ \t]+(.+)$")
      message(FATAL_ERROR "${table}: bad export line '${line}'")
    endif()
    set(ord ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(name MATCHES "^[A-Za-z_][A-Za-z0-9_]*::\\*$")
      # A class's members: a glob, which the linker matches only unquoted.
      string(APPEND cxx_names "      ${name};\n")
    elseif(name MATCHES "::" OR name MATCHES "[( ]")
      string(APPEND cxx_names "      \"${name}\";\n")
    else()
      string(APPEND c_names "    ${name};\n")
    endif()
    string(APPEND def_lines "    ${name} @${ord}\n")
  endforeach()
  set(cxx_block "")
  if(NOT cxx_names STREQUAL "")
    set(cxx_block "    extern \"C++\" {\n${cxx_names}    };\n")
  endif()
  set(map_text "{\n  global:\n${c_names}${cxx_block}  local: *;\n};\n")
  list(LENGTH E_LINK_NAMES count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "sv_exports(${target}): LINK_NAMES takes pairs of an export and its link name")
  endif()
  while(E_LINK_NAMES)
    list(POP_FRONT E_LINK_NAMES export link_name)
    string(REPLACE "    ${export};\n" "    ${link_name};\n" map_text "${map_text}")
  endwhile()
  sv_write_if_changed(${map} "${map_text}")
  sv_write_if_changed(${def} "${def_lines}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  if(SV_BUILD_TESTS)
    add_test(NAME ${target}_exports
             COMMAND ${CMAKE_SOURCE_DIR}/cmake/check_exports.sh $<TARGET_FILE:${target}> ${table})
  endif()
endfunction()

# sv_gtest(<name> SOURCES ... LIBS ... [ENGINE] [SHARDS <n>] [PROCESSORS <n>]
#          [ALONE <case> ...] [COST <n>])
# One GoogleTest program, its cases registered with CTest one by one as
# "<name>:<case>". An ENGINE program (its cases on the test engine) runs
# whole instead, by one CTest test, or by <n> CTest tests <name>.<i> that
# split its cases with GoogleTest's sharding (each case in exactly one): a
# process per case would start the engine, and build the release images,
# once per case. SHARDS without ENGINE splits a program of many short
# cases likewise: a process of the sanitizer build costs more to start
# and end than most such cases take. PROCESSORS: the processors a run keeps busy (cases that
# run their parts side by side), for ctest -j. ALONE: cases (GoogleTest
# filters) too long to share a shard, each run by a CTest test of its own,
# numbered after the shards, with the program's PROCESSORS; the shards
# leave them out. COST: how much sooner than the short tests CTest starts
# these (an ENGINE program's default is 100, so that a fresh tree, which has
# no times of an earlier run, starts its longest tests first rather than
# last). A whole run writes its XML
# report to <build>/test-reports/; scripts/test.sh counts the cases run
# from those and the CTest results, against test-programs/, where each
# program is named.
function(sv_gtest name)
  cmake_parse_arguments(T "ENGINE" "SHARDS;PROCESSORS;COST" "SOURCES;LIBS;ALONE" ${ARGN})
  if(NOT SV_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The program by name, for the count of the cases it holds.
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-programs/${name}.txt CONTENT "$<TARGET_FILE:${name}>\n")
  if(NOT T_ENGINE AND NOT T_SHARDS)
    if(NOT T_COST)
      set(T_COST 0)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}:"
                         PROPERTIES ENVIRONMENT "SV_BUILD_DIR=${CMAKE_BINARY_DIR}" COST ${T_COST})
    return()
  endif()
  if(NOT T_COST AND T_ENGINE)
    set(T_COST 100)
  elseif(NOT T_COST)
    set(T_COST 0)
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  if(NOT T_PROCESSORS)
    set(T_PROCESSORS 1)
  endif()
  set(reports ${CMAKE_BINARY_DIR}/test-reports)
  # The shards' filter: every case but those run alone.
  set(rest "")
  if(T_ALONE)
    list(JOIN T_ALONE ":" alone)
    set(rest "GTEST_FILTER=-${alone};")
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  foreach(i RANGE ${last})
    if(T_SHARDS EQUAL 1 AND NOT T_ALONE)
      set(test ${name})
      set(env "")
    elseif(T_SHARDS EQUAL 1)
      set(test ${name}.${i})
      set(env "${rest}")
    else()
      set(test ${name}.${i})
      set(env "${rest}GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i};")
    endif()
    add_test(NAME ${test} COMMAND ${name})
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "${env}SV_BUILD_DIR=${CMAKE_BINARY_DIR};GTEST_OUTPUT=xml:${reports}/${test}.xml"
      PROCESSORS ${T_PROCESSORS} COST ${T_COST})
  endforeach()
  set(i ${T_SHARDS})
  foreach(case IN LISTS T_ALONE)
    set(test ${name}.${i})
    add_test(NAME ${test} COMMAND ${name})
    # Run first of all: each is among the longest tests of the suite.
    math(EXPR cost "${T_COST} * 2")
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "GTEST_FILTER=${case};SV_BUILD_DIR=${CMAKE_BINARY_DIR};GTEST_OUTPUT=xml:${reports}/${test}.xml"
      PROCESSORS ${T_PROCESSORS} COST ${cost})
    math(EXPR i "${i} + 1")
  endforeach()
endfunction()
