# vexmoor_find_package(NAME DEBIAN_PACKAGE [find_package options]): a
# required package that configuring, when it is missing, stops on with the
# name of the Debian package that brings it. A macro, so that the package's
# variables reach the caller.
macro(vexmoor_find_package name debian)
  find_package(${name} ${ARGN})
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "${name} not found: install ${debian} (scripts/deps.sh does it)")
  endif()
endmacro()
