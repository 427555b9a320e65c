# Job options, paper table and the job driver of the print filter.
add_library(gdioptions STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gdilog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jobopts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/papertable.cpp)
# The PPD interface is deprecated in libcups but is what a PPD-driven filter uses.
target_compile_options(gdioptions PUBLIC -Wno-deprecated-declarations)
target_link_libraries(gdioptions PUBLIC vx_cups)

vx_test(gdioptions_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/jobopts_test.cpp ${CMAKE_CURRENT_LIST_DIR}/papertable_test.cpp
  LIBS gdioptions vx_paths)
