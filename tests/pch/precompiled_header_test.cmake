# The test Build.PrecompiledHeadersFollowAnUpgradedHeader (cmake -P): a small
# project built with the test programs' precompiled header
# (cmake/kest_pch.cmake) over a folder of system headers in WORK, whose
# header is then rewritten as a package upgrade rewrites one, its file time
# older than the precompiled header: with the same content, and with another.
# Each build after an edit of the source must succeed and show the header's
# content.
#   -DSOURCE=<the checkout> -DWORK=<a scratch folder> -DCOMPILER=<clang++>

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/project" "${WORK}/system")
file(WRITE "${WORK}/project/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.16)
project(pch_upgrade CXX)
set(KEST_TEST_PCH <upgraded.h>)
set(KEST_PCH_SYSTEM_INCLUDES \"${WORK}/system\")
include(\"${SOURCE}/cmake/kest_pch.cmake\")
add_executable(shows show.cpp)
target_include_directories(shows SYSTEM PRIVATE \"${WORK}/system\")
kest_test_pch(shows)
")
file(WRITE "${WORK}/project/show.cpp"
     "#include <cstdio>\nint main() { std::printf(\"%d\\n\", UPGRADED); return 0; }\n")

# The header as a package brings it: a file time of the package's.
function(install_header value stamp)
  file(WRITE "${WORK}/system/upgraded.h" "#define UPGRADED ${value}\n")
  execute_process(COMMAND touch -d "${stamp}" "${WORK}/system/upgraded.h" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot date the header")
  endif()
endfunction()

# Built after an edit of the source, as a developer's next build is.
function(build_and_show expected what)
  file(TOUCH "${WORK}/project/show.cpp")
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(failed)
    message(FATAL_ERROR "${what}: the build failed:\n${output}")
  endif()
  execute_process(COMMAND "${WORK}/build/shows" OUTPUT_VARIABLE shown)
  string(STRIP "${shown}" shown)
  if(NOT shown STREQUAL expected)
    message(FATAL_ERROR "${what}: the program shows ${shown}, not ${expected}")
  endif()
endfunction()

install_header(1 "2001-01-01 00:00")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/project" -B "${WORK}/build" -G Ninja
                        "-DCMAKE_CXX_COMPILER=${COMPILER}"
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "cannot configure the project:\n${output}")
endif()
build_and_show(1 "the first build")

# Reinstalled as it was, at another time: nothing to make again.
install_header(1 "2001-01-02 00:00")
build_and_show(1 "the same header at another time")

# Upgraded to another content, still older than the precompiled header.
install_header(2 "2001-01-03 00:00")
build_and_show(2 "an upgraded header")
