# A 600 dpi colour duplex feeder job through the A3 engine from the simulated
# scanner, with the transfer throttled to USB 2.0 speed, against the same
# transfer alone.
if(TARGET swlld_a3 AND TARGET scansim)
  vx_bench(a3engine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/a3engine_bench.cpp LIBS swlld_a3 scansim)
endif()
