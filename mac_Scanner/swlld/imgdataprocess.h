// The conversions behind lld_imgdata_process: a tagImgDataParam block becomes
// the block descriptor and adjustment settings of the image effect chain.
#pragma once

#include "mac_Scanner/imageeffect/imageinfo.h"
#include "mac_Scanner/swlld/core/lldtypes.h"

struct ImgDataJob
{
    ImageInfo info;
    AdjustParameter adjust;
    int type = 0; // the colour mode to produce (ColorAdjustAll's type)
};

// Fills job from param (nothing else is read).
void BuildImgDataJob(const tagImgDataParam& param, ImgDataJob* job);

// The tone chain lld_imgdata_process runs on its working copy, in place; it
// may change info. Returns the chain's result code.
using ImgDataProcessor = int (*)(int type, ImageInfo& info, unsigned char* data,
                                 const AdjustParameter& adjust);
// Replaces the chain (tests); nullptr restores the default: CImageEffect's
// ColorAdjustAll when the image effect library is part of the build, else
// none, and lld_imgdata_process then answers 31, unsupported.
void SetImgDataProcessor(ImgDataProcessor processor);
