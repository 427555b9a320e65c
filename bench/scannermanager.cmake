# A 20-page 300 dpi colour feeder job from the simulated scanner through the
# scan manager library into page files, against the same job read through
# the bare lld functions.
vx_bench(scannermanager_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/scannermanager_bench.cpp
  LIBS scannermanager swlld_a3 scansim)
