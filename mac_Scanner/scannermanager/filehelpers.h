// Small helpers of the scan manager library shared with its hosts: free
// space, BMP writing, in-place rotation of raw images, JPEG-file decoding into
// a raw file, and the api_ text and file utilities the panel-scan program
// builds its XPS and OFD packages with. Plain functions without state.
#pragma once

#include <cstdint>
#include <string>

// A raw image. 24-bit pixels are red, green, blue; 1-bit rows hold their bits
// most significant bit first. `length` is the size of the buffer at `data`
// (imageRotate refuses a result that does not fit it).
struct ImageFormat_rawImageStruct
{
    unsigned char* data;
    std::int32_t width;
    std::int32_t height;
    std::int32_t bytesPerRow;
    std::int64_t length;
    std::int32_t resolution;
    std::int32_t bitsPerPixel; // 1, 8 or 24
};

// Free bytes of the file system holding the user's Documents folder (0 when
// it cannot be asked).
std::uint64_t getFileSystemFreeSize();

// An uncompressed BMP; bottomUp 0 writes a negative height (rows top-down).
// 0, or -1 when the file cannot be written or the image is not 1, 8 or 24 bits.
int saveImageFormat_bmp(const char* path, const ImageFormat_rawImageStruct* image, int bottomUp);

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

int api_writefile(const char* path, const std::string& text);
int api_copyfile(const char* source, const char* destination);
int api_mkdir(const char* path);
// Removes the folder and everything in it without following links (a link is
// removed, never its target). 0.
int api_rmdir(const char* path);
// Packs the regular files under folder (relative names, no top-level entries
// beginning with '.', links not followed) into the zip archive. 0, or -1 when
// the archive cannot be written.
int api_zip(const char* zipPath, const char* folder);
std::string api_replace(const std::string& text, const std::string& from, const std::string& to);
