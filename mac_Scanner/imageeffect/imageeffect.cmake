# Image effect chain, page conversions, strip scaling and noise removal.
add_library(imageeffect STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ielog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imageeffect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bwconvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/halftone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pageformat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imagescale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/noiseremove.cpp)
target_link_libraries(imageeffect PUBLIC vx_opencv)

vx_test(imageeffect_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/imageeffect_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/bwconvert_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/pageformat_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/imagescale_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/noiseremove_test.cpp
  LIBS imageeffect)
