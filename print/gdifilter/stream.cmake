# The printer data stream of the print filter: job state, stream writer, GDI
# command records and PJL lines, mono colour module and JBIG band encoder.
add_library(gdistream STATIC
  ${CMAKE_CURRENT_LIST_DIR}/jobstate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/streamwriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jbigband.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdicommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recordwalk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/monocolor.cpp
)
target_link_libraries(gdistream PUBLIC vx_paths Threads::Threads)

vx_test(gdistream_jbig_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/jbigband_test.cpp
  LIBS gdistream vx_jbigkit)

vx_test(gdistream_writer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/streamwriter_test.cpp
  LIBS gdistream)

vx_test(gdistream_command_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gdicommand_test.cpp
  LIBS gdistream vx_jbigkit)

vx_test(gdistream_monocolor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/monocolor_test.cpp
  LIBS gdistream)

vx_test(gdibandthreads_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bandthreads_test.cpp
  LIBS Threads::Threads)
