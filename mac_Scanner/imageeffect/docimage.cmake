# Document image algorithms on OpenCV: automatic crop, deskew, ID card,
# blank-page and colour detection, colour correction, and the CImageEffect
# steps that wrap them (declared with the class in imageeffect.h). A program
# that calls those steps links docimage beside imageeffect.
set(DOCIMAGE_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(docimage STATIC
  ${DOCIMAGE_DIR}/docimagemat.cpp
  ${DOCIMAGE_DIR}/autocrop.cpp
  ${DOCIMAGE_DIR}/deskew.cpp
  ${DOCIMAGE_DIR}/idcard.cpp
  ${DOCIMAGE_DIR}/blankdetect.cpp
  ${DOCIMAGE_DIR}/colorcorrect.cpp
  ${DOCIMAGE_DIR}/docimage_effect.cpp
)
target_link_libraries(docimage PUBLIC imageeffect vx_opencv)

# Synthetic scanned pages for the tests and the benchmark (never in a product).
add_library(docimage_testpage STATIC ${DOCIMAGE_DIR}/docimage_testpage.cpp)
target_link_libraries(docimage_testpage PUBLIC vx_opencv)

vx_test(docimage_test
  SOURCES ${DOCIMAGE_DIR}/deskew_test.cpp
          ${DOCIMAGE_DIR}/autocrop_test.cpp
          ${DOCIMAGE_DIR}/blankdetect_test.cpp
          ${DOCIMAGE_DIR}/colorcorrect_test.cpp
          ${DOCIMAGE_DIR}/idcard_test.cpp
          ${DOCIMAGE_DIR}/docimage_test.cpp
  LIBS docimage docimage_testpage)
