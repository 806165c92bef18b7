# Configures, builds (two jobs) and tests the consumer project in a fresh
# build directory.  Variables: CONSUMER (its sources), BUILD_DIR, GENERATOR,
# CTEST, OPTIONS ("|"-separated cache settings).  Also included by
# shared_variant.cmake.
cmake_policy(VERSION 3.16)
file(REMOVE_RECURSE ${BUILD_DIR})
string(REPLACE "|" ";" options "${OPTIONS}")
function(step)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "consumer: failed (${rc}): ${command}")
  endif()
endfunction()
file(MAKE_DIRECTORY ${BUILD_DIR})
step(${CMAKE_COMMAND} -S ${CONSUMER} -B ${BUILD_DIR} -G ${GENERATOR} ${options})
step(${CMAKE_COMMAND} --build ${BUILD_DIR} --parallel 2)
step(${CTEST} --output-on-failure)
