# The build of a machine without GoogleTest: configure the project in a
# scratch build directory with GoogleTest hidden, build only the program,
# run it once on a tiny plan, and compare its console and every file it
# leaves with the known answers of that plan (tests/e2e/data/plan_0_2_100).
#
#   cmake -DSOURCE_DIR=... -DSCRATCH_DIR=... -DDATA_DIR=... [-DBUILD_TYPE=...] -P without_gtest.cmake
cmake_minimum_required(VERSION 3.20)

foreach(var SOURCE_DIR SCRATCH_DIR DATA_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "without_gtest.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH_DIR}")
file(MAKE_DIRECTORY "${SCRATCH_DIR}/run")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${SCRATCH_DIR}/build"
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
  RESULT_VARIABLE status OUTPUT_VARIABLE configure_out ERROR_VARIABLE configure_err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the configuration without GoogleTest failed:\n${configure_out}${configure_err}")
endif()
# The one line that says the tests are left out.
string(REGEX MATCHALL "[^\n]*GoogleTest[^\n]*" gtest_lines "${configure_out}")
list(LENGTH gtest_lines gtest_line_count)
if(NOT gtest_line_count EQUAL 1)
  message(FATAL_ERROR "expected one line about GoogleTest, got ${gtest_line_count}:\n${configure_out}")
endif()
message(STATUS "configured: ${gtest_lines}")

execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${SCRATCH_DIR}/build" -j4 --target o1tables
  RESULT_VARIABLE status OUTPUT_VARIABLE build_out ERROR_VARIABLE build_err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build of o1tables without GoogleTest failed:\n${build_out}${build_err}")
endif()

# H0 0, H_max 2, 100 %, and yes: five histograms of seven bins.
file(WRITE "${SCRATCH_DIR}/answers" "0\n2\n100\n1\n")
execute_process(COMMAND "${SCRATCH_DIR}/build/o1tables" WORKING_DIRECTORY "${SCRATCH_DIR}/run"
  INPUT_FILE "${SCRATCH_DIR}/answers"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "o1tables built without GoogleTest ended with ${status}:\n${out}${err}")
endif()
file(READ "${DATA_DIR}/console.txt" expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the console of o1tables built without GoogleTest differs from ${DATA_DIR}/console.txt:\n${out}")
endif()
foreach(name temp1.tmp temp2.tmp O1.res)
  if(NOT EXISTS "${SCRATCH_DIR}/run/${name}")
    message(FATAL_ERROR "the run without GoogleTest left no ${name}")
  endif()
  file(READ "${SCRATCH_DIR}/run/${name}" made)
  file(READ "${DATA_DIR}/${name}" expected)
  if(NOT made STREQUAL expected)
    message(FATAL_ERROR "${name} of o1tables built without GoogleTest differs from ${DATA_DIR}/${name}")
  endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH_DIR}")
