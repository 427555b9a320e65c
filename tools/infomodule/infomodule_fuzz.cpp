// libFuzzer target over both record types. The first input byte chooses the
// record type and whether a host configuration record is passed; the rest is
// the record, cut or zero-padded to the size the module declares. Aborts on
// any text that is not one valid, unformatted JSON object in UTF-8.
#include "tools/infomodule/module_main.h"

#include "tools/infomodule/infomodule_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace infomodule::test;
    if (size == 0) {
        return 0;
    }
    const unsigned type = data[0] & 1;
    const bool withConfig = (data[0] & 2) != 0;
    ++data, --size;
    const auto recordSize = static_cast<std::size_t>(module_get_printer_info_size(type));
    // Exactly the declared size on the heap, so ASan sees any read past it.
    std::vector<std::uint8_t> record(recordSize, 0);
    std::memcpy(record.data(), data, std::min(size, recordSize));
    std::vector<char> config(PRINTER_CONFIG_COLOR_TYPE_OFFSET + 1, '\0');
    if (withConfig && size > recordSize) {
        // The bytes after the record become the colour-type text.
        const std::size_t extra = std::min<std::size_t>(size - recordSize, 16);
        config.insert(config.begin() + PRINTER_CONFIG_COLOR_TYPE_OFFSET, data + recordSize,
                      data + recordSize + extra);
    }
    char* out = nullptr;
    module_parse_information(type, record.data(), &out,
                             withConfig ? reinterpret_cast<const PRINTER_CONFIG*>(config.data())
                                        : nullptr);
    const ModuleText text(out);
    const std::string why = CheckModuleText(text.get());
    if (!why.empty()) {
        std::fprintf(stderr, "bad module text (%s): %s\n", why.c_str(), text ? text.get() : "");
        std::abort();
    }
    return 0;
}
