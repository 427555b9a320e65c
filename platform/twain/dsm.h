// The TWAIN source manager of this system: libvxtwaindsm.so. A host links it
// (or loads it) and calls DSM_Entry; so does every data source it loads,
// which therefore share one source manager with their host. The library also
// carries the Memory Manager handles (handles.h).
//
// Host side:
//   DG_CONTROL/DAT_PARENT/MSG_OPENDSM, MSG_CLOSEDSM (no destination): open and
//     close the source manager; the thread that opens it is the host's main
//     thread from then on.
//   DG_CONTROL/DAT_IDENTITY/MSG_GETFIRST, MSG_GETNEXT, MSG_GETDEFAULT (no
//     destination): the data sources found in the source folder, in name
//     order; each bundle's library is loaded and asked for its identity with
//     MSG_GET (a source that refuses is not listed). The answer carries the
//     Id by which the source is opened.
//   MSG_OPENDS, MSG_CLOSEDS (no destination): opens the source named by the
//     identity (by Id, else by ProductName; the first source when both are
//     empty), sets its Id, and closes it again. MSG_USERSELECT answers the
//     default source (there is no selection dialog).
//   DG_CONTROL/DAT_CALLBACK/MSG_REGISTER_CALLBACK with an open source as
//     destination: the host's callback for that source (TW_CALLBACK).
//   DG_CONTROL/DAT_STATUS/MSG_GET without destination: the source manager's
//     own condition code.
//   Every other triplet goes to the open source named by the destination
//     (its DS_Entry is called with the host's identity as origin).
// Data source side:
//   DG_CONTROL/DAT_CALLBACK/MSG_INVOKE_CALLBACK (destination null or the
//     host), from any thread: the message of the TW_CALLBACK record
//     (MSG_XFERREADY, MSG_CLOSEDSREQ, ...) is queued for the host. The source
//     is known by the origin's Id, else by its ProductName.
// Errors: TWRC_FAILURE with TWCC_SEQERROR out of sequence (source manager not
// open, opened twice, closed with sources open, a callback invoked before the
// host registered one), TWCC_BADDEST for a destination or origin that is not
// an open source, TWCC_NODS when no source matches, TWCC_BADPROTOCOL for
// triplets the source manager does not know, TWCC_MAXCONNECTIONS when the
// source is open already.
//
// The host's main loop: queued callbacks reach the host's callback only on
// its main thread, when it calls VXDSM_DispatchCallbacks. VXDSM_EventFd is
// readable while callbacks wait, so a host can add it to its poll set or
// event loop; VXDSM_RunMainLoop waits on it for a host without a loop. A
// data source whose windows need the host's main loop (the one run loop of
// the host's process) installs a pump, through which VXDSM_RunMainLoop then
// waits, so such a host serves the source's windows while it waits.
//
// Data sources are bundles ("*.ds" folders, bundle.h) in the source folder:
// VXDSM_SetSourceFolder, else the environment variable VX_TWAIN_SOURCES,
// else the folder the package installs them in.
#pragma once

#include <cstddef>

#include "platform/twain/twain.h"

extern "C"
{

    VX_TWAIN_EXPORT TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg,
                                        TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    // ---- the host's main loop ----
    VX_TWAIN_EXPORT int VXDSM_EventFd(void);
    // Delivers every queued callback on the calling thread, which must be the
    // host's main thread. Returns the number delivered, -1 on any other thread
    // (nothing is delivered then).
    VX_TWAIN_EXPORT int VXDSM_DispatchCallbacks(void);
    // Waits up to timeoutMs (< 0: for ever) for queued callbacks and delivers
    // them; returns the number delivered (0 when the time ran out), -1 off the
    // main thread.
    VX_TWAIN_EXPORT int VXDSM_RunMainLoop(int timeoutMs);
    // The pump runs on the host's main thread, handles the events of its
    // own, and returns once eventFd is readable or timeoutMs (< 0: no limit)
    // has passed. Null puts the plain wait back. The pump's code must stay
    // loaded while it is installed.
    typedef void (*VXDSM_MainLoopPump)(int eventFd, int timeoutMs, void* user);
    VX_TWAIN_EXPORT void VXDSM_SetMainLoopPump(VXDSM_MainLoopPump pump, void* user);

    // ---- settings ----
    // The folder searched for data sources; null restores the default. Takes
    // effect at the next MSG_GETFIRST.
    VX_TWAIN_EXPORT void VXDSM_SetSourceFolder(const char* folder);
    // The folder in use, cut to size - 1 and terminated; returns its full length.
    VX_TWAIN_EXPORT size_t VXDSM_SourceFolder(char* buffer, size_t size);
    // The bundle identifier of the host application ("com.example.app"), which
    // data sources may ask for; null or "" for a host without one (the default).
    VX_TWAIN_EXPORT void VXDSM_SetMainBundleIdentifier(const char* identifier);
    // The identifier, cut to size - 1 and terminated; returns its full length (0: none).
    VX_TWAIN_EXPORT size_t VXDSM_MainBundleIdentifier(char* buffer, size_t size);

    // ---- call recorder (tests) ----
    enum VXDSM_RecordKind
    {
        VXDSM_HOST_CALL = 0,     // a host called DSM_Entry
        VXDSM_TO_SOURCE = 1,     // the source manager called a source's DS_Entry
        VXDSM_SOURCE_CALL = 2,   // a source called DSM_Entry
        VXDSM_CALLBACK_SENT = 3, // a queued callback reached the host's callback
    };

    struct VXDSM_Record
    {
        int kind; // VXDSM_RecordKind
        TW_UINT32 dg;
        TW_UINT16 dat;
        TW_UINT16 msg;
        TW_UINT16 result;    // the return code
        TW_UINT16 condition; // the source manager's condition code after a failure, else 0
        TW_UINT16 message;   // the callback message (DAT_CALLBACK and VXDSM_CALLBACK_SENT)
        int onMainThread;    // 1 when the call ran on the host's main thread
        char origin[34];     // ProductName of the origin (C string), "" for none
        char dest[34];       // ProductName of the destination, "" for none
    };

    // Recording is off until switched on; switching it on clears the record.
    VX_TWAIN_EXPORT void VXDSM_SetRecording(int on);
    VX_TWAIN_EXPORT size_t VXDSM_RecordCount(void);
    // Copies record index into out; 0, or -1 when there is no such record.
    VX_TWAIN_EXPORT int VXDSM_GetRecord(size_t index, struct VXDSM_Record* out);

    // Closes every source and the source manager and forgets the host, the
    // queue, the folder setting and the pump (tests). The loaded libraries stay loaded.
    VX_TWAIN_EXPORT void VXDSM_Reset(void);
}
