# One static library per subsystem folder: every .cpp directly in the folder
# (and in the folders named by SUBDIRS, minus EXCLUDE) is a source, and
# <folder>/include is its public include path. The folder itself is the
# private one, so a source names a header of another sub-folder as
# "<sub-folder>/<header>". A folder without sources yet gives an interface
# library, so dependents link it already.
# UNITY_ALONE: see kest_unity_build.

# With KEST_UNITY_BUILD the sources of TARGET are compiled a folder at a
# time, all of a folder's files in one compiler run: the start of a run and
# the standard headers cost more than most of these small files. So a name
# local to a file must be unique in its folder; the sources named by ALONE
# (whose names meet another file's) are compiled by themselves.
function(kest_unity_build target)
  cmake_parse_arguments(ARG "" "" "SOURCES;ALONE" ${ARGN})
  if(NOT KEST_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE)
    if(source IN_LIST ARG_ALONE)
      continue()
    endif()
    get_filename_component(folder "${source}" DIRECTORY)
    file(RELATIVE_PATH group "${CMAKE_SOURCE_DIR}" "${folder}")
    string(REGEX REPLACE "[^A-Za-z0-9]" "_" group "${group}")
    set_source_files_properties("${source}" PROPERTIES UNITY_GROUP "${group}")
  endforeach()
endfunction()

function(kest_library name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;EXCLUDE;DEPS;SYSTEM_LIBS;UNITY_ALONE" ${ARGN})
  set(globs "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND globs "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                               PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
    list(TRANSFORM ARG_UNITY_ALONE PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
    kest_unity_build(${name} SOURCES ${sources} ALONE ${ARG_UNITY_ALONE})
    # A fuzz build instruments what the fuzz targets exercise, the libraries,
    # for coverage; the tests linking the same objects do without it.
    if(KEST_FUZZ)
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    # The tests' trust checker knows the libraries' calls by their section.
    if(KEST_TESTS AND NOT CMAKE_CROSSCOMPILING)
      target_compile_options(${name} PRIVATE
        "SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/kest_library_code.h")
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
  endif()
endfunction()

# The tests of a test program, for scripts/test --quick, which builds only
# the programs that hold the tests a pattern names (scripts/test-programs):
# the sources whose Google Test names they are, or a test's exact name.
# kest_write_test_programs writes them to <build>/test-programs.txt, one
# "<program> source <path>" or "<program> test <name>" a line (tab-separated).
function(kest_test_program program)
  cmake_parse_arguments(ARG "" "" "SOURCES;TESTS" ${ARGN})
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source "${source}" ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY KEST_TEST_PROGRAMS "${program}\tsource\t${source}")
  endforeach()
  foreach(test IN LISTS ARG_TESTS)
    set_property(GLOBAL APPEND PROPERTY KEST_TEST_PROGRAMS "${program}\ttest\t${test}")
  endforeach()
endfunction()

# The tests ctest runs without a test program's shards (fuzz.<target>, ...)
# also go, as a program's list holds its tests, to <build>/tests/ctest-only.tests,
# beside the lists that the shards read for their KEST_TEST_REGEX.
function(kest_write_test_programs)
  get_property(lines GLOBAL PROPERTY KEST_TEST_PROGRAMS)
  list(JOIN lines "\n" content)
  file(WRITE "${CMAKE_BINARY_DIR}/test-programs.txt" "${content}\n")
  set(own "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[^\t]*\ttest\t(.*)$")
      string(APPEND own "rest\t${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/tests/ctest-only.tests" "${own}")
endfunction()

# The fuzz target of one parser of outside input: fuzz/<name>.cpp defining
# LLVMFuzzerTestOneInput, linked with LIBS; its seed corpus fuzz/corpus/<name>/
# and, when it exists, its dictionary fuzz/<name>.dict. Every build runs it
# over its seeds as the test fuzz.<name> in the appliance sandbox: a KEST_FUZZ
# build as the libFuzzer program in <build>/fuzz/bin, any other through
# fuzz/replay_main.cpp.
function(kest_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(corpus "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
  if(NOT IS_DIRECTORY "${corpus}")
    message(FATAL_ERROR "fuzz target ${name} has no seed corpus in fuzz/corpus/${name}")
  endif()
  # A parser is often a library's private header: the folders of LIBS give them.
  set(private_dirs "")
  foreach(lib IN LISTS ARG_LIBS)
    get_target_property(dir ${lib} SOURCE_DIR)
    list(APPEND private_dirs "${dir}")
  endforeach()
  if(KEST_FUZZ)
    # The libFuzzer program replays the seeds itself.
    set(program ${name})
    add_executable(${program} ${name}.cpp)
    target_compile_options(${program} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${program} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz/bin")
    add_dependencies(kest-fuzz ${program})
    set(arguments -runs=0 -artifact_prefix=/tmp/ "${corpus}")
  else()
    set(program ${name}_replay)
    add_executable(${program} ${name}.cpp $<TARGET_OBJECTS:kestfuzzreplay>)
    set(arguments "${corpus}")
  endif()
  target_include_directories(${program} PRIVATE ${private_dirs})
  target_link_libraries(${program} PRIVATE kestfuzzsupport ${ARG_LIBS})
  add_dependencies(${program} kest-sandbox)
  set_target_properties(${program} PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/bin/run-in-sandbox")
  add_test(NAME fuzz.${name} COMMAND ${program} ${arguments})
  kest_test_program(${program} TESTS fuzz.${name})
endfunction()
