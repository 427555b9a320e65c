// Capability negotiation (DG_CONTROL / DAT_CAPABILITY) and the image layout
// (DG_IMAGE / DAT_IMAGELAYOUT) as the data source answers them.
//
// Every answer is a new container handle (NewHandle) that the host owns and
// disposes of; for MSG_SET the host's container is only read. When no handle
// can be had the answer is TWRC_FAILURE with TWCC_LOWMEMORY, never an empty
// container.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/twain/twain.h"

// Bytes of one item of the type; 0 for TWTY_FRAME and types past TWTY_STR255.
int GetItemSize(TW_UINT16 itemType);

// Answers: 0, or -1 when no handle could be had (hContainer then stays null).
int SetupOneValue(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 value);
int SetupEnumeration(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 count, TW_INT16 currentIndex,
                     TW_INT16 defaultIndex, const void* items);
int SetupArray(TW_CAPABILITY* cap, TW_UINT16 itemType, TW_UINT32 count, const void* items);
// Reads the host's one value; false when the container is not one (or missing).
bool GetOneValue(const TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* value);
// Reads the host's enumeration and copies its items into buffer; false when
// the container is not one, is shorter than its item count says, or its
// items do not fit the buffer.
bool GetEnumeration(const TW_CAPABILITY* cap, TW_UINT16* itemType, TW_UINT32* count,
                    TW_UINT32* currentIndex, TW_UINT32* defaultIndex, void* buffer,
                    std::size_t bufferSize);

// TW_FIX32 <-> float: n = trunc(x * 65536 + 0.5), Whole its upper and Frac
// its lower 16 bits.
TW_FIX32 FloatToFIX32(float value);
float FIX32ToFloat(TW_FIX32 value);

// The resolution list of a device (A3 devices: 200, 300, 600; others 75,
// 150, 300, 600, 1200) with its default index and the index of a resolution.
struct ResolutionList
{
    std::vector<int> values;
    int defaultIndex = 0;
    int currentIndex = 0;
};
ResolutionList getResolutionItemList(bool a3, int currentResolution);
// The listed value nearest to dpi (the lower one of two as near).
int SnapResolution(bool a3, float dpi);

// The frame of DAT_IMAGELAYOUT MSG_SET within the device's limits (inches):
// Left and Top at least 0; A3 devices Right at most 11.69 and Bottom 17,
// others Right 8.5 and Bottom 14 from the feeder (source 1), else 11.69.
TW_FRAME LimitImageFrame(const TW_FRAME& frame, bool a3, int scanSource);

TW_UINT16 DS_Control_Capability(TW_UINT16 msg, TW_CAPABILITY* cap);
TW_UINT16 DS_Image_ImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT* layout);

// The handle maker of the answers (NewHandle); tests put in one that fails.
using HandleMaker = Handle (*)(Size bytes);
void SetHandleMakerForTesting(HandleMaker maker);
