/*
 * Finds the font file that serves a CJK font the document does not embed. The library calls
 * LoadCjkFont, which gets the mapper from the context's user pointer and has PickCjkFace turn the
 * character collection into a charset for MapFont. The first lookup scans the font folders through
 * FontFolder and FreeType, unless a face list was injected; later lookups search the same list.
 * Null at any step means that no installed face serves the request.
 */
#include "print/gdifilter/render/fontmap.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "print/gdifilter/render/mupdf_internal.h"

namespace gdirender {

// ---- folder listing -------------------------------------------------------

FontFolder::FontFolder(const std::string& path, LogFn log)
    : m_path(path), m_dir(opendir(path.c_str())), m_log(std::move(log))
{
}

FontFolder::~FontFolder()
{
    if (m_dir)
        closedir(static_cast<DIR*>(m_dir));
}

// A folder that could not be opened lists as empty. The log function may be unset, so it is tested
// before use.
bool FontFolder::GetNextFile(std::string* name, bool* isFolder)
{
    if (!m_dir)
        return false;
    // An entry that cannot be examined (a dangling link, a file gone since
    // the listing) is logged and skipped: the entries after it still count.
    for (;;) {
        const dirent* entry = readdir(static_cast<DIR*>(m_dir));
        if (!entry)
            return false;
        *name = entry->d_name;
        if (*name == "." || *name == "..") {
            *isFolder = true;
            return true;
        }
        struct stat st
        {};
        // stat follows links, so a link to a folder is reported as a folder and one whose target
        // is gone fails.
        if (stat((m_path + "/" + *name).c_str(), &st) != 0) {
            if (m_log) {
                m_log(vx::LogLevel::Debug, "FX_PosixFolder::GetNextFile():error");
                m_log(vx::LogLevel::Debug, "");
            }
            continue;
        }
        *isFolder = S_ISDIR(st.st_mode);
        return true;
    }
}

// ---- mapper ---------------------------------------------------------------

FontMapper::FontMapper(LogFn log)
    : m_log(std::move(log)), m_folders{"/usr/share/fonts", "/usr/local/share/fonts"}
{
    if (const char* home = std::getenv("HOME"))
        m_folders.push_back(std::string(home) + "/.fonts");
}

// Marking the list as scanned keeps Faces from adding the machine's own fonts. Pointers that
// MapFont returned earlier point into the old list and must not be used after this.
void FontMapper::SetInstalledFaces(std::vector<InstalledFace> faces)
{
    m_faces = std::move(faces);
    m_scanned = true;
}

void FontMapper::SetFontFolders(std::vector<std::string> folders)
{
    m_folders = std::move(folders);
    m_faces.clear();
    m_scanned = false;
}

namespace {
// ScanFolder passes whole paths, so the last dot may sit in a folder name: "/x/.fonts/README"
// yields "fonts/readme", which matches nothing. The unsigned char parameter keeps tolower away
// from negative values.
bool IsFontFile(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc";
}
} // namespace

// Adds the faces of the folder's own files before those of its subfolders. Find takes the first
// match, so the order decides between faces of the same name.
void FontMapper::ScanFolder(const std::string& folder, int depth)
{
    // The starting folder has depth 0, so nine levels are read at most.
    if (depth > 8) // symlink loops
        return;
    FontFolder dir(folder, m_log);
    std::string name;
    bool isFolder = false;
    std::vector<std::string> files, subfolders;
    while (dir.GetNextFile(&name, &isFolder)) {
        if (name == "." || name == "..")
            continue;
        (isFolder ? subfolders : files).push_back(folder + "/" + name);
    }
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        return;
    for (const std::string& file : files) {
        if (!IsFontFile(file))
            continue;
        // The count is known only once a face is open: start with one, then take num_faces, so
        // that a collection (ttc, otc) is read to its last face.
        FT_Long faces = 1;
        for (FT_Long i = 0; i < faces; ++i) {
            FT_Face face = nullptr;
            if (FT_New_Face(lib, file.c_str(), i, &face) != 0)
                break;
            faces = face->num_faces;
            const std::string family = face->family_name ? face->family_name : "";
            const std::string style = face->style_name ? face->style_name : "";
            // The string belongs to the face, so it is copied into the list before FT_Done_Face.
            // One face can be entered three times, such as "DejaVu Sans", "DejaVu Sans Book" and
            // "DejaVuSans".
            const char* ps = FT_Get_Postscript_Name(face);
            if (!family.empty()) {
                m_faces.push_back({family, file, int(i)});
                if (!style.empty())
                    m_faces.push_back({family + " " + style, file, int(i)});
            }
            if (ps)
                m_faces.push_back({ps, file, int(i)});
            FT_Done_Face(face);
        }
    }
    FT_Done_FreeType(lib);
    for (const std::string& sub : subfolders)
        ScanFolder(sub, depth + 1);
}

const std::vector<InstalledFace>& FontMapper::Faces()
{
    if (!m_scanned) {
        // Set before the scan, so folders without fonts are not read again at each lookup.
        m_scanned = true;
        for (const std::string& folder : m_folders)
            ScanFolder(folder, 0);
    }
    return m_faces;
}

// Exact, case-sensitive match. The pointer is into m_faces and lasts until the list is replaced.
const InstalledFace* FontMapper::Find(const std::string& name)
{
    for (const InstalledFace& f : Faces())
        if (f.name == name)
            return &f;
    return nullptr;
}

namespace {
// The Japanese face preferred for a Shift-JIS request: gothic when the request
// names a gothic face, else mincho; the heavier weight above 400.
std::string JapanesePreference(const std::string& face, int weight)
{
    if (face.find("Gothic") != std::string::npos)
        return weight > 400 ? "Hiragino Kaku Gothic Pro W6" : "Hiragino Kaku Gothic Pro W3";
    return weight > 400 ? "Hiragino Mincho Pro W6" : "Hiragino Mincho Pro W3";
}

// Tried after MapFont's first choice for the charset is found missing; null when there is no
// second choice.
const char* SecondFallback(int charset)
{
    switch (charset) {
    case kCharsetShiftJis:
        return "Hiragino Sans W3";
    case kCharsetHangul:
        return "Apple SD Gothic Neo";
    case kCharsetGb2312:
        return "PingFang SC";
    case kCharsetBig5:
        return "PingFang TC";
    default:
        return nullptr;
    }
}
} // namespace

// Tries the styled name, the plain name, the charset's first fallback, then its second. "Batang"
// at weight 700 in Hangul looks for "Batang Bold", "Batang", "AppleMyungjo" and "Apple SD Gothic
// Neo". ANSI and symbol requests stop after the names.
const InstalledFace* FontMapper::MapFont(int weight, bool italic, int charset, bool /*serif*/,
                                         const std::string& face)
{
    // The exact face and its bold/italic name forms first.
    if (weight > 400 || italic) {
        std::string styled = face;
        if (weight > 400)
            styled += " Bold";
        if (italic)
            styled += " Italic";
        if (const InstalledFace* f = Find(styled))
            return f;
    }
    if (const InstalledFace* f = Find(face))
        return f;
    if (charset == kCharsetAnsi || charset == kCharsetSymbol)
        return nullptr;
    std::string fallback;
    switch (charset) {
    case kCharsetShiftJis:
        fallback = JapanesePreference(face, weight);
        break;
    case kCharsetGb2312:
        fallback = "STSong";
        break;
    case kCharsetHangul:
        fallback = "AppleMyungjo";
        break;
    case kCharsetBig5:
        fallback = "LiSong Pro Light";
        break;
    default:
        fallback = face;
        break;
    }
    if (const InstalledFace* f = Find(fallback))
        return f;
    if (const char* second = SecondFallback(charset))
        return Find(second);
    return nullptr;
}

// ---- library hook ---------------------------------------------------------

namespace {

// C++ half of the hook: picks the file; never throws.
bool PickCjkFace(FontMapper* mapper, const char* name, int ordering, int serif, char* path,
                 std::size_t pathLen, int* index) noexcept
{
    try {
        int charset = kCharsetAnsi;
        switch (ordering) {
        case FZ_ADOBE_CNS:
            charset = kCharsetBig5;
            break;
        case FZ_ADOBE_GB:
            charset = kCharsetGb2312;
            break;
        case FZ_ADOBE_JAPAN:
            charset = kCharsetShiftJis;
            break;
        case FZ_ADOBE_KOREA:
            charset = kCharsetHangul;
            break;
        default:
            return false;
        }
        // Counted before the search, so requests that find nothing count too.
        mapper->CountLookup();
        const std::string face = name ? name : "";
        const int weight = face.find("Bold") != std::string::npos ? 700 : 400;
        const InstalledFace* f = mapper->MapFont(weight, false, charset, serif != 0, face);
        // The path needs room for its terminating zero, hence a length equal to pathLen is refused
        // rather than cut.
        if (!f || f->path.size() >= pathLen)
            return false;
        std::memcpy(path, f->path.c_str(), f->path.size() + 1);
        *index = f->index;
        return true;
    } catch (...) {
        return false;
    }
}

// Keeps to plain buffers and pointers, because the library's errors jump with longjmp and would
// skip C++ destructors; the strings live in PickCjkFace. A file that fails to load gives null
// instead of an error. The caller owns the font returned.
extern "C" fz_font* LoadCjkFont(fz_context* ctx, const char* name, int ordering, int serif)
{
    auto* mapper = static_cast<FontMapper*>(fz_user_context(ctx));
    char path[4096];
    int index = 0;
    if (!mapper || !PickCjkFace(mapper, name, ordering, serif, path, sizeof path, &index))
        return nullptr;
    fz_font* font = nullptr;
    fz_var(font);
    fz_try(ctx) {
        font = fz_new_font_from_file(ctx, name, path, index, 0);
    }
    fz_catch(ctx) {
        font = nullptr;
    }
    return font;
}

} // namespace

void InstallFontHook(fz_context* ctx, FontMapper* mapper)
{
    // LoadCjkFont casts this pointer back to a FontMapper, so the context's user pointer must not
    // be set to anything else while the hook is installed.
    fz_set_user_context(ctx, mapper);
    fz_install_load_system_font_funcs(ctx, nullptr, LoadCjkFont, nullptr);
}

} // namespace gdirender
