# Run by CPack after it made the Debian package: the package is built again
# by dpkg-deb with xz at its highest setting on one thread. Its 64 MiB window
# also finds the second copy of the statically linked MuPDF (and its fonts)
# that the two filters carry, which CPack's own xz (8 MiB window, split
# between threads) cannot: the package comes out at half the size.
# VX_DEB_QUICK=1 in the environment leaves CPack's package as it is (tests
# that do not look at the size).
if("$ENV{VX_DEB_QUICK}" STREQUAL "1")
  return()
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --raw-extract ${deb} failed")
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -z9 --threads-max=1 --build "${tree}"
                          "${deb}.new"
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --build ${tree} failed")
  endif()
  file(RENAME "${deb}.new" "${deb}")
  file(REMOVE_RECURSE "${tree}")
endforeach()
