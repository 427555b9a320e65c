/*
 * Looks up scanner models in a fixed table and derives from a record what the model supports, its
 * limits and its default settings. A record stores small list numbers that Pick turns into lists,
 * while Project branches on the project number. vendor_paser_scanSetting starts from the defaults
 * and overlays the choices made on the device's panel. The discovery functions pass each device
 * found through the same support check before listing it. The tables are constant, so returned
 * records and lists stay valid for the whole run and must not be freed.
 */
#include "mac_Scanner/scannermanager/devicetable.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mac_Scanner/scannermanager/discovery.h"
#include "platform/usb/vendorid.h"

namespace {

// The first row must stay first: it is the answer to every failed lookup, and isSupportModel
// recognises it by its address.
constexpr Struct_DeviceInfo kTable[] = {
    {"unknown device", -1, 7176, 11, 1, 1, 1, 3, 3, 2, 3},
    {"KS785N Series", 0x6300, 7176, 11, 1, 1, 0, 3, 3, 2, 3},
    {"KS785ADN Series", 0x6301, 7176, 11, 1, 1, 4, 3, 3, 2, 3},
    {"KS875ADN Series", 0x6302, 7176, 11, 1, 1, 4, 3, 3, 2, 3},
    {"KS785ADW Series", 0x6308, 7176, 11, 1, 1, 4, 3, 3, 2, 3},
    {"KS875ADW Series", 0x6309, 7176, 11, 1, 1, 4, 3, 3, 2, 3},
    {"KS785-N Series", 0x6314, 7176, 11, 1, 1, 0, 3, 3, 2, 3},
    {"KS785-ADN Series", 0x6315, 7176, 11, 1, 1, 4, 3, 3, 2, 3},
    {"KS875-ADN Series", 0x6316, 7176, 11, 1, 1, 4, 3, 3, 2, 3},
};

// Compared without case; "All Varnix Scanner" as the first entry admits every
// model with a table record.
constexpr const char* g_support_models[] = {
    "KS785N series",   "KS785ADN series", "KS875ADN series",  "KS785ADW series",
    "KS875ADW series", "KS785-N series",  "KS785-ADN series", "KS875-ADN series",
};

constexpr std::int32_t kRes0[] = {75, 150, 300, 600, 1200};
constexpr std::int32_t kRes1[] = {75, 150, 300, 600};
constexpr std::int32_t kRes2[] = {200, 300, 600, 1200};
constexpr std::int32_t kRes3[] = {200, 300, 600};
constexpr std::int32_t kRes4[] = {75, 150, 200, 300, 600, 1200};
constexpr std::int32_t kRes5[] = {75, 150, 200, 300, 600};
constexpr std::int32_t kRes6[] = {75, 100, 150, 200, 300, 600, 1200, 2400};
constexpr std::int32_t kRes7[] = {75, 100, 150, 200, 300, 600};
constexpr std::int32_t kRes8[] = {75, 100, 150, 200, 300, 600, 1200};

// The position of these lists matters to code below: lists 2 and 4 contain source 2, lists 3 and 5
// contain source 3, and vendor_support_duplex and vendor_diable_cancel_button test for those list
// numbers.
constexpr std::int32_t kSrc0[] = {0};
constexpr std::int32_t kSrc1[] = {0, 1};
constexpr std::int32_t kSrc2[] = {0, 1, 2};
constexpr std::int32_t kSrc3[] = {0, 1, 3};
constexpr std::int32_t kSrc4[] = {0, 1, 2, 4};
constexpr std::int32_t kSrc5[] = {0, 1, 3, 4};

constexpr std::int32_t kPaper0[] = {0, 3, 5, 6, 8, 25, 26};
constexpr std::int32_t kPaper1[] = {0, 3, 5, 6, 8, 10, 11};
constexpr std::int32_t kPaper2[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26};
constexpr std::int32_t kPaper3[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
constexpr std::int32_t kPaper4[] = {0, 3, 6, 8, 25, 26};
constexpr std::int32_t kPaper5[] = {0, 3, 6, 8, 10, 11};
constexpr std::int32_t kPaper6[] = {0, 3, 5, 6, 8, 10, 25, 26};

// Takes the length from the array itself, so a list's count cannot drift from its contents when
// values are added.
template <std::size_t N> constexpr IntList L(const std::int32_t (&a)[N]) { return {a, int(N)}; }

// A record's field is the position in this array. New lists belong at the end; reordering would
// silently change what existing models support. The same holds for kSources and kPapers.
constexpr IntList kResolutions[] = {L(kRes0), L(kRes1), L(kRes2), L(kRes3), L(kRes4),
                                    L(kRes5), L(kRes6), L(kRes7), L(kRes8)};
constexpr IntList kSources[] = {L(kSrc0), L(kSrc1), L(kSrc2), L(kSrc3), L(kSrc4), L(kSrc5)};
constexpr IntList kPapers[] = {L(kPaper0), L(kPaper1), L(kPaper2), L(kPaper3),
                               L(kPaper4), L(kPaper5), L(kPaper6)};

// Width x height in 1/100 inch by paper index.
constexpr std::int32_t kPaperSizes[58][2] = {
    {827, 1169},  {1169, 827}, {1169, 1653}, {583, 827},   {827, 583},  {413, 582},   {717, 1012},
    {1012, 717},  {850, 1100}, {1100, 850},  {850, 1402},  {850, 1300}, {1012, 1433}, {1100, 1700},
    {1063, 1535}, {728, 1024}, {1024, 728},  {550, 850},   {850, 550},  {683, 984},   {984, 683},
    {725, 1050},  {1050, 725}, {851, 1351},  {850, 1169},  {850, 1169}, {850, 1169},  {768, 1063},
    {1063, 768},  {354, 217},  {582, 413},   {1260, 1772}, {492, 693},  {693, 492},   {504, 717},
    {717, 504},   {512, 728},  {728, 512},   {531, 768},   {768, 531},  {551, 787},   {787, 551},
    {400, 600},   {600, 400},  {1100, 1400}, {800, 1000},  {1000, 800}, {387, 750},   {750, 387},
    {433, 866},   {866, 433},  {638, 902},   {902, 638},   {450, 638},  {638, 450},   {413, 950},
    {950, 413},   {827, 47},
};

template <std::size_t N> IntList Pick(const IntList (&lists)[N], int index)
{
    // A negative number selects the first list, while one past the end gives an empty list with a
    // null pointer, so callers must check the count before reading.
    if (index < 0)
        index = 0;
    if (std::size_t(index) >= N)
        return {nullptr, 0};
    return lists[index];
}

bool Project(const Struct_DeviceInfo* info, std::initializer_list<int> projects)
{
    // A null record belongs to no project. Callers can therefore pass one on and land in their
    // general branch.
    if (!info)
        return false;
    for (int p : projects) {
        if (info->project == p)
            return true;
    }
    return false;
}

} // namespace

const Struct_DeviceInfo* deviceTable(int* count)
{
    // The count is 9 and includes the fallback row, so a caller listing real models starts at
    // index 1.
    if (count)
        *count = int(std::size(kTable));
    return kTable;
}

const Struct_DeviceInfo* defaultDeviceInfo() { return &kTable[0]; }

bool vendor_support_autoColor(const Struct_DeviceInfo* info)
{
    return info && info->autoColor == 1;
}
IntList vendor_support_resolutions(const Struct_DeviceInfo* info)
{
    return info ? Pick(kResolutions, info->resolutions) : IntList{nullptr, 0};
}
IntList vendor_support_adf_resolutions(const Struct_DeviceInfo* info)
{
    return info ? Pick(kResolutions, info->adfResolutions) : IntList{nullptr, 0};
}
IntList vendor_support_sources(const Struct_DeviceInfo* info)
{
    return info ? Pick(kSources, info->sources) : IntList{nullptr, 0};
}
// List 0 holds source 0 alone; each later list adds at least source 1.
bool vendor_support_adf(const Struct_DeviceInfo* info) { return info && info->sources > 0; }
int vendor_support_duplex(const Struct_DeviceInfo* info)
{
    // Returns 1 for the lists with source 2, 2 for those with source 3 and 0 for the rest. A null
    // record takes the default through -1.
    switch (info ? info->sources : -1) {
    case 2:
    case 4:
        return 1;
    case 3:
    case 5:
        return 2;
    default:
        return 0;
    }
}
IntList vendor_support_papersizes(const Struct_DeviceInfo* info)
{
    return info ? Pick(kPapers, info->papers) : IntList{nullptr, 0};
}
IntList vendor_support_adf_papersizes(const Struct_DeviceInfo* info)
{
    return info ? Pick(kPapers, info->adfPapers) : IntList{nullptr, 0};
}
bool vendor_support_a3(const Struct_DeviceInfo* info) { return info && info->papers == 2; }
bool vendor_support_paperOrientation(const Struct_DeviceInfo* info)
{
    return vendor_support_a3(info);
}
bool vendor_support_a6(const Struct_DeviceInfo* info) { return info && info->papers < 4; }
bool vendor_support_legal(const Struct_DeviceInfo* info)
{
    // Paper lists 0 and 4 are the ones without paper 10, the 850 x 1402 size.
    return info && info->papers != 0 && info->papers != 4;
}
bool vendor_duplex_support_600dpi(const Struct_DeviceInfo* info)
{
    return info && !Project(info, {7697, 7698});
}
int vendor_diable_cancel_button(const Struct_DeviceInfo* info)
{
    return info && (info->sources == 3 || info->sources == 5) ? 1 : 0;
}
int vendor_max_wh(const Struct_DeviceInfo* info, int source, int* width, int* height)
{
    int w = 850, h = 1400;
    // Paper list 2 decides first, whatever the source. Otherwise only source 0 can lower the
    // height: with paper list 0 it gives 850 x 1169, while source 1 keeps 850 x 1400. Either
    // output pointer may be null.
    if (info && info->papers == 2) {
        w = 1169;
        h = 1700;
    } else if (source == 0 && info && (info->papers == 0 || info->papers == 4)) {
        h = 1169;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 0;
}
bool vendor_support_sidetosidescan(const Struct_DeviceInfo* info)
{
    return Project(info, {6789, 7176, 2670});
}
bool vendor_support_removeBackground(const Struct_DeviceInfo* info)
{
    return Project(info, {7698, 6789});
}
int vendor_default_gamma(const Struct_DeviceInfo* info)
{
    return Project(info, {9575, 7697}) ? 18 : 10;
}
int vendor_default_gamma_bw(const Struct_DeviceInfo* info)
{
    // Differs from vendor_default_gamma for 7688 and 7698, which get 3 here instead of 10, and for
    // 9575, which gets 10 instead of 18.
    if (Project(info, {7688, 7698}))
        return 3;
    return Project(info, {7697}) ? 18 : 10;
}
int vendor_default_halftone(const Struct_DeviceInfo*) { return 0; }
int vendor_default_threshold(const Struct_DeviceInfo* info)
{
    if (Project(info, {7688, 7698}))
        return 170;
    if (Project(info, {7697, 7877, 7176, 659, 1779, 2670}))
        return 127;
    // Also the value for a null record.
    return 72;
}
int vendor_default_papersize(const Struct_DeviceInfo* info)
{
    // Paper 1 is 1169 x 827, the turned form of paper 0. vendor_default_orientation uses the same
    // test, so the two defaults change together.
    return vendor_support_a3(info) ? 1 : 0;
}
int vendor_default_orientation(const Struct_DeviceInfo* info)
{
    return vendor_support_a3(info) ? 0 : 1;
}
char* vendor_ica_name(const Struct_DeviceInfo* info, char* buffer, std::size_t size)
{
    if (!buffer)
        return nullptr;
    // A zero size leaves no room even for the terminator, so the buffer is returned untouched.
    if (size == 0)
        return buffer;
    // Clears the bytes after the text as well; snprintf itself writes only up to the terminator.
    // Names that are too long are cut to size - 1 characters.
    std::memset(buffer, 0, size);
    const char* name = info && info->name ? info->name : "";
    std::snprintf(buffer, size, Project(info, {659}) ? "ZUMEK %s" : "Varnix %s", name);
    return buffer;
}
int vendor_project(const Struct_DeviceInfo* info) { return info ? info->project : 0; }

int vendor_get_default_scanSetting(const Struct_DeviceInfo* info, ScanSetting* setting)
{
    if (!setting)
        return -1;
    *setting = ScanSetting{};
    // The whole setting was reset just before, so nothing the caller stored in it survives. A null
    // info is accepted and gives threshold 72 and gamma 10.
    setting->ColorType = kColorRGB;
    setting->Resolution = 300;
    setting->window = {0, 0, 1169, 827};
    setting->topPixelToFill = setting->leftPixelToFill = 25;
    setting->bottomPixelToFill = setting->rightPixelToFill = 25;
    setting->colorCorrection = 2;
    setting->threshold = vendor_default_threshold(info);
    setting->gamma = vendor_default_gamma(info);
    setting->isHalfTone = 0;
    return 0;
}

int parse_papersize(int index, int* width, int* height)
{
    // 57 is the last row of the table. Any other index falls back to paper 0, 827 x 1169, so the
    // outputs are always usable.
    const std::int32_t* size = index >= 0 && index <= 57 ? kPaperSizes[index] : kPaperSizes[0];
    if (width)
        *width = size[0];
    if (height)
        *height = size[1];
    return 0;
}

namespace {

// Panel file type -> (host file-format index, merge flag; -1 keeps the flag).
struct FileTypeRule
{
    int fileType;
    int merge;
};

// Panel codes a project does not know leave the switch and reach the last return, which chooses by
// the current merge flag. For 7176, panel 4 gives type 2 with merging off, while panel 6 gives
// type 4 if merging is on and 1 if not.
FileTypeRule PanelFileType(const Struct_DeviceInfo* info, int panel, int merging)
{
    constexpr int keep = -1;
    const bool groupA = Project(info, {7578, 7877, 659});
    const bool p7688 = Project(info, {7688});
    const bool groupB = Project(info, {7697, 7698});
    switch (panel) {
    case 0:
        return {1, 0};
    case 1:
        return {0, 0};
    case 2:
        return {4, groupB ? keep : 1};
    case 3:
        // For group A, panel 3 has no type of its own; type 5 is reached through panel 4 instead.
        if (!groupA)
            return {5, groupB ? keep : 1};
        break;
    case 4:
        if (groupA)
            return {5, 1};
        if (!p7688)
            return {2, 0};
        break;
    case 5:
        if (!groupA && !p7688)
            return {3, 0};
        break;
    case 6:
        if (groupB)
            return {1, 1};
        break;
    case 7:
        if (groupB)
            return {6, keep};
        break;
    default:
        break;
    }
    // The merge flag is kept here because the file type was chosen to fit it.
    return {merging ? (groupA ? 5 : 4) : 1, keep};
}

int PanelPaper(const Struct_DeviceInfo* info, int code)
{
    static constexpr int kShort[] = {0, 3, 4, 6, 25, 8, 29, 10, 11, 19, 5};
    static constexpr int kLong[] = {0,  3,  4,  6, 25, 8,  29, 10, 11, 19, 2,  12, 7,  5,  30, 17,
                                    18, 21, 26, 9, 13, 14, 15, 16, 28, 1,  31, 20, 23, 24, 22, 27};
    // Panels number papers in two ways, so one code can mean different sizes: code 10 is paper 5
    // in the short table and paper 2 in the long one. Codes outside the short table become paper
    // 0.
    if (Project(info, {7578, 7688, 7697, 7698, 7877, 659}))
        return code >= 1 && code <= 10 ? kShort[code] : 0;
    if (code >= 1 && code <= 31)
        return kLong[code];
    // From 32 on, panel codes and paper indexes are the same; 57 is the last row of kPaperSizes.
    if (code >= 32 && code <= 57)
        return code;
    return 0;
}

} // namespace

int vendor_paser_scanSetting(const Struct_DeviceInfo* info, ScanInterruptStruct* event,
                             ScanSetting* setting)
{
    if (!event)
        return -1;
    const FileTypeRule rule = PanelFileType(info, event->fileType, event->isMergeScan);
    // The event is rewritten in place, so it must be passed only once. Panel type 0 becomes 1, and
    // a second call would read that 1 as a panel code and turn it into 0.
    event->fileType = rule.fileType;
    if (rule.merge >= 0)
        event->isMergeScan = rule.merge;
    // A null setting is not an error: the event has already been translated, which is all such a
    // caller gets.
    if (vendor_get_default_scanSetting(info, setting) != 0)
        return 0;
    // Has to follow the rewriting above, so that the setting receives the merge flag the file type
    // demands and not the one the panel sent.
    setting->imageMerge = event->isMergeScan;
    if (event->colorType == 1) {
        setting->ColorType = kColorGray;
    } else if (event->colorType == 0) {
        setting->ColorType = kColorBlackWhite;
        // Replaces the general gamma from the defaults, which stays in force for gray and colour.
        setting->gamma = vendor_default_gamma_bw(info);
    } else {
        setting->ColorType = kColorRGB;
    }
    // Chooses between two panel numberings. Resolution code 2 means 300 in the short table and 200
    // in the long one, and source code 0 means source 0 or 4. Codes outside a table fall back to
    // 300 and source 0.
    const bool shortLists = Project(info, {7688, 7697, 7698});
    static constexpr int kResShort[] = {75, 150, 300, 600};
    static constexpr int kResLong[] = {75, 150, 200, 300, 600};
    static constexpr int kSrcShort[] = {0, 1, 3, 2};
    static constexpr int kSrcLong[] = {4, 0, 1, 3, 2, 2, 2, 2};
    const int r = event->resolution;
    if (shortLists)
        setting->Resolution = r >= 0 && r < 4 ? kResShort[r] : 300;
    else
        setting->Resolution = r >= 0 && r < 5 ? kResLong[r] : 300;
    const int s = event->source;
    if (shortLists)
        setting->Source = s >= 0 && s < 4 ? kSrcShort[s] : 0;
    else
        setting->Source = s >= 0 && s < 8 ? kSrcLong[s] : 0;
    setting->paperSize = PanelPaper(info, event->paperType);
    // The window starts at 0, 0 from the defaults, so the paper's width and height serve directly
    // as its right and bottom edges.
    parse_papersize(setting->paperSize, &setting->window.right, &setting->window.bottom);
    // For these projects paper 25 opens the window to 1169 x 1700 instead of the 850 x 1169 in the
    // table. It must come after parse_papersize, which would overwrite it.
    if (Project(info, {2670, 7176}) && setting->paperSize == 25) {
        setting->window.right = 1169;
        setting->window.bottom = 1700;
    }
    return 0;
}

const Struct_DeviceInfo* get_deviceInfo(const char* name)
{
    if (name) {
        for (const Struct_DeviceInfo& row : kTable) {
            // Case is ignored. A null or unknown name ends at the fallback row, so the result is
            // never null.
            if (::strcasecmp(row.name, name) == 0)
                return &row;
        }
    }
    return defaultDeviceInfo();
}

const Struct_DeviceInfo* get_deviceInfo(int pid, int vid)
{
    if (vid == vx::usb::kMakerVendorId) {
        // Starts at 1 to skip the fallback row, whose pid of -1 is not a real product id. Under
        // another vendor id, even a known pid gives the fallback.
        for (std::size_t i = 1; i < std::size(kTable); ++i) {
            if (kTable[i].pid == pid)
                return &kTable[i];
        }
    }
    return defaultDeviceInfo();
}

int getModelName(char* buffer, std::size_t size, int pid, int vid)
{
    const Struct_DeviceInfo* info = get_deviceInfo(pid, vid);
    // Unknown ids are not a failure: the buffer then receives the fallback row's name and the
    // result is 0.
    if (!info->name || !buffer)
        return -1;
    CopyBounded(buffer, size, info->name);
    return 0;
}

bool isSupportModel(const char* name)
{
    const Struct_DeviceInfo* info = get_deviceInfo(name);
    // Needs to stay ahead of the comparisons below: a null name gets the fallback record and
    // leaves here, before strcasecmp could receive it.
    if (info == defaultDeviceInfo())
        return false;
    if (std::strcmp(g_support_models[0], "All Varnix Scanner") == 0)
        return true;
    // A record alone is not enough; the model must be listed here as well. This allows a model to
    // be switched off without removing its row.
    for (const char* model : g_support_models) {
        if (::strcasecmp(model, name) == 0)
            return true;
    }
    return false;
}

// Unknown ids yield the fallback row's name, which isSupportModel rejects.
bool isSupportVidPid(int pid, int vid) { return isSupportModel(get_deviceInfo(pid, vid)->name); }

namespace {
constexpr int kMaxListed = 10;
}

const Struct_DeviceInfo* find_deviceInfo(std::uint32_t locationID, const DiscoveryEnv& env)
{
    // Callers get this record, not null, when nothing supported sits at the location.
    const Struct_DeviceInfo* found = defaultDeviceInfo();
    usb_findDevices(
        [&](int pid, int vid, std::uint32_t location) {
            if (location == locationID && isSupportVidPid(pid, vid)) {
                found = get_deviceInfo(pid, vid);
                // Returning false asks the walk to stop, since one match is enough.
                return false;
            }
            return true;
        },
        env);
    return found;
}

int foundUsbDevices(Struct_Device* devices, int max, int* count, const DiscoveryEnv& env)
{
    if (!devices || !count || max <= 0)
        return -1;
    // Even a larger array receives at most 10 entries.
    const int limit = max < kMaxListed ? max : kMaxListed;
    *count = 0;
    return usb_findDevices(
        [&](int pid, int vid, std::uint32_t location) {
            // Guards the array in case the callback is called once more after it has returned
            // false.
            if (*count >= limit)
                return false;
            if (isSupportVidPid(pid, vid)) {
                // The count is also the next free index, so entries stay dense and unsupported
                // devices leave no gaps.
                Struct_Device& d = devices[(*count)++];
                d = Struct_Device{};
                d.type = kDeviceTypeUsb;
                d.info = get_deviceInfo(pid, vid);
                d.usb.pid = pid;
                d.usb.vid = vid;
                d.usb.locationID = location;
            }
            // Stops as soon as the last place is filled, without waiting for another device.
            return *count < limit;
        },
        env);
}

int foundNetDevices(Struct_Device* devices, int max, int* count, const DiscoveryEnv& env)
{
    if (!devices || !count || max <= 0)
        return -1;
    const int limit = max < kMaxListed ? max : kMaxListed;
    *count = 0;
    // Unlike the USB search, the result of the walk is not passed on: with valid arguments this
    // returns 0, and an empty network shows only as a count of 0.
    bonjour_findDevices(
        [&](const BonjourStruct& service) {
            if (*count >= limit)
                return 0;
            // Network devices carry no ids here, so the announced model name both decides support
            // and finds the record.
            if (isSupportModel(service.model)) {
                Struct_Device& d = devices[(*count)++];
                d = Struct_Device{};
                d.type = kDeviceTypeNet;
                d.info = get_deviceInfo(service.model);
                CopyBounded(d.ip, sizeof d.ip, service.ipv4);
            }
            return *count < limit ? 1 : 0;
        },
        env);
    return 0;
}
