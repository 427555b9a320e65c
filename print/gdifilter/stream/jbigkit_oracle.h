// Test and benchmark helper: the JBIG-KIT reference encoder and decoder for the
// band encoder's stripes. Never linked into the filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C"
{
#include <jbig.h>
}

namespace gdi::oracle {

inline void CollectOutput(unsigned char* start, std::size_t len, void* file)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(file);
    out->insert(out->end(), start, start + len);
}

// JBIG-KIT's whole output (20-byte header, then the stripe data) for one bit
// plane coded like a band: interleaved, SMID, two-line template, TPDON and
// TPBON, L0 = the given stripe height, no adaptive template moves.
inline std::vector<std::uint8_t> EncodeWithLibjbig(unsigned long width, unsigned long height,
                                                   unsigned long l0, const std::uint8_t* raster)
{
    std::vector<std::uint8_t> out;
    unsigned char* planes[1] = {const_cast<unsigned char*>(raster)};
    jbg_enc_state se;
    jbg_enc_init(&se, width, height, 1, planes, &CollectOutput, &out);
    jbg_enc_options(&se, JBG_ILEAVE | JBG_SMID, JBG_LRLTWO | JBG_TPDON | JBG_TPBON, l0, 0, 0);
    jbg_enc_out(&se);
    jbg_enc_free(&se);
    return out;
}

// The 20-byte bi-level image header that turns stripe data into a JBIG file.
inline std::vector<std::uint8_t> MakeBih(unsigned long width, unsigned long height,
                                         unsigned long l0)
{
    auto be32 = [](std::vector<std::uint8_t>& v, unsigned long x) {
        for (int s = 24; s >= 0; s -= 8)
            v.push_back(static_cast<std::uint8_t>(x >> s));
    };
    std::vector<std::uint8_t> h = {0, 0, 1, 0};
    be32(h, width);
    be32(h, height);
    be32(h, l0);
    h.push_back(0); // MX
    h.push_back(0); // MY
    h.push_back(JBG_ILEAVE | JBG_SMID);
    h.push_back(JBG_LRLTWO | JBG_TPDON | JBG_TPBON);
    return h;
}

// Decodes header + stripe data; the rows come back as (width + 7) / 8 bytes each.
// Empty on a decoder error.
inline std::vector<std::uint8_t> DecodeWithLibjbig(unsigned long width, unsigned long height,
                                                   unsigned long l0,
                                                   const std::vector<std::uint8_t>& stripes)
{
    std::vector<std::uint8_t> file = MakeBih(width, height, l0);
    file.insert(file.end(), stripes.begin(), stripes.end());
    jbg_dec_state sd;
    jbg_dec_init(&sd);
    std::size_t used = 0;
    const int rc = jbg_dec_in(&sd, file.data(), file.size(), &used);
    std::vector<std::uint8_t> image;
    if (rc == JBG_EOK) {
        const unsigned char* p = jbg_dec_getimage(&sd, 0);
        image.assign(p, p + jbg_dec_getsize(&sd));
    }
    jbg_dec_free(&sd);
    return image;
}

} // namespace gdi::oracle
