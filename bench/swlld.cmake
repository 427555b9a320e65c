# Page data pool throughput against a plain file write and read.
vx_bench(swlld_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/swlld_bench.cpp LIBS swlld_core)
