include_guard(GLOBAL)
# The A3 protocol engine (platform types 11, 13, 14 and 15): protocol, scan
# parameters, scan job and page adjustment, and the lldscan program.
# The USB transport, when this build has it, is defined by its own fragment;
# take it in first so the engine can open USB devices.
include(${CMAKE_CURRENT_LIST_DIR}/usb.cmake OPTIONAL)

add_library(swlld_a3 STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tscanner_a3.cpp
  ${CMAKE_CURRENT_LIST_DIR}/a3scanparam.cpp
  ${CMAKE_CURRENT_LIST_DIR}/a3scanjob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/a3pageadjust.cpp
)
target_link_libraries(swlld_a3 PUBLIC swlld imageeffect vx_jpeg Threads::Threads)
# The engine factory reaches the engine through a weak reference, which alone
# would not pull the engine out of the archive: every program that links
# swlld_a3 asks for it explicitly.
target_link_options(swlld_a3 INTERFACE "LINKER:--undefined=vx_make_a3_engine")
if(TARGET swlld_usb)
  target_link_libraries(swlld_a3 PUBLIC swlld_usb)
  target_compile_definitions(swlld_a3 PRIVATE VX_A3_WITH_USB=1)
endif()
if(TARGET docimage)
  target_link_libraries(swlld_a3 PUBLIC docimage)
  target_compile_definitions(swlld_a3 PRIVATE VX_A3_WITH_DOCIMAGE=1)
endif()

add_executable(lldscan ${CMAKE_CURRENT_LIST_DIR}/lldscan_main.cpp)
target_link_libraries(lldscan PRIVATE swlld_a3)

# The engine against the simulated scanner (tests/scansim is configured after
# this folder; the target name is resolved when the build is generated).
vx_test(a3engine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/a3engine_test.cpp
  LIBS swlld_a3 scansim
  LABELS engine
  TIMEOUT 120)
if(TARGET docimage)
  target_compile_definitions(a3engine_test PRIVATE VX_A3_WITH_DOCIMAGE=1)
endif()

# The document steps of the page side (deskew, crop, ID card, hole filling,
# colour correction) against the simulator with a document laid on its lid.
if(TARGET docimage AND TARGET docimage_testpage)
  vx_test(a3docsteps_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/a3docsteps_test.cpp
    LIBS swlld_a3 scansim docimage docimage_testpage vx_opencv
    LABELS engine
    TIMEOUT 120)
endif()

# Checksums of the engine's pages and lldscan's page files for a set of jobs.
vx_test(a3golden_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/a3golden_test.cpp
  LIBS swlld_a3 scansim
  LABELS engine
  TIMEOUT 120)
target_compile_definitions(a3golden_test PRIVATE VX_LLDSCAN_PATH="$<TARGET_FILE:lldscan>")
add_dependencies(a3golden_test lldscan)
