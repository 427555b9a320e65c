// The print filter's job state: one record per job, owned by the job
// driver, read and updated by the stream writer, the command encoder and the
// band encoder. Flags that a signal handler reads or writes are lock-free
// atomics; everything else belongs to the filter's one thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/log.h"

namespace gdi {

// Model groups, by exact, case-sensitive equality of the PPD's model name.
enum class ModelGroup
{
    kSmallOffice, // the eight small-office models: no fillers, PJL job lines
    kKR8555,      // "Varnix KR8555 Series": own toner record
    kKN0555,      // "Varnix KN0555-KN1555 Series": own toner record
    kOther,       // every other model name
};

ModelGroup ModelGroupOf(std::string_view modelName);

// The eight model names of the small-office group.
extern const char* const kSmallOfficeModels[8];
inline constexpr const char* kModelKR8555 = "Varnix KR8555 Series";
inline constexpr const char* kModelKN0555 = "Varnix KN0555-KN1555 Series";

// Write class of every write through the stream writer: job-level data never
// reaches the job caches, page-level data does.
enum WriteClass : int
{
    kWriteJob = 0,
    kWritePage = 1
};

// A descriptor that is not open.
inline constexpr int kNotOpen = -1;

inline constexpr std::size_t kErrorTextSize = 1024;

struct JobState
{
    char ModelName[1024] = {}; // the PPD's model name (NUL-terminated)
    ModelGroup group = ModelGroup::kOther;

    // The failure-text chain: newest failure first, never longer than 1023 bytes.
    char errorText[kErrorTextSize] = {};

    int pageCounter = 0;            // pages started; also the page number sent
    bool printerFailed = false;     // a write to outFd failed: the printer lost data
    std::atomic<int> canceled{0};   // set by the SIGTERM handler
    std::atomic<int> writerBusy{1}; // 1 keeps the SIGALRM keep-alive silent
    int sendSwitch = 1;             // 1: the writer sends to the printer
    int manualDuplexSupport = 0;    // the PPD allows manual duplex
    int manualDuplexJob = 0;        // a duplex request became manual duplex
    int blankSuppressMode = 1;      // 1 printer setting, 2 off, 3 on
    bool dpi1200 = false;           // small-office group: DPI1200 mode on
    int colorBit = 1;               // bits per output pixel: 1 or 2
    bool customRotate = false;      // a wide custom size is turned by 90 degrees

    // Descriptors; kNotOpen when not open. outFd is where the printer's data goes
    // (standard output in the filter; tests point it at a file).
    int outFd = 1;
    int tempDataFd = kNotOpen; // copy of everything sent to outFd
    int collateFd = kNotOpen;  // page data of the first copy
    int oddFd = kNotOpen;      // manual duplex: page data of odd pages
    int evenFd = kNotOpen;     // manual duplex: page data of even pages

    // Bytes of page data cached per odd / even page: page p odd -> entry p / 2,
    // page p even -> entry p / 2 - 1. The tables start with 1024 entries and
    // grow with the job, so long manual-duplex jobs keep every page's length.
    std::vector<std::int64_t> gOddNumberCacheSize = std::vector<std::int64_t>(1024, 0);
    std::vector<std::int64_t> gEvenNumberCacheSize = std::vector<std::int64_t>(1024, 0);

    // Encoder state kept between calls: dots counted on the current page (never
    // counted, so 0) and the 8-bit image checksum of the last page (platform 1).
    std::uint32_t dotCount = 0;
    std::uint8_t imageChecksum = 0;

    // PIN printing for the small-office PJL job lines: appends up to four digits
    // to *code and returns 1 when PIN printing applies. Null: no PIN printing.
    std::function<int(const char* optionsText, std::string* code)> getPinPrintCode;

    // Where the stream code's lines go (one line per call, no newline); empty
    // drops them.
    vx::LogFn log;

    // Copies the name (cut to 1023 bytes) and sets the group.
    void SetModelName(std::string_view name);
    bool IsSmallOffice() const { return group == ModelGroup::kSmallOffice; }
};
static_assert(std::atomic<int>::is_always_lock_free);

// Puts `text` in front of the error text, cutting the old content so the whole
// stays within 1023 bytes (the newest failure is never cut unless it alone is
// longer).
void PrependErrorText(JobState& job, std::string_view text);

} // namespace gdi
