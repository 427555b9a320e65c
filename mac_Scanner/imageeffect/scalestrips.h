// The strip loop of CImageEffect::ScaleFullImage with its strip size as a
// parameter (the product uses 104857600 bytes; tests use small strips).
#pragma once

#include <cstdint>

#include "platform/base/log.h"

namespace imageeffect {

// Scales a packed page of `channels` bytes a pixel from src to dst in strips of
// whole lines whose input (and, where the rule allows, output) stays within
// stripLimit bytes. Arguments are checked by the caller: dst holds
// outWidth x outHeight pixels, src inWidth x inHeight, channels is 1 or 3, no
// size is 0. Returns 0, or 32 when a strip failed.
int ScaleStrips(const unsigned char* src, unsigned char* dst, unsigned char channels,
                unsigned int inWidth, unsigned int inHeight, unsigned int outWidth,
                unsigned int outHeight, std::uint64_t stripLimit, const vx::LogFn& m_log = {});

} // namespace imageeffect
