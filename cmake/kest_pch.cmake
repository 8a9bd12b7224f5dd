# The test programs' precompiled header, whose inputs are checked by content.
#
# The compiler refuses a precompiled header once a file it was made from
# shows another time or size, and a package upgrade rewrites the system
# headers with the package's own file times, older than the header made
# from them: ninja sees nothing to make again, and every compile fails ("...
# has been modified since the precompiled header ... was built"). So the
# compiler checks a file whose time changed by its content (an upgrade that
# changes no header costs nothing), and before every build the content of
# the system headers the precompiled header reads is summed up into one more
# header it includes (pch-inputs.h): when an upgrade changes a header, that
# one changes too, and ninja makes the precompiled headers again.
#
# kest_test_pch(TARGET): TARGET compiles with the test programs' precompiled
# header.

# KEST_PCH_SYSTEM_INCLUDES: further folders of system headers (-isystem),
# where a project of the build's own tests keeps its headers.
if(NOT DEFINED KEST_TEST_PCH)
  set(KEST_TEST_PCH <gtest/gtest.h> <algorithm> <cerrno> <cstring> <string> <vector> <fcntl.h>
                    <sys/stat.h> <unistd.h>)
endif()
set(kest_pch_system_includes "")
foreach(dir IN LISTS KEST_PCH_SYSTEM_INCLUDES)
  list(APPEND kest_pch_system_includes -isystem "${dir}")
endforeach()

set(kest_pch_inputs_list "${CMAKE_BINARY_DIR}/pch-inputs.txt")
set(kest_pch_inputs_header "${CMAKE_BINARY_DIR}/pch-inputs.h")

# The system headers the precompiled header reads, as this build's compiler
# finds them for its target.
set(kest_pch_probe "${CMAKE_BINARY_DIR}/pch-inputs.cpp")
set(kest_pch_includes "")
foreach(header IN LISTS KEST_TEST_PCH)
  string(APPEND kest_pch_includes "#include ${header}\n")
endforeach()
file(WRITE "${kest_pch_probe}" "${kest_pch_includes}")
set(kest_pch_target "")
if(CMAKE_CXX_COMPILER_TARGET)
  set(kest_pch_target "--target=${CMAKE_CXX_COMPILER_TARGET}")
endif()
execute_process(
  COMMAND "${CMAKE_CXX_COMPILER}" ${kest_pch_target} -std=c++17 -D_FILE_OFFSET_BITS=64
          -DGTEST_HAS_PTHREAD=1 ${kest_pch_system_includes} -M "${kest_pch_probe}"
  OUTPUT_VARIABLE kest_pch_deps RESULT_VARIABLE kest_pch_result ERROR_QUIET)
if(NOT kest_pch_result EQUAL 0)
  message(FATAL_ERROR "cannot list the headers of the precompiled header (${kest_pch_result})")
endif()
string(REGEX REPLACE "\\\\\n" " " kest_pch_deps "${kest_pch_deps}")
string(REGEX MATCHALL "/[^ \n]+" kest_pch_files "${kest_pch_deps}")
list(REMOVE_ITEM kest_pch_files "${kest_pch_probe}")
list(REMOVE_DUPLICATES kest_pch_files)
string(REPLACE ";" "\n" kest_pch_lines "${kest_pch_files}")
file(WRITE "${kest_pch_inputs_list}" "${kest_pch_lines}\n")
if(NOT EXISTS "${kest_pch_inputs_header}")
  file(WRITE "${kest_pch_inputs_header}" "// not summed up yet\n")
endif()

add_custom_target(kest-pch-inputs
  COMMAND "${CMAKE_COMMAND}" -DLIST=${kest_pch_inputs_list} -DHEADER=${kest_pch_inputs_header}
          -P "${CMAKE_CURRENT_LIST_DIR}/kest_pch_inputs.cmake"
  BYPRODUCTS "${kest_pch_inputs_header}"
  COMMENT "" VERBATIM)

function(kest_test_pch target)
  target_precompile_headers(${target} PRIVATE ${KEST_TEST_PCH} "${kest_pch_inputs_header}")
  target_compile_options(${target} PRIVATE
    $<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fvalidate-ast-input-files-content>)
  add_dependencies(${target} kest-pch-inputs)
endfunction()
