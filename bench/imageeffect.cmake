vx_bench(imageeffect_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/imageeffect_bench.cpp LIBS imageeffect)
