// Decoders of the printer's static (320-byte) and dynamic (392-byte)
// information records into cJSON objects. Internal to the module; the C
// exports in module_main.h are the only way in from outside.
#pragma once

#include "tools/infomodule/json_text.h"
#include "tools/infomodule/module_main.h"

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace infomodule {

constexpr std::size_t kStaticInfoSize = 320;  // PRINTER_STATIC_INFO
constexpr std::size_t kDynamicInfoSize = 392; // PRINTER_DYNAMIC_INFO

// Decoded JSON objects, members in the order the status monitor and the
// framework expect. Null when cJSON cannot create the object itself; throw
// std::bad_alloc when a member cannot be added. `record` must hold the
// record's full size; nothing beyond it is read.
CJsonPtr DecodeStaticInfo(const void* record);
CJsonPtr DecodeDynamicInfo(const void* record, const PRINTER_CONFIG* config);

// The decode steps of module_parse_information: the text goes to *out as
// HandOutText says; *out is left alone when the object cannot be created.
void module_parse_static_information(const void* record, char** out) noexcept;
void module_parse_dynamic_information(const void* record, char** out,
                                      const PRINTER_CONFIG* config) noexcept;

// Dotted-decimal form of an IPv4 address (network byte order) into buffer,
// cut to length - 1 characters and NUL-terminated. Returns 1 without writing
// when buffer is null or length is negative, else 0.
int inet_ntoa_safe(in_addr address, char* buffer, int length);

// The name under which the argument of a status id is reported ("paper_list",
// "paper_weight"), or nothing for ids without a named argument.
std::optional<std::string_view> ArgumentName(std::uint32_t statusId);

// Appends one status item to `list` for an id above 0 (as a signed number)
// with "seq" = *counter, then advances *counter; ids of 0 or below add nothing.
void add_item_to_list(cJSON* list, std::int32_t id, std::int32_t argument, int* counter);

} // namespace infomodule
