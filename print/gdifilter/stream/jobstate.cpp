/*
 * Sorts model names into groups by exact comparison and keeps the job state's fixed-size texts
 * within bounds and NUL-terminated.
 */
#include "print/gdifilter/stream/jobstate.h"

#include <algorithm>
#include <cstring>

namespace gdi {

const char* const kSmallOfficeModels[8] = {
    "Varnix KS785-N Series",  "Varnix KS785-ADN Series", "Varnix KS875-ADN Series",
    "Varnix KS785ADN Series", "Varnix KS785ADW Series",  "Varnix KS785N Series",
    "Varnix KS875ADW Series", "Varnix KS875ADN Series",
};

ModelGroup ModelGroupOf(std::string_view modelName)
{
    for (const char* name : kSmallOfficeModels) {
        if (modelName == name)
            return ModelGroup::kSmallOffice;
    }
    if (modelName == kModelKR8555)
        return ModelGroup::kKR8555;
    if (modelName == kModelKN0555)
        return ModelGroup::kKN0555;
    return ModelGroup::kOther;
}

void JobState::SetModelName(std::string_view name)
{
    const std::size_t n = std::min(name.size(), sizeof ModelName - 1);
    std::memcpy(ModelName, name.data(), n);
    ModelName[n] = '\0';
    // Grouped by the stored name, so a name cut to 1023 bytes is judged by what was kept.
    group = ModelGroupOf(std::string_view(ModelName, n));
}

void PrependErrorText(JobState& job, std::string_view text)
{
    constexpr std::size_t kMax = kErrorTextSize - 1;
    const std::size_t newLen = std::min(text.size(), kMax);
    const std::size_t oldLen = std::strlen(job.errorText);
    const std::size_t keepOld = std::min(oldLen, kMax - newLen);
    // The old text must move before the new text overwrites its start; memmove allows for the
    // overlap. With 100 new and 1000 old bytes, 923 old ones stay, 1023 in all.
    std::memmove(job.errorText + newLen, job.errorText, keepOld);
    std::memcpy(job.errorText, text.data(), newLen);
    job.errorText[newLen + keepOld] = '\0';
}

} // namespace gdi
