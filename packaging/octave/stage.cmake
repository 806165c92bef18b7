# Gathers the Octave package in STAGE and packs it into TARBALL.  MANIFEST
# lists the files, one "<file>|<path in the package>" a line.
cmake_policy(VERSION 3.16)
file(REMOVE_RECURSE ${STAGE})
file(STRINGS ${MANIFEST} entries)
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" pair "${entry}")
  list(GET pair 0 file)
  list(GET pair 1 dest)
  configure_file(${file} ${STAGE}/${dest} COPYONLY)
endforeach()
get_filename_component(parent ${STAGE} DIRECTORY)
get_filename_component(name ${STAGE} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${TARBALL} ${name}
  WORKING_DIRECTORY ${parent} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "packing ${TARBALL} failed")
endif()
