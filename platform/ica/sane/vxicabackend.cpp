/*
 * Presents scanners driven by an ICA module program as SANE devices. Backend launches the module,
 * lists its devices and owns the open handles; a ScanHandle reads the unit's capabilities, builds
 * the SANE options from them and runs the scans. A scan goes from Start() through NextPage() and
 * Pump() to Handle(), which turns the module's notifications into finished pages, and Read() then
 * hands out the current page from memory. Finish() and EndScan() take a scan down again. Each
 * handle refers to the backend's host, so handles have to be destroyed before the host is.
 */
#include "platform/ica/sane/vxicabackend.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sane/saneopts.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ica/icadevices.h"
#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"

#ifndef VXICA_MODULE_PATH
// Host() falls back to this path when the configuration names no module; a build may define
// another.
#define VXICA_MODULE_PATH "/usr/lib/varnix/icascan/icascan"
#endif

namespace vx::ica {

namespace {

constexpr SANE_Int kBuild = 1;
constexpr double kMmPerInch = 25.4;
// Also the smallest data offset ReadIcaRawPage() accepts, so pixel data can never overlap the
// header.
constexpr std::size_t kIcaRawHeader = 112;
// No page of the series comes near this (A3 at 600 dpi in colour is 200 MB).
constexpr std::uint64_t kMaxPageBytes = 1ull << 30;
// The longest Finish() waits for the module to end a scan, so closing or cancelling can block for
// up to a minute.
constexpr int kCancelWaitMs = 60000;

const char* const kSourceFlatbed = "Flatbed";
const char* const kSourceAdf = "ADF";
const char* const kSourceAdfDuplex = "ADF Duplex";

// PixelType() is the reverse of this mapping, so the two have to change together.
const char* ModeName(int pixelType)
{
    switch (pixelType) {
    case 0:
        return SANE_VALUE_SCAN_MODE_LINEART;
    case 1:
        return SANE_VALUE_SCAN_MODE_GRAY;
    default:
        return SANE_VALUE_SCAN_MODE_COLOR;
    }
}

std::string TypeOf(plist_t entry) { return StringValue(DictGet(entry, "type")).value_or(""); }

// The choices of a capability entry (an enumeration's values, a one-value's value).
std::vector<std::int64_t> Choices(plist_t entry)
{
    std::vector<std::int64_t> out;
    plist_t value = DictGet(entry, "value");
    if (TypeOf(entry) == "TWON_ENUMERATION") {
        for (std::uint32_t i = 0; i < ArraySize(value); ++i) {
            // Items that are not integers are left out, so positions in the result need not match
            // the index that Current() uses.
            if (const auto v = IntValue(ArrayItem(value, i)))
                out.push_back(*v);
        }
    } else if (const auto v = IntValue(value)) {
        out.push_back(*v);
    }
    return out;
}

// An enumeration stores the index of its current choice, not the choice itself: with the values
// 75, 150, 300 and a current of 1 the result is 150. A range stores the current number directly,
// and other entries have just their value.
std::optional<std::int64_t> Current(plist_t entry)
{
    const std::string type = TypeOf(entry);
    if (type == "TWON_ENUMERATION") {
        const auto index = IntValue(DictGet(entry, "current"));
        // A negative index has to stop here, as the cast below would turn it into a huge unsigned
        // one.
        if (!index || *index < 0)
            return std::nullopt;
        return IntValue(ArrayItem(DictGet(entry, "value"), std::uint32_t(*index)));
    }
    if (type == "TWON_RANGE")
        return IntValue(DictGet(entry, "current"));
    return IntValue(DictGet(entry, "value"));
}

PlistPtr ValueEntry(std::int64_t v)
{
    PlistPtr d = NewDict();
    DictSetInt(d.get(), "value", v);
    return d;
}

// Used for a failed parameter call and for a scan that ended without a better explanation.
// NextPage() passes kICANoErr only when the job ended well but delivered no page, which is why
// success maps to SANE_STATUS_NO_DOCS.
SANE_Status MapStartCode(int code)
{
    switch (code) {
    case kICANoErr:
        return SANE_STATUS_NO_DOCS;
    case kICAUnimplementedErr:
        return SANE_STATUS_UNSUPPORTED;
    case kICADeviceBusyErr:
    case kICASessionAlreadyOpenErr:
        return SANE_STATUS_DEVICE_BUSY;
    case kICAInvalidScanErr:
    case kICAParamErr:
        return SANE_STATUS_INVAL;
    case kICAOutOfMemoryErr:
        return SANE_STATUS_NO_MEM;
    default:
        return SANE_STATUS_IO_ERROR;
    }
}

// Never returns SANE_STATUS_GOOD: an unknown or empty text becomes an I/O error, so NextPage() can
// take any value other than GOOD as a reported device error.
SANE_Status StatusOfSubtype(const std::string& subtype)
{
    if (subtype == "kICAErrStrScannerBusyErr")
        return SANE_STATUS_DEVICE_BUSY;
    if (subtype == "kICAErrStrDFPaperErr")
        return SANE_STATUS_JAMMED;
    if (subtype == "kICAErrStrDFEmptyErr")
        return SANE_STATUS_NO_DOCS;
    if (subtype == "ADF_COVER_OPEN_MSG")
        return SANE_STATUS_COVER_OPEN;
    if (subtype == "ADF_JAM_MSG" || subtype == "MISS PICK")
        return SANE_STATUS_JAMMED;
    if (subtype == "NON_ENGOUTH_SPACE_MSG")
        return SANE_STATUS_NO_MEM;
    return SANE_STATUS_IO_ERROR;
}

// Removes one level only. A subfolder would survive unlink, and rmdir would then leave the folder
// in place.
void RemoveFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ::unlink((folder + "/" + e->d_name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

// The index counts 32-bit words, not bytes: word 2, the width, starts at byte 8. memcpy avoids any
// demand on the alignment of the buffer.
std::uint32_t Word(const std::uint8_t* header, int index)
{
    std::uint32_t v = 0;
    std::memcpy(&v, header + 4 * index, sizeof v); // host byte order, as the module wrote it
    return v;
}

} // namespace

// Reads one page file into memory, with the row padding removed and the bits in SANE's sense. The
// header is checked in full before anything is allocated from its numbers. The page is filled in
// before the last row has been read, so its content must not be used when the result is false; why
// may be null.
bool ReadIcaRawPage(const std::string& path, SanePage* page, std::string* why)
{
    const auto fail = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link. The checks
    // after it look at the opened descriptor, so they concern the very file that is read.
    vx::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st
    {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail("cannot open the page file");
    std::uint8_t header[kIcaRawHeader];
    if (vx::ReadFull(fd.get(), header, sizeof header) != long(sizeof header))
        return fail("page file shorter than its header");
    const std::uint32_t offset = Word(header, 0), width = Word(header, 2), height = Word(header, 3),
                        bytesPerRow = Word(header, 4), bitsPerPixel = Word(header, 7);
    if (offset < kIcaRawHeader || std::uint64_t(offset) > std::uint64_t(st.st_size))
        return fail("bad data offset");
    if (width == 0 || height == 0 || width > 100000 || height > 100000)
        return fail("bad page size");
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24)
        return fail("unsupported pixel depth");
    // Rounded up to whole bytes: 2550 pixels at 1 bit need (2550 + 7) / 8 = 319 bytes, at 24 bits
    // 7650. The sum is done in 64 bits, as are the ones below, so large header values cannot wrap
    // around and slip past the checks.
    const std::uint64_t rowBits = std::uint64_t(width) * bitsPerPixel;
    const std::uint64_t minRow = (rowBits + 7) / 8;
    if (bytesPerRow < minRow)
        return fail("rows shorter than the width");
    // Counts the padding too, because the file has to hold full rows of bytesPerRow.
    const std::uint64_t total = std::uint64_t(bytesPerRow) * height;
    if (total > kMaxPageBytes || offset + total > std::uint64_t(st.st_size))
        return fail("page data missing");
    page->width = int(width);
    page->height = int(height);
    page->depth = bitsPerPixel == 1 ? 1 : 8;
    page->format = bitsPerPixel == 24 ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
    // SANE gets tightly packed rows: a file row of 320 bytes for 319 bytes of pixels loses its
    // last byte.
    page->bytesPerLine = int(minRow);
    page->data.assign(std::size_t(minRow) * height, 0);
    std::vector<std::uint8_t> row(bytesPerRow);
    for (std::uint32_t y = 0; y < height; ++y) {
        const off_t at = off_t(offset) + off_t(std::uint64_t(y) * bytesPerRow);
        // Reads at an absolute position, so where the header read left the file does not matter. A
        // short read is a failure, which catches a file that shrank after its size was taken.
        if (::pread(fd.get(), row.data(), row.size(), at) != ssize_t(row.size()))
            return fail("page data missing");
        std::uint8_t* out = page->data.data() + std::size_t(y) * minRow;
        std::memcpy(out, row.data(), std::size_t(minRow));
        if (bitsPerPixel == 1) {
            // The module's bits are 1 for white; SANE's are 1 for black.
            for (std::size_t i = 0; i < minRow; ++i)
                out[i] = std::uint8_t(~out[i]);
        }
    }
    return true;
}

// ---- ScanHandle ----

ScanHandle::ScanHandle(Backend& backend, IcaHost& host, HostDevice device)
    : m_backend(backend), m_host(host), m_device(std::move(device))
{
}

ScanHandle::~ScanHandle() { Close(); }

// A failure leaves the handle unusable; Backend::Open() then destroys it, and the destructor
// closes whatever had been opened.
SANE_Status ScanHandle::Open()
{
    const HostReply reply = m_host.OpenSession(m_device.object);
    if (reply.code == kICASessionAlreadyOpenErr)
        return SANE_STATUS_DEVICE_BUSY;
    if (reply.code != kICANoErr) {
        m_backend.Log("open session: " + std::to_string(reply.code));
        return SANE_STATUS_IO_ERROR;
    }
    // Set before the capabilities are read, so that the session is closed again if reading them
    // fails.
    m_sessionOpen = true;
    const SANE_Status status = ReadUnit();
    if (status != SANE_STATUS_GOOD)
        return status;
    BuildOptions();
    return SANE_STATUS_GOOD;
}

// May be called twice, as both steps check their own flag. The running scan has to end first,
// while the session it belongs to is still open.
void ScanHandle::Close()
{
    Finish();
    if (m_sessionOpen && m_host.Connected())
        m_host.CloseSession(m_device.object);
    m_sessionOpen = false;
}

// Fills a fresh Unit and stores it only at the end, so a failure keeps the old capabilities.
// BuildOptions() has to follow a successful call, because the descriptors point into the
// resolution list that is replaced here.
SANE_Status ScanHandle::ReadUnit()
{
    const HostReply reply = m_host.GetParameters(m_device.object);
    if (reply.code != kICANoErr) {
        m_backend.Log("get parameters: " + std::to_string(reply.code));
        return SANE_STATUS_IO_ERROR;
    }
    plist_t unit = DictGet(DictGet(reply.body.get(), "dict"), "device");
    if (!IsDict(unit))
        return SANE_STATUS_IO_ERROR;
    Unit u;
    // SANE's word lists start with their own length. The slot is reserved here and filled in
    // below: 75, 150 and 300 dpi give {3, 75, 150, 300}.
    u.resolutions.push_back(0);
    for (std::int64_t r : Choices(DictGet(unit, "ICAP_XRESOLUTION"))) {
        if (r > 0 && r <= 9600)
            u.resolutions.push_back(SANE_Word(r));
    }
    u.resolutions[0] = SANE_Word(u.resolutions.size() - 1);
    for (std::int64_t t : Choices(DictGet(unit, "ICAP_PIXELTYPE"))) {
        if (t >= 0 && t <= 2)
            u.pixelTypes.push_back(int(t));
    }
    // A size of 1 means that only the length slot is there. BuildOptions() relies on at least one
    // resolution and one pixel type.
    if (u.resolutions.size() < 2 || u.pixelTypes.empty())
        return SANE_STATUS_IO_ERROR;
    const auto native = Current(DictGet(unit, "ICAP_XNATIVERESOLUTION"));
    if (native && *native > 0 && *native <= 9600)
        u.nativeResolution = int(*native);
    const auto w = Current(DictGet(unit, "ICAP_PHYSICALWIDTH"));
    const auto h = Current(DictGet(unit, "ICAP_PHYSICALHEIGHT"));
    // The physical size is counted in pixels at the native resolution: 2550 at 300 dpi is 8.5
    // inches or 215.9 mm. A missing or non-positive value keeps the size a new Unit starts with.
    if (w && *w > 0)
        u.widthMm = double(*w) / u.nativeResolution * kMmPerInch;
    if (h && *h > 0)
        u.heightMm = double(*h) / u.nativeResolution * kMmPerInch;
    u.duplex = int(Current(DictGet(unit, "CAP_DUPLEX")).value_or(0));
    plist_t types = DictGet(DictGet(unit, "functionalUnits"), "availableFunctionalUnitTypes");
    if (ArraySize(types) > 0) {
        m_units.clear();
        for (std::uint32_t i = 0; i < ArraySize(types); ++i) {
            if (const auto t = IntValue(ArrayItem(types, i)))
                m_units.push_back(int(*t));
        }
    }
    // BuildOptions() takes the first source name without a check, so there has to be at least one
    // unit.
    if (m_units.empty())
        m_units.push_back(m_selectedUnit);
    // Defaults from the unit's own current values.
    const auto res = Current(DictGet(unit, "ICAP_XRESOLUTION"));
    // The mode is empty only until the first successful read. Later reads, after a change of
    // source, keep the mode and resolution the user chose, and BuildOptions() fits them to the new
    // unit.
    const bool first = m_mode.empty();
    if (first && res)
        m_resolution = SANE_Word(*res);
    const auto pixel = Current(DictGet(unit, "ICAP_PIXELTYPE"));
    if (first)
        m_mode = ModeName(pixel ? int(*pixel) : u.pixelTypes.back());
    m_unit = std::move(u);
    return SANE_STATUS_GOOD;
}

// Derives names, lists, ranges and descriptors from the current unit and fits the chosen values to
// what it offers. The descriptors hold pointers into members of this handle, so this has to run
// again whenever those members are replaced.
void ScanHandle::BuildOptions()
{
    m_sourceNames.clear();
    for (int unit : m_units) {
        if (unit == 0) {
            m_sourceNames.push_back(kSourceFlatbed);
        } else {
            m_sourceNames.push_back(kSourceAdf);
            // Two-sided feeding (CAP_DUPLEX 1); manual duplex has no host scan.
            if (m_unit.duplex == 1)
                m_sourceNames.push_back(kSourceAdfDuplex);
        }
    }
    // The list holds pointers into the strings of m_sourceNames, so it is built only once that
    // vector has stopped growing. The null at the end is how SANE finds the end of a string list.
    m_sourceList.clear();
    for (const std::string& s : m_sourceNames)
        m_sourceList.push_back(s.c_str());
    m_sourceList.push_back(nullptr);
    // A source that the unit still has is kept; otherwise the first one takes its place.
    if (m_source.empty() ||
        std::find(m_sourceNames.begin(), m_sourceNames.end(), m_source) == m_sourceNames.end())
        m_source = m_sourceNames.front();

    m_modeNames.clear();
    for (int t : m_unit.pixelTypes)
        m_modeNames.push_back(ModeName(t));
    m_modeList.clear();
    for (const std::string& s : m_modeNames)
        m_modeList.push_back(s.c_str());
    m_modeList.push_back(nullptr);
    // A mode the new unit lacks is replaced by the last one it lists.
    if (std::find(m_modeNames.begin(), m_modeNames.end(), m_mode) == m_modeNames.end())
        m_mode = m_modeNames.back();

    // The nearest resolution the unit offers.
    SANE_Word best = m_unit.resolutions[1];
    // Starts at 1 to skip the length slot. On a tie the earlier entry stays: with 100, 200 and 300
    // offered, a wish for 150 gives 100, as 200 is no nearer.
    for (std::size_t i = 1; i < m_unit.resolutions.size(); ++i) {
        if (std::abs(m_unit.resolutions[i] - m_resolution) < std::abs(best - m_resolution))
            best = m_unit.resolutions[i];
    }
    m_resolution = best;

    // The last member is the step width; 0 means that any value within the range will do.
    m_xRange = {SANE_FIX(0), SANE_FIX(m_unit.widthMm), 0};
    m_yRange = {SANE_FIX(0), SANE_FIX(m_unit.heightMm), 0};
    // Both far corners at zero mean that no area has been set yet, so the whole surface is taken.
    // Otherwise the area is cut to the new unit: a bottom edge of 297 mm becomes 216 mm if the
    // unit ends there.
    const bool fresh = m_brX == 0 && m_brY == 0;
    m_brX = fresh ? m_xRange.max : std::min(m_brX, m_xRange.max);
    m_brY = fresh ? m_yRange.max : std::min(m_brY, m_yRange.max);
    // Keeps the top left corner from lying beyond the bottom right one after the cut above.
    m_tlX = std::min(m_tlX, m_brX);
    m_tlY = std::min(m_tlY, m_brY);

    auto& d = m_desc;
    d[kOptNumOptions] = {SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS, SANE_DESC_NUM_OPTIONS,
                         SANE_TYPE_INT,         SANE_UNIT_NONE,         sizeof(SANE_Word),
                         SANE_CAP_SOFT_DETECT,  SANE_CONSTRAINT_NONE,   {nullptr}};
    d[kOptModeGroup] = {"", SANE_I18N("Scan Mode"), "",       SANE_TYPE_GROUP, SANE_UNIT_NONE, 0,
                        0,  SANE_CONSTRAINT_NONE,   {nullptr}};
    const auto stringOption = [](SANE_Option_Descriptor& o, const char* name, const char* title,
                                 const char* desc, const std::vector<const char*>& list) {
        // SANE wants the buffer size a frontend has to provide, with the terminating zero:
        // "Flatbed" and "ADF Duplex" give max(8, 11) = 11. Control() relies on it when it copies a
        // name out.
        std::size_t longest = 1;
        for (const char* s : list) {
            if (s)
                longest = std::max(longest, std::strlen(s) + 1);
        }
        o = {name,
             title,
             desc,
             SANE_TYPE_STRING,
             SANE_UNIT_NONE,
             SANE_Int(longest),
             SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT,
             SANE_CONSTRAINT_STRING_LIST,
             {nullptr}};
        o.constraint.string_list = list.data();
    };
    stringOption(d[kOptSource], SANE_NAME_SCAN_SOURCE, SANE_TITLE_SCAN_SOURCE,
                 SANE_DESC_SCAN_SOURCE, m_sourceList);
    stringOption(d[kOptMode], SANE_NAME_SCAN_MODE, SANE_TITLE_SCAN_MODE, SANE_DESC_SCAN_MODE,
                 m_modeList);
    d[kOptResolution] = {SANE_NAME_SCAN_RESOLUTION,
                         SANE_TITLE_SCAN_RESOLUTION,
                         SANE_DESC_SCAN_RESOLUTION,
                         SANE_TYPE_INT,
                         SANE_UNIT_DPI,
                         sizeof(SANE_Word),
                         SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT,
                         SANE_CONSTRAINT_WORD_LIST,
                         {nullptr}};
    // Points into m_unit, including the length slot at its front.
    d[kOptResolution].constraint.word_list = m_unit.resolutions.data();
    d[kOptGeometryGroup] = {"", SANE_I18N("Geometry"), "",       SANE_TYPE_GROUP, SANE_UNIT_NONE, 0,
                            0,  SANE_CONSTRAINT_NONE,  {nullptr}};
    const auto area = [](SANE_Option_Descriptor& o, const char* name, const char* title,
                         const char* desc, const SANE_Range* range) {
        o = {name,
             title,
             desc,
             SANE_TYPE_FIXED,
             SANE_UNIT_MM,
             sizeof(SANE_Word),
             SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT,
             SANE_CONSTRAINT_RANGE,
             {nullptr}};
        o.constraint.range = range;
    };
    area(d[kOptTlX], SANE_NAME_SCAN_TL_X, SANE_TITLE_SCAN_TL_X, SANE_DESC_SCAN_TL_X, &m_xRange);
    area(d[kOptTlY], SANE_NAME_SCAN_TL_Y, SANE_TITLE_SCAN_TL_Y, SANE_DESC_SCAN_TL_Y, &m_yRange);
    area(d[kOptBrX], SANE_NAME_SCAN_BR_X, SANE_TITLE_SCAN_BR_X, SANE_DESC_SCAN_BR_X, &m_xRange);
    area(d[kOptBrY], SANE_NAME_SCAN_BR_Y, SANE_TITLE_SCAN_BR_Y, SANE_DESC_SCAN_BR_Y, &m_yRange);
}

const SANE_Option_Descriptor* ScanHandle::Descriptor(SANE_Int option) const
{
    if (option < 0 || option >= kOptCount)
        return nullptr;
    return &m_desc[option];
}

// ADF and ADF Duplex both lead to the first unit that is not the flatbed; the two differ only in
// the duplex flag sent with the scan. Without such a unit the result is the flatbed.
int ScanHandle::SourceUnit(const std::string& source) const
{
    if (source == kSourceFlatbed)
        return 0;
    for (int unit : m_units) {
        if (unit != 0)
            return unit;
    }
    return 0;
}

bool ScanHandle::SourceDuplex(const std::string& source) const
{
    return source == kSourceAdfDuplex;
}

int ScanHandle::PixelType() const
{
    if (m_mode == SANE_VALUE_SCAN_MODE_LINEART)
        return 0;
    if (m_mode == SANE_VALUE_SCAN_MODE_GRAY)
        return 1;
    return 2;
}

// Reads or sets one option. Setting is refused while a scan runs, reading is not. A value that had
// to be adjusted is written back into the caller's buffer and reported with SANE_INFO_INEXACT.
SANE_Status ScanHandle::Control(SANE_Int option, SANE_Action action, void* value, SANE_Int* info)
{
    if (info)
        *info = 0;
    if (option < 0 || option >= kOptCount || !value)
        return SANE_STATUS_INVAL;
    if (action == SANE_ACTION_GET_VALUE) {
        switch (option) {
        case kOptNumOptions:
            *static_cast<SANE_Word*>(value) = kOptCount;
            return SANE_STATUS_GOOD;
        case kOptSource:
        case kOptMode: {
            // Both strings come from the lists in the descriptors, so with the terminating zero
            // they fit a buffer of the announced size.
            const std::string& s = option == kOptSource ? m_source : m_mode;
            std::memcpy(value, s.c_str(), s.size() + 1);
            return SANE_STATUS_GOOD;
        }
        case kOptResolution:
            *static_cast<SANE_Word*>(value) = m_resolution;
            return SANE_STATUS_GOOD;
        case kOptTlX:
        case kOptTlY:
        case kOptBrX:
        case kOptBrY: {
            // Relies on the four area options being numbered in a row in this order: kOptBrX -
            // kOptTlX is 2, which picks m_brX. Setting them below uses the same order.
            const SANE_Fixed v[] = {m_tlX, m_tlY, m_brX, m_brY};
            *static_cast<SANE_Word*>(value) = v[option - kOptTlX];
            return SANE_STATUS_GOOD;
        }
        default:
            return SANE_STATUS_INVAL;
        }
    }
    if (action != SANE_ACTION_SET_VALUE)
        return SANE_STATUS_UNSUPPORTED; // no option is automatic
    if (m_scanning)
        return SANE_STATUS_DEVICE_BUSY;
    SANE_Int changed = SANE_INFO_RELOAD_PARAMS;
    switch (option) {
    case kOptSource:
    case kOptMode: {
        const std::vector<std::string>& names = option == kOptSource ? m_sourceNames : m_modeNames;
        const char* text = static_cast<const char*>(value);
        // Looks at no more than 256 characters; a longer text matches none of the names and is
        // refused.
        const std::string chosen(text, strnlen(text, 256));
        if (std::find(names.begin(), names.end(), chosen) == names.end())
            return SANE_STATUS_INVAL;
        if (option == kOptMode) {
            m_mode = chosen;
            break;
        }
        const int unit = SourceUnit(chosen);
        // The module has to be told only when the unit itself changes. Going from ADF to ADF
        // Duplex keeps the unit, so just the name is stored.
        if (unit != m_selectedUnit) {
            PlistPtr area = NewDict();
            DictSetInt(area.get(), "selectedFunctionalUnitType", unit);
            PlistPtr dict = NewDict();
            DictSet(dict.get(), "userScanArea", std::move(area));
            const HostReply reply = m_host.SetParameters(m_device.object, std::move(dict));
            if (reply.code != kICANoErr)
                return SANE_STATUS_IO_ERROR;
            m_selectedUnit = unit;
            // The new unit can have another size, other resolutions and other modes, so its
            // capabilities are read after the module has switched.
            const SANE_Status status = ReadUnit();
            if (status != SANE_STATUS_GOOD)
                return status;
            // Stored before the rebuild, which would otherwise check and keep the old source. The
            // frontend is then told to fetch all descriptors again.
            m_source = chosen;
            BuildOptions();
            changed |= SANE_INFO_RELOAD_OPTIONS;
        }
        m_source = chosen;
        break;
    }
    case kOptResolution: {
        const SANE_Word wanted = *static_cast<SANE_Word*>(value);
        m_resolution = wanted;
        BuildOptions(); // picks the nearest offered
        if (m_resolution != wanted) {
            changed |= SANE_INFO_INEXACT;
            *static_cast<SANE_Word*>(value) = m_resolution;
        }
        break;
    }
    case kOptTlX:
    case kOptTlY:
    case kOptBrX:
    case kOptBrY: {
        const SANE_Range& range = option == kOptTlX || option == kOptBrX ? m_xRange : m_yRange;
        SANE_Fixed v = *static_cast<SANE_Word*>(value);
        const SANE_Fixed clamped = std::clamp(v, range.min, range.max);
        if (clamped != v) {
            changed |= SANE_INFO_INEXACT;
            *static_cast<SANE_Word*>(value) = clamped;
        }
        // The pointers select the member to change. Only the range is enforced here; whether the
        // corners form a real area is checked in Start(), since a frontend sets them one at a
        // time.
        SANE_Fixed* fields[] = {&m_tlX, &m_tlY, &m_brX, &m_brY};
        *fields[option - kOptTlX] = clamped;
        break;
    }
    default:
        return SANE_STATUS_INVAL;
    }
    if (info)
        *info = changed;
    return SANE_STATUS_GOOD;
}

// With a page at hand its true size is reported; before that the numbers are an estimate from the
// options. Each page is a single frame, also in colour, so last_frame is always true.
SANE_Status ScanHandle::Parameters(SANE_Parameters* p) const
{
    if (!p)
        return SANE_STATUS_INVAL;
    p->last_frame = SANE_TRUE;
    if (m_haveCurrent) {
        p->format = m_current.format;
        p->depth = m_current.depth;
        p->pixels_per_line = m_current.width;
        p->lines = m_current.height;
        p->bytes_per_line = m_current.bytesPerLine;
        return SANE_STATUS_GOOD;
    }
    const int type = PixelType();
    // Millimetres in SANE's fixed point fall a hair short of what was set
    // (25.4 is stored as 25.39999...): the slack keeps a whole inch at 100
    // dpi 100 pixels, far below a pixel at any resolution.
    const auto pixels = [&](SANE_Fixed from, SANE_Fixed to) {
        // One inch is stored as about 25.399994 mm, which gives 99.99998 pixels at 100 dpi; the
        // slack makes it 100.01 and the cast 100, where it would otherwise cut to 99.
        return int((SANE_UNFIX(to) - SANE_UNFIX(from)) / kMmPerInch * m_resolution + 0.01);
    };
    const int width = pixels(m_tlX, m_brX);
    const int lines = pixels(m_tlY, m_brY);
    p->format = type == 2 ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
    p->depth = type == 0 ? 1 : 8;
    p->pixels_per_line = std::max(0, width);
    p->lines = std::max(0, lines);
    // A row of 2550 pixels takes 319 bytes in line art, 2550 in grey and 7650 in colour.
    p->bytes_per_line =
        type == 0 ? (p->pixels_per_line + 7) / 8 : p->pixels_per_line * (type == 2 ? 3 : 1);
    return SANE_STATUS_GOOD;
}

// Start() has to clear m_haveCurrent and set m_folder before this call: with a page still current,
// Parameters() would give that page's size instead of the chosen area, and the folder goes into
// the dictionary.
PlistPtr ScanHandle::ScanParameters() const
{
    const int type = PixelType();
    SANE_Parameters p{};
    Parameters(&p);
    const double toNative = m_unit.nativeResolution / kMmPerInch;
    PlistPtr a = NewDict();
    DictSet(a.get(), "ICAP_PIXELTYPE", ValueEntry(type));
    DictSet(a.get(), "ICAP_BITDEPTH", ValueEntry(type == 0 ? 1 : 8));
    DictSet(a.get(), "ICAP_XRESOLUTION", ValueEntry(m_resolution));
    DictSet(a.get(), "ICAP_YRESOLUTION", ValueEntry(m_resolution));
    DictSetInt(a.get(), "width", p.pixels_per_line);
    DictSetInt(a.get(), "height", p.lines);
    // Rounded, not cut: an offset of one inch comes out just below 300 at a native 300 dpi and
    // still has to become 300.
    DictSetInt(a.get(), "offsetX", std::int64_t(std::lround(SANE_UNFIX(m_tlX) * toNative)));
    DictSetInt(a.get(), "offsetY", std::int64_t(std::lround(SANE_UNFIX(m_tlY) * toNative)));
    DictSet(a.get(), "CAP_DUPLEXENABLED", ValueEntry(SourceDuplex(m_source) ? 1 : 0));
    DictSetInt(a.get(), "oddPageOrientation", 1);
    DictSetInt(a.get(), "evenPageOrientation", 1);
    DictSetString(a.get(), "ColorSyncMode",
                  type == 2 ? "scanner.reflective.RGB.positive"
                            : "scanner.reflective.Gray.positive");
    if (m_backend.BandData()) {
        // The module's data mode: it scans the whole flatbed in colour.
        DictSetBool(a.get(), "progressNotificationWithData", true);
    } else {
        // Page files keep the source, mode and area asked for.
        DictSetBool(a.get(), "progressNotificationNoData", true);
        DictSetString(a.get(), "document folder", m_folder);
        DictSetString(a.get(), "document name", "page");
        DictSetString(a.get(), "document format", kICAUTTypeRaw);
        DictSetString(a.get(), "document extension", "ica");
    }
    PlistPtr dict = NewDict();
    DictSet(dict.get(), "userScanArea", std::move(a));
    return dict;
}

// SANE calls this once for each page. The first call sets up and starts a job in the module; later
// calls find m_scanning set, skip that part and only fetch the next page, until NextPage() reports
// the end of the batch.
SANE_Status ScanHandle::Start()
{
    m_haveCurrent = false;
    m_readAt = 0;
    if (m_cancelRequested.exchange(false))
        Finish(); // the scan that was cancelled ends here; a new one starts
    if (!m_scanning) {
        // Checked before the folder is made, so an empty or reversed area leaves nothing to
        // remove.
        if (SANE_UNFIX(m_brX) <= SANE_UNFIX(m_tlX) || SANE_UNFIX(m_brY) <= SANE_UNFIX(m_tlY))
            return SANE_STATUS_INVAL;
        const char* tmp = std::getenv("TMPDIR");
        // Every job gets a new folder of its own, and Handle() accepts page files from there only.
        // A TMPDIR that is not an absolute path is ignored.
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/vxica-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return SANE_STATUS_IO_ERROR;
        m_folder = pattern;
        const HostReply reply = m_host.SetParameters(m_device.object, ScanParameters());
        if (reply.code != kICANoErr) {
            m_backend.Log("set parameters: " + std::to_string(reply.code));
            // m_scanning is not set yet, so Finish() would do nothing at this point; EndScan() is
            // called directly to remove the folder.
            EndScan();
            return reply.code == kICAInvalidScanErr ? SANE_STATUS_INVAL : MapStartCode(reply.code);
        }
        m_startId = m_host.SendStart(m_device.object);
        if (m_startId == 0) {
            EndScan();
            return SANE_STATUS_IO_ERROR;
        }
        // The state of the previous job is reset only here, once the new one is under way. Doing
        // it on each call would lose pages that are queued for the next start.
        m_scanning = true;
        m_startDone = false;
        m_startCode = 0;
        m_cancelled = false;
        m_deviceStatus = SANE_STATUS_GOOD;
        m_pagesDelivered = 0;
        m_ready.clear();
        m_assembling = SanePage{};
    }
    SANE_Status status = SANE_STATUS_GOOD;
    return NextPage(&status) ? SANE_STATUS_GOOD : status;
}

// Waits until a page is ready, the job has ended or a cancel came in. Ready pages go first, so
// pages that arrived before the job's end are all delivered before its result is looked at. False
// means that the job is over and its folder is gone, with the reason in status.
bool ScanHandle::NextPage(SANE_Status* status)
{
    for (;;) {
        // Taking the request with exchange makes sure that it ends one scan only and is not seen
        // again by the next.
        if (m_cancelRequested.exchange(false)) {
            Finish();
            *status = SANE_STATUS_CANCELLED;
            return false;
        }
        if (!m_ready.empty()) {
            m_current = std::move(m_ready.front());
            m_ready.erase(m_ready.begin());
            m_haveCurrent = true;
            m_readAt = 0;
            ++m_pagesDelivered;
            return true;
        }
        if (m_startDone) {
            // What is still queued came before the scan's end.
            HostNotification n;
            bool more = false;
            // A page found here sends the loop back to deliver it; the end is then reported by a
            // later call. As an example of that end, three delivered pages and kICANoErr give
            // SANE_STATUS_NO_DOCS, while no page and "ADF_JAM_MSG" give SANE_STATUS_JAMMED.
            while (m_host.NextNotification(0, &n)) {
                Handle(n);
                more = true;
            }
            if (more && !m_ready.empty())
                continue;
            // A job that ended well ends the batch; one that failed after
            // some pages says why at the next start, never "no more
            // documents" (which would pass a lost page off as the end).
            if (m_cancelled)
                *status = SANE_STATUS_CANCELLED;
            else if (m_startCode == kICANoErr && m_pagesDelivered > 0)
                *status = SANE_STATUS_NO_DOCS;
            else if (m_deviceStatus != SANE_STATUS_GOOD)
                *status = m_deviceStatus;
            else
                *status = m_startCode == kHostClosedErr ? SANE_STATUS_IO_ERROR
                                                        : MapStartCode(m_startCode);
            EndScan();
            return false;
        }
        // The wait is short so that the loop comes round to look for a cancel even when the module
        // is silent.
        Pump(250);
    }
}

// One step of a running scan: at most one notification is handled, then the answer to the start
// command is polled without waiting. That answer marks the end of the job, not its beginning.
void ScanHandle::Pump(int timeoutMs)
{
    HostNotification n;
    if (m_host.NextNotification(timeoutMs, &n))
        Handle(n);
    HostReply reply;
    // The answer is taken once; m_startDone keeps it from being awaited again.
    if (!m_startDone && m_host.Await(m_startId, 0, &reply)) {
        m_startDone = true;
        m_startCode = reply.code;
        m_backend.Log("scan ended: " + std::to_string(reply.code));
    }
}

// Acts on one notification: image bands are gathered into m_assembling, a finished page goes to
// m_ready, and a device error is kept for NextPage(). Other types are only answered. The answer
// comes last, after a page file has been read and removed.
void ScanHandle::Handle(HostNotification& n)
{
    plist_t dict = n.dict.get();
    const std::string type = StringValue(DictGet(dict, kICANotificationTypeKey)).value_or("");
    if (type == kICANotificationTypeScanProgressStatus) {
        plist_t image = DictGet(dict, kICANotificationImageKey);
        std::vector<std::uint8_t> bytes;
        if (DataValue(DictGet(image, kICAImageDataKey), &bytes)) {
            const auto get = [&](const char* key) {
                // A missing number becomes -1, which fails the test below.
                return IntValue(DictGet(image, key)).value_or(-1);
            };
            const std::int64_t w = get(kICAImageWidthKey), h = get(kICAImageHeightKey),
                               bpr = get(kICAImageBytesPerRowKey),
                               first = get(kICAImageDataStartRowKey),
                               rows = get(kICAImageDataNumberOfRowsKey);
            // All numbers come from the module and decide where memory is written, so the band has
            // to lie within the page and its rows within the data received. Only one byte per
            // pixel (grey) or three (colour) are accepted.
            const bool sound = w > 0 && h > 0 && w <= 100000 && h <= 100000 &&
                               (bpr == w || bpr == 3 * w) && first >= 0 && rows >= 0 &&
                               first + rows <= h &&
                               std::uint64_t(rows) * std::uint64_t(bpr) <= bytes.size();
            if (sound) {
                SanePage& page = m_assembling;
                // The first band, or one with other dimensions, begins a new page and discards
                // what was gathered before.
                if (page.width != int(w) || page.height != int(h) ||
                    page.bytesPerLine != int(bpr)) {
                    page = SanePage{};
                    page.width = int(w);
                    page.height = int(h);
                    page.bytesPerLine = int(bpr);
                    page.format =
                        bpr == 3 * w && w > 0 && bpr != w ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
                    // Filled with white, so rows that never arrive show up as blank paper.
                    page.data.assign(std::size_t(h) * std::size_t(bpr), 0xFF);
                }
                // Bands are placed by their start row, so they may come in any order or overlap:
                // with 300 bytes per row, 5 rows from row 10 put 1500 bytes at offset 3000.
                std::memcpy(page.data.data() + std::size_t(first) * std::size_t(bpr), bytes.data(),
                            std::size_t(rows) * std::size_t(bpr));
            } else {
                m_backend.Log("band data that does not fit its page: dropped");
            }
        }
    } else if (type == kICANotificationTypeScannerPageDone) {
        const auto document = StringValue(DictGet(dict, kICANotificationScannerDocumentNameKey));
        if (document) {
            // Only page files of this scan's own folder are read.
            const bool ours = !m_folder.empty() && document->rfind(m_folder + "/", 0) == 0 &&
                              document->find("/..") == std::string::npos;
            SanePage page;
            std::string why;
            if (ours && ReadIcaRawPage(*document, &page, &why))
                m_ready.push_back(std::move(page));
            else
                m_backend.Log("page file not read: " + (ours ? why : "outside the scan folder"));
            // Removed whether it could be read or not, so that a long batch does not fill the
            // disk. A path outside the folder is never touched.
            if (ours)
                ::unlink(document->c_str());
        } else if (!m_assembling.data.empty()) {
            // Without a document name the page is the one gathered from bands. Clearing
            // m_assembling makes the next page start blank even if it has the same size.
            m_ready.push_back(std::move(m_assembling));
            m_assembling = SanePage{};
        }
    } else if (type == kICANotificationTypeDeviceStatusError) {
        // A text in the user's language comes with its key.
        const auto key = StringValue(DictGet(dict, kVXNotificationStatusKey));
        m_deviceStatus = StatusOfSubtype(
            key ? *key : StringValue(DictGet(dict, kICANotificationSubtypeKey)).value_or(""));
    }
    // A cancel travels to the module as the answer to its notifications, which is why Finish()
    // goes on handling them.
    if (n.wantsReply)
        m_host.Reply(n.id,
                     m_cancelled || m_cancelRequested.load() ? kICAUserCanceledErr : kICANoErr);
}

// Copies the next part of the current page and moves m_readAt on. Once the page is used up each
// call gives SANE_STATUS_EOF until Start() brings the next one; without a page the call is
// invalid.
SANE_Status ScanHandle::Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int* length)
{
    if (!length || !data || maxLength < 0)
        return SANE_STATUS_INVAL;
    *length = 0;
    // Looked at before the data, so a cancel takes effect even when the rest of the page is
    // already in memory.
    if (m_cancelRequested.exchange(false)) {
        Finish();
        m_haveCurrent = false;
        return SANE_STATUS_CANCELLED;
    }
    if (!m_haveCurrent)
        return SANE_STATUS_INVAL;
    const std::size_t left = m_current.data.size() - m_readAt;
    if (left == 0)
        return SANE_STATUS_EOF;
    const std::size_t n = std::min(left, std::size_t(maxLength));
    std::memcpy(data, m_current.data.data() + m_readAt, n);
    m_readAt += n;
    *length = SANE_Int(n);
    return SANE_STATUS_GOOD;
}

// Cancels a running job and waits for its end; without one it returns at once. NextPage(), Read(),
// Start() and Close() all come here.
void ScanHandle::Finish()
{
    if (!m_scanning)
        return;
    // Set before the loop, so that each notification answered from now on carries the cancel.
    m_cancelled = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCancelWaitMs);
    // Ends when the module confirms, when the time is up or when the connection is lost.
    while (!m_startDone && std::chrono::steady_clock::now() < end && m_host.Connected())
        Pump(100);
    HostNotification n;
    // Empties the queue while m_folder is still set, so that nothing left of this job is taken for
    // part of the next one.
    while (m_host.NextNotification(0, &n))
        Handle(n);
    EndScan();
}

// Drops pages that were not delivered and removes the folder with its files. Clearing m_scanning
// allows options to be set again and makes the next Start() begin a new job.
void ScanHandle::EndScan()
{
    m_scanning = false;
    m_ready.clear();
    m_assembling = SanePage{};
    RemoveFolder(m_folder);
    m_folder.clear();
}

// ---- Backend ----

void Backend::Log(const std::string& line) const
{
    if (m_debug > 0)
        std::fprintf(stderr, "[vxica] %s\n", vx::EscapeForLog(line).c_str());
}

// The debug level is read before the configuration, so that the warnings found there can be
// printed. The module is not launched yet; that waits until devices are listed or opened.
SANE_Status Backend::Init(SANE_Int* versionCode)
{
    if (versionCode)
        *versionCode = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, 0, kBuild);
    const char* debug = std::getenv("SANE_DEBUG_VXICA");
    m_debug = debug ? std::atoi(debug) : 0;
    m_config = ReadVxicaConfig(std::getenv("SANE_CONFIG_DIR"));
    for (const std::string& w : m_config.warnings)
        Log("vxica.conf " + w);
    return SANE_STATUS_GOOD;
}

// The handles go first, because destroying one can still end its scan and close its session
// through m_host. The backend can be used again after another Init().
void Backend::Exit()
{
    m_handles.clear();
    m_host.reset();
    m_devices.clear();
    m_list.clear();
    m_saneDevices.clear();
    m_names.clear();
    m_models.clear();
}

// Returns the running module or launches a new one, null if that fails. A new module knows nothing
// of the old sessions, so after a lost connection all open handles are destroyed; Find() then no
// longer knows them and their calls fail as invalid.
IcaHost* Backend::Host()
{
    if (m_host && m_host->Connected())
        return m_host.get();
    m_handles.clear();
    m_host.reset();
    const std::string program =
        m_config.modulePath.empty() ? VXICA_MODULE_PATH : m_config.modulePath;
    std::string error;
    vx::LogFn log = [this](vx::LogLevel, std::string_view line) { Log(std::string(line)); };
    m_host = IcaHost::Launch(program, {}, log, &error);
    if (!m_host) {
        Log(error);
        return nullptr;
    }
    m_host->setTimeoutMs(m_timeoutMs);
    return m_host.get();
}

// Asks the module for its devices and rebuilds the list for SANE. Success replaces the strings and
// arrays behind an earlier list, so pointers from it are no longer valid. Open handles are not
// affected, as each keeps a HostDevice of its own.
SANE_Status Backend::Refresh(bool localOnly)
{
    IcaHost* host = Host();
    if (!host)
        return SANE_STATUS_IO_ERROR;
    std::vector<PlistPtr> named;
    for (const VxicaConfig::NetDevice& d : m_config.devices)
        named.push_back(NetworkDeviceParams(d.address, d.port, d.model));
    std::vector<HostDevice> devices;
    // The network search waits for answers for a few seconds.
    host->setTimeoutMs(m_timeoutMs + 30000);
    const HostReply reply =
        host->ListDevices(m_config.discoverNetwork && !localOnly, named, &devices);
    // Put back before the answer is checked, so an error does not leave the long limit in place.
    host->setTimeoutMs(m_timeoutMs);
    if (reply.code != kICANoErr) {
        Log("device list: " + std::to_string(reply.code));
        return SANE_STATUS_IO_ERROR;
    }
    m_devices = std::move(devices);
    m_names.clear();
    m_models.clear();
    for (const HostDevice& d : m_devices) {
        m_names.push_back(d.key);
        m_models.push_back(d.model.empty() ? d.name : d.model);
    }
    // The entries point into m_names and m_models, so both have to be complete first: a vector
    // that grows moves its strings and would leave the pointers dangling. In the same way m_list
    // takes addresses only once m_saneDevices is filled.
    m_saneDevices.clear();
    for (std::size_t i = 0; i < m_devices.size(); ++i)
        m_saneDevices.push_back(
            SANE_Device{m_names[i].c_str(), "Varnix", m_models[i].c_str(), "flatbed scanner"});
    m_list.clear();
    for (const SANE_Device& d : m_saneDevices)
        m_list.push_back(&d);
    m_list.push_back(nullptr);
    return SANE_STATUS_GOOD;
}

SANE_Status Backend::GetDevices(const SANE_Device*** list, SANE_Bool localOnly)
{
    if (!list)
        return SANE_STATUS_INVAL;
    const SANE_Status status = Refresh(localOnly == SANE_TRUE);
    if (status != SANE_STATUS_GOOD) {
        // A frontend that ignores the status still finds a valid, empty list; being static, it
        // outlives the call.
        static const SANE_Device* const kNone[] = {nullptr};
        *list = const_cast<const SANE_Device**>(kNone);
        return status;
    }
    *list = m_list.data();
    return SANE_STATUS_GOOD;
}

// An empty or null name opens the first device. The handle is stored for the caller only after the
// session is open and the options are built.
SANE_Status Backend::Open(SANE_String_Const name, SANE_Handle* handle)
{
    if (!handle)
        return SANE_STATUS_INVAL;
    const std::string wanted = name ? name : "";
    const auto find = [&]() -> const HostDevice* {
        for (const HostDevice& d : m_devices) {
            if (wanted.empty() || d.key == wanted)
                return &d;
        }
        return nullptr;
    };
    // Devices are listed again only if the module is not running or the name is not known, so
    // opening right after a listing needs no second search.
    if (!m_host || !m_host->Connected() || !find()) {
        const SANE_Status status = Refresh(false);
        if (status != SANE_STATUS_GOOD)
            return status;
    }
    // Looked up once more, since a refresh replaces the devices.
    const HostDevice* device = find();
    if (!device)
        return SANE_STATUS_INVAL;
    auto scan = std::make_unique<ScanHandle>(*this, *m_host, *device);
    const SANE_Status status = scan->Open();
    if (status != SANE_STATUS_GOOD)
        return status;
    *handle = scan.get();
    // From here on the backend owns the handle; the caller holds a plain pointer that Find()
    // checks on each call.
    m_handles.push_back(std::move(scan));
    return SANE_STATUS_GOOD;
}

// Only compares addresses and never looks behind the pointer it is given, so a closed handle can
// be passed in.
ScanHandle* Backend::Find(SANE_Handle handle) const
{
    for (const auto& h : m_handles) {
        if (h.get() == handle)
            return h.get();
    }
    return nullptr;
}

// Destroying the handle ends its scan and closes its session. An unknown handle matches nothing
// and is ignored.
void Backend::Close(SANE_Handle handle)
{
    m_handles.erase(std::remove_if(m_handles.begin(), m_handles.end(),
                                   [&](const auto& h) { return h.get() == handle; }),
                    m_handles.end());
}

Backend& TheBackend()
{
    // Created at the first call and shared by all entry points, since SANE's functions carry no
    // context of their own besides the handle.
    static Backend backend;
    return backend;
}

} // namespace vx::ica
