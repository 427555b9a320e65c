/*
 * Keeps the state of the current print job and the small operations on it: deriving the model
 * group from the model name, stacking error texts and writing log lines. One JobState lives in
 * static storage for the whole process, reached through CurrentJob() and returned to its initial
 * values by ResetJobState(). The other functions take the job they work on as an argument.
 */
#include "print/gdifilter/jobstate.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace gdi {

const char* const kSmallOfficeModels[8] = {
    "Varnix KS785-N Series",  "Varnix KS785-ADN Series", "Varnix KS875-ADN Series",
    "Varnix KS785ADN Series", "Varnix KS785ADW Series",  "Varnix KS785N Series",
    "Varnix KS875ADW Series", "Varnix KS875ADN Series",
};

// The whole name must match, case included: "Varnix KS785N" without " Series" gives kOther.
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
    // Derived from the stored, possibly shortened copy, so group and ModelName agree.
    group = ModelGroupOf(std::string_view(ModelName, n));
}

namespace {
// Static storage: ResetJobState rebuilds it in place, so references handed out
// by CurrentJob() stay valid.
alignas(JobState) unsigned char g_jobStorage[sizeof(JobState)];
JobState* g_job = new (g_jobStorage) JobState();
} // namespace

JobState& CurrentJob() { return *g_job; }

void ResetJobState()
{
    g_job->~JobState();
    g_job = new (g_jobStorage) JobState();
}

void PrependErrorText(JobState& job, std::string_view text)
{
    constexpr std::size_t kMax = kErrorTextSize - 1;
    const std::size_t newLen = std::min(text.size(), kMax);
    const std::size_t oldLen = std::strlen(job.errorText);
    const std::size_t keepOld = std::min(oldLen, kMax - newLen);
    // The regions can overlap, hence memmove. With "abc" put before "xyz", the old text moves to
    // offset 3; when space runs out, the old text loses its end. The new text must not point into
    // errorText, which this move overwrites.
    std::memmove(job.errorText + newLen, job.errorText, keepOld);
    std::memcpy(job.errorText, text.data(), newLen);
    job.errorText[newLen + keepOld] = '\0';
}

void JobLog(const JobState& job, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char small[512];
    va_list copy;
    // The first vsnprintf uses up its list, so args stays untouched for a second pass when the
    // line needs 512 bytes or more.
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string line;
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        line.assign(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        line.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (job.log) {
        job.log(line);
    } else {
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

} // namespace gdi
