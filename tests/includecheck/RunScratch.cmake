# Configures the scratch project into BINARY_DIR (with DECLARES and REVERSED
# on or off) and runs the include check over it; the check's result is this
# script's.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/includecheck/scratch -B ${BINARY_DIR}
    -DIA_SOURCE_DIR=${SOURCE_DIR} -DIA_SCRATCH_DECLARES=${DECLARES} -DIA_SCRATCH_REVERSED=${REVERSED}
  RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE configureErrors)
if(NOT configured EQUAL 0)
  message("${configureErrors}")
  message(FATAL_ERROR "The scratch project does not configure")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${BINARY_DIR}/ia_subsystems.cmake
    -P ${SOURCE_DIR}/cmake/IaCheckIncludes.cmake
  RESULT_VARIABLE checked OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT checked EQUAL 0)
  message(FATAL_ERROR "The include check fails on the scratch project")
endif()
