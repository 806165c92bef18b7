# Builds the consumer programs the way a project without CMake would, with
# the flags pkg-config gives for the package in PREFIX, and runs them.
# Variables: PKG_CONFIG, PREFIX, LIBDIR, SOURCE_DIR (the consumer sources),
# WORK_DIR, VERSION, CC, CXX; optional RUN_LIBRARY_PATH (a shared library's
# directory for the dynamic loader).  Also included by shared_variant.cmake.
cmake_policy(VERSION 3.16)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
# Only the package's own .pc files, whatever else the system has.
set(ENV{PKG_CONFIG_LIBDIR} ${PREFIX}/${LIBDIR}/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
if(RUN_LIBRARY_PATH)
  set(ENV{LD_LIBRARY_PATH} ${RUN_LIBRARY_PATH})
endif()

function(pkg_flags module out)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ${module}
    OUTPUT_VARIABLE flags RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs ${module} failed")
  endif()
  message(STATUS "pkg-config --cflags --libs ${module}: ${flags}")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

function(build_and_run name compiler flags module)
  pkg_flags(${module} pkgflags)
  execute_process(COMMAND ${compiler} ${flags} ${SOURCE_DIR}/${name} ${pkgflags}
      -o ${WORK_DIR}/${name}.bin
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name} does not build with pkg-config's flags for ${module}")
  endif()
  execute_process(COMMAND ${WORK_DIR}/${name}.bin ${WORK_DIR}/${name}.sdif
    OUTPUT_VARIABLE output RESULT_VARIABLE rc)
  message(STATUS "${name}: ${output}")
  if(NOT rc EQUAL 0 OR NOT output MATCHES "^ok")
    message(FATAL_ERROR "${name} failed: ${output}")
  endif()
endfunction()

execute_process(COMMAND ${PKG_CONFIG} --modversion sdif kestrin
  OUTPUT_VARIABLE versions OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "[\r\n]+" ";" versions "${versions}")
if(NOT versions STREQUAL "${VERSION};${VERSION}")
  message(FATAL_ERROR "pkg-config versions ${versions}, expected ${VERSION}")
endif()
build_and_run(consumer.cpp ${CXX} "-std=c++17;-Wall;-Wextra;-Werror;-DEXPECTED_VERSION=\"${VERSION}\"" kestrin)
build_and_run(consumer.c ${CC} "-std=c11;-Wall;-Wextra;-pedantic;-Werror" sdif)
