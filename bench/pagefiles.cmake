# Saving one scanned A4 page from its raw file to each output format.
vx_bench(pagefiles_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pagefiles_bench.cpp LIBS panelscanfiles)
