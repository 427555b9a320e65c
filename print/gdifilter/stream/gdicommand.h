// The command encoder of the printer data stream: the PJL lines that open and
// close a job and the binary GDI command records that frame every page.
//
// A GDI command record: byte 0 the lead byte 0x0B, byte 1 the record's total
// length (lead and checksum included), byte 2 the command code, then the
// fields, least significant byte first, and last a checksum that makes all
// bytes of the record add up to 0 modulo 256.
//
// The six entry points take a platform: 2 is this series' command set; 1 (an
// older command set) and 3 (a chunk stream, fields most significant byte
// first) are also known; any other platform writes nothing and returns 0.
// Entry points return 1 on success; on the first failed write they put their
// failure text in front of the job's error text and return 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "print/gdifilter/stream/jobstate.h"

namespace gdi {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kGdiLead = 0x0B;

// Two's complement of the 8-bit sum of the bytes.
std::uint8_t GetCmdCheckSum(const std::uint8_t* bytes, std::size_t length);
// A complete record: lead, length, code, fields, checksum.
Bytes MakeGdiCommand(std::uint8_t code, const Bytes& fields);

// Job parameters.
struct GDI_START_DOC_PARAM
{
    std::uint32_t jobId = 0;
    char title[32] = {};         // not used by the platform-2 records
    std::uint32_t flagWord1 = 0; // the job driver passes 0 in all four flag words
    std::uint8_t duplex = 0;     // 0x20 for duplex, else 0
    std::uint8_t fineMode = 0;   // 1: fine mode
    std::uint8_t constByte = 0x10;
    std::uint32_t bookletOption = 0; // VXBookletOption
    std::uint32_t flagWord2 = 0, flagWord3 = 0, flagWord4 = 0;
    std::uint8_t tonerSave = 0; // platform 1 only
    std::uint8_t density = 0;   // density level
};

// Page parameters.
struct GDI_START_PAGE_PARAM
{
    std::uint16_t paperSize = 0; // paper code
    std::uint16_t mediaType = 0;
    std::uint16_t resolutionX = 60, resolutionY = 60; // dpi / 10
    std::uint16_t tray = 0;
    std::uint16_t reserved1 = 0;
    std::uint16_t colorMode_feedEdge_marginUnit = 0; // 0x40: long-edge feed
    std::uint16_t reserved2 = 0;
    std::uint16_t copies = 1;
    std::uint16_t marginX = 0, marginY = 0;
    std::uint16_t pageNum = 0;
    std::uint16_t userPhyPgW = 0, userPhyPgH = 0;       // physical page, dots
    std::uint16_t userPrntAreaW = 0, userPrntAreaH = 0; // print area, pixels
    std::int32_t twoBitFlag = 0;
    std::uint8_t density = 0;
};

// Send-page parameters and the page data: rows of whlImgW pixels at 1 or 2
// bits a pixel (the small-office group's 2-bit pages: colour bit x whlImgW
// bits a row), no padding.
struct GDI_SEND_PAGE_PARAM
{
    std::uint8_t colorPlane = 0;
    std::uint8_t colorDepth = 0;
    std::uint8_t dataPacking = 0;
    std::uint8_t compression = 0x20;
    std::uint16_t whlImgW = 0, whlImgH = 0;
    std::uint16_t rasImgW = 0;
    std::uint64_t rasImgH = 0;
    std::uint32_t cmpImgBytes = 0;
    const std::uint8_t* data = nullptr;
    std::size_t dataBytes = 0; // bytes readable at data; checked against the page size
};
using PGDI_SEND_PAGE_PARAM = GDI_SEND_PAGE_PARAM*;

struct GDI_END_PAGE_PARAM
{
    std::int32_t pageNum = 0;
    std::int32_t duplex = 0;
    std::int32_t resolution = 60; // dpi / 10
    std::int32_t paperWidthMm = 0;
    std::int32_t density = 0;
};

struct GDI_END_DOC_PARAM
{
    std::int32_t pageCount = 0;
    std::int32_t duplex = 0;
};

// Records (platform 2 unless a platform is given).
Bytes GetFineModeCmd(bool fine);
Bytes GetJobSpecCmd(const GDI_START_DOC_PARAM& doc);
Bytes GetDensityCmd(std::uint8_t level);
// The toner record of "Varnix KR8555 Series" (36 bytes) or "Varnix
// KN0555-KN1555 Series" (40 bytes); empty for other groups.
Bytes GetTonerParamCmd(ModelGroup group);
Bytes GetPageSpecCmd(const JobState& job, const GDI_START_PAGE_PARAM& page, int platform);
Bytes GetCustomPaperCmd(const GDI_START_PAGE_PARAM& page, int platform);
// V = 1 for a blank page the filter inserts, else dots / 1000.
Bytes GetPageDotsCmd(std::uint32_t v);
Bytes GetRasterImageCmd(const GDI_SEND_PAGE_PARAM& send, std::uint32_t compressedSize);
inline const Bytes kEndPageCmd = {0x0B, 0x04, 0x18, 0xD9};
inline const Bytes kManualDuplexCmd = {0x0B, 0x04, 0x1B, 0xD6};
inline const Bytes kResetCmd = {0x0B, 0x04, 0x17, 0xDA};

// PJL texts.
inline constexpr std::string_view kPjlJobStart = "\033%-12345X@PJL\r\n";
inline constexpr std::string_view kPjlLanguageVersion = "@PJL LANGUAGEVERSION=1.0\r\n";
inline constexpr std::string_view kPjlEnterLanguage = "@PJL ENTER LANGUAGE=PL\r\n";
inline constexpr std::string_view kPjlEndOfJob = "\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X\r\n";
inline constexpr std::string_view kPjlEndOfJobSmallOffice =
    "\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X";

// "%02d:%02d:%02d:%02d:%04d\r\n": minute, hour, day of month, month, year.
std::string PjlJobTimeText(const std::tm& local);

// The last n characters of a UTF-8 text, never cut inside a character; a
// result shorter than 2 bytes falls back to the last 48 bytes (also cut on a
// character boundary).
std::string KeepLastChars(std::string_view text, std::size_t n);

// Makes a value safe inside a quoted PJL value: '"' becomes '\'', and CR, LF
// and the other control characters (ESC would start a universal exit) become
// spaces, so a title or user name cannot end the line or start a command.
std::string PjlSafeValue(std::string_view text);

// The small-office group's PJL job lines (JOBOWNER when withOwner, USERNAME,
// JOBNAME, and PINJOBNAME / JOBPASSWORD when PIN printing applies) from the
// filter's argument vector (argv[1] job id, [2] user, [3] title, [5] options).
// The result is replaced. 1 on success, 0 when argv lacks those arguments.
int BuildPjlJobLines(const JobState& job, const char* const* argv, int argc, std::string* result,
                     bool withOwner);

// The six entry points. argv / argc: the filter's argument vector.
int Prnt_StartDoc(JobState& job, const GDI_START_DOC_PARAM& doc, int platform,
                  const char* const* argv, int argc);
int Prnt_StartPage(JobState& job, const GDI_START_PAGE_PARAM& page, int platform);
// blank != 0 marks a page the filter inserted (its page-dots value is 1).
int Prnt_SendPage(JobState& job, const GDI_SEND_PAGE_PARAM& send, int platform, int blank);
int Prnt_EndPage(JobState& job, const GDI_END_PAGE_PARAM& end, int platform);
int Prnt_EndDoc(JobState& job, const GDI_END_DOC_PARAM& end, int platform);
int SendManualDuplexCmd(JobState& job, int platform);

// Platform 3 chunk: 16-byte header (total length, type, item count: 32 bits
// each; items length: 16 bits; all most significant first; then 5A 5A) and
// the data. Items are 12 bytes: 00 00 00 0C, id (16 bits), 01, 00, value (32).
Bytes MakeChunk(std::uint32_t type, std::uint32_t itemCount, const Bytes& data);
Bytes SetCmdParam(std::uint16_t id, std::uint32_t value);

} // namespace gdi
