/*
 * Loads a product module from an absolute folder and calls its exported C functions. Load checks
 * the path, the file and the exports in turn, and gives either a complete object or null with a
 * reason. The object owns the library handle, so its function pointers are valid only as long as
 * it lives.
 */
#include "platform/roziz/productmodule.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace vx::roziz {

std::shared_ptr<ProductModule> ProductModule::Load(const std::string& folder, std::string* error)
{
    if (folder.empty() || folder[0] != '/') {
        *error = "module folder is not an absolute path: \"" + folder + "\"";
        return nullptr;
    }
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    path += kFileName;
    struct stat st
    {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "no product module at " + path;
        return nullptr;
    }
    // The path holds a slash, so dlopen takes it as it is and searches nothing.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read, so it is called once and the result is kept.
        const char* why = ::dlerror();
        *error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    // The constructor is private, so make_shared cannot be used. From here on the object owns the
    // handle, and the early return below closes the library through the destructor.
    std::shared_ptr<ProductModule> module(new ProductModule);
    module->m_handle = handle;
    module->m_path = path;
    module->m_size =
        reinterpret_cast<int (*)(int)>(::dlsym(handle, "module_get_printer_info_size"));
    module->m_parse =
        reinterpret_cast<int (*)(unsigned, const void*, char**, const PRINTER_CONFIG*)>(
            ::dlsym(handle, "module_parse_information"));
    module->m_aclCmdId = reinterpret_cast<int (*)()>(::dlsym(handle, "module_get_acl_cmd_id"));
    module->m_parseAcl = reinterpret_cast<int (*)()>(::dlsym(handle, "module_parse_acl_info"));
    // The other methods call these pointers without a check, so an incomplete module must be
    // refused here.
    if (!module->m_size || !module->m_parse || !module->m_aclCmdId || !module->m_parseAcl) {
        *error = path + " lacks one of the four module exports";
        return nullptr;
    }
    return module;
}

ProductModule::~ProductModule()
{
    if (m_handle)
        ::dlclose(m_handle);
}

// The module's return code is not used; the text decides. With no text *json keeps its old value,
// and an empty text clears it; both return false.
bool ProductModule::Parse(unsigned type, const void* record, const void* config,
                          std::string* json) const
{
    char* text = nullptr; // the module may leave it alone on failure
    m_parse(type, record, &text, static_cast<const PRINTER_CONFIG*>(config));
    if (!text)
        return false;
    json->assign(text);
    delete[] text; // the module hands out new[] memory
    return !json->empty();
}

} // namespace vx::roziz
