vx_bench(docimage_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/docimage_bench.cpp
         LIBS docimage docimage_testpage)
# Writes the synthetic pages and measures them for bench/docimage_vs_unpaper.sh.
add_executable(docimage_compare ${CMAKE_CURRENT_LIST_DIR}/docimage_compare.cpp)
target_include_directories(docimage_compare PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(docimage_compare PRIVATE docimage docimage_testpage)
