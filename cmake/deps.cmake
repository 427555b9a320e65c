# Imported targets for the Debian packages the build links.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

macro(vx_pkg target module)
  if(NOT TARGET ${target})
    pkg_check_modules(${target}_PC QUIET IMPORTED_TARGET ${module})
    if(${target}_PC_FOUND)
      add_library(${target} INTERFACE IMPORTED)
      target_link_libraries(${target} INTERFACE PkgConfig::${target}_PC)
    endif()
  endif()
endmacro()

vx_pkg(vx_cjson libcjson)
vx_pkg(vx_crypto libcrypto)
vx_pkg(vx_usb libusb-1.0)
vx_pkg(vx_qpdf libqpdf)
vx_pkg(vx_minizip minizip)
vx_pkg(vx_uuid uuid)
vx_pkg(vx_png libpng)
vx_pkg(vx_tiff libtiff-4)
vx_pkg(vx_zlib zlib)
vx_pkg(vx_netsnmp netsnmp)
vx_pkg(vx_netsnmp_agent netsnmp-agent)
vx_pkg(vx_plist libplist-2.0)

# libjpeg-turbo
find_library(VX_JPEG_LIB NAMES jpeg)
add_library(vx_jpeg INTERFACE IMPORTED)
target_link_libraries(vx_jpeg INTERFACE ${VX_JPEG_LIB})

# CUPS (no pkg-config file on Debian 12's libcups2-dev)
find_library(VX_CUPS_LIB NAMES cups)
add_library(vx_cups INTERFACE IMPORTED)
target_link_libraries(vx_cups INTERFACE ${VX_CUPS_LIB})

# OpenCV core + imgproc (the Debian -dev packages for the two modules ship no CMake config)
find_path(VX_OPENCV_INC opencv2/core.hpp PATHS /usr/include/opencv4 NO_DEFAULT_PATH)
find_path(VX_OPENCV_ARCH_INC opencv2/cvconfig.h PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/opencv4 NO_DEFAULT_PATH)
find_library(VX_OPENCV_CORE opencv_core)
find_library(VX_OPENCV_IMGPROC opencv_imgproc)
add_library(vx_opencv INTERFACE IMPORTED)
target_include_directories(vx_opencv SYSTEM INTERFACE ${VX_OPENCV_INC} ${VX_OPENCV_ARCH_INC})
target_link_libraries(vx_opencv INTERFACE ${VX_OPENCV_IMGPROC} ${VX_OPENCV_CORE})

# JBIG-KIT: a test oracle only, never linked into a product.
find_library(VX_JBIG_LIB jbig)
find_library(VX_JBIG85_LIB jbig85)
add_library(vx_jbigkit INTERFACE IMPORTED)
target_link_libraries(vx_jbigkit INTERFACE ${VX_JBIG_LIB})
# Debian's libjbig-dev ships jbig85.h but no libjbig85: link it only where it exists.
if(VX_JBIG85_LIB)
  target_link_libraries(vx_jbigkit INTERFACE ${VX_JBIG85_LIB})
endif()

# MuPDF, static, with its third-party libraries.
find_library(VX_MUPDF_LIB NAMES libmupdf.a PATHS /usr/lib /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
find_library(VX_MUPDF_THIRD_LIB NAMES libmupdf-third.a PATHS /usr/lib /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
add_library(vx_mupdf INTERFACE IMPORTED)
target_link_libraries(vx_mupdf INTERFACE ${VX_MUPDF_LIB} ${VX_MUPDF_THIRD_LIB}
  mujs gumbo openjp2 jbig2dec jpeg freetype harfbuzz z m Threads::Threads)

find_package(Qt6 QUIET COMPONENTS Widgets Test)
