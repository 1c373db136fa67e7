# Run by CPack on the staged tree before it builds the Debian package: what
# Debian's own tools (dh_installman, dh_installchangelogs, dh_strip) do to a
# package, and its copyright file. `make install` keeps the plain tree.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${ARGN}: ${failed}")
  endif()
endfunction()

# -n: no name or time in the file, so that the same tree packs the same.
file(GLOB pages ${root}/share/man/man*/*)
foreach(page ${pages})
  run(gzip -9nf ${page})
endforeach()

file(READ ${CPACK_VEXMOOR_SOURCE_DIR}/package/changelog changelog)
if(NOT changelog MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "package/changelog: its first entry is not for version ${CPACK_PACKAGE_VERSION}")
endif()
file(WRITE ${doc}/changelog "${changelog}")
run(gzip -9nf ${doc}/changelog)

# LICENSE (the MIT licence, Debian's "Expat") in the machine-readable form.
file(READ ${CPACK_VEXMOOR_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: not the MIT licence with one copyright line")
endif()
set(holder ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " text "${text}")
file(WRITE ${doc}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${CPACK_PACKAGE_NAME}\n\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${text}\n")

# The symbols are stripped as well as the compiler's notes.
file(GLOB programs ${root}/bin/*)
foreach(program ${programs})
  run(${CPACK_VEXMOOR_STRIP} --remove-section=.comment --remove-section=.note ${program})
endforeach()
