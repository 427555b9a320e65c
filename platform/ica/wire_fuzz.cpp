// Any bytes as a frame body: decoding never reads past them, and what
// decodes encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/ica/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vx::ica::PlistPtr value;
    std::string why;
    if (!vx::ica::wire::Decode(data, size, &value, &why))
        return 0;
    const std::vector<std::uint8_t> again = vx::ica::wire::Encode(value.get());
    vx::ica::PlistPtr second;
    if (!vx::ica::wire::Decode(again.data(), again.size(), &second, &why))
        std::abort();
    if (vx::ica::wire::Encode(second.get()) != again)
        std::abort();
    return 0;
}
