# One static library per subsystem folder: every .cpp directly in the folder
# (and in the folders named by SUBDIRS, minus EXCLUDE) is a source, and
# <folder>/include is its public include path. The folder itself is the
# private one, so a source names a header of another sub-folder as
# "<sub-folder>/<header>". A folder without sources yet gives an interface
# library, so dependents link it already.
function(kest_library name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;EXCLUDE;DEPS;SYSTEM_LIBS" ${ARGN})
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
    # A fuzz build instruments what the fuzz targets exercise, the libraries,
    # for coverage; the tests linking the same objects do without it.
    if(KEST_FUZZ)
      target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM_LIBS})
  endif()
endfunction()

# The fuzz target of one parser of outside input: fuzz/<name>.cpp defining
# LLVMFuzzerTestOneInput, linked with LIBS; its seed corpus fuzz/corpus/<name>/
# and, when it exists, its dictionary fuzz/<name>.dict. Every build runs it
# over its seeds as the test fuzz.<name> in the appliance sandbox; a
# KEST_FUZZ build also makes it a libFuzzer program in <build>/fuzz/bin.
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
  # The harness is compiled once for the replay and the libFuzzer program.
  add_library(${name}_harness OBJECT ${name}.cpp)
  target_link_libraries(${name}_harness PRIVATE kestfuzzsupport ${ARG_LIBS})
  target_include_directories(${name}_harness PRIVATE ${private_dirs})
  if(KEST_FUZZ)
    target_compile_options(${name}_harness PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  add_executable(${name}_replay $<TARGET_OBJECTS:${name}_harness> replay_main.cpp)
  target_link_libraries(${name}_replay PRIVATE kestfuzzsupport ${ARG_LIBS})
  add_dependencies(${name}_replay kest-sandbox)
  set_target_properties(${name}_replay PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/bin/run-in-sandbox")
  add_test(NAME fuzz.${name} COMMAND ${name}_replay "${corpus}")
  if(KEST_FUZZ)
    add_executable(${name} $<TARGET_OBJECTS:${name}_harness>)
    target_link_libraries(${name} PRIVATE kestfuzzsupport ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz/bin")
    add_dependencies(kest-fuzz ${name})
  endif()
endfunction()
