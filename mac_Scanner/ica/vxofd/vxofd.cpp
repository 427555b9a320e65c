/*
 * Turns a list of page images into one zip package. jpegtoofd wraps Build, which checks the whole
 * input first, makes a private work folder, writes the parts and image copies into it, lets Pack
 * zip them to the output path and removes the folder. The steps return 0 or -1 and log their own
 * failure, so Build only passes the first failure on. The WorkFolder on Build's stack owns the
 * tree, so an early return or an exception removes it as well.
 */
#include "mac_Scanner/ica/vxofd/vxofd.h"

#include "mac_Scanner/ica/vxofd/ofdxml.h"
#include "mac_Scanner/scannermanager/fileutil/fileutil.h"
#include "platform/io/privatefolder.h"
#include "platform/paths/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>

namespace {

constexpr int kMaxKeywords = 5;
constexpr std::size_t kMaxKeywordCharacters = 50;
constexpr int kMaxResolution = 4800;
constexpr char kWorkFolderKind[] = "vxofd";

// A path for the log: control characters of outside names escaped.
std::string Shown(const std::string& path) { return vx::EscapeForLog(path); }

// The view need not end in a NUL, so its length goes along as the precision. Lines come without
// their line ending, which is added here.
void LogToStderr(vx::LogLevel, std::string_view line)
{
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

// The work folder of one call, removed with everything in it when the call
// ends, however it ends. Its lock tells a later call's clean-up that it is
// in use.
class WorkFolder
{
public:
    explicit WorkFolder(vx::PrivateFolder folder) : m_folder(std::move(folder)) {}
    ~WorkFolder() { Remove(); }
    // A copy would remove the same tree a second time.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& path() const { return m_folder.path; }
    std::string At(const std::string& relative) const { return m_folder.path + "/" + relative; }

    // Removes the tree, never following a link inside it. False when
    // something stayed.
    bool Remove()
    {
        // Empty when no folder could be made or Remove has already run; the destructor after an
        // explicit Remove therefore does nothing.
        if (m_folder.path.empty())
            return true;
        // The lock is let go only after the removal, so that another call's clean-up does not take
        // the folder for abandoned while it is being emptied. The path is cleared even when
        // something stayed: there is one attempt.
        const bool removed = vx::RemoveTree(m_folder.path);
        m_folder.path.clear();
        m_folder.lock.reset();
        return removed;
    }

private:
    vx::PrivateFolder m_folder;
};

// Makes a folder (mode 0700) unless a folder is there already, which is
// kept. -1 when no folder is there afterwards.
int MakeFolder(const std::string& path, const vx::LogFn& log)
{
    if (::mkdir(path.c_str(), 0700) == 0)
        return 0;
    struct stat st
    {};
    // errno is read first, before lstat can change it. lstat and not stat: a link to a folder is
    // not accepted as one.
    if (errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        vx::LogF(log, vx::LogLevel::Debug, "%s, EXISTS\n", Shown(path).c_str());
        return 0;
    }
    vx::LogF(log, vx::LogLevel::Error, "mkdir %s failed\n", Shown(path).c_str());
    return -1;
}

// Writes a whole part. -1 when it cannot be written.
int WriteFile(const std::string& path, const std::string& text, const vx::LogFn& log)
{
    if (api_writefile(path, text) == 0)
        return 0;
    vx::LogF(log, vx::LogLevel::Error, "open %s error!\n", Shown(path).c_str());
    return -1;
}

int CopyFile(const std::string& source, const std::string& destination, const vx::LogFn& log)
{
    if (api_copyfile(source, destination) == 0)
        return 0;
    vx::LogF(log, vx::LogLevel::Error, "copy %s to %s failed\n", Shown(source).c_str(),
             Shown(destination).c_str());
    return -1;
}

// The identifier is made anew on each call, so two packages of the same pages differ in this part.
int WriteEntryFile(const WorkFolder& work, const OfdDocInfo* info, const vx::LogFn& log)
{
    return WriteFile(work.At("OFD.xml"), vxofd::EntryXml(vxofd::NewDocId(), info), log);
}

// The document's parts under Doc_0: the images with their resource list, the
// pages and the page list.
int WriteDocument(const WorkFolder& work, const OfdPage* pages, int pageCount, const vx::LogFn& log)
{
    // Each page gets its own copy, named by index, even when two pages share an image: page 1 as
    // TIFF becomes Doc_0/Res/1.tif. The folder Doc_0/Res must exist by now.
    for (int j = 0; j < pageCount; ++j)
        if (CopyFile(pages[j].imagePath, work.At("Doc_0/Res/" + vxofd::MediaFile(pages[j], j)),
                     log) != 0)
            return -1;
    if (WriteFile(work.At("Doc_0/DocumentRes.xml"), vxofd::DocumentResXml(pages, pageCount), log) !=
        0)
        return -1;
    for (int j = 0; j < pageCount; ++j)
        if (MakeFolder(work.At("Doc_0/Pages/Page_" + std::to_string(j)), log) != 0)
            return -1;
    for (int j = 0; j < pageCount; ++j) {
        const OfdPage& page = pages[j];
        vx::LogF(log, vx::LogLevel::Debug, "resolution is %d, width and height is %d, %d\r\n",
                 page.resolution, page.width, page.height);
        // ValidPages has made sure that the resolution is at least 1. 1700 x 2200 pixels at 200
        // dpi give 215 x 279 mm.
        const std::string content =
            vxofd::ContentXml(j, pageCount, vxofd::Millimetres(page.width, page.resolution),
                              vxofd::Millimetres(page.height, page.resolution));
        if (WriteFile(work.At("Doc_0/Pages/Page_" + std::to_string(j) + "/Content.xml"), content,
                      log) != 0)
            return -1;
    }
    return WriteFile(work.At("Doc_0/Document.xml"), vxofd::DocumentXml(pageCount), log);
}

// Packs the 2n+3 entries in their fixed order into a new file at
// outputPath, dated now.
int Pack(const WorkFolder& work, const OfdPage* pages, int pageCount, const std::string& outputPath,
         const vx::LogFn& log)
{
    // Names are relative to the work folder and become the entry names. Page j has entries 3 + 2j
    // and 4 + 2j, counted from 0. Only what is listed here is packed, whatever else the folder
    // holds.
    std::vector<std::string> names = {"OFD.xml", "Doc_0/Document.xml", "Doc_0/DocumentRes.xml"};
    for (int j = 0; j < pageCount; ++j) {
        names.push_back("Doc_0/Pages/Page_" + std::to_string(j) + "/Content.xml");
        names.push_back("Doc_0/Res/" + vxofd::MediaFile(pages[j], j));
    }
    ZipFailure failure;
    if (api_zipfiles(outputPath, work.path(), names, std::time(nullptr), &failure) == 0)
        return 0;
    // Stands for the steps that the switch leaves alone. Each format takes exactly one %s, the
    // name that failed, and a new one must do the same.
    const char* format = "========error in closing %s========\n";
    switch (failure.step) {
    case ZipStep::CreateArchive:
        format = "=========error opening %s========\n";
        break;
    case ZipStep::OpenEntry:
        format = "========error in opening %s in zipfile========\n";
        break;
    case ZipStep::ReadFile:
        format = "========error in opening %s for reading=======\n";
        break;
    case ZipStep::WriteEntry:
        format = "error in writing %s in the zipfile\n";
        break;
    case ZipStep::CloseEntry:
        format = "error in closing %s in the zipfile\n";
        break;
    case ZipStep::None:
    case ZipStep::CloseArchive:
    case ZipStep::Publish:
        break;
    }
    vx::LogF(log, vx::LogLevel::Error, format, Shown(failure.name).c_str());
    return -1;
}

bool ValidKeywords(const OfdDocInfo* info)
{
    if (!info)
        return true;
    if (info->keywords.size() > std::size_t(kMaxKeywords))
        return false;
    // 50 characters of three bytes each are 150 bytes and pass.
    for (const std::string& keyword : info->keywords)
        if (vxofd::CharacterCount(keyword) > kMaxKeywordCharacters)
            return false;
    return true;
}

// Every page in order; the first fault is logged. False when one is found.
bool ValidPages(const OfdPage* pages, int pageCount, const vx::LogFn& log)
{
    for (int j = 0; j < pageCount; ++j) {
        const OfdPage& page = pages[j];
        const char* fault = nullptr;
        if (page.format != "JPEG" && page.format != "TIFF")
            fault = "Wrong image format, please try again!\n";
        else if (page.imagePath.empty())
            fault = "Wrong image file name, please try again!\n";
        else if (page.resolution < 1 || page.resolution > kMaxResolution)
            fault = "Wrong image DPI, please try again!\n";
        else if (page.width <= 0 || page.height <= 0)
            fault = "Wrong image size, please try again!\n";
        if (fault) {
            vx::LogF(log, vx::LogLevel::Error, "%s", fault);
            return false;
        }
    }
    return true;
}

int Build(const OfdPage* pages, int pageCount, const OfdDocInfo* info, const char* outputPath,
          const vx::LogFn& log)
{
    vx::LogF(log, vx::LogLevel::Debug, "jpegtoofd===>Enter\n");
    // The page limit is checked before any arithmetic on the count: at 536870911 pages the largest
    // identifier is 2147483645, still an int. The null test must precede the look at the path's
    // first character.
    if (!pages || pageCount <= 0 || pageCount > kOfdMaxPages || !outputPath || !*outputPath ||
        !ValidKeywords(info)) {
        vx::LogF(log, vx::LogLevel::Error, "Wrong parameter, please try again!\n");
        return -1;
    }
    if (!ValidPages(pages, pageCount, log))
        return -1;

    // From here on each return removes the folder through the destructor.
    WorkFolder work(vx::MakePrivateFolder(vx::paths::UserTempDir(), kWorkFolderKind));
    if (work.path().empty()) {
        vx::LogF(log, vx::LogLevel::Error, "mktemp error.\n");
        return -1;
    }
    vx::LogF(log, vx::LogLevel::Debug, "the temp path is %s\n", Shown(work.path()).c_str());
    // Parents before children, since mkdir makes one level only. The chain stops at the first
    // failure.
    if (MakeFolder(work.At("Doc_0"), log) != 0 || MakeFolder(work.At("Doc_0/Pages"), log) != 0 ||
        MakeFolder(work.At("Doc_0/Res"), log) != 0 || WriteEntryFile(work, info, log) != 0 ||
        WriteDocument(work, pages, pageCount, log) != 0)
        return -1;
    vx::LogF(log, vx::LogLevel::Debug, "the output file  is %s\n", Shown(outputPath).c_str());
    if (Pack(work, pages, pageCount, outputPath, log) != 0)
        return -1;
    // Kept for the warning, since Remove clears the path.
    const std::string workPath = work.path();
    if (!work.Remove()) // the package stands; what stayed goes after this process ends
        vx::LogF(log, vx::LogLevel::Warning, "opendir %s failed\n", Shown(workPath).c_str());
    return 2 * pageCount + 3;
}

} // namespace

// Only a lack of memory is turned into a result here; 0 cannot be mistaken for success, which is
// at least 5.
int jpegtoofd(const OfdPage* pages, int pageCount, const OfdDocInfo* info, const char* outputPath,
              const vx::LogFn& log)
{
    try {
        return Build(pages, pageCount, info, outputPath, log);
    } catch (const std::bad_alloc&) {
        // The work folder and an unfinished output went with the stack.
        try {
            // Called directly with a literal, without formatting. An empty log is skipped, and a
            // log that throws does not change the result.
            if (log)
                log(vx::LogLevel::Error, "malloc errr");
        } catch (...) {
        }
        return 0;
    }
}

int jpegtoofd(const OfdPage* pages, int pageCount, const OfdDocInfo* info, const char* outputPath)
{
    return jpegtoofd(pages, pageCount, info, outputPath, LogToStderr);
}
