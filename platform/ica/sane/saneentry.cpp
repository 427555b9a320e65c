// The SANE 1.0 entry points of the backend "vxica", by the names SANE's dll
// backend looks up (sane_vxica_*). No exception leaves through them.
#include <sane/sane.h>

#include <new>

#include "platform/ica/sane/vxicabackend.h"

using vx::ica::TheBackend;

namespace {

// Turns every exception into a SANE status, because the callers reach these functions through a C
// interface that cannot handle one. The body has to return a SANE_Status; the void entry points
// return SANE_STATUS_GOOD from it only to fit this template, and the result is dropped.
template <class Body> SANE_Status Guard(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return SANE_STATUS_NO_MEM;
    } catch (...) {
        return SANE_STATUS_IO_ERROR;
    }
}

// Gives null for a handle that is not open in the backend, including one dropped when the module
// had to be launched again. Callers turn that null into SANE_STATUS_INVAL, or do nothing where
// SANE allows no status.
vx::ica::ScanHandle* HandleOf(SANE_Handle h) { return TheBackend().Find(h); }

} // namespace

extern "C"
{

    SANE_Status sane_vxica_init(SANE_Int* version_code, SANE_Auth_Callback)
    {
        return Guard([&] { return TheBackend().Init(version_code); });
    }

    void sane_vxica_exit(void)
    {
        Guard([] {
            TheBackend().Exit();
            return SANE_STATUS_GOOD;
        });
    }

    SANE_Status sane_vxica_get_devices(const SANE_Device*** device_list, SANE_Bool local_only)
    {
        return Guard([&] { return TheBackend().GetDevices(device_list, local_only); });
    }

    SANE_Status sane_vxica_open(SANE_String_Const devicename, SANE_Handle* handle)
    {
        return Guard([&] { return TheBackend().Open(devicename, handle); });
    }

    void sane_vxica_close(SANE_Handle handle)
    {
        Guard([&] {
            TheBackend().Close(handle);
            return SANE_STATUS_GOOD;
        });
    }

    const SANE_Option_Descriptor* sane_vxica_get_option_descriptor(SANE_Handle handle,
                                                                   SANE_Int option)
    {
        // SANE has no status here, so an unknown handle and an option number out of range both
        // come back as a null descriptor.
        vx::ica::ScanHandle* h = HandleOf(handle);
        return h ? h->Descriptor(option) : nullptr;
    }

    SANE_Status sane_vxica_control_option(SANE_Handle handle, SANE_Int option, SANE_Action action,
                                          void* value, SANE_Int* info)
    {
        return Guard([&] {
            vx::ica::ScanHandle* h = HandleOf(handle);
            return h ? h->Control(option, action, value, info) : SANE_STATUS_INVAL;
        });
    }

    SANE_Status sane_vxica_get_parameters(SANE_Handle handle, SANE_Parameters* params)
    {
        return Guard([&] {
            vx::ica::ScanHandle* h = HandleOf(handle);
            return h ? h->Parameters(params) : SANE_STATUS_INVAL;
        });
    }

    SANE_Status sane_vxica_start(SANE_Handle handle)
    {
        return Guard([&] {
            vx::ica::ScanHandle* h = HandleOf(handle);
            return h ? h->Start() : SANE_STATUS_INVAL;
        });
    }

    SANE_Status sane_vxica_read(SANE_Handle handle, SANE_Byte* data, SANE_Int max_length,
                                SANE_Int* length)
    {
        return Guard([&] {
            vx::ica::ScanHandle* h = HandleOf(handle);
            return h ? h->Read(data, max_length, length) : SANE_STATUS_INVAL;
        });
    }

    void sane_vxica_cancel(SANE_Handle handle)
    {
        // An unknown handle is ignored, since cancelling has no way to report it.
        Guard([&] {
            if (vx::ica::ScanHandle* h = HandleOf(handle))
                h->Cancel();
            return SANE_STATUS_GOOD;
        });
    }

    // Reads block only: asking for blocking mode succeeds and changes nothing, asking for
    // non-blocking mode is refused. The handle is checked first, so a stale one gives
    // SANE_STATUS_INVAL in both cases.
    SANE_Status sane_vxica_set_io_mode(SANE_Handle handle, SANE_Bool non_blocking)
    {
        if (!HandleOf(handle))
            return SANE_STATUS_INVAL;
        return non_blocking ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
    }

    // Read() copies from a page held in memory, so there is no descriptor a frontend could wait
    // on.
    SANE_Status sane_vxica_get_select_fd(SANE_Handle, SANE_Int*) { return SANE_STATUS_UNSUPPORTED; }

} // extern "C"
