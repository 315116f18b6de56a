# Read by cpack before it makes each package. The Debian package depends on
# the packages of the libraries that its programs and library link against:
# dpkg-shlibdeps finds them from the built files, named in the list file
# CPACK_DELIVERY_BINARIES_LIST.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

find_program(SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(NOT SHLIBDEPS_PROGRAM)
  message(FATAL_ERROR "depends: dpkg-shlibdeps is missing (package dpkg-dev)")
endif()
file(READ "${CPACK_DELIVERY_BINARIES_LIST}" binaries)

# dpkg-shlibdeps wants to run in a source tree: an empty debian/control is one.
set(work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/debian/control" "")
execute_process(COMMAND ${SHLIBDEPS_PROGRAM} -O ${binaries}
  WORKING_DIRECTORY "${work}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE found
  ERROR_VARIABLE problems
  OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE "${work}")
if(NOT status EQUAL 0 OR NOT found MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "depends: dpkg-shlibdeps failed (${status}):\n${problems}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
