// The SANE backend "vxica": SANE frontends drive the series' Image Capture
// device module through it, as Image Capture's applications drive a module.
// The backend starts the module program (icascan) once, on the first call
// that needs it, and ends it at sane_exit. sane_get_devices lists what the
// module's own search finds and the scanners vxica.conf names; sane_open
// opens an Image Capture session on a device; the options are the selected
// functional unit's parameters; sane_start hands the parameters to the
// module and starts its scan, whose pages come back as page files (or band
// data) in the module's notifications; sane_cancel is the host's cancel.
//
// SANE calls a backend from one thread at a time; this state is not locked.
#pragma once

#include <sane/sane.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ica/icahost.h"
#include "platform/ica/sane/saneconfig.h"

namespace vx::ica {

// One scanned page as the frontend reads it.
struct SanePage
{
    SANE_Frame format = SANE_FRAME_GRAY;
    int depth = 8;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    std::vector<std::uint8_t> data; // height x bytesPerLine
};

// Reads a page file in the Image Capture raw format: a 112-byte header (12
// words in host order: data offset, version, width, height, bytes per row,
// components, bits per component, bits per pixel, colour model, bitmap info,
// orientation, dpi; then the colour-sync text) and the rows. One-bit pages
// are turned to SANE's sense (1 is black). False (with a reason) for
// anything malformed.
bool ReadIcaRawPage(const std::string& path, SanePage* page, std::string* why);

enum
{
    kOptNumOptions,
    kOptModeGroup,
    kOptSource,
    kOptMode,
    kOptResolution,
    kOptGeometryGroup,
    kOptTlX,
    kOptTlY,
    kOptBrX,
    kOptBrY,
    kOptCount
};

class Backend;

class ScanHandle
{
public:
    ScanHandle(Backend& backend, IcaHost& host, HostDevice device);
    ~ScanHandle();
    ScanHandle(const ScanHandle&) = delete;
    ScanHandle& operator=(const ScanHandle&) = delete;

    // Opens the session and reads the parameters.
    SANE_Status Open();
    void Close();

    const SANE_Option_Descriptor* Descriptor(SANE_Int option) const;
    SANE_Status Control(SANE_Int option, SANE_Action action, void* value, SANE_Int* info);
    SANE_Status Parameters(SANE_Parameters* params) const;
    SANE_Status Start();
    SANE_Status Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int* length);
    // Asks for the running scan to end: safe from any thread or a signal
    // handler. The call blocked in Start or Read (or the next call) ends
    // the scan and answers SANE_STATUS_CANCELLED.
    void Cancel() { m_cancelRequested.store(true); }

private:
    struct Unit
    {
        std::vector<SANE_Word> resolutions; // [0] = count, as SANE word lists are
        std::vector<int> pixelTypes;
        double widthMm = 215.9, heightMm = 297.0;
        int nativeResolution = 150;
        int duplex = 0; // CAP_DUPLEX
    };

    SANE_Status ReadUnit();
    void BuildOptions();
    int SourceUnit(const std::string& source) const;
    bool SourceDuplex(const std::string& source) const;
    int PixelType() const;
    PlistPtr ScanParameters() const;
    // Takes the module's notifications until a page is ready or the scan
    // ended; false when it ended.
    bool NextPage(SANE_Status* status);
    void Pump(int timeoutMs);
    void Handle(HostNotification& n);
    // Ends a running scan as cancelled: the module's waiting notifications
    // are answered "cancel" until its scan returns.
    void Finish();
    void EndScan();

    Backend& m_backend;
    IcaHost& m_host;
    HostDevice m_device;
    bool m_sessionOpen = false;

    Unit m_unit;
    std::vector<int> m_units; // available functional units
    int m_selectedUnit = 0;
    std::vector<std::string> m_sourceNames;
    std::vector<const char*> m_sourceList;
    std::vector<std::string> m_modeNames;
    std::vector<const char*> m_modeList;
    SANE_Range m_xRange{}, m_yRange{};
    SANE_Option_Descriptor m_desc[kOptCount] = {};

    std::string m_source, m_mode;
    SANE_Word m_resolution = 300;
    SANE_Fixed m_tlX = 0, m_tlY = 0, m_brX = 0, m_brY = 0;

    // The scan.
    bool m_scanning = false;
    bool m_startDone = false;
    int m_startCode = 0;
    std::uint32_t m_startId = 0;
    bool m_cancelled = false;
    std::atomic<bool> m_cancelRequested{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
    SANE_Status m_deviceStatus = SANE_STATUS_GOOD; // the last status the module reported
    std::string m_folder;                          // page files of this scan
    std::vector<SanePage> m_ready;
    SanePage m_assembling; // band data of the page in progress
    bool m_haveCurrent = false;
    SanePage m_current;
    std::size_t m_readAt = 0;
    int m_pagesDelivered = 0;
};

class Backend
{
public:
    SANE_Status Init(SANE_Int* versionCode);
    void Exit();
    SANE_Status GetDevices(const SANE_Device*** list, SANE_Bool localOnly);
    SANE_Status Open(SANE_String_Const name, SANE_Handle* handle);
    void Close(SANE_Handle handle);
    ScanHandle* Find(SANE_Handle handle) const;

    void Log(const std::string& line) const;
    int Timeout() const { return m_timeoutMs; }
    bool BandData() const { return m_config.bandData; }

private:
    IcaHost* Host();
    SANE_Status Refresh(bool localOnly);

    VxicaConfig m_config;
    int m_timeoutMs = 30000;
    int m_debug = 0;
    std::unique_ptr<IcaHost> m_host;
    std::vector<HostDevice> m_devices;
    std::vector<std::string> m_names; // "usb:..." or "net:..." (the keys)
    std::vector<std::string> m_models;
    std::vector<SANE_Device> m_saneDevices;
    std::vector<const SANE_Device*> m_list;
    std::vector<std::unique_ptr<ScanHandle>> m_handles;
};

// The backend of this process (SANE's entry points use it).
Backend& TheBackend();

} // namespace vx::ica
