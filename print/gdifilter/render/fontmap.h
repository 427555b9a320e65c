// Font lookup behind the PDF library's system-font hook: which installed face
// serves a font the document does not embed, with the CJK fallbacks by
// character set. The installed faces come from a scan of the font folders or,
// in tests, from an injected list.
#pragma once

#include <string>
#include <vector>

#include "print/gdifilter/render/pdfpage.h"

struct fz_context;

namespace gdirender {

// Character sets of a font request (Windows charset numbers).
enum FontCharset : int
{
    kCharsetAnsi = 0,
    kCharsetSymbol = 2,
    kCharsetShiftJis = 128,
    kCharsetHangul = 129,
    kCharsetGb2312 = 134,
    kCharsetBig5 = 136,
};

struct InstalledFace
{
    std::string name; // face name as requested ("PingFang SC", "Noto Sans CJK JP")
    std::string path; // font file
    int index = 0;    // face index within the file
};

// Lists the files below one folder, one entry a call. "." and ".." are
// reported as folders without looking at them; an entry that cannot be
// examined ends the listing of that folder with a log line.
class FontFolder
{
public:
    FontFolder(const std::string& path, LogFn log);
    ~FontFolder();
    FontFolder(const FontFolder&) = delete;
    FontFolder& operator=(const FontFolder&) = delete;
    bool GetNextFile(std::string* name, bool* isFolder);

private:
    std::string m_path;
    void* m_dir = nullptr; // DIR*
    LogFn m_log;
};

class FontMapper
{
public:
    explicit FontMapper(LogFn log);

    // Replaces the installed faces (tests); no folder scan happens afterwards.
    void SetInstalledFaces(std::vector<InstalledFace> faces);
    // Scans these folders (recursively) on the first lookup instead of the
    // system's font folders.
    void SetFontFolders(std::vector<std::string> folders);

    // The face that serves the request, or null. weight 400 regular, 700 bold;
    // serif: the request asks for a serif (Mincho/Song) face.
    const InstalledFace* MapFont(int weight, bool italic, int charset, bool serif,
                                 const std::string& face);

    const std::vector<InstalledFace>& Faces();
    // Requests the library's font hook has made (tests).
    int Lookups() const { return m_lookups; }
    void CountLookup() { ++m_lookups; }

private:
    const InstalledFace* Find(const std::string& name);
    void ScanFolder(const std::string& folder, int depth);

    LogFn m_log;
    bool m_scanned = false;
    int m_lookups = 0;
    std::vector<std::string> m_folders;
    std::vector<InstalledFace> m_faces;
};

// Installs the CJK system-font hook on a context; the mapper must outlive it.
void InstallFontHook(fz_context* ctx, FontMapper* mapper);

} // namespace gdirender
