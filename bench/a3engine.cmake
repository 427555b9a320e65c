# A 600 dpi colour duplex feeder job through the A3 engine from the simulated
# scanner, with the transfer throttled to USB 2.0 speed, against the same
# transfer alone.
vx_bench(a3engine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/a3engine_bench.cpp LIBS swlld scansim)
