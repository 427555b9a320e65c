#include "tools/infomodule/module_main.h"

#include "tools/infomodule/info_decode.h"

#include <new>

namespace infomodule {

namespace {

// Decode and hand out; no exception leaves the module. A member that cannot
// be added (out of memory) gives no text rather than a partial one.
template <typename Decode> void DecodeToText(char** out, Decode decode) noexcept
{
    try {
        const CJsonPtr object = decode();
        if (!object) {
            return; // *out stays as the caller set it
        }
        HandOutText(object.get(), out);
    } catch (...) {
        *out = nullptr;
    }
}

} // namespace

void module_parse_static_information(const void* record, char** out) noexcept
{
    DecodeToText(out, [record] { return DecodeStaticInfo(record); });
}

void module_parse_dynamic_information(const void* record, char** out,
                                      const PRINTER_CONFIG* config) noexcept
{
    DecodeToText(out, [record, config] { return DecodeDynamicInfo(record, config); });
}

} // namespace infomodule

extern "C"
{

    int module_get_printer_info_size(int type)
    {
        switch (type) {
        case PRINTER_STATIC_INFO_TYPE:
            return static_cast<int>(infomodule::kStaticInfoSize);
        case PRINTER_DYNAMIC_INFO_TYPE:
            return static_cast<int>(infomodule::kDynamicInfoSize);
        default:
            return -1;
        }
    }

    int module_parse_information(unsigned int type, const void* record, char** out,
                                 const PRINTER_CONFIG* config)
    {
        switch (type) {
        case PRINTER_STATIC_INFO_TYPE:
            if (record && out) {
                infomodule::module_parse_static_information(record, out);
            }
            return 0;
        case PRINTER_DYNAMIC_INFO_TYPE:
            if (record && out) {
                infomodule::module_parse_dynamic_information(record, out, config);
            }
            return 0;
        case 2:
        case 3:
            return 1; // known record types this module leaves to others
        default:
            return 0;
        }
    }

    int module_get_acl_cmd_id(void) { return 0; }

    int module_parse_acl_info(void) { return -1; }

} // extern "C"
