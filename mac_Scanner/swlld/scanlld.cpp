/*
 * Offers the scanner engines to a host as plain C functions. Opening picks an engine by platform
 * type and hands it out as the handle; later calls check the handle, log, and pass the request to
 * that engine until closing deletes it. Bodies run inside Guard, which turns exceptions into
 * return codes: positive bytes for most entries, negative numbers for the two search functions,
 * whose results are counts. The image-processing entry needs no handle and builds its job afresh
 * on each call. The device search, the image processor and the log sink are shared by the whole
 * process.
 */
#include "mac_Scanner/swlld/scanlld.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mac_Scanner/swlld/enginefactory.h"
#include "mac_Scanner/swlld/imgdataprocess.h"
#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/search/lldsearch.h"
#include "platform/base/guard.h"
#include "mac_Scanner/imageeffect/imageeffect.h"

namespace {

const vx::LogFn& ProcessLog();

// The tone chain of a fresh CImageEffect (it keeps tables between calls, so
// a call of its own keeps lld_imgdata_process safe from any thread).
int RunImageEffect(int type, ImageInfo& info, unsigned char* data, const AdjustParameter& adjust)
{
    // Errors are turned into codes here because the processor's contract is an int result;
    // lld_imgdata_process hands the low byte of it to its caller.
    try {
        CImageEffect effect;
        effect.SetLog(ProcessLog());
        return effect.ColorAdjustAll(type, info, data, adjust);
    } catch (const std::bad_alloc&) {
        return lld::ERROR_NoEnoughMemory;
    } catch (...) {
        return lld::ERROR_DeviceIO;
    }
}
constexpr ImgDataProcessor kDefaultImgProcessor = &RunImageEffect;

// Null means the built-in search. This pointer and g_imgProcessor are read without a lock, so they
// must be set while no other thread is inside an entry.
const LldDeviceSearch* g_search = nullptr;
ImgDataProcessor g_imgProcessor = kDefaultImgProcessor;

// An unsigned char is promoted to int before negation, so -kUnsupported in the search functions is
// a proper negative result.
constexpr unsigned char kUnsupported = lld::ERROR_Unsupported;

// Entry and exit lines of every function ("-->name()" / "<--name()").
// The log is copied: lld_close_device's exit line comes after the engine
// (and the log it held) is gone.
struct Trace
{
    Trace(vx::LogFn log, const char* name) : m_log(std::move(log)), m_name(name)
    {
        LldLog(m_log, "-->%s()\n", m_name);
    }
    // Running in the destructor gives the exit line on every way out, including the early return
    // for a null handle and an exception.
    ~Trace()
    {
        if (!m_quiet)
            LldLog(m_log, "<--%s()\n", m_name);
    }
    // For functions whose exit line says more than the name.
    void Quiet() { m_quiet = true; }
    vx::LogFn m_log;
    // Only the pointer is kept, so the name must outlive the object; the entries pass string
    // literals.
    const char* m_name;
    bool m_quiet = false;
};

// A null handle is a caller's fault. Debug builds stop on the assertion;
// release builds must not go on to call through a null engine.
#define LLD_REQUIRE_HANDLE(scanner)                                                                \
    do {                                                                                           \
        assert(scanner);                                                                           \
        if ((scanner) == nullptr)                                                                  \
            return lld::ERROR_NULL_Point;                                                          \
    } while (0)

// Keeps the low eight bits only. An engine code has to fit in a byte: 0x100 would arrive as 0,
// which callers read as success.
unsigned char Code(unsigned int engineCode) { return static_cast<unsigned char>(engineCode); }

// Where the lines of the functions without a handle go: the sink the host
// set, else the system log.
std::mutex g_sinkMutex;
std::function<void(const std::string&)> g_sink; // guarded by g_sinkMutex

const vx::LogFn& ProcessLog()
{
    // A function-local static is initialised once even with several threads, and it lets callers
    // hold the returned reference for the life of the process.
    static const vx::LogFn log = [](vx::LogLevel level, std::string_view line) {
        std::function<void(const std::string&)> sink;
        {
            // The sink is copied under the lock and called after it is released. A sink that logs
            // again or replaces itself would otherwise deadlock on this non-recursive mutex.
            std::lock_guard<std::mutex> lk(g_sinkMutex);
            sink = g_sink;
        }
        // The host's sink receives the text alone; the level is passed on only to the system log.
        if (sink)
            sink(std::string(line));
        else
            LldSystemLog()(level, line);
    };
    return log;
}

// The engine's own log, or the functions' default.
const vx::LogFn& LogOf(const IScanner* handle)
{
    // Accepts a null handle, which is why the entries can write their first line before they check
    // it.
    if (handle != nullptr && handle->Log())
        return handle->Log();
    return ProcessLog();
}

// What an exception leaving an entry becomes: no memory, or a device I/O
// error for anything else (negated for the search functions, which return
// counts).
constexpr vx::GuardCodes kCodes{lld::ERROR_NoEnoughMemory, lld::ERROR_DeviceIO};
// The search functions return a count of zero or more on success, so their errors must be negative
// to be told apart from it.
constexpr vx::GuardCodes kSearchCodes{-lld::ERROR_NoEnoughMemory, -lld::ERROR_DeviceIO};

// Runs an entry's body: no exception crosses the C boundary.
template <class R, class Body> R Guard(vx::GuardCodes codes, Body&& body) noexcept
{
    // The result travels as an int and is cast back to the entry's own type, so a 32-bit unsigned
    // value such as the version word comes out with the same bits.
    return static_cast<R>(
        vx::GuardBoundary(codes, nullptr, [&] { return static_cast<int>(body()); }));
}

// An entry that forwards to one engine operation: its trace lines, the
// handle check, the call.
template <class Call> unsigned char Forward(const char* name, IScanner* handle, Call&& call)
{
    // The trace is created inside the guard because copying the log function can throw. It stands
    // before the handle check so that a refused call leaves both of its lines in the log.
    return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
        Trace t(LogOf(handle), name);
        LLD_REQUIRE_HANDLE(handle);
        return Code(call());
    });
}

} // namespace

// The device search of the search library, unless a test installed another one.
static const LldDeviceSearch* DeviceSearch()
{
    return g_search != nullptr ? g_search : vx::search::BuiltInLldSearch();
}

// The structure is not copied: it must stay alive for as long as it is installed. Null brings the
// built-in search back.
void SetLldDeviceSearch(const LldDeviceSearch* search) { g_search = search; }

// An empty function sends the lines to the system log again. The change also reaches engines that
// are already open if they log through ProcessLog, because that function looks the sink up for
// each line.
void SetLldLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> lk(g_sinkMutex);
    g_sink = std::move(sink);
}

void SetImgDataProcessor(ImgDataProcessor processor)
{
    // Null restores the default chain, so the pointer is never left empty by this call.
    g_imgProcessor = processor != nullptr ? processor : kDefaultImgProcessor;
}

extern "C"
{

    int lld_find_devices(int platformType, unsigned int flags)
    {
        return Guard<int>(kSearchCodes, [&]() -> int {
            LldLog(ProcessLog(), "-->lld_find_devices(Version=%d.%d.%d%s)\n", 1, 0, 78, ".0");
            int result = -kUnsupported;
            const LldDeviceSearch* search = DeviceSearch();
            // Bit 0 and bit 1 of flags become two separate switches, so 3 turns both on; higher
            // bits are ignored. With no search function installed the result stays at
            // -kUnsupported.
            if (search != nullptr && search->find != nullptr)
                result = search->find(platformType, (flags & 1u) != 0, (flags & 2u) != 0);
            LldLog(ProcessLog(), "<--lld_find_devices()\n");
            return result;
        });
    }

    int lld_get_devices_list(tagDevice* list, unsigned char maxCount)
    {
        return Guard<int>(kSearchCodes, [&]() -> int {
            LldLog(ProcessLog(), "-->lld_get_devices_list()\n");
            int result = -kUnsupported;
            // A null list is refused before the search is looked up, so it gives the null-pointer
            // error even when no search is available.
            if (list == nullptr)
                result = -lld::ERROR_NULL_Point;
            else if (const LldDeviceSearch* search = DeviceSearch();
                     search != nullptr && search->list != nullptr)
                result = search->list(list, maxCount);
            LldLog(ProcessLog(), "<--lld_get_devices_list(%d)\n", result);
            return result;
        });
    }

    unsigned char lld_open_device(tagDevice* device, IScanner** handle)
    {
        // Only the dependencies are prepared here. Opening itself is in lld_open_device_with,
        // which takes the same record with other engines or another log.
        LldOpenRecord record;
        record.deps.log = ProcessLog();
        // A network device that moved is looked for by its MAC address.
        record.deps.network.netSearch = &vx::search::BuiltInNetSearch;
        return lld_open_device_with(device, record, handle);
    }

    // The engine is deleted whatever Close returns, so the handle is dead after this call even
    // when the code reports an error, and closing must not be tried again.
    unsigned char lld_close_device(IScanner* handle)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            Trace t(LogOf(handle), "lld_close_device");
            LLD_REQUIRE_HANDLE(handle);
            // The code is saved first because the engine no longer exists when the value is
            // returned.
            const unsigned int ret = handle->Close();
            delete handle;
            return Code(ret);
        });
    }

    unsigned char lld_get_adf_status(IScanner* handle, unsigned char* ADFstatus)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            LldLog(LogOf(handle), "-->lld_get_adf_status()\n");
            LLD_REQUIRE_HANDLE(handle);
            if (ADFstatus == nullptr) {
                LldLog(LogOf(handle), "<--lld_get_adf_status() with ERROR_NULL_Point\n");
                return lld::ERROR_NULL_Point;
            }
            // An empty feeder is an answer and not a failure: NO_DOCS becomes *ADFstatus = 1 with
            // a return of 0. Any other error leaves *ADFstatus as the caller had it, so the value
            // means something only when 0 is returned.
            unsigned int ret = handle->GetADFStatus();
            if (ret == 0) {
                *ADFstatus = 0; // paper in the feeder
            } else if (ret == lld::ScanDrv_STATUS_NO_DOCS) {
                *ADFstatus = 1;
                ret = 0;
            }
            LldLog(LogOf(handle), "<--lld_get_adf_status(ret=%d,  *ADFstatus=%d)\n",
                   static_cast<int>(ret), *ADFstatus);
            return Code(ret);
        });
    }

    unsigned char lld_get_device_ability(IScanner* handle, tagScannerAbility* ability)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            LldLog(LogOf(handle), "-->lld_get_device_ability()\n");
            LLD_REQUIRE_HANDLE(handle);
            // Tested after the handle, so a call with both pointers null reports the handle.
            if (ability == nullptr) {
                LldLog(LogOf(handle), "<--lld_get_device_ability() with ERROR_NULL_Point\n");
                return lld::ERROR_NULL_Point;
            }
            const unsigned int ret = handle->GetDeviceAbility(ability);
            LldLog(LogOf(handle), "<--lld_get_device_ability()\n");
            return Code(ret);
        });
    }

    unsigned char lld_set_scan_param(IScanner* handle, tagScanParameter* param)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            LldLog(LogOf(handle), "-->lld_set_scan_param()\n");
            LLD_REQUIRE_HANDLE(handle);
            // A null block gives ERROR_ParameterInvalid here, while lld_get_scan_param answers
            // ERROR_NULL_Point; a host that compares codes sees the difference.
            if (param == nullptr) {
                LldLog(LogOf(handle), "<--lld_set_scan_param() with ERROR_ParameterInvalid\n");
                return lld::ERROR_ParameterInvalid;
            }
            const unsigned int ret = handle->SetScanParameter(param);
            LldLog(LogOf(handle), "<--lld_set_scan_param()\n");
            return Code(ret);
        });
    }

    unsigned char lld_get_scan_param(IScanner* handle, tagScanParameter* param)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            LldLog(LogOf(handle), "-->lld_get_scan_param()\n");
            LLD_REQUIRE_HANDLE(handle);
            if (param == nullptr) {
                LldLog(LogOf(handle), "<--lld_get_scan_param() with ERROR_NULL_Point\n");
                return lld::ERROR_NULL_Point;
            }
            const unsigned int ret = handle->GetScanParameter(param);
            LldLog(LogOf(handle), "<--lld_get_scan_param()\n");
            return Code(ret);
        });
    }

    unsigned char lld_start_scan(IScanner* handle)
    {
        // Starting only hands the job to the engine; the image data is fetched afterwards with
        // lld_read_scan.
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            Trace t(LogOf(handle), "lld_start_scan");
            LLD_REQUIRE_HANDLE(handle);
            return Code(handle->StartScan());
        });
    }

    unsigned char lld_read_scan(IScanner* handle, unsigned char* buf, int len, unsigned int* count,
                                char* pageEnd, char* jobEnd)
    {
        // This entry writes no trace lines of its own, unlike the other calls that take a handle.
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            assert(handle);
            if (handle == nullptr)
                return lld::ERROR_NULL_Point;
            if (count == nullptr || pageEnd == nullptr || jobEnd == nullptr || buf == nullptr)
                return lld::ERROR_NULL_Point; // the engine would write through them
            *pageEnd = 0;
            *jobEnd = 0;
            *count = 0;
            // The outputs were cleared above, so an exception in the engine leaves the host with a
            // count of 0 and no end flags. The engine fills a local, and the host's count is set
            // once it has returned.
            unsigned int read = 0;
            const unsigned int ret = handle->ReadScanData(buf, len, &read);
            *count = read;
            // The two end codes are turned into flags with a return of 0. The count is already
            // stored by then, so bytes that arrive together with the end of a page are not lost;
            // the host must use them before acting on the flags.
            if (ret == lld::END_OF_PAGE) {
                *pageEnd = 1;
                return 0;
            }
            // The end of the job also ends the page, so both flags are set and a host that watches
            // only pageEnd still closes its last page.
            if (ret == lld::END_OF_JOB) {
                *pageEnd = 1;
                *jobEnd = 1;
                return 0;
            }
            return Code(ret);
        });
    }

    unsigned char lld_end_scan(IScanner* handle)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            // A null handle is accepted here: the trace falls back to the process log and the
            // result is 0 either way.
            Trace t(LogOf(handle), "lld_end_scan");
            (void)handle; // the engine is not called
            return 0;
        });
    }

    unsigned char lld_cancel_scan(IScanner* handle)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            Trace t(LogOf(handle), "lld_cancel_scan");
            LLD_REQUIRE_HANDLE(handle);
            // Stopping a scan goes through this call, since lld_end_scan does not reach the
            // engine.
            return Code(handle->AbortScan());
        });
    }

    unsigned char lld_read_usb_interrupt(IScanner* handle, tagPanelScanButtonInfo* info)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            LldLog(LogOf(handle), "-->lld_read_usb_interrupt()\n");
            LLD_REQUIRE_HANDLE(handle);
            // The record is checked here so that the engine's ReadUsbInterrupt is not called with
            // nowhere to put the button's data.
            if (info == nullptr) {
                LldLog(LogOf(handle), "<--lld_read_usb_interrupt() with error\n");
                return lld::ERROR_NULL_Point;
            }
            const unsigned int ret = handle->ReadUsbInterrupt(info);
            LldLog(LogOf(handle), "<--lld_read_usb_interrupt()\n");
            return Code(ret);
        });
    }

    unsigned char lld_abort_usb_interrupt(IScanner* handle)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            Trace t(LogOf(handle), "lld_abort_usb_interrupt");
            LLD_REQUIRE_HANDLE(handle);
            return Code(handle->AbortUsbInterrupt());
        });
    }

    unsigned int lld_get_lld_version()
    {
        // Goes through Guard with unsigned int as its type, so the version keeps all its bits and
        // is not cut to a byte as the status codes are.
        return Guard<unsigned int>(kCodes, [&]() -> unsigned int {
            LldLog(ProcessLog(), "-->lld_get_lld_version()\n");
            LldLog(ProcessLog(), "<--lld_get_lld_version(0x%08x)\n", kLldVersion);
            return kLldVersion;
        });
    }

    unsigned char lld_get_last_error()
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            Trace t(ProcessLog(), "lld_get_last_error");
            // No error is remembered between calls, so the host has to keep the code that each
            // entry returned.
            return 0;
        });
    }

    // ---- device services: forwarded unchanged, in order ----

    unsigned char lld_reset_timeout(IScanner* handle)
    {
        return Forward("lld_reset_timeout", handle, [&] { return handle->ResetTimeOut(); });
    }

    unsigned char lld_lap_control(IScanner* handle, unsigned char on)
    {
        return Forward("lld_lap_control", handle, [&] { return handle->LapControl(on); });
    }

    unsigned char lld_set_serial_number(IScanner* handle, unsigned char* data, unsigned short len)
    {
        // Forward checks the handle only; data and len reach the engine exactly as the host gave
        // them. The same holds for the pointers of the other forwarded services.
        return Forward("lld_set_serial_number", handle,
                       [&] { return handle->SetSerialNumber(data, len); });
    }

    unsigned char lld_get_serial_number(IScanner* handle, unsigned char* data, unsigned short len)
    {
        return Forward("lld_get_serial_number", handle,
                       [&] { return handle->GetSerialNumber(data, len); });
    }

    unsigned char lld_set_sleep_mode(IScanner* handle, unsigned short first, unsigned short second,
                                     unsigned short third)
    {
        return Forward("lld_set_sleep_mode", handle,
                       [&] { return handle->SetSleepMode(first, second, third); });
    }

    unsigned char lld_get_sleep_mode(IScanner* handle, unsigned short* first,
                                     unsigned short* second, unsigned short* third)
    {
        // The three values are written by the engine straight into the host's variables, in the
        // same order in which lld_set_sleep_mode passes them.
        return Forward("lld_get_sleep_mode", handle,
                       [&] { return handle->GetSleepMode(first, second, third); });
    }

    unsigned char lld_set_language(IScanner* handle, unsigned int language)
    {
        return Forward("lld_set_language", handle, [&] { return handle->SetLanguage(language); });
    }

    unsigned char lld_get_language(IScanner* handle, unsigned int* language)
    {
        return Forward("lld_get_language", handle, [&] { return handle->GetLanguage(language); });
    }

    unsigned char lld_check_version(IScanner* handle, unsigned int* version)
    {
        return Forward("lld_check_version", handle, [&] { return handle->CheckVersion(version); });
    }

    unsigned char lld_get_fw_version(IScanner* handle, unsigned char* data, unsigned short len)
    {
        return Forward("lld_get_fw_version", handle,
                       [&] { return handle->GetFWVersion(data, len); });
    }

    unsigned char lld_set_vid_pid(IScanner* handle, unsigned short pid, unsigned short vid)
    {
        // The product id comes first and the vendor id second, although the function's name has
        // them the other way round; lld_get_vid_pid keeps the same order.
        return Forward("lld_set_vid_pid", handle, [&] { return handle->SetPIDVID(pid, vid); });
    }

    unsigned char lld_get_vid_pid(IScanner* handle, unsigned short* pid, unsigned short* vid)
    {
        return Forward("lld_get_vid_pid", handle, [&] { return handle->GetPIDVID(pid, vid); });
    }

    unsigned char lld_set_oem_name(IScanner* handle, unsigned char* data, unsigned short len)
    {
        return Forward("lld_set_oem_name", handle, [&] { return handle->SetOemName(data, len); });
    }

    unsigned char lld_get_oem_name(IScanner* handle, unsigned char* data, unsigned short len)
    {
        return Forward("lld_get_oem_name", handle, [&] { return handle->GetOemName(data, len); });
    }

    unsigned char lld_get_device_info(IScanner* handle, unsigned int* first, unsigned int* second)
    {
        return Forward("lld_get_device_info", handle,
                       [&] { return handle->GetDeviceInfo(first, second); });
    }

    unsigned char lld_set_device_time(IScanner* handle, tagDeviceTime* time)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            LldLog(LogOf(handle), "-->lld_set_device_time()\n");
            LLD_REQUIRE_HANDLE(handle);
            if (time == nullptr) {
                LldLog(LogOf(handle), "<--lld_set_device_time() with error\n");
                return lld::ERROR_NULL_Point;
            }
            // The members are passed by value, so the packed layout of the record does no harm
            // here, unlike in lld_get_device_time.
            const unsigned int ret = handle->SetTime(time->year, time->month, time->day, time->hour,
                                                     time->minute, time->second);
            LldLog(LogOf(handle), "<--lld_set_device_time()\n");
            return Code(ret);
        });
    }

    unsigned char lld_get_device_time(IScanner* handle, tagDeviceTime* time)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            LldLog(LogOf(handle), "-->lld_get_device_time()\n");
            LLD_REQUIRE_HANDLE(handle);
            if (time == nullptr) {
                LldLog(LogOf(handle), "<--lld_get_device_time() with error\n");
                return lld::ERROR_NULL_Point;
            }
            // The record is packed: go through aligned locals, not member pointers.
            unsigned short year = time->year;
            unsigned char month = time->month, day = time->day, hour = time->hour;
            unsigned char minute = time->minute, second = time->second;
            // The locals start with the record's own values, so a field that the engine does not
            // write goes back unchanged, also when the call fails.
            const unsigned int ret = handle->GetTime(&year, &month, &day, &hour, &minute, &second);
            time->year = year;
            time->month = month;
            time->day = day;
            time->hour = hour;
            time->minute = minute;
            time->second = second;
            LldLog(LogOf(handle), "<--lld_get_device_time()\n");
            return Code(ret);
        });
    }

    unsigned char lld_cmd_read(IScanner* handle, void* data, unsigned int count)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            LldLog(LogOf(handle), "-->lld_cmd_read()\n");
            LLD_REQUIRE_HANDLE(handle);
            if (data == nullptr) {
                LldLog(LogOf(handle), "<--lld_cmd_read() with error\n");
                return lld::ERROR_NULL_Point;
            }
            // The pointer is tested before the count, so null data with a count of 0 is reported
            // as a null pointer.
            if (count == 0) {
                LldLog(LogOf(handle), "<--lld_cmd_read() with error(ReadCount <= 0)\n");
                return lld::ERROR_ParameterInvalid;
            }
            // Raw bytes pass between host and engine without a look at their content; the caller's
            // buffer must have room for count bytes.
            const unsigned int ret = handle->RecieveData(data, count);
            LldLog(LogOf(handle), "<--lld_cmd_read()\n");
            return Code(ret);
        });
    }

    unsigned char lld_cmd_write(IScanner* handle, void* data, unsigned int count)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            LldLog(LogOf(handle), "-->lld_cmd_write()\n");
            LLD_REQUIRE_HANDLE(handle);
            if (data == nullptr) {
                LldLog(LogOf(handle), "<--lld_cmd_write() with error\n");
                return lld::ERROR_NULL_Point;
            }
            // The count is unsigned, so 0 is the only value to refuse here.
            if (count == 0) {
                LldLog(LogOf(handle), "<--lld_cmd_write() with error(WriteCount <= 0)\n");
                return lld::ERROR_ParameterInvalid;
            }
            const unsigned int ret = handle->SendData(data, count);
            LldLog(LogOf(handle), "<--lld_cmd_write()\n");
            return Code(ret);
        });
    }

    unsigned char lld_init_imgdata_process()
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            LldLog(ProcessLog(), "-->lld_init_imgdata_process() unsupport now<--\n");
            // Nothing needs preparing: lld_imgdata_process works without this call, so a host must
            // not take this code as a sign that processing is unavailable.
            return kUnsupported;
        });
    }

    unsigned char lld_imgdata_process(tagImgDataParam* param, unsigned char* dst,
                                      unsigned int* outLen, unsigned char* src, unsigned int srcLen)
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            LldLog(ProcessLog(), "-->lld_imgdata_process() <--\n");
            // All four pointers are needed, including outLen, which is the only place where the
            // size of the result is told.
            if (param == nullptr || outLen == nullptr || dst == nullptr || src == nullptr) {
                LldLog(ProcessLog(), "<--lld_imgdata_process() with error\n");
                return lld::ERROR_NULL_Point;
            }
            if (srcLen == 0) {
                LldLog(ProcessLog(), "<--lld_imgdata_process() with error(WriteCount <= 0)\n");
                return lld::ERROR_ParameterInvalid;
            }
            LldLog(ProcessLog(), "ColorAdjustAll()\n");
            ImgDataJob job;
            BuildImgDataJob(*param, &job);
            // The chain works on lines x line bytes: a source shorter than that would
            // be read (and written) past its end.
            const unsigned long long need =
                static_cast<unsigned long long>(job.info.ImageLineBytes) * job.info.ImageHeight;
            // A block of 10 lines of 300 bytes needs 3000 bytes, so 2999 are refused while a
            // longer source is accepted. The product is formed in 64 bits; in 32 bits a huge block
            // could wrap to a small number and pass.
            if (need > srcLen) {
                LldLog(ProcessLog(),
                       "<--lld_imgdata_process() with error(source of %u bytes < %llu)\n", srcLen,
                       need);
                return lld::ERROR_ParameterInvalid;
            }
            if (g_imgProcessor == nullptr) {
                LldLog(ProcessLog(),
                       "<--lld_imgdata_process() with error(no image effect chain)\n");
                return kUnsupported;
            }
            // The chain changes its data in place, so it gets a copy and the host's source stays
            // as it was. This also allows dst and src to be the same buffer.
            std::vector<unsigned char> work;
            try {
                // Caught here and not left to Guard so that the exit line is written; the returned
                // code would be the same.
                work.assign(src, src + srcLen);
            } catch (const std::bad_alloc&) {
                LldLog(ProcessLog(), "<--lld_imgdata_process() with error(ERROR_NoEnoughMemory)\n");
                return lld::ERROR_NoEnoughMemory;
            }
            // job.info goes in by reference and is read again below, because the chain may change
            // the line size. If 100 colour pixels by 10 lines become 8-bit gray, 300 bytes a line
            // turn into 100 and 1000 of the 3000 bytes are copied out.
            const int ret = g_imgProcessor(job.type, job.info, work.data(), job.adjust);
            // The chain only shrinks a block (depth or size); never copy past the copy.
            unsigned long long out =
                static_cast<unsigned long long>(job.info.ImageHeight) * job.info.ImageLineBytes;
            if (out > work.size())
                out = work.size();
            // dst comes without a length, so the caller must provide the room; srcLen bytes are
            // always enough because the count is held to the size of the copy.
            std::memcpy(dst, work.data(), static_cast<std::size_t>(out));
            *outLen = static_cast<unsigned int>(out);
            LldLog(ProcessLog(), "<--lld_imgdata_process() \n");
            return static_cast<unsigned char>(ret & 0xFF);
        });
    }

    unsigned char lld_end_imgdata_process()
    {
        return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
            LldLog(ProcessLog(), "-->lld_end_imgdata_process()\n");
            // Each processing call frees its own copy and job, so there is nothing to release
            // here.
            return 0;
        });
    }

} // extern "C"

unsigned char lld_open_device_with(tagDevice* device, const LldOpenRecord& record,
                                   IScanner** handle)
{
    // A reference into the caller's record, which therefore has to outlive the call; the last exit
    // line is written through it too.
    const vx::LogFn& log = record.deps.log;
    return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
        LldLog(log, "-->lld_open_device(Version=%d.%d.%d%s)\n", 1, 0, 78, ".0");
        if (device == nullptr || handle == nullptr) {
            LldLog(log, "<--lld_open_device() with ERROR_NULL_Point\n");
            return lld::ERROR_NULL_Point;
        }
        // The record's texts may arrive unterminated; log them bounded.
        LldLog(log, "lld_open_device(DeviceName=%.*s; DeviceAddr=%.*s; PlatformType=%d)\n",
               static_cast<int>(sizeof device->modelName), device->modelName,
               static_cast<int>(sizeof device->address), device->address, device->platformType);
        // A registry in the record replaces the built-in one entirely; the two are not merged.
        const EngineRegistry& engines =
            record.engines != nullptr ? *record.engines : BuiltInEngines();
        // The engine is owned here until Open succeeds, so a failed or throwing Open cannot leak
        // it.
        std::unique_ptr<IScanner> engine(engines.Make(device->platformType, record.deps));
        // Whatever the reason for getting no engine, the host sees it as a lack of memory.
        if (!engine) {
            LldLog(log, "<--lld_open_device() NoEnoughMemory\n");
            return lld::ERROR_NoEnoughMemory;
        }
        // *handle is written only when Open returns 0, so after a failure the host's variable
        // keeps its old value and must not be used as a handle.
        const unsigned int ret = engine->Open(device);
        if (ret == 0)
            *handle = engine.release();
        // else the engine (and the stream and locks it took) goes away here.
        LldLog(log, "<--lld_open_device() ret=%d\n", static_cast<int>(ret));
        return Code(ret);
    });
}

unsigned char lld_set_callback_fun(IScanner* handle, ScanCallBackFun fn, void* user)
{
    return Guard<unsigned char>(kCodes, [&]() -> unsigned char {
        LldLog(LogOf(handle), "-->lld_set_callback_fun()\n");
        LLD_REQUIRE_HANDLE(handle);
        // A null function is refused, so this entry cannot be used to remove a callback that was
        // set earlier.
        if (fn == nullptr) {
            LldLog(LogOf(handle), "<--lld_set_callback_fun() with error\n");
            return lld::ERROR_NULL_Point;
        }
        const unsigned int ret = handle->SetScanCallBackFun(fn, user);
        LldLog(LogOf(handle), "<--lld_set_callback_fun()\n");
        return Code(ret);
    });
}

// Translates the host's block into the image description and the settings that the effect chain
// takes. Everything is reset first, and a setting is taken over only when its flag is set, so
// stray values in unflagged fields have no effect.
void BuildImgDataJob(const tagImgDataParam& p, ImgDataJob* job)
{
    *job = ImgDataJob{};
    // Mode 0 is one bit a pixel, mode 2 is eight, and every other value is treated as 24-bit
    // colour.
    const unsigned bits = p.colorModeIn == 0 ? 1u : (p.colorModeIn == 2 ? 8u : 24u);
    std::uint32_t lineBytes = p.lineBytes;
    // A line size given by the host wins, which allows padded lines. Otherwise it follows from the
    // width: 100 pixels of 24 bits give 300 bytes. The product is formed in 64 bits so that a
    // large width does not wrap before the division.
    if (lineBytes == 0)
        lineBytes = static_cast<std::uint32_t>(static_cast<unsigned long long>(p.width) * bits / 8);

    ImageInfo& info = job->info;
    info.BitsPerPixel = static_cast<std::uint8_t>(bits);
    info.IsBGR = p.isBGR;
    info.ImageWidth = p.width;
    info.ImageHeight = p.lines;
    info.ImageLineBytes = lineBytes;
    info.StartLine = p.startLine;
    info.iResolution = p.resolution;

    AdjustParameter& a = job->adjust;
    a = AdjustParameter{};
    a.bright = ST_BrightParam{};
    a.contrast = ST_ContrastParam{};
    a.curve = Color_Accoss{};
    if (p.flags & IMGDATA_BRIGHTNESS)
        a.bright = {p.brightness[0], p.brightness[1], p.brightness[2], p.brightness[3]};
    if (p.flags & IMGDATA_CONTRAST)
        a.contrast = {p.contrast[0], p.contrast[1], p.contrast[2], p.contrast[3]};
    if (p.flags & IMGDATA_CURVE)
        a.curve = {p.curve[0], p.curve[1], p.curve[2], p.curve[3]};
    // A missing flag and a gamma of 0 both lead to 10, the same neutral value that
    // ToneSettingsFrom uses.
    a.gamma = ((p.flags & IMGDATA_GAMMA) && p.gamma != 0) ? p.gamma : 10;
    a.threshold = 128;
    // The host's threshold counts only when gray or colour input becomes black and white; in all
    // other cases 128 stays. Halftone gives -1 and wins over the threshold, but it too needs the
    // threshold flag.
    if ((p.flags & IMGDATA_THRESHOLD) && p.colorModeIn != 0 && p.colorModeOut == 0)
        a.threshold = (p.flags & IMGDATA_HALFTONE) ? -1 : p.threshold;
    a.descreen = (p.flags & IMGDATA_DESCREEN) ? p.descreen : 0;
    a.fade = (p.flags & IMGDATA_FADE) ? p.fade : 0;
    a.noiseSize = 0;
    a.invert = 0;
    // The output mode selects the conversion; the input mode reaches the chain only through the
    // bits per pixel and the line size.
    job->type = p.colorModeOut;
}
