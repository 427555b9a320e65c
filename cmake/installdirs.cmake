# Where `cmake --install` puts the package (all cache entries, so every folder
# sees the same layout). Everything of the product hangs off the install
# prefix, except the CUPS folders, which are where the installed CUPS looks
# (cups-config), and DESTDIR moves the whole tree into a staging root.
include(GNUInstallDirs)

set(VX_PACKAGE_VERSION "1.0.0" CACHE STRING "version of the driver package")
set(VX_SERIES "QD7176" CACHE STRING "the printer series this package serves")
set(VX_PRODUCT_ROOT "${CMAKE_INSTALL_PREFIX}/lib/varnix" CACHE PATH
    "the product's own folder: product configuration, product modules, the tools' resources")

if(NOT DEFINED CACHE{VX_CUPS_SERVERBIN})
  execute_process(COMMAND cups-config --serverbin OUTPUT_VARIABLE _serverbin
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR _serverbin STREQUAL "")
    set(_serverbin /usr/lib/cups)
  endif()
  execute_process(COMMAND cups-config --datadir OUTPUT_VARIABLE _datadir
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0 OR _datadir STREQUAL "")
    set(_datadir /usr/share/cups)
  endif()
  set(VX_CUPS_SERVERBIN "${_serverbin}" CACHE PATH "CUPS ServerBin (filters go to its filter/ folder)")
  set(VX_CUPS_DATADIR "${_datadir}" CACHE PATH "CUPS DataDir (PPDs go to its model/ folder)")
endif()
set(VX_UDEV_RULES_DIR "${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d" CACHE PATH "udev rules folder")
set(VX_TMPFILES_DIR "${CMAKE_INSTALL_PREFIX}/lib/tmpfiles.d" CACHE PATH "systemd-tmpfiles configuration folder")
