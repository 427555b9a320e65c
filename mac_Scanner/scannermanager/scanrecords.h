// The records that cross between a scan host (TWAIN data source, Image
// Capture module, panel-scan program) and the scan manager library, the scan
// phases reported with them, and the library's result codes. Fields are
// int32 unless a width is given; the host owns every record it passes in and
// the library never frees one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Four values for the gray (all channels), red, green and blue channels.
struct ST_CHANNEL
{
    std::int32_t gray;
    std::int32_t red;
    std::int32_t green;
    std::int32_t blue;
};

// A rectangle; ScanSetting::window is in 1/100 inch from the top-left corner
// of the scan area, ScanParaStruct::pixel_window in pixels.
struct ST_RECT
{
    std::int32_t top;
    std::int32_t left;
    std::int32_t bottom;
    std::int32_t right;
};

// The settings of one scan job, filled by the host.
struct ScanSetting
{
    std::int32_t rotation; // 0 none, 1 turn 90, 2 turn 270, 3 turn 180
    ST_CHANNEL bright;
    ST_CHANNEL contrast;
    ST_CHANNEL curver;
    std::int32_t gamma; // gamma x 10; 0 and 10 mean none
    std::int32_t threshold;
    std::int32_t isHalfTone;
    std::int32_t descreen;
    std::int32_t fade;
    std::int32_t autoCrop;
    std::int32_t autoDeskew;
    std::int32_t blankPage; // carried and logged only
    std::int32_t fillHole;  // carried and logged only
    std::int32_t autoDetectADFSize;
    std::int32_t topPixelToFill; // margins to whiten, 1/10 mm
    std::int32_t leftPixelToFill;
    std::int32_t bottomPixelToFill;
    std::int32_t rightPixelToFill;
    std::int32_t denoise;
    std::int32_t colorCorrection;
    std::int32_t paperSize; // paper index 0..57; 24 feeder auto size, 26 custom
    std::int32_t imageMerge;
    std::int32_t sideToSideScan;
    std::int32_t orientation;
    std::int32_t removeBackground;
    std::int32_t Resolution; // dpi, both directions
    std::int32_t Source;     // ScanSource
    std::int32_t DataType;   // carried and logged only
    std::int32_t ColorType;  // ScanColorType
    ST_RECT window;          // 1/100 inch; a negative left asks for feeder size detection
    unsigned char* data;     // optional host buffer for every processed row; may be null
};

enum ScanSource : std::int32_t
{
    kSourceFlatbed = 0,
    kSourceFeeder = 1,
    kSourceFeederDuplex = 2,
    kSourceManualDuplex = 3,
    kSourceAuto = 4,
};

enum ScanColorType : std::int32_t
{
    kColorBlackWhite = 0,
    kColorGray = 1,
    kColorRGB = 2,
    kColorAuto = 3,
};

// The library's working copy of a job, owned by the scan device.
struct ScanParaStruct
{
    ScanSetting setting;
    char pageFile[256]; // path of the current page file, NUL-terminated
    std::int32_t page;  // 0-based index over every page of the job
    std::int32_t scaned_source;
    std::int32_t rotation; // degrees of the current page: 0, 90, 180, 270
    std::int32_t side;
    ST_RECT pixel_window;
    std::int32_t dataType;
    std::int32_t bytesPerPixel;
    std::int32_t width, height, bytesPerRow;
    std::int64_t length;
    std::int32_t scanWidth, scanLines, scanBytesPerRow;
    std::int64_t scanLength;
    std::int32_t scanedWidth, scanedHeight, scanedBytesPerRow;
    std::int64_t scanedLength;
    std::int32_t windowWidth, windowHeight, windowBytesPerRow;
    std::int64_t windowLength;
    std::int32_t trans_dataType;
    std::int32_t dataOffset;
    std::int32_t wholePage;
    std::int32_t area;
    std::int32_t fillwhite;
    std::int32_t mLeftPixelToFill, mTopPixelToFill, mRightPixelToFill, mBottomPixelToFill;
    std::int32_t cancelDisabled;
};

// Data types of a band.
enum BandDataType : std::int32_t
{
    kBandRGB = 0,  // 24-bit red, green, blue
    kBandGray = 6, // 8-bit gray
    kBandBGR = 14, // 24-bit blue, green, red
    kBandJPEG = 15,
};

// One piece of image data; data is valid only during the call that carries it.
struct ScanedBandStruct
{
    std::int32_t dataType;
    std::int32_t side; // 0 front, 1 back
    std::int32_t linesDone;
    std::int32_t bytesPerPixel;
    std::int32_t width;
    std::int32_t lines;
    std::int64_t length;
    unsigned char* data;
};

struct ScanStruct
{
    ScanedBandStruct band;
    ScanParaStruct* para;
};

// Scan phases, in the order they occur (8 never does).
enum ScanPhase : int
{
    kPhaseSettingsAccepted = 1,
    kPhaseScanStarted = 2,
    kPhasePageStart = 3,
    kPhasePageData = 4,
    kPhasePageDone = 5,
    kPhaseReadLoopEnded = 6,
    kPhaseJobOk = 7,
    kPhaseJobOver = 9,
    kPhaseCancelled = 10,
    kPhaseTurnStack = 11,
    kPhaseTurnStackEnded = 12,
    kPhaseRowsReady = 13,
};

// Runs on the thread that called ScannerManager::scan.
using ScanPhaseCallback = int (*)(void* user, int phase, const ScanStruct* scan, long length);

// One finished page. filename is NUL-terminated within its 128 bytes.
struct ScanedImageStruct
{
    char filename[128];
    std::int32_t page;
    std::int32_t duplexSide;
    std::int32_t width;
    std::int32_t height;
    std::int32_t bytesPerRow;
    std::int64_t length;
    std::int32_t depth; // bytes per pixel
    std::int32_t dataType;
    std::int32_t resolution;
    std::int32_t colorType;
    unsigned char* data; // never set by the library
};

struct ScanedImagesStruct
{
    ScanedImageStruct image;                     // the page being built
    std::vector<ScanedImageStruct> images;       // every page in delivery order
    std::vector<ScanedImageStruct> images_front; // two-sided jobs, emptied at job end
    std::vector<ScanedImageStruct> images_back;
};

// A panel event: each field the unsigned value of one byte of the device's
// panel record.
struct ScanInterruptStruct
{
    std::int32_t resolution;
    std::int32_t colorType;
    std::int32_t paperType;
    std::int32_t fileType;
    std::int32_t source;
    std::int32_t isMergeScan;
};

// Runs on the library's interrupt thread.
using ScanInterruptCallback = int (*)(void* user, const ScanInterruptStruct* event);

// Result codes of the library.
enum ScanResult : int
{
    kScanOk = 0,
    kScanRefused = -1,
    kScanCancelled = 501,
    kScanError = 502,
    kScanTimeout = 503,
    kScanCoverOpen = 504,
    kScanAdfEmpty = 505,
    kScanAdfJam = 506,
    kScanBusy = 507,
    kScanUnreachable = 508,
    kScanNoAnswer = 509,
    kScanPaperSizeUnsupported = 510,
    kScanFlatbedCoverOpen = 511,
    kScanAdfUnsupported = 512,
    kScanNotReady = 513,
    kScanNoDiskSpace = 514,
    kScanPaperInAdf = 517,
    kScanDisabled = 519,
    kScanAdfMissPick = 520,
    kScanPageFileOpen = 2001,
    kScanPageFileRead = 2002,
};

// A low-level driver code as the library reports it; codes the map does not
// name pass through unchanged.
int MapLldResult(int lldCode);
// The text ScannerManager::scan logs for a result ("" for codes without one).
std::string_view ScanResultText(int code);

// Copies text into a fixed field of size bytes, cut to size - 1 bytes and
// always terminated (size 0: nothing written). Returns the bytes copied.
std::size_t CopyBounded(char* field, std::size_t size, std::string_view text);
