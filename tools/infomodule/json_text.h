// cJSON helpers of the information module: owned objects, members that fail
// loudly, and handing the printed text to the module's caller.
#pragma once

#include <cjson/cJSON.h>

#include <memory>
#include <string>
#include <string_view>

namespace infomodule {

struct CJsonDelete
{
    void operator()(cJSON* item) const noexcept { cJSON_Delete(item); }
};
using CJsonPtr = std::unique_ptr<cJSON, CJsonDelete>;

// Append a member (duplicate keys are appended, not replaced). Throw
// std::bad_alloc when cJSON cannot allocate, so no half-built object is
// printed.
void AddNumber(cJSON* object, const char* key, double value);
void AddText(cJSON* object, const char* key, std::string_view text);
// Takes ownership of item in every case.
void AddItem(cJSON* object, const char* key, CJsonPtr item);
void AppendItem(cJSON* array, CJsonPtr item);

// The text as valid UTF-8: every byte that does not belong to a well-formed
// sequence becomes U+FFFD. Printer fields are cut to a fixed width (a
// multi-byte character may be split) and may hold legacy encodings; JSON text
// must be UTF-8, and the status monitor's parser rejects the whole text
// otherwise.
std::string ValidUtf8(std::string_view text);

// Print `object` unformatted and store a copy made with new char[] in *out
// (caller frees with delete[]); *out becomes null when printing fails, the
// text is empty or the copy cannot be allocated. Never throws.
void HandOutText(const cJSON* object, char** out) noexcept;

} // namespace infomodule
