# Read by ctest (tests/CMakeLists.txt, kest_test_shards): the shards of one
# test program, from the list of its tests that the program wrote after its
# build. KEST_SHARD_* say which program and how its tests are split.
#
# A shard's name is the program's and "<K>of<N>" (the long tests' shards:
# "first<K>of<N>"); it runs every N-th of those tests, from the K-th on.
if(NOT EXISTS "${KEST_SHARD_PROGRAM}")
  # As ctest shows a program that is not there: a test that cannot start.
  add_test("${KEST_SHARD_NAME}_NOT_BUILT" "${KEST_SHARD_NAME}_NOT_BUILT")
  return()
endif()
set(kest_first_count 0)
set(kest_rest_count 0)
if(EXISTS "${KEST_SHARD_LIST}")
  file(STRINGS "${KEST_SHARD_LIST}" kest_lines)
  foreach(kest_line IN LISTS kest_lines)
    if(kest_line MATCHES "^first\t")
      math(EXPR kest_first_count "${kest_first_count} + 1")
    else()
      math(EXPR kest_rest_count "${kest_rest_count} + 1")
    endif()
  endforeach()
endif()
file(MAKE_DIRECTORY "${KEST_SHARD_REPORTS}")
# Every program's list is there: a KEST_TEST_REGEX that names no test of any
# fails the shards.
get_filename_component(kest_lists "${KEST_SHARD_LIST}" DIRECTORY)

# kest_add_shards(PART COUNT SIZE PROPERTIES...): one shard at least, so that
# a list older than the program still has every test run.
macro(kest_add_shards kest_part kest_count kest_size)
  math(EXPR kest_shards "(${kest_count} + ${kest_size} - 1) / ${kest_size}")
  if(kest_shards LESS 1)
    set(kest_shards 1)
  endif()
  foreach(kest_shard RANGE 1 ${kest_shards})
    if("${kest_part}" STREQUAL "first")
      set(kest_name "${KEST_SHARD_NAME}.first${kest_shard}of${kest_shards}")
    else()
      set(kest_name "${KEST_SHARD_NAME}.${kest_shard}of${kest_shards}")
    endif()
    set(kest_arguments "--kest_shard=${kest_shard}/${kest_shards}"
                       "--kest_report=${KEST_SHARD_REPORTS}/${kest_name}.tsv"
                       "--kest_lists=${kest_lists}")
    if(NOT "${KEST_SHARD_FIRST}" STREQUAL "")
      list(APPEND kest_arguments "--kest_first=${KEST_SHARD_FIRST}" "--kest_part=${kest_part}")
    endif()
    add_test("${kest_name}" ${KEST_SHARD_EMULATOR} "${KEST_SHARD_PROGRAM}" ${kest_arguments})
    # Each test has its own limit (the program's); this one only stops a
    # shard that the program itself cannot end.
    set_tests_properties("${kest_name}" PROPERTIES TIMEOUT 3600 ${ARGN})
  endforeach()
endmacro()

if(NOT "${KEST_SHARD_FIRST}" STREQUAL "")
  kest_add_shards(first ${kest_first_count} ${KEST_SHARD_FIRST_SIZE} COST 1000)
endif()
kest_add_shards(rest ${kest_rest_count} ${KEST_SHARD_SIZE})
