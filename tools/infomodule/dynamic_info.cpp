// PRINTER_DYNAMIC_INFO: printer status, active status codes, supplies and the
// current job, as the status monitor polls it while a job prints.
#include "tools/infomodule/info_decode.h"

#include "tools/infomodule/record_reader.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

namespace infomodule {

namespace {

using DynamicRecord = RecordReader<kDynamicInfoSize>;

// Byte offsets in the record; numbers little-endian.
constexpr std::size_t kDataCrc = 0;       // uint16
constexpr std::size_t kPrinterStatus = 2; // uint8
constexpr std::size_t kSleepTime[] = {3, 4, 5};
constexpr const char* kSleepTimeKey[] = {"sleep_time", "sleep_time2", "sleep_time3"};
constexpr std::pair<const char*, std::size_t> kRemains[] = {
    {"k_toner_remain", 6}, {"c_toner_remain", 7}, {"m_toner_remain", 8}, {"y_toner_remain", 9},
    {"k_drum_remain", 10}, {"c_drum_remain", 11}, {"m_drum_remain", 12}, {"y_drum_remain", 13},
};
// Bytes 14 to 21 carry nothing the module reports.
constexpr std::size_t kJobOwner = 22, kJobOwnerWidth = 32;
constexpr std::size_t kJobId = 54;                                    // uint32
constexpr std::size_t kJobSn = 58;                                    // uint16
constexpr std::size_t kJobStatus = 60;                                // uint16
constexpr std::size_t kJobType = 62, kJobCopies = 66, kJobPages = 70; // uint32
constexpr std::size_t kStatusTable = 74; // 20 items of int32 id, int32 argument
constexpr std::size_t kStatusItemSize = 8, kStatusItems = 20;
// Bytes 234 to 273 carry nothing the module reports.
constexpr std::size_t kErrorMode = 274, kDuplex = 275, kFinisherInstall = 276, kTrayInSet = 277;
constexpr std::size_t kSystemTime = 278; // int32
constexpr std::size_t kWatermarkFlag = 282, kWatermarkConfig = 283, kWatermarkLen = 284;
constexpr std::size_t kWatermarkData = 286, kWatermarkDataWidth = 64;
constexpr std::size_t kFingerConfig = 350, kFingerEnroll = 351, kFingerDelete = 352,
                      kFingerModeSt = 353;
constexpr std::size_t kFingerJobId = 354; // int32
constexpr std::size_t kJobDeleteReq = 358;
constexpr std::size_t kHostId = 360, kHostIdWidth = 32;
static_assert(kHostId + kHostIdWidth == kDynamicInfoSize);
static_assert(kStatusTable + kStatusItems * kStatusItemSize == 234);

// Minutes of idle time before the printer sleeps, by the index it reports.
std::optional<int> SleepMinutes(std::uint8_t index)
{
    static constexpr int kMinutes[] = {1, 5, 15, 30, 60, 480};
    if (index < 1 || index > 6) {
        return std::nullopt;
    }
    return kMinutes[index - 1];
}

// Status ids whose argument is a paper list or a paper weight; the status
// monitor looks their message up under "<name>_0x<argument>".
// (arg_name_map: a fixed table, so nothing needs building at load time.)
constexpr std::pair<std::uint32_t, const char*> arg_name_map[] = {
    {0x30102029, "paper_list"},   {0x3010202A, "paper_list"},   {0x3010202D, "paper_list"},
    {0x3010202E, "paper_list"},   {0x3010202B, "paper_weight"}, {0x3010202C, "paper_weight"},
    {0x30102030, "paper_weight"}, {0x30102031, "paper_weight"},
};

std::string HexText(const char* format, std::uint32_t a, std::uint32_t b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

std::optional<std::string_view> ArgumentName(std::uint32_t statusId)
{
    for (const auto& [id, name] : arg_name_map) {
        if (id == statusId) {
            return name;
        }
    }
    return std::nullopt;
}

void add_item_to_list(cJSON* list, std::int32_t id, std::int32_t argument, int* counter)
{
    if (id <= 0) {
        return;
    }
    CJsonPtr item(cJSON_CreateObject());
    if (!item) {
        throw std::bad_alloc();
    }
    const auto uid = static_cast<std::uint32_t>(id);
    const auto uarg = static_cast<std::uint32_t>(argument); // printed as its 32 bits
    AddText(item.get(), "status_id", HexText("0x%02X", uid));
    AddNumber(item.get(), "seq", *counter);
    if (const auto name = ArgumentName(uid)) {
        AddText(item.get(), "arg1", std::string(*name) + HexText("_0x%02X", uarg));
    } else if (argument > 0) {
        AddText(item.get(), "arg1", HexText("0x%X_0x%02X", uid, uarg));
    }
    AppendItem(list, std::move(item));
    ++*counter;
}

CJsonPtr DecodeDynamicInfo(const void* bytes, const PRINTER_CONFIG* config)
{
    const DynamicRecord record(bytes);
    CJsonPtr object(cJSON_CreateObject());
    if (!object) {
        return nullptr;
    }
    cJSON* o = object.get();
    AddNumber(o, "data_crc", record.U16(kDataCrc));
    AddNumber(o, "printer_status", record.U8(kPrinterStatus));
    for (std::size_t i = 0; i < std::size(kSleepTime); ++i) {
        if (const auto minutes = SleepMinutes(record.U8(kSleepTime[i]))) {
            AddNumber(o, kSleepTimeKey[i], *minutes);
        }
    }
    for (const auto& [key, offset] : kRemains) {
        AddNumber(o, key, record.U8(offset));
    }
    AddText(o, "job_owner", record.Text(kJobOwner, kJobOwnerWidth));
    AddNumber(o, "job_id", record.U32(kJobId));
    AddNumber(o, "job_sn", record.U16(kJobSn));
    AddNumber(o, "job_status", record.U16(kJobStatus));
    AddNumber(o, "job_type", record.U32(kJobType));
    AddNumber(o, "job_copies", record.U32(kJobCopies));
    AddNumber(o, "job_pages", record.U32(kJobPages));

    if (config) {
        // The host's record; the text is NUL-terminated by the host.
        const char* colorType =
            reinterpret_cast<const char*>(config) + PRINTER_CONFIG_COLOR_TYPE_OFFSET;
        AddText(o, "color_type", colorType);
    }

    // The list exists when slot 0 is in use; later empty slots are skipped,
    // and "seq" counts only the items written.
    const auto statusId = [&record](std::size_t i) {
        return record.I32(kStatusTable + i * kStatusItemSize);
    };
    const auto statusArg = [&record](std::size_t i) {
        return record.I32(kStatusTable + i * kStatusItemSize + 4);
    };
    if (statusId(0) != 0) {
        CJsonPtr list(cJSON_CreateArray());
        if (!list) {
            throw std::bad_alloc();
        }
        int counter = 0;
        for (std::size_t i = 0; i < kStatusItems; ++i) {
            if (statusId(i) != 0) {
                add_item_to_list(list.get(), statusId(i), statusArg(i), &counter);
            }
        }
        AddItem(o, "status_list", std::move(list));
    }

    AddNumber(o, "error_mode", record.U8(kErrorMode));
    AddNumber(o, "duplex", record.U8(kDuplex));
    AddNumber(o, "finisher_install_config", record.U8(kFinisherInstall));
    AddNumber(o, "tray_in_set_config", record.U8(kTrayInSet));
    AddNumber(o, "system_time", record.I32(kSystemTime));
    AddNumber(o, "watermark_flag", record.U8(kWatermarkFlag));
    AddNumber(o, "wartermark_config", record.U8(kWatermarkConfig));
    AddNumber(o, "wartermark_len", record.U8(kWatermarkLen));
    AddNumber(o, "finger_config", record.U8(kFingerConfig));
    AddNumber(o, "finger_encroll", record.U8(kFingerEnroll));
    AddNumber(o, "finger_delete", record.U8(kFingerDelete));
    AddNumber(o, "finger_mode_st", record.U8(kFingerModeSt));
    AddNumber(o, "finger_job_id", record.I32(kFingerJobId));
    AddNumber(o, "job_delete_req", record.U8(kJobDeleteReq));
    // The status text has always carried "finger_delete" three times, with one
    // value; JSON readers take the first, so the repeats are kept as they are.
    AddNumber(o, "finger_delete", record.U8(kFingerDelete));
    AddNumber(o, "finger_delete", record.U8(kFingerDelete));
    AddText(o, "wartermark_data", record.Text(kWatermarkData, kWatermarkDataWidth));
    AddText(o, "host_id", record.Text(kHostId, kHostIdWidth));
    return object;
}

} // namespace infomodule
