# Job options, paper table and the job driver of the print filter.
add_library(gdioptions STATIC
  ${CMAKE_CURRENT_LIST_DIR}/gdilog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jobopts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/papertable.cpp)
# The PPD interface is deprecated in libcups but is what a PPD-driven filter uses.
target_compile_options(gdioptions PUBLIC -Wno-deprecated-declarations)
target_link_libraries(gdioptions PUBLIC vx_cups)

# Turns of page rasters.
add_library(gdirotate STATIC ${CMAKE_CURRENT_LIST_DIR}/rotate.cpp)
target_link_libraries(gdirotate PUBLIC gdistream)
vx_test(gdirotate_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/rotate_test.cpp LIBS gdirotate)

vx_test(gdioptions_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/jobopts_test.cpp ${CMAKE_CURRENT_LIST_DIR}/papertable_test.cpp
  LIBS gdioptions vx_paths)

# The shipped PPDs must pass the CUPS checker.
find_program(VX_CUPSTESTPPD cupstestppd)
file(GLOB VX_GDI_PPDS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ppd/*.ppd)
if(VX_CUPSTESTPPD)
  foreach(ppd IN LISTS VX_GDI_PPDS)
    get_filename_component(ppdName ${ppd} NAME_WE)
    # The filter is installed with the package, not here: its absence is only a warning.
    add_test(NAME cupstestppd.${ppdName} COMMAND ${VX_CUPSTESTPPD} -W filters -q ${ppd})
  endforeach()
endif()
vx_test(gdippd_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppd_test.cpp LIBS gdioptions)
target_compile_definitions(gdippd_test PRIVATE VX_GDI_PPD_DIR="${CMAKE_CURRENT_LIST_DIR}/ppd")

# The job driver and the gdifilter program, once the stream and the render
# layer are in the tree.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/monocolor.h AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/render/CMakeLists.txt)
  add_library(gdidriver STATIC
    ${CMAKE_CURRENT_LIST_DIR}/filterjob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jobcache.cpp)
  target_link_libraries(gdidriver PUBLIC gdioptions gdirotate gdistream gdirender vx_notify vx_paths)

  add_executable(gdifilter ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(gdifilter PRIVATE gdidriver)
endif()

# The stream decoder (tools/gdidecode) is added later in the build; link it by name.
if(TARGET gdifilter AND (NOT VX_ONLY OR "tools/gdidecode" IN_LIST VX_ONLY))
  vx_test(gdifilter_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/filterjob_test.cpp
    LIBS gdidriver gdidecode
    TIMEOUT 300)
  add_dependencies(gdifilter_test gdifilter)
  vx_test(gdijobcache_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/jobcache_test.cpp
    LIBS gdidriver gdidecode)
endif()

# Through a private cupsd (tests/cups), when that folder is built.
if(TARGET gdifilter AND (NOT VX_ONLY OR ("tests/cups" IN_LIST VX_ONLY AND "tools/gdidecode" IN_LIST VX_ONLY)))
  vx_test(gdifilter_road_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/filterroad_test.cpp
    LIBS vx_cupsd gdidecode LABELS cups TIMEOUT 240)
  add_dependencies(gdifilter_road_test gdifilter)
endif()

# The printer stream of fixed documents and options, by hash.
vx_pkg(vx_crypto libcrypto)
vx_test(gdifilter_golden_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/golden_test.cpp
  LIBS vx_pdf_testing vx_crypto
  TIMEOUT 300)
add_dependencies(gdifilter_golden_test gdifilter)
