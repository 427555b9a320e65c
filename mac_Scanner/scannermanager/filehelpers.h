// Small helpers of the scan manager library shared with its hosts: free
// space, in-place rotation of raw images, JPEG-file decoding into a raw file
// and wide-text conversion, beside the BMP writer and the api_ file utilities
// (fileutil/) that the panel-scan program builds its XPS and OFD packages
// with. Plain functions without state.
#pragma once

#include <cstdint>
#include <string>

// The raw page, its BMP writer and the api_ file helpers live with the file
// utilities; every user of this header gets them from there.
#include "mac_Scanner/scannermanager/fileutil/bmpformat.h"
#include "mac_Scanner/scannermanager/fileutil/fileutil.h"

// Free bytes of the file system holding the user's Documents folder (0 when
// it cannot be asked).
std::uint64_t getFileSystemFreeSize();

// Clockwise by 90, 180 or 270 degrees, in place, rows packed without padding.
// Other angles change nothing. 0, or -1 when no working buffer can be had or
// the result would not fit `length`.
int imageRotate(ImageFormat_rawImageStruct* image, int degrees);

// Decodes a JPEG file into a raw file of rows (output width x components
// bytes each). 0, or -1 when a file cannot be opened or the JPEG data is bad
// (the decoder's errors never end the process).
int imageFormat_jpeg_decode_file(const char* jpegPath, const char* rawPath);

// Wide text <-> UTF-8, without touching the process's locale.
std::string api_ws2s(const std::wstring& text);
std::wstring api_s2ws(const std::string& text);
