// CImageEffect: the tone and colour stage of the scanner library. Each protocol
// engine owns one object and calls it only from its page-processing thread; the
// object keeps lookup tables between calls, so one object must not be used by two
// threads at once. Separate objects share nothing.
//
// Every operation works in place on the caller's buffer and returns a result code
// (imageinfo.h). No exception leaves any member: OpenCV and allocation failures
// are turned into the operation's error code.
#pragma once

#include <array>
#include <cstdint>

#include "mac_Scanner/imageeffect/imageinfo.h"
#include "mac_Scanner/imageeffect/scanlibvariant.h"
#include "platform/base/log.h"

class CImageEffect
{
public:
    CImageEffect();
    virtual ~CImageEffect();

    void SetDevicePlatform(int platform) { m_iDevicePlatform = platform; }
    // Where the chain's lines go; empty (the default): nowhere.
    void SetLog(vx::LogFn log) { m_log = std::move(log); }

    // ---- the tone chain, one block of lines at a time ----
    // type: COLORTYPE_*. May change info (depth, width, height, line bytes).
    int ColorAdjustAll(int type, ImageInfo& info, unsigned char* data, AdjustParameter p);

    int GammaCorretion(unsigned char* data, unsigned long len, unsigned char depth, double gamma);
    int CreateGammaTable(unsigned char depth, double gamma);
    int CreateGammaTable();
    int DoBrightAndContrast(unsigned char* data, unsigned long len, ImageInfo& info,
                            ST_BrightParam b, ST_ContrastParam c);
    int DoBrightAndContrast(unsigned char* data, unsigned long count, unsigned int lineLen,
                            unsigned char depth, int bright, int contrast);
    int ColorCurse_Ajust(unsigned char* data, unsigned long len, ImageInfo& info,
                         Color_Accoss curve);
    int Denoise(unsigned char* data, unsigned long len, ImageInfo& info, int level);
    int Descreen(unsigned char* data, unsigned long len, ImageInfo& info);
    int CorrectFading(unsigned char* data, unsigned long len, ImageInfo& info, int level);
    // specRGB: byte 0 | byte 1 << 8 | byte 2 << 16 (in the block's byte order).
    int RemoveBackGround(ImageInfo& info, unsigned char* data, char removeAuto, int specRGB,
                         char tolerance, char channelMask);
    // blockStart: the block's StartLine; pageHeight: the page's total lines.
    int ImgEdgeErase(unsigned char* data, ImageInfo& info, St_EdgeEraseLen len, int blockStart,
                     int pageHeight);
    int ImgOpposite(unsigned char* data, unsigned long len, unsigned char bitsPerPixel);

    // In-place conversions to packed 1-bit lines; bufLen is the buffer's size in
    // bytes, *outLen receives the converted length.
    int ConvertGraytoBW(unsigned char* data, ImageInfo& info, unsigned long bufLen,
                        unsigned char threshold, unsigned long* outLen);
    int ConvertGraytoBWwithHalftone(unsigned char* data, ImageInfo& info, unsigned long bufLen,
                                    unsigned long* outLen);
    int ConvertRGBtoBW(unsigned char* data, ImageInfo& info, unsigned long bufLen, int threshold,
                       unsigned long* outLen);

    // ---- table helpers ----
    void Bezier_Curve2(tag_POINT p0, tag_POINT p1, tag_POINT p2, tag_POINT& p);
    void GetBrightTable(unsigned char* table, int value);
    void GetContrastTable(unsigned char* table, int value);
    void GetBrightAndContrastTable(unsigned char* table, int bright, int contrast);
    void GetHighConsentTable(unsigned char* table);
    void GetExposureTable(double sign, unsigned char* table); // sign >= 0 lighten, < 0 darken
    void GetOppositeTable(unsigned char* table);
    void resetRGBAccess();
    void swap_pix(unsigned char* table, unsigned char* map); // table[i] = map[table[i]]
    void swapRGB(double& a, double& b);

    // ---- page format conversions and geometry (packed lines, no padding) ----
    // Rotate90 turns counter-clockwise, Rotate270 clockwise; afterwards the page has
    // `width` lines of `height` pixels. Depths 1, 8, 24, 32. 1-bit lines hold
    // ceil(pixels / 8) bytes. The four-argument forms assume the buffer holds exactly
    // the input page; a rotated 1-bit page can need more bytes than that (padding of
    // the new lines), in which case they refuse with ERROR_ParameterInvalid and the
    // caller uses the form with the buffer's size (see RotatedBytes).
    int Rotate90(unsigned long height, unsigned long width, unsigned char depth,
                 unsigned char* data);
    int Rotate180(unsigned long height, unsigned long width, unsigned char depth,
                  unsigned char* data);
    int Rotate270(unsigned long height, unsigned long width, unsigned char depth,
                  unsigned char* data);
    int Rotate90(unsigned long height, unsigned long width, unsigned char depth,
                 unsigned char* data, unsigned long bufLen);
    int Rotate270(unsigned long height, unsigned long width, unsigned char depth,
                  unsigned char* data, unsigned long bufLen);
    // Bytes of a packed page of `height` lines of `width` pixels, 0 on overflow.
    static unsigned long PackedBytes(unsigned long height, unsigned long width,
                                     unsigned char depth);
    // Bytes the buffer must hold for Rotate90/Rotate270 of that page.
    static unsigned long RotatedBytes(unsigned long height, unsigned long width,
                                      unsigned char depth);

    int ConvertRGBtoGray(unsigned char* data, ImageInfo& info, unsigned long bufLen,
                         unsigned long* outLen);
    int ConvertBGRPackedData(unsigned int lineBytes, unsigned int totalBytes, unsigned char* data);
    int ConvertXRGBData(unsigned int lineBytes, unsigned int totalBytes, unsigned char* data,
                        unsigned int* outLen);
    int ConvertInterlaceData(unsigned int lineBytes, unsigned int totalBytes, unsigned char* data);
    int ConvertInterlaceMirroredData(unsigned int lineBytes, unsigned int totalBytes,
                                     unsigned char* data);
    // Paper code of a scanned page (pixels, dots per inch), 0 when none matches.
    int GetPaperSize(int imageWidth, int imageHeight, int imageRes);
    // Size of a paper code in 1/100 mm: 0 found, 1 unknown code (outputs untouched).
    int GetPaperSize2(int code, int& width, int& height);
    // *dstLen is the capacity of dst and is not changed. The full build scales
    // bilinearly in strips of at most 100 MiB, the second build by nearest
    // neighbour in one pass.
    int ScaleFullImage(unsigned char* src, unsigned long srcLen, unsigned char* dst,
                       unsigned long* dstLen, unsigned char channels, unsigned int inWidth,
                       unsigned int inHeight, unsigned int outWidth, unsigned int outHeight);
    // Writes a top-down BMP header; 1, or 0 when it does not fit in bufSize.
    int GetBMPheader(int width, int height, int bitsPerPixel, int dpi, char* buf,
                     unsigned int bufSize, unsigned int* headerSize);
    void ClearMemoryWithFree(unsigned char* buf, unsigned int len);   // buf from malloc
    void ClearMemoryWithDelete(unsigned char* buf, unsigned int len); // buf from new[]

#if VX_SCANLIB_FULL
    // ---- noise removal (noiseremove.cpp; full build only) ----
    // noiseSize in 1/100 mm; 8-bit blocks only (others: ERROR_DocumentAlgorithm).
    int RemoveNoise(ImageInfo& info, unsigned char* data, unsigned long* outLen, int noiseSize,
                    unsigned char threshold);

    // ---- document algorithms: defined by the docimage library (full build only) ----
    int AutoCrop(ImageInfo& info, unsigned char* data, unsigned long* outLen);
    int AutoRotate(ImageInfo& info, unsigned char* data, unsigned long* outLen);
    int IDCardScan(ImageInfo& info, unsigned char* data, unsigned long* outLen);
    int DetectBlankPage(ImageInfo& info, unsigned char* data, unsigned int* isBlank);
    int DetectColor(ImageInfo& info, unsigned char* data, int* isColor);
    int ColorCorrection(ImageInfo& info, unsigned char* data, unsigned long* outLen, int mode);
    int FillHole(ImageInfo& info, unsigned char* data, unsigned long* outLen);
#endif

    // ---- state ----
    // Set by a successful ID-card scan and never cleared by this object: the
    // black-and-white chain then skips its gamma, gray uses the ID weights and
    // thresholding uses hysteresis.
    unsigned char m_bIDscan = 0;
    int m_iDevicePlatform = 11;

    std::array<unsigned char, 256> m_colorBaseCurve{}; // base of the gamma table at 24 bits
    std::array<unsigned char, 256> m_grayBaseCurve{};  // base at every other depth
    std::array<unsigned char, 256> m_gammaTable{};
    std::array<std::array<unsigned char, 256>, 3> m_channelTable{}; // bytes 0, 1, 2 of a pixel
    unsigned char m_gammaKeyDepth = 24;
    double m_gammaKeyValue = 1.0;
    vx::LogFn m_log;
};

// Memory the library may plan with, in megabytes: always 2048 (logged).
int getFreeMemory(const vx::LogFn& log = {});
