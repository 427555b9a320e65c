# Millisecond sleep and tick and the case-insensitive search used throughout
# the scanner library.
add_library(vx_winport STATIC ${CMAKE_CURRENT_LIST_DIR}/winport.cpp)
vx_test(winport_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/winport_test.cpp LIBS vx_winport)
