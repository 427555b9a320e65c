// The series' product module (libinfomodule.so), loaded with dlopen from the
// configured module folder only: never from the current folder or a library
// search path, so a file planted there is never run.
#pragma once

#include <memory>
#include <string>

// The host's configuration record of a printer, opaque here: the module's
// parse export takes a pointer to it, and a call through a pointer of
// another type would be undefined.
struct PRINTER_CONFIG;

namespace vx::roziz {

class ProductModule
{
public:
    static constexpr const char* kFileName = "libinfomodule.so";

    // Loads folder/libinfomodule.so. null with the reason in *error when the
    // folder is not an absolute path, the file is not a regular file, or one
    // of the four exports is missing.
    static std::shared_ptr<ProductModule> Load(const std::string& folder, std::string* error);
    ~ProductModule();

    const std::string& Path() const { return m_path; }
    int InfoSize(int type) const { return m_size(type); }
    // The module's JSON text of the record (which holds at least
    // InfoSize(type) bytes), or "" when it made none.
    bool Parse(unsigned type, const void* record, const void* config, std::string* json) const;
    int AclCmdId() const { return m_aclCmdId(); }

private:
    ProductModule() = default;
    void* m_handle = nullptr;
    std::string m_path;
    int (*m_size)(int) = nullptr;
    int (*m_parse)(unsigned, const void*, char**, const PRINTER_CONFIG*) = nullptr;
    int (*m_aclCmdId)() = nullptr;
    int (*m_parseAcl)() = nullptr;
};

} // namespace vx::roziz
