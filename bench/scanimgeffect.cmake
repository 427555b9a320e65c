# The scan manager's effects step on a 300 dpi A4 colour page with every
# adjustment on, against the image library's own chain on the same page.
vx_bench(scanimgeffect_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/scanimgeffect_bench.cpp
  LIBS scannermanager imageeffect)
