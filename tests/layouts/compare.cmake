# Runs kest-layouts of the native build (NATIVE) and of a cross build (TARGET,
# the emulator and the program) and fails unless every record of the first
# table comes out the same on both.
execute_process(COMMAND ${NATIVE} OUTPUT_VARIABLE native RESULT_VARIABLE native_status)
execute_process(COMMAND ${TARGET} OUTPUT_VARIABLE target RESULT_VARIABLE target_status)
if(NOT native_status EQUAL 0 OR NOT target_status EQUAL 0)
  message(FATAL_ERROR "kest-layouts failed: native ${native_status}, target ${target_status}")
endif()
string(FIND "${native}" "\n--" native_end)
string(FIND "${target}" "\n--" target_end)
string(SUBSTRING "${native}" 0 ${native_end} native_fixed)
string(SUBSTRING "${target}" 0 ${target_end} target_fixed)
if(NOT native_fixed STREQUAL target_fixed)
  message(FATAL_ERROR "records laid out differently\nnative:\n${native}\ntarget:\n${target}")
endif()
message(STATUS "every record laid out as on the native build:\n${target}")
