include_guard(GLOBAL)
# The USB transport stream, USB device enumeration and the panel packet
# (they need the USB host layer of platform/usb).
if(TARGET vx_usb_platform)
  add_library(swlld_usb STATIC
    ${CMAKE_CURRENT_LIST_DIR}/usbstream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/enumusbdevice.cpp
    ${CMAKE_CURRENT_LIST_DIR}/usbpanel.cpp
  )
  target_link_libraries(swlld_usb PUBLIC swlld vx_usb_platform)

  vx_test(swlld_usb_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/usbstream_test.cpp ${CMAKE_CURRENT_LIST_DIR}/enumusbdevice_test.cpp
    LIBS swlld_usb vx_usb_sim
    TIMEOUT 60)

  # The stream against the simulated A3 scanner. tests/scansim is configured
  # after this folder; its library is linked by name and resolved at generation.
  if("tests/scansim" IN_LIST VX_FOLDERS AND EXISTS ${PROJECT_SOURCE_DIR}/tests/scansim/CMakeLists.txt
     AND (NOT VX_ONLY OR "tests/scansim" IN_LIST VX_ONLY))
    vx_test(swlld_usb_scansim_test
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/usbstream_scansim_test.cpp
      LIBS swlld_usb vx_usb_sim scansim
      TIMEOUT 60)

    # The A3 engine over USB through the lld functions. swlld_a3 is defined
    # by a3engine.cmake, which takes this fragment in first; the name is
    # resolved when the build is generated.
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/a3engine.cmake)
      vx_test(swlld_usb_engine_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/usbengine_test.cpp
        LIBS swlld_a3 swlld_usb vx_usb_sim scansim
        LABELS engine
        TIMEOUT 120)
    endif()
  endif()
endif()
