// The saving side of a panel scan job: the output name of each file and the
// page files the scanner library leaves as raw images turned into JPEG,
// TIFF, BMP, PNG, PDF, OFD or XPS files in the destination folder. A single-
// format job writes one file per page at each page end; a merge job writes
// one file holding all pages at the job's end.
//
// Output files are never half there and never replace a file: the name is
// reserved with an exclusive create when it is chosen (an empty placeholder),
// the file is written in a private folder (mode 0700) beside it, synced, and
// given the name only when complete, by a rename that never replaces: the
// placeholder goes first, and only while it is still the one this object
// made; a name that something else took meanwhile passes to the next free
// number. A failed save leaves neither the file nor its placeholder.
// Intermediate files (a BMP or JPEG copy of a page) lie beside the page file
// under names of their own and are removed as soon as the output is written.
//
// Not thread-safe: one object serves one job thread.
#pragma once

#include "mac_Scanner/panelscan/imageformat.h"
#include "platform/base/log.h"
#include "platform/io/uniquefd.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Format index of a panel job (the event's file type after the device's
// mapping): 0 JPEG, 1 TIFF, 2 BMP, 3 PNG, 4 PDF, 5 OFD, 6 XPS.
enum PanelFileFormat
{
    kPanelJpeg = 0,
    kPanelTiff = 1,
    kPanelBmp = 2,
    kPanelPng = 3,
    kPanelPdf = 4,
    kPanelOfd = 5,
    kPanelXps = 6,
};

// What saving reads of one scanned page's record.
struct ScannedPage
{
    std::string filename;    // the raw page file
    int width = 0;           // pixels
    int height = 0;          // pixels
    int bytesPerRow = 0;     // bytes from one row to the next in the file
    std::int64_t length = 0; // bytes of pixel data in the file
    int resolution = 0;      // dots per inch
    int colorType = 0;       // 0 black and white (1 bit), 1 gray (8 bits), other colour (24 bits)
};

// The job settings saving follows; the controller fills them at the job's
// start.
struct PanelSaveJob
{
    std::string destPath;      // destination folder
    int fileType = kPanelJpeg; // format index
    bool isMergeScan = false;
    bool openImage = false; // open each saved file when done
    std::string mSavePath;  // a merge job's output, from getSavePath at the job's start
};

class PanelPageFiles
{
public:
    using NowFn = std::function<std::time_t()>;
    using OpenFn = std::function<void(const std::string& path)>;

    // now: the wall clock for name stamps (std::time by default); open: asks
    // the desktop to open a saved file (nothing by default).
    explicit PanelPageFiles(vx::LogFn log, NowFn now = nullptr, OpenFn open = nullptr);

    PanelSaveJob job;

    // Extension of a format index ("jpg" for unknown indexes).
    static const char* Extension(int format);

    // "<folder>/img-<yyMMddHHmmss>-<NNN>.<ext>" with the first number from 1
    // (three digits at least) whose name is free, reserved as an empty file.
    // "" when no name can be created in the folder.
    std::string getSavePath(const std::string& folder, int format);

    // Page end of a single-format job: the page to a new file. 0 (also for a
    // merge job, which saves at its end), -1 when the page was not saved.
    int saveScanedImage(const ScannedPage& current);

    // End of a merge job: every page to job.mSavePath (or the next free
    // number when something else took that name meanwhile). -1 when it is not a
    // merge job or there are no pages (the reserved name is given back then),
    // or when saving failed; else 0. open: the file may be opened.
    int saveScanedImages_Merge(bool open, const std::vector<ScannedPage>& images);

    // A page list to one file at path in the format, never replacing a file
    // that is there (the placeholder of getSavePath excepted). 0; -1 for an
    // empty list, an unknown format, a path that is taken, or a failure. Pages whose file cannot be
    // read are left out of the file (the others are saved) and make the result -1.
    int saveImage(const std::string& path, const std::vector<ScannedPage>& images, int format);

    // One page to one image file (formats 0 to 4) written at path directly.
    int saveImage(const std::string& path, const ScannedPage* image, int format);

    // The page as a top-down BMP at path. -1 without a page, when the page
    // file cannot be opened or holds fewer than length bytes, or the page's
    // sizes do not fit its data.
    int saveBMP(const std::string& path, const ScannedPage* image);

    // Image files (BMP or JPEG) to one file through the image layer: TIFF for
    // index 1, BMP 2, PNG 3, PDF 4, JPEG otherwise, with each source's
    // resolution. -1 when the file cannot be made or an entry cannot be read.
    int saveUTTypeImage(const std::string& path, const std::vector<ImageFormat_struct>& images,
                        int format);

    // The file the last successful save wrote.
    const std::string& savedPath() const { return m_saved; }

private:
    // saveImage; renameFormat >= 0: a taken path passes to the next free
    // number of that format, < 0: a taken path fails the save.
    int SaveTo(const std::string& path, const std::vector<ScannedPage>& images, int format,
               int renameFormat);
    bool Publish(const std::string& file, const std::string& path, int renameFormat);
    // Removes the placeholder of path when this object reserved it and it is
    // still that empty file.
    void ReleaseReservation(const std::string& path);
    // A new empty file beside the page file: its name up to ".raw", a unique
    // part and the extension. "" when it cannot be made.
    std::string MakeIntermediate(const ScannedPage& page, const char* extension);
    int WriteOutput(const std::string& path, const std::vector<ScannedPage>& images, int format);

    vx::LogFn m_log;
    NowFn m_now;
    OpenFn m_open;
    // A name reserved and not yet used: its placeholder held open (while it
    // is open its inode cannot pass to another file, so a file at the name
    // with that inode is the placeholder itself) and its folder, which finds
    // the placeholder even when the folder was moved meanwhile.
    struct Reservation
    {
        vx::UniqueFd file;
        vx::UniqueFd folder;
        std::string name;
    };
    std::map<std::string, Reservation> m_reserved;
    std::string m_saved;
};
