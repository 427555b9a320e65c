# A 10-page 300 dpi colour feeder job from the simulated scanner through the
# TWAIN data source (the test build of the bundle, by memory transfers),
# against the same job through the scanner manager alone.
vx_bench(twainds_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/twainds_bench.cpp
  LIBS twainds_core vx_twainhost swlld_a3 scansim)
if(TARGET twainds_bench)
  add_dependencies(twainds_bench twainds_testbundle)
  target_compile_definitions(twainds_bench PRIVATE
    VX_TWAINDS_TEST_LIBRARY="$<TARGET_FILE:twainds_testbundle>"
    VX_TWAINDS_TEST_SOURCES="${PROJECT_BINARY_DIR}/mac_Scanner/twain/testsources")
endif()
