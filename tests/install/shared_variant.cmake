# Builds the project with BUILD_SHARED_LIBS=ON (libraries and program), installs it
# into a fresh prefix and checks the shared libraries: their names and
# versions, that they export the public interface and nothing of the
# internals, that a C program can load the C-style library at run time and
# call it by plain names (as a foreign-function interface does), and that
# the consumers build and run against them (find_package and pkg-config).
# Variables: SOURCE_DIR, WORK_DIR, GENERATOR, BUILD_TYPE, CC, CXX,
# PKG_CONFIG (may be empty), VERSION, CONSUMER (consumer sources), CTEST,
# WITH_CLI (build, install and run the program too).
cmake_policy(VERSION 3.16)
set(build ${WORK_DIR}/build)
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${prefix})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}")
  endif()
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
    -DBUILD_SHARED_LIBS=ON -DSDIF_BUILD_TESTS=OFF -DSDIF_BUILD_MEX=OFF
    -DSDIF_BUILD_EXAMPLES=OFF -DSDIF_BUILD_BENCH=OFF -DCMAKE_INSTALL_LIBDIR=lib
    -DSDIF_BUILD_CLI=${WITH_CLI})
run(${CMAKE_COMMAND} --build ${build} --parallel 2)
run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})

# Names and versions: libX.so -> libX.so.<major> -> libX.so.<version>.
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
foreach(lib sdif kestrin)
  foreach(name lib${lib}.so lib${lib}.so.${major} lib${lib}.so.${VERSION})
    if(NOT EXISTS ${prefix}/lib/${name})
      message(FATAL_ERROR "not installed: lib/${name}")
    endif()
  endforeach()
  execute_process(COMMAND objdump -p ${prefix}/lib/lib${lib}.so.${VERSION}
    OUTPUT_VARIABLE dynamic)
  if(NOT dynamic MATCHES "SONAME +lib${lib}\\.so\\.${major}\n")
    message(FATAL_ERROR "lib${lib}: no SONAME lib${lib}.so.${major}")
  endif()
endforeach()
# libkestrin finds libsdif beside it without help from the loader's path.
execute_process(COMMAND objdump -p ${prefix}/lib/libkestrin.so.${VERSION} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "RUNPATH +\\$ORIGIN\n")
  message(FATAL_ERROR "libkestrin: no RUNPATH $ORIGIN")
endif()

# Exports: the C library only its public C names, the object layer only its
# namespace (and the library callback ExceptionThrower).
# Defined dynamic symbols, demangled; WITH_TYPE keeps nm's type letter.
function(exported lib out)
  execute_process(COMMAND nm -D --defined-only -C ${prefix}/lib/lib${lib}.so.${VERSION}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on lib${lib}")
  endif()
  if(ARGV2 STREQUAL "WITH_TYPE")
    string(REGEX REPLACE "(^|\n)[0-9a-f]+ " "\\1" symbols "${symbols}")
  else()
    string(REGEX REPLACE "(^|\n)[0-9a-f]+ [A-Za-z] " "\\1" symbols "${symbols}")
  endif()
  string(REGEX REPLACE "\n$" "" symbols "${symbols}")
  string(REPLACE ";" "," symbols "${symbols}")
  string(REPLACE "\n" ";" symbols "${symbols}")
  set(${out} ${symbols} PARENT_SCOPE)
endfunction()
exported(sdif sdif_symbols)
foreach(name SdifGenInit SdifFOpen SdifFClose SdifFWriteFrameAndOneMatrix SdifCheckFileFormat
             gSdifErrMessFormat SdifReleaseThreadGlobals)
  if(NOT name IN_LIST sdif_symbols)
    message(FATAL_ERROR "libsdif does not export ${name}")
  endif()
endforeach()
foreach(name IN LISTS sdif_symbols)
  if(NOT name MATCHES "^(Sdif|_Sdif|gSdif)")
    message(FATAL_ERROR "libsdif exports ${name}, which is no public name")
  endif()
endforeach()
foreach(name GetSdifGlobals tGlobalsKey FreeGlobals SdifTestMatrixType SdifGetNewNode CreateM_1FQ0
             formatFloat4 sep_first)
  foreach(symbol IN LISTS sdif_symbols)
    if(symbol MATCHES "^${name}")
      message(FATAL_ERROR "libsdif exports the internal ${symbol}")
    endif()
  endforeach()
endforeach()
# Besides, like every C++ library, it carries the standard library's
# template instances it uses as weak symbols (the standard library declares
# them visible).
exported(kestrin kestrin_symbols WITH_TYPE)
set(namespace_symbols 0)
foreach(entry IN LISTS kestrin_symbols)
  string(REGEX REPLACE "^. " "" name "${entry}")
  if(name MATCHES "Kestrin::")
    math(EXPR namespace_symbols "${namespace_symbols} + 1")
  elseif(name MATCHES "^(Sdif|gSdif)")
    message(FATAL_ERROR "libkestrin exports the library's ${name}")
  elseif(NOT name MATCHES "^ExceptionThrower\\(" AND NOT entry MATCHES "^[WVu] .*std::")
    message(FATAL_ERROR "libkestrin exports ${entry}, which is outside namespace Kestrin")
  endif()
endforeach()
if(namespace_symbols LESS 50)
  message(FATAL_ERROR "libkestrin exports only ${namespace_symbols} symbols of namespace Kestrin")
endif()

# Run-time loading by plain names, as a foreign-function interface does.
set(bin ${WORK_DIR}/bin)
file(MAKE_DIRECTORY ${bin})
run(${CC} -std=c11 -Wall -Wextra -pedantic -Werror ${CMAKE_CURRENT_LIST_DIR}/ffi_load.c
    -o ${bin}/ffi_load -ldl)
execute_process(COMMAND ${bin}/ffi_load ${prefix}/lib/libsdif.so.${major} ${bin}/ffi.sdif
  OUTPUT_VARIABLE output RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT output MATCHES "^ok")
  message(FATAL_ERROR "ffi_load: ${output}")
endif()

# The consumers against the shared libraries.
set(BUILD_DIR ${WORK_DIR}/find_package)
set(OPTIONS "-DCMAKE_PREFIX_PATH=${prefix}|-DCMAKE_BUILD_TYPE=${BUILD_TYPE}|-DCMAKE_C_COMPILER=${CC}|-DCMAKE_CXX_COMPILER=${CXX}|-DEXPECTED_SDIF_DIR=${prefix}/lib/cmake/Sdif")
include(${CMAKE_CURRENT_LIST_DIR}/consumer.cmake)
# The installed program runs on the installed shared libraries.
if(WITH_CLI)
  execute_process(COMMAND ${prefix}/bin/sdif check ${WORK_DIR}/find_package/c.sdif
    OUTPUT_VARIABLE output RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT output MATCHES "whole")
    message(FATAL_ERROR "installed sdif: ${output}")
  endif()
endif()
if(PKG_CONFIG)
  set(PREFIX ${prefix})
  set(LIBDIR lib)
  set(SOURCE_DIR ${CONSUMER})
  set(WORK_DIR ${WORK_DIR}/pkg_config)
  set(RUN_LIBRARY_PATH ${prefix}/lib)
  include(${CMAKE_CURRENT_LIST_DIR}/pkg_config.cmake)
endif()
message(STATUS "shared libraries: ${prefix}/lib")
