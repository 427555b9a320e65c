vx_bench(gdistream_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdistream_bench.cpp
  LIBS gdistream gdiraster vx_jbigkit)
