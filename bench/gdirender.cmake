vx_bench(gdirender_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdirender_bench.cpp
         ${PROJECT_SOURCE_DIR}/print/gdifilter/render/testpdf.cpp
         LIBS gdirender vx_zlib)
