// The TWAIN 1.9 declarations a data source and a host speak through the
// source manager: the basic types, the records of the triplets and the
// public constant values. Records keep natural alignment on x86-64 (the
// layout the data source's hosts were built with): pointers and handles are
// 8 bytes, and the layout checks at the end of this header hold every size
// and offset to it.
//
// Text fields (TW_STR32 ...) hold Pascal strings: a length byte, then the
// characters, padded with NUL bytes to the field's width. PascalText and
// SetPascal below read and write them; never print one with "%s".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/twain/handles.h"

// ---- basic types ----
typedef std::int8_t TW_INT8;
typedef std::int16_t TW_INT16;
typedef std::int32_t TW_INT32;
typedef std::uint8_t TW_UINT8;
typedef std::uint16_t TW_UINT16;
typedef std::uint32_t TW_UINT32;
typedef std::uint16_t TW_BOOL;
typedef void* TW_MEMREF;
typedef Handle TW_HANDLE;

// Each width is one length byte plus the characters, so a TW_STR32 takes 34 bytes and holds at
// most 33 characters, and a TW_STR255 takes 256 and holds 255. These are array types: passed as a
// plain function parameter they decay to char* and lose the width that PascalText and SetPascal
// deduce.
typedef char TW_STR32[34];
typedef char TW_STR64[66];
typedef char TW_STR128[130];
typedef char TW_STR255[256];

// ---- records ----
struct TW_FIX32
{
    // The value is Whole + Frac / 65536, and Frac counts upwards even below zero: 8.5 is Whole 8,
    // Frac 32768, while -1.5 is Whole -2, Frac 32768.
    TW_INT16 Whole;
    TW_UINT16 Frac;
};

// Four edges, not an origin and a size: the width is Right - Left. A letter page in inches has
// Right 8.5 and Bottom 11 when Left and Top are 0.
struct TW_FRAME
{
    TW_FIX32 Left;
    TW_FIX32 Top;
    TW_FIX32 Right;
    TW_FIX32 Bottom;
};

// Nothing in here is wider than 2 bytes, so there is no padding: 4 * 2 + 34 = 42 bytes.
struct TW_VERSION
{
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};

// Id is a full pointer, so the record aligns to 8 bytes. The last text ends at 128 + 34 = 162 and
// the size rounds up to 168.
struct TW_IDENTITY
{
    TW_MEMREF Id; // assigned by the source manager
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    // DG_ bits combined with OR: a party that speaks control and image triplets has 0x0001 |
    // 0x0002 = 3. Two bytes of padding precede this field.
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};
typedef TW_IDENTITY* pTW_IDENTITY;

// Capability containers, stored in a Handle (TW_CAPABILITY::hContainer).
// ItemList is variable: an enumeration of n items of size s takes
// n * s + 20 bytes, an array n * s + 12.
struct TW_ONEVALUE
{
    // A TWTY_ value that tells how to read Item. Two bytes of padding follow it here and in the
    // other containers.
    TW_UINT16 ItemType;
    // A 4-byte slot whatever the type: a TW_FIX32 fills it exactly, while a TW_FRAME (16 bytes) or
    // a TW_STR32 (34 bytes) does not fit.
    TW_UINT32 Item;
};

// A list of choices with two of them marked. Item k starts at byte 16 + k * s, so three 16-bit
// items occupy bytes 16 to 21 of a block of 3 * 2 + 20 = 26 bytes.
struct TW_ENUMERATION
{
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    // This and DefaultIndex are positions in ItemList counted from 0, not item values, so both
    // must stay below NumItems.
    TW_UINT32 CurrentIndex;
    TW_UINT32 DefaultIndex;
    // Declared with one byte only to name where the items begin. They are packed at their own size
    // with no padding between them, so reach them by byte offset from here.
    TW_UINT8 ItemList[1];
};

// A plain list with no current or default entry. Its items start at byte 8, not 16 as in an
// enumeration, so code that walks one cannot be reused on the other without changing the offset.
struct TW_ARRAY
{
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT8 ItemList[1];
};

// Evenly spaced values: MinValue 100, MaxValue 600 and StepSize 100 stand for six of them. All
// five numbers have the type ItemType names, so for TWTY_FIX32 each slot holds the bits of a
// TW_FIX32, not an integer.
struct TW_RANGE
{
    TW_UINT16 ItemType;
    TW_UINT32 MinValue;
    TW_UINT32 MaxValue;
    TW_UINT32 StepSize;
    TW_UINT32 DefaultValue;
    TW_UINT32 CurrentValue;
};

// ConType (TWON_...) tells which container record lies in the block behind hContainer. Look at it
// before casting the block, because the records differ in where their fields start.
struct TW_CAPABILITY
{
    TW_UINT16 Cap;
    TW_UINT16 ConType;
    TW_HANDLE hContainer;
};

struct TW_IMAGEINFO
{
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    TW_INT32 ImageWidth;  // pixels
    TW_INT32 ImageLength; // rows
    TW_INT16 SamplesPerPixel;
    // A fixed array of which the first SamplesPerPixel entries count: 8-bit RGB has
    // SamplesPerPixel 3, entries 8, 8, 8 and BitsPerPixel 24.
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
};

struct TW_IMAGELAYOUT
{
    TW_FRAME Frame; // inches unless ICAP_UNITS says otherwise
    TW_UINT32 DocumentNumber;
    TW_UINT32 PageNumber;
    TW_UINT32 FrameNumber;
};

// A buffer and who owns it. Flags must be read first, since the same TheMem field is either the
// data's address or a Handle that has to be dereferenced once more.
struct TW_MEMORY
{
    TW_UINT32 Flags; // TWMF_...
    TW_UINT32 Length;
    TW_MEMREF TheMem; // a pointer, or a Handle with TWMF_HANDLE
};

// One piece of an image: Columns by Rows pixels whose top left corner sits at XOffset, YOffset of
// the whole picture. Memory describes the buffer that holds the piece, BytesWritten how much of it
// was filled.
struct TW_IMAGEMEMXFER
{
    TW_UINT16 Compression;
    // The distance from one row to the next, which may include padding. Step through the buffer
    // with this, not with a width computed from Columns: 100 one-bit pixels need 13 bytes, but a
    // source may use 16.
    TW_UINT32 BytesPerRow;
    TW_UINT32 Columns;
    TW_UINT32 Rows;
    TW_UINT32 XOffset;
    TW_UINT32 YOffset;
    TW_UINT32 BytesWritten;
    TW_MEMORY Memory;
};

// Buffer sizes in bytes that the source proposes for memory transfers; the host picks its buffer
// between the minimum and the maximum.
struct TW_SETUPMEMXFER
{
    TW_UINT32 MinBufSize;
    TW_UINT32 MaxBufSize;
    TW_UINT32 Preferred;
};

struct TW_PENDINGXFERS
{
    TW_UINT16 Count;
    // Both names share the same 4 bytes at offset 4, so storing one replaces the other.
    union
    {
        TW_UINT32 EOJ;
        TW_UINT32 Reserved;
    };
};

// The two TW_BOOLs are 2 bytes each, so 4 bytes of padding come before the 8-byte hParent.
struct TW_USERINTERFACE
{
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
};

struct TW_STATUS
{
    TW_UINT16 ConditionCode;
    TW_UINT16 Reserved;
};

// The host passes its event in pEvent, and the source answers in TWMessage, with MSG_NULL when it
// has nothing to tell.
struct TW_EVENT
{
    TW_MEMREF pEvent;
    TW_UINT16 TWMessage;
};

// The record of DAT_CALLBACK. A host registers CallBackProc (a DSMENTRYPROC)
// with MSG_REGISTER_CALLBACK; a data source sends Message to its host with
// MSG_INVOKE_CALLBACK.
struct TW_CALLBACK
{
    // Kept as an untyped pointer: cast it back to DSMENTRYPROC before calling, as any other
    // signature would misplace the arguments.
    TW_MEMREF CallBackProc;
    // Only 32 bits wide, so a 64-bit pointer does not fit. A host that needs one back can pass an
    // index or key and look it up.
    TW_UINT32 RefCon;
    // Signed, unlike the MSG_ constants. The standard messages lie below 0x8000 and keep their
    // value in it, but one from 0x8000 up would turn negative and must be cast to TW_UINT16 before
    // comparing.
    TW_INT16 Message;
};

// The entry points: the source manager's, a data source's, and the callback
// a host registers (called with the source's identity as origin, the host's
// as destination, DG_CONTROL, DAT_NULL, the message and the RefCon).
typedef TW_UINT16 (*DSMENTRYPROC)(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg,
                                  TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
// One parameter shorter than DSMENTRYPROC: there is no destination, because the call has already
// reached the source it is meant for. The two types are not interchangeable.
typedef TW_UINT16 (*DSENTRYPROC)(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                 TW_MEMREF data);

// ---- constants (public TWAIN 1.9 values) ----
// Data groups
constexpr TW_UINT32 DG_CONTROL = 0x0001;
// Data groups are single bits, so that SupportedGroups can hold several; a triplet names just one.
constexpr TW_UINT32 DG_IMAGE = 0x0002;
constexpr TW_UINT32 DG_AUDIO = 0x0004;

// Data argument types
constexpr TW_UINT16 DAT_NULL = 0x0000;
constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
constexpr TW_UINT16 DAT_EVENT = 0x0002;
constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
constexpr TW_UINT16 DAT_PARENT = 0x0004;
constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
constexpr TW_UINT16 DAT_SETUPFILEXFER = 0x0007;
constexpr TW_UINT16 DAT_STATUS = 0x0008;
constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
constexpr TW_UINT16 DAT_XFERGROUP = 0x000a;
constexpr TW_UINT16 DAT_CUSTOMDSDATA = 0x000c;
constexpr TW_UINT16 DAT_DEVICEEVENT = 0x000d;
constexpr TW_UINT16 DAT_FILESYSTEM = 0x000e;
constexpr TW_UINT16 DAT_PASSTHRU = 0x000f;
constexpr TW_UINT16 DAT_CALLBACK = 0x0010;
// The image group's own types start here, at 0x0101. They go with DG_IMAGE, while the numbers
// below 0x0100 go with DG_CONTROL, apart from DAT_NULL, which carries no data.
constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
constexpr TW_UINT16 DAT_IMAGEFILEXFER = 0x0105;
constexpr TW_UINT16 DAT_CIECOLOR = 0x0106;
constexpr TW_UINT16 DAT_GRAYRESPONSE = 0x0107;
constexpr TW_UINT16 DAT_RGBRESPONSE = 0x0108;
constexpr TW_UINT16 DAT_JPEGCOMPRESSION = 0x0109;
constexpr TW_UINT16 DAT_PALETTE8 = 0x010a;
constexpr TW_UINT16 DAT_EXTIMAGEINFO = 0x010b;
// Values from here up are left to each vendor, so the same number can mean different things in two
// sources.
constexpr TW_UINT16 DAT_CUSTOMBASE = 0x8000;

// Messages
constexpr TW_UINT16 MSG_NULL = 0x0000;
constexpr TW_UINT16 MSG_GET = 0x0001;
constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
constexpr TW_UINT16 MSG_SET = 0x0006;
constexpr TW_UINT16 MSG_RESET = 0x0007;
constexpr TW_UINT16 MSG_QUERYSUPPORT = 0x0008;
// This and the three messages after it are notices from a source to its host, not operations that
// a host requests.
constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
constexpr TW_UINT16 MSG_CLOSEDSOK = 0x0103;
constexpr TW_UINT16 MSG_DEVICEEVENT = 0x0104;
constexpr TW_UINT16 MSG_CHECKSTATUS = 0x0201;
constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
constexpr TW_UINT16 MSG_OPENDS = 0x0401;
constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
constexpr TW_UINT16 MSG_USERSELECT = 0x0403;
constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
constexpr TW_UINT16 MSG_ENABLEDSUIONLY = 0x0503;
constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
constexpr TW_UINT16 MSG_STOPFEEDER = 0x0702;
// The host's half of the DAT_CALLBACK exchange; MSG_INVOKE_CALLBACK is the source's half.
constexpr TW_UINT16 MSG_REGISTER_CALLBACK = 0x0902;
constexpr TW_UINT16 MSG_INVOKE_CALLBACK = 0x0903;

// Return codes
constexpr TW_UINT16 TWRC_SUCCESS = 0;
// Says only that the operation failed. The reason is a TWCC_ value, which the caller fetches with
// DG_CONTROL, DAT_STATUS, MSG_GET.
constexpr TW_UINT16 TWRC_FAILURE = 1;
constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
constexpr TW_UINT16 TWRC_CANCEL = 3;
// Answers MSG_PROCESSEVENT: the event belonged to the source and the host must not handle it
// again. With TWRC_NOTDSEVENT the host handles it as usual.
constexpr TW_UINT16 TWRC_DSEVENT = 4;
constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
// A transfer that completed reports this value, not TWRC_SUCCESS, so a test for success alone
// would take a finished image for an error.
constexpr TW_UINT16 TWRC_XFERDONE = 6;
constexpr TW_UINT16 TWRC_ENDOFLIST = 7;
constexpr TW_UINT16 TWRC_INFONOTSUPPORTED = 8;
constexpr TW_UINT16 TWRC_DATANOTAVAILABLE = 9;

// Condition codes
constexpr TW_UINT16 TWCC_SUCCESS = 0;
constexpr TW_UINT16 TWCC_BUMMER = 1;
constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
constexpr TW_UINT16 TWCC_NODS = 3;
constexpr TW_UINT16 TWCC_MAXCONNECTIONS = 4;
constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
constexpr TW_UINT16 TWCC_BADCAP = 6;
// The numbering jumps from 6 to 9, so do not use these values as indexes into a dense table.
constexpr TW_UINT16 TWCC_BADPROTOCOL = 9;
constexpr TW_UINT16 TWCC_BADVALUE = 10;
constexpr TW_UINT16 TWCC_SEQERROR = 11;
constexpr TW_UINT16 TWCC_BADDEST = 12;
constexpr TW_UINT16 TWCC_CAPUNSUPPORTED = 13;
constexpr TW_UINT16 TWCC_CAPBADOPERATION = 14;
constexpr TW_UINT16 TWCC_CAPSEQERROR = 15;
constexpr TW_UINT16 TWCC_DENIED = 16;
constexpr TW_UINT16 TWCC_FILEEXISTS = 17;
constexpr TW_UINT16 TWCC_FILENOTFOUND = 18;
constexpr TW_UINT16 TWCC_NOTEMPTY = 19;
constexpr TW_UINT16 TWCC_PAPERJAM = 20;
constexpr TW_UINT16 TWCC_PAPERDOUBLEFEED = 21;
constexpr TW_UINT16 TWCC_FILEWRITEERROR = 22;
constexpr TW_UINT16 TWCC_CHECKDEVICEONLINE = 23;

// Container types
constexpr TW_UINT16 TWON_ARRAY = 3;
// These values go into TW_CAPABILITY::ConType and select TW_ARRAY, TW_ENUMERATION, TW_ONEVALUE or
// TW_RANGE.
constexpr TW_UINT16 TWON_ENUMERATION = 4;
constexpr TW_UINT16 TWON_ONEVALUE = 5;
constexpr TW_UINT16 TWON_RANGE = 6;
// Put into ConType by a host that asks for a value and accepts any container; the answer then
// names the real one.
constexpr TW_UINT16 TWON_DONTCARE16 = 0xffff;

// Item types
constexpr TW_UINT16 TWTY_INT8 = 0x0000;
constexpr TW_UINT16 TWTY_INT16 = 0x0001;
constexpr TW_UINT16 TWTY_INT32 = 0x0002;
constexpr TW_UINT16 TWTY_UINT8 = 0x0003;
constexpr TW_UINT16 TWTY_UINT16 = 0x0004;
constexpr TW_UINT16 TWTY_UINT32 = 0x0005;
constexpr TW_UINT16 TWTY_BOOL = 0x0006;
// The type decides the item size s in the container formulas: 4 bytes here, 16 for TWTY_FRAME and
// 34 for TWTY_STR32. An enumeration of five TW_STR32 items thus takes 5 * 34 + 20 = 190 bytes.
constexpr TW_UINT16 TWTY_FIX32 = 0x0007;
constexpr TW_UINT16 TWTY_FRAME = 0x0008;
constexpr TW_UINT16 TWTY_STR32 = 0x0009;
constexpr TW_UINT16 TWTY_STR64 = 0x000a;
constexpr TW_UINT16 TWTY_STR128 = 0x000b;
constexpr TW_UINT16 TWTY_STR255 = 0x000c;

// Capabilities
constexpr TW_UINT16 CAP_CUSTOMBASE = 0x8000;
constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001;
constexpr TW_UINT16 ICAP_COMPRESSION = 0x0100;
constexpr TW_UINT16 ICAP_PIXELTYPE = 0x0101;
constexpr TW_UINT16 ICAP_UNITS = 0x0102;
constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
constexpr TW_UINT16 CAP_AUTHOR = 0x1000;
constexpr TW_UINT16 CAP_CAPTION = 0x1001;
constexpr TW_UINT16 CAP_FEEDERENABLED = 0x1002;
constexpr TW_UINT16 CAP_FEEDERLOADED = 0x1003;
constexpr TW_UINT16 CAP_TIMEDATE = 0x1004;
constexpr TW_UINT16 CAP_SUPPORTEDCAPS = 0x1005;
constexpr TW_UINT16 CAP_EXTENDEDCAPS = 0x1006;
constexpr TW_UINT16 CAP_AUTOFEED = 0x1007;
constexpr TW_UINT16 CAP_CLEARPAGE = 0x1008;
constexpr TW_UINT16 CAP_FEEDPAGE = 0x1009;
constexpr TW_UINT16 CAP_REWINDPAGE = 0x100a;
constexpr TW_UINT16 CAP_INDICATORS = 0x100b;
constexpr TW_UINT16 CAP_SUPPORTEDCAPSEXT = 0x100c;
constexpr TW_UINT16 CAP_PAPERDETECTABLE = 0x100d;
constexpr TW_UINT16 CAP_UICONTROLLABLE = 0x100e;
constexpr TW_UINT16 CAP_DEVICEONLINE = 0x100f;
constexpr TW_UINT16 CAP_AUTOSCAN = 0x1010;
constexpr TW_UINT16 CAP_THUMBNAILSENABLED = 0x1011;
constexpr TW_UINT16 CAP_DUPLEX = 0x1012;
constexpr TW_UINT16 CAP_DUPLEXENABLED = 0x1013;
constexpr TW_UINT16 CAP_ENABLEDSUIONLY = 0x1014;
constexpr TW_UINT16 CAP_CUSTOMDSDATA = 0x1015;
constexpr TW_UINT16 CAP_ENDORSER = 0x1016;
constexpr TW_UINT16 CAP_JOBCONTROL = 0x1017;
constexpr TW_UINT16 ICAP_AUTOBRIGHT = 0x1100;
constexpr TW_UINT16 ICAP_BRIGHTNESS = 0x1101;
constexpr TW_UINT16 ICAP_CONTRAST = 0x1103;
constexpr TW_UINT16 ICAP_CUSTHALFTONE = 0x1104;
constexpr TW_UINT16 ICAP_EXPOSURETIME = 0x1105;
constexpr TW_UINT16 ICAP_FILTER = 0x1106;
constexpr TW_UINT16 ICAP_FLASHUSED = 0x1107;
constexpr TW_UINT16 ICAP_GAMMA = 0x1108;
constexpr TW_UINT16 ICAP_HALFTONES = 0x1109;
constexpr TW_UINT16 ICAP_HIGHLIGHT = 0x110a;
constexpr TW_UINT16 ICAP_IMAGEFILEFORMAT = 0x110c;
constexpr TW_UINT16 ICAP_LAMPSTATE = 0x110d;
constexpr TW_UINT16 ICAP_LIGHTSOURCE = 0x110e;
constexpr TW_UINT16 ICAP_ORIENTATION = 0x1110;
constexpr TW_UINT16 ICAP_PHYSICALWIDTH = 0x1111;
constexpr TW_UINT16 ICAP_PHYSICALHEIGHT = 0x1112;
constexpr TW_UINT16 ICAP_SHADOW = 0x1113;
constexpr TW_UINT16 ICAP_FRAMES = 0x1114;
constexpr TW_UINT16 ICAP_XNATIVERESOLUTION = 0x1116;
constexpr TW_UINT16 ICAP_YNATIVERESOLUTION = 0x1117;
constexpr TW_UINT16 ICAP_XRESOLUTION = 0x1118;
constexpr TW_UINT16 ICAP_YRESOLUTION = 0x1119;
constexpr TW_UINT16 ICAP_MAXFRAMES = 0x111a;
constexpr TW_UINT16 ICAP_TILES = 0x111b;
constexpr TW_UINT16 ICAP_BITORDER = 0x111c;
constexpr TW_UINT16 ICAP_CCITTKFACTOR = 0x111d;
constexpr TW_UINT16 ICAP_LIGHTPATH = 0x111e;
constexpr TW_UINT16 ICAP_PIXELFLAVOR = 0x111f;
constexpr TW_UINT16 ICAP_PLANARCHUNKY = 0x1120;
constexpr TW_UINT16 ICAP_ROTATION = 0x1121;
constexpr TW_UINT16 ICAP_SUPPORTEDSIZES = 0x1122;
constexpr TW_UINT16 ICAP_THRESHOLD = 0x1123;
constexpr TW_UINT16 ICAP_XSCALING = 0x1124;
constexpr TW_UINT16 ICAP_YSCALING = 0x1125;
constexpr TW_UINT16 ICAP_BITORDERCODES = 0x1126;
constexpr TW_UINT16 ICAP_PIXELFLAVORCODES = 0x1127;
constexpr TW_UINT16 ICAP_JPEGPIXELTYPE = 0x1128;
constexpr TW_UINT16 ICAP_TIMEFILL = 0x112a;
constexpr TW_UINT16 ICAP_BITDEPTH = 0x112b;
constexpr TW_UINT16 ICAP_BITDEPTHREDUCTION = 0x112c;
constexpr TW_UINT16 ICAP_UNDEFINEDIMAGESIZE = 0x112d;
constexpr TW_UINT16 ICAP_IMAGEDATASET = 0x112e;
constexpr TW_UINT16 ICAP_EXTIMAGEINFO = 0x112f;
constexpr TW_UINT16 ICAP_MINIMUMHEIGHT = 0x1130;
constexpr TW_UINT16 ICAP_MINIMUMWIDTH = 0x1131;

// ICAP_PIXELTYPE
constexpr TW_UINT16 TWPT_BW = 0;
constexpr TW_UINT16 TWPT_GRAY = 1;
constexpr TW_UINT16 TWPT_RGB = 2;
constexpr TW_UINT16 TWPT_PALETTE = 3;
constexpr TW_UINT16 TWPT_CMY = 4;
constexpr TW_UINT16 TWPT_CMYK = 5;
// ICAP_XFERMECH
constexpr TW_UINT16 TWSX_NATIVE = 0;
// The mechanism decides which triplet fetches the image: DAT_IMAGENATIVEXFER for native,
// DAT_IMAGEFILEXFER for file and DAT_IMAGEMEMXFER for memory.
constexpr TW_UINT16 TWSX_FILE = 1;
constexpr TW_UINT16 TWSX_MEMORY = 2;
// ICAP_COMPRESSION
constexpr TW_UINT16 TWCP_NONE = 0;
// ICAP_UNITS
constexpr TW_UINT16 TWUN_INCHES = 0;
constexpr TW_UINT16 TWUN_CENTIMETERS = 1;
// Not the next number after centimeters: 2 to 4 are other units that have no name here.
constexpr TW_UINT16 TWUN_PIXELS = 5;
// ICAP_BITORDER
constexpr TW_UINT16 TWBO_LSBFIRST = 0;
// The leftmost pixel of a one-bit row is in bit 7 (0x80) of the first byte; with TWBO_LSBFIRST it
// is in bit 0.
constexpr TW_UINT16 TWBO_MSBFIRST = 1;
// ICAP_PIXELFLAVOR: with chocolate, a sample of 0 is the darkest
constexpr TW_UINT16 TWPF_CHOCOLATE = 0;
constexpr TW_UINT16 TWPF_VANILLA = 1;
// ICAP_PLANARCHUNKY
constexpr TW_UINT16 TWPC_CHUNKY = 0;
// Each colour has a plane of its own, while chunky data keeps a pixel's samples together (RGBRGB).
constexpr TW_UINT16 TWPC_PLANAR = 1;
// TW_MEMORY::Flags
constexpr TW_UINT32 TWMF_APPOWNS = 0x0001;
constexpr TW_UINT32 TWMF_DSMOWNS = 0x0002;
constexpr TW_UINT32 TWMF_DSOWNS = 0x0004;
constexpr TW_UINT32 TWMF_POINTER = 0x0008;
constexpr TW_UINT32 TWMF_HANDLE = 0x0010;
// TW_VERSION::Language and ::Country (a few of them)
constexpr TW_UINT16 TWLG_ENGLISH = 2;
constexpr TW_UINT16 TWLG_USA = 13; // English as spoken in the USA
constexpr TW_UINT16 TWCY_USA = 1;
// The protocol version this header describes
constexpr TW_UINT16 TWON_PROTOCOLMAJOR = 1;
constexpr TW_UINT16 TWON_PROTOCOLMINOR = 9;

// ---- Pascal strings ----
// The characters of a Pascal string field: its length byte, cut to what the
// field can hold (a length byte past the field's end never reads beyond it).
template <std::size_t N> std::string_view PascalText(const char (&field)[N])
{
    // char is signed on x86-64, so a length of 200 would otherwise read as -56, become a huge size
    // and be cut to N - 1. In a TW_STR255 that would give 255 characters, not 200.
    std::size_t length = static_cast<unsigned char>(field[0]);
    if (length > N - 1)
        length = N - 1;
    // A view into the field, not a copy: it is valid only while the record lives and stays
    // unchanged.
    return std::string_view(field + 1, length);
}

// Writes text as a Pascal string: cut to the field (and to 255), the rest of
// the field zero-filled.
template <std::size_t N> void SetPascal(char (&field)[N], std::string_view text)
{
    // N - 1 leaves room for the length byte: 40 characters for a TW_STR32 are cut to 33. The cut
    // counts bytes and can split a multi-byte character.
    std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
    // One byte cannot count further. This matters only for a field wider than 256 bytes; the
    // TW_STR types are cut by N - 1 already.
    if (length > 255)
        length = 255;
    // Clears the whole field first, so no bytes of an earlier, longer text stay behind. For the
    // same reason text must not be a view into this field, as PascalText returns: it would be
    // erased before it is copied.
    for (std::size_t i = 0; i < N; ++i)
        field[i] = 0;
    field[0] = static_cast<char>(length);
    for (std::size_t i = 0; i < length; ++i)
        field[1 + i] = text[i];
}

// ---- layout checks (x86-64, natural alignment) ----
static_assert(sizeof(void*) == 8, "the records are laid out for 64-bit hosts");
// These checks fail the build when a field is added, moved or resized. Such a change breaks the
// binary layout shared with hosts, so correct the record, not the number.
static_assert(sizeof(TW_FIX32) == 4 && sizeof(TW_FRAME) == 16);
static_assert(sizeof(TW_VERSION) == 42 && offsetof(TW_VERSION, Info) == 8);
static_assert(sizeof(TW_IDENTITY) == 168);
// Version ends at 8 + 42 = 50, where ProtocolMajor follows directly. ProtocolMinor ends at 54, and
// SupportedGroups moves up to 56 to align to 4.
static_assert(offsetof(TW_IDENTITY, Version) == 8 && offsetof(TW_IDENTITY, ProtocolMajor) == 50 &&
              offsetof(TW_IDENTITY, ProtocolMinor) == 52 &&
              offsetof(TW_IDENTITY, SupportedGroups) == 56 &&
              offsetof(TW_IDENTITY, Manufacturer) == 60 &&
              offsetof(TW_IDENTITY, ProductFamily) == 94 &&
              offsetof(TW_IDENTITY, ProductName) == 128);
static_assert(sizeof(TW_ONEVALUE) == 8 && offsetof(TW_ONEVALUE, Item) == 4);
// 16 bytes before the items, 1 byte of ItemList and 3 of tail padding give 20. The size formula n
// * s + 20 adds n items to that whole size, so a block has a few bytes to spare.
static_assert(sizeof(TW_ENUMERATION) == 20 && offsetof(TW_ENUMERATION, NumItems) == 4 &&
              offsetof(TW_ENUMERATION, CurrentIndex) == 8 &&
              offsetof(TW_ENUMERATION, DefaultIndex) == 12 &&
              offsetof(TW_ENUMERATION, ItemList) == 16);
static_assert(sizeof(TW_ARRAY) == 12 && offsetof(TW_ARRAY, ItemList) == 8);
static_assert(sizeof(TW_RANGE) == 24);
static_assert(sizeof(TW_CAPABILITY) == 16 && offsetof(TW_CAPABILITY, hContainer) == 8);
// BitsPerSample fills bytes 18 to 33. Compression ends at 42 and the size rounds up to 44, because
// the resolutions and lengths make 4 the record's alignment or keep it a multiple of 4.
static_assert(sizeof(TW_IMAGEINFO) == 44 && offsetof(TW_IMAGEINFO, SamplesPerPixel) == 16 &&
              offsetof(TW_IMAGEINFO, BitsPerSample) == 18 &&
              offsetof(TW_IMAGEINFO, BitsPerPixel) == 34 && offsetof(TW_IMAGEINFO, Planar) == 36 &&
              offsetof(TW_IMAGEINFO, PixelType) == 38 && offsetof(TW_IMAGEINFO, Compression) == 40);
static_assert(sizeof(TW_IMAGELAYOUT) == 28 && offsetof(TW_IMAGELAYOUT, DocumentNumber) == 16);
static_assert(sizeof(TW_MEMORY) == 16 && offsetof(TW_MEMORY, TheMem) == 8);
// BytesWritten ends at 28, but Memory contains a pointer and aligns to 8, so it starts at 32 and
// ends the record at 48.
static_assert(sizeof(TW_IMAGEMEMXFER) == 48 && offsetof(TW_IMAGEMEMXFER, BytesPerRow) == 4 &&
              offsetof(TW_IMAGEMEMXFER, BytesWritten) == 24 &&
              offsetof(TW_IMAGEMEMXFER, Memory) == 32);
static_assert(sizeof(TW_SETUPMEMXFER) == 12);
static_assert(sizeof(TW_PENDINGXFERS) == 8 && offsetof(TW_PENDINGXFERS, EOJ) == 4);
static_assert(sizeof(TW_USERINTERFACE) == 16 && offsetof(TW_USERINTERFACE, hParent) == 8);
static_assert(sizeof(TW_STATUS) == 4);
static_assert(sizeof(TW_EVENT) == 16 && offsetof(TW_EVENT, TWMessage) == 8);
static_assert(sizeof(TW_CALLBACK) == 16 && offsetof(TW_CALLBACK, RefCon) == 8 &&
              offsetof(TW_CALLBACK, Message) == 12);
