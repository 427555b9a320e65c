// ImgEffectWrap: the scan manager's tone and colour adjustments on raw scan
// data, in place on the caller's pixels: gamma, brightness and contrast per
// channel, tone curves, fading correction, descreen, threshold and ordered
// dither to black and white, and the histogram with its statistics.
//
// Every operation returns 0 on success and 1 for a null pixel pointer or an
// image it cannot handle safely; images of a depth an operation does not
// handle are left unchanged with 0 unless stated. An object keeps no state
// between operations except an optionally loaded module, so each caller (a
// scan thread, a preview) uses its own.
#pragma once

#include <cstdint>

#include "mac_Scanner/scannermanager/adjustcolour.h"
#include "mac_Scanner/scannermanager/scanrecords.h" // ST_CHANNEL

struct _Histogram
{
    std::int32_t gray[256];
    std::int32_t red[256];
    std::int32_t green[256];
    std::int32_t blue[256];
    // Statistics, entries gray, red, green, blue.
    double mean[4];
    double median[4];
    double stddev[4];
    std::int32_t count; // pixels counted
};

class ImgEffectWrap
{
public:
    ImgEffectWrap() = default;
    ~ImgEffectWrap() { Destroy(); }
    ImgEffectWrap(const ImgEffectWrap&) = delete;
    ImgEffectWrap& operator=(const ImgEffectWrap&) = delete;

    // Loads a module offering "Curve_BrightAndConsent" and "GetHistogramData".
    // 1 when one is loaded already, else whether both symbols were found (the
    // module stays loaded only then). The operations below never use it.
    int Init(const char* path);
    void Destroy();

    // gamma <= 0: 1. The gamma table over the base curve of the image kind
    // (colour for 24 bits unless bw, else gray) through every channel.
    int ChangeGamma(ST_Img img, std::uint8_t* data, double gamma, bool bw);
    // Per-channel brightness-contrast pairs, then the gray pair over all.
    int Change_BrightAndConsent(ST_Img img, std::uint8_t* data, ST_CHANNEL bright,
                                ST_CHANNEL contrast);
    // Per-channel curve kinds, then the gray kind over all.
    int ColorCurve_Ajust(ST_Img img, std::uint8_t* data, ST_CHANNEL curve);
    // Levels 1..3 on 24-bit images; anything else unchanged with 0.
    int CorrectFading(ST_Img img, std::uint8_t* data, int level);
    // The smoothing of level 2.
    int Descreen(ST_Img img, std::uint8_t* data);
    // Horizontal smoothing, levels 1..3; 4 leaves the image; others 1.
    int Denoise(ST_Img img, std::uint8_t* data, int level);
    // 8 -> 1 bit (most significant bit first, 1 white), 24 -> 24, 8 -> 8. The
    // destination may be the source buffer when its rows are no longer.
    int ChangeThreshold(ST_Img src, const std::uint8_t* srcData, ST_Img dst, std::uint8_t* dstData,
                        int threshold);
    // Ordered dither; the matrix row is (row + firstRow) mod 128, so pieces of
    // a page dithered with their first row give the same result as the page.
    int ChangeHalfTone(ST_Img src, const std::uint8_t* srcData, ST_Img dst, std::uint8_t* dstData,
                       int firstRow, int resolution);
    // Histogram and statistics of a 24-bit image; 8-bit images only clear it.
    int GetHistogramData(_Histogram* histogram, ST_Img img, const std::uint8_t* data);
    // The identity passed through one brightness-contrast pair.
    int Curve_BrightAndConsent(int brightness, int contrast, std::uint8_t* table);
    // Whitens the first max(0, top - margin) rows, then the first left pixels of every row.
    int ImgSharp(ST_Img img, std::uint8_t* data, int left, int top, int margin);
    int InitChannelData() { return 0; }

    // The tables behind ChangeGamma, Change_BrightAndConsent and
    // ColorCurve_Ajust, composed onto a's tables (a's tables first, then the
    // step's). Running consecutive table steps as one AdjustColour::AdjustCOLOR
    // pass gives the same bytes as running them one by one.
    static void AddGamma(AdjustColour& a, int bitsPerPixel, double gamma, bool bw);
    static void AddBrightAndConsent(AdjustColour& a, ST_CHANNEL bright, ST_CHANNEL contrast);
    static void AddColorCurve(AdjustColour& a, ST_CHANNEL curve);

private:
    void* m_module = nullptr;
    void* m_curveFn = nullptr;
    void* m_histogramFn = nullptr;
};

// The tone map applied before the dither matrix below 300 dpi (256 entries).
const std::uint8_t* HalftoneLowResTone();
