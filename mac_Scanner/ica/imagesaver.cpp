#include "mac_Scanner/ica/imagesaver.h"

#include <sys/stat.h>

namespace {

bool Exists(const std::string& path)
{
    struct stat st
    {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

std::string UniqueOutputPath(const std::string& path)
{
    if (!Exists(path))
        return path;
    // The number goes into the file name, never into a folder of the path.
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : "";
    for (unsigned n = 1;; ++n) {
        const std::string candidate = stem + " " + std::to_string(n) + extension;
        if (!Exists(candidate))
            return candidate;
    }
}

ImageSaver::ImageSaver(const std::string& path, void* owner, std::uint32_t width,
                       std::uint32_t height)
{
    setOutputFilePath(path);
    m_objectInfo.icaObjectInfo.objectType = kICAFileObjectType;
    m_objectInfo.icaObjectInfo.objectSubtype = kICAImageSubtype;
    m_objectInfo.dataWidth = width;
    m_objectInfo.dataHeight = height;
    m_objectInfo.privateData = owner;
}

void ImageSaver::setOutputFilePath(const std::string& path)
{
    m_saveFilePath = UniqueOutputPath(path);
}
