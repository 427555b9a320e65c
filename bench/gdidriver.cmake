vx_bench(gdidriver_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdidriver_bench.cpp LIBS gdiraster)
