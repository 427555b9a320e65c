// The scanner library (image effects, low-level driver, scan manager) is built
// twice from these sources. The full build carries the document-image
// algorithms on OpenCV (crop, deskew, ID card, blank-page and colour
// detection, colour correction, noise removal, bilinear scaling) and the
// image-scale mode of the engines; the second build, compiled with
// VX_SCANLIB_LITE, has neither and links no OpenCV. A program links one build
// only: the engines' classes differ between them.
#pragma once

#if defined(VX_SCANLIB_LITE)
#define VX_SCANLIB_FULL 0
#else
#define VX_SCANLIB_FULL 1
#endif

namespace vx {
inline constexpr bool kScanLibFull = VX_SCANLIB_FULL != 0;
} // namespace vx
