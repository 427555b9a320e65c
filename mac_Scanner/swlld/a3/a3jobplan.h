// The A3 engine's job parameters as a value: PlanA3Job turns the host's
// scan parameter block into everything SetScanParameter applies (the
// corrected block, the page geometry, the job settings sent to the device,
// the pool and buffer sizes and the tone settings), without touching an
// engine. Sizes are pixels and lines; the "in" side is the page as the device
// delivers it (at the device's resolution), the "out" side the page as the
// host gets it (at the requested resolution).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mac_Scanner/imageeffect/imageeffect.h"
#include "mac_Scanner/imageeffect/imageinfo.h"
#include "mac_Scanner/imageeffect/scanlibvariant.h"
#include "mac_Scanner/swlld/a3/a3settings.h"
#include "mac_Scanner/swlld/core/lldtypes.h"

// What the plan needs to know of the device.
struct A3Device
{
    unsigned char platformType = 11; // 11, 13, 14 or 15
    bool idCardModel = false;        // the device scans ID cards itself
};

struct A3JobPlan
{
    // 0, or ERROR_ParameterInvalid for a resolution the engine does not know;
    // nothing below is set then.
    unsigned int result = 0;
    tagScanParameter block{}; // the host's block as corrected (written back to the host)
    tagScanParameter saved{}; // the engine's copy (m_param)

    bool devicePanelSize = false; // platform 13 panel scan without a size: the device decides
    unsigned int outWidth = 0, outLength = 0;
    unsigned int inWidth = 0, inLength = 0;
    int res = 0; // requested
#if VX_SCANLIB_FULL
    // The image-scale mode: the device scans at deviceRes and the page is
    // scaled to res afterwards.
    int deviceRes = 0;
    bool imageScale = false;
    unsigned int scaledWidth = 0, scaledHeight = 0, scaledLineBytes = 0;
#endif

    SCAN_JOB_SETTINGS_A3 settings;
    bool manualDuplex = false;

    unsigned int lineBytesIn = 0, lineBytesOut = 0;
    int bitsPerPixel = 24;
    std::uint64_t inPageBytes = 0;

    // The pools: the page the host reads, and the chunks from the device.
    std::uint64_t toHostBytes = 0;
    bool toHostAutoSize = false;
    std::uint64_t fromDeviceBytes = 0;
    char poolSource = 0; // 1 feeder (or flatbed merge), 0 flatbed

    std::uint64_t pageBufferBytes = 0; // the page buffer, when the engine has none yet

    AdjustParameter adjust; // the tone settings (threshold only set for black and white)
    bool setThreshold = false;

    // The log lines of the plan, in order (the engine writes them).
    std::vector<std::string> notes;
};

// The plan for `host`; `previous` holds the engine's tone settings and job
// settings so far (a colour job keeps the last black-and-white threshold, an
// unknown source keeps the last source code). `effect` answers the paper-size
// questions.
A3JobPlan PlanA3Job(const tagScanParameter& host, const A3Device& device,
                    const AdjustParameter& previousAdjust,
                    const SCAN_JOB_SETTINGS_A3& previousSettings, CImageEffect& effect);
