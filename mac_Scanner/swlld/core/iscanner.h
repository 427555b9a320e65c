// The interface every protocol engine implements. lld_open_device makes one
// engine per open device; the lld functions forward to these operations in
// this order (the order is part of the interface). Every operation returns an
// lld code (lldtypes.h) unless its comment says otherwise.
//
// Threads: an engine is driven from the host's thread; a second thread may
// call AbortScan/CancelScan or AbortUsbInterrupt while ReadScanData or
// ReadUsbInterrupt blocks. Everything else is single-threaded per engine.
#pragma once

#include "mac_Scanner/swlld/core/lldtypes.h"
#include "platform/base/log.h"

class IScanner
{
public:
    virtual ~IScanner() = default;

    // Creates the transport stream for the record's connection type and opens
    // the device. On failure the engine is deleted by lld_open_device.
    virtual unsigned int Open(tagDevice* device) = 0;
    virtual unsigned int Close() = 0;
    virtual unsigned int LockScanner() = 0;
    virtual unsigned int UnlockScanner() = 0;
    // A window given by its corners (pixels at resX); `unused` is not read.
    virtual unsigned int SetScanParameter(int resX, int resY, int colorMode, unsigned int startX,
                                          unsigned int startY, unsigned int endX, unsigned int endY,
                                          int unused, int scanSrc) = 0;
    virtual unsigned int GetScanParameter(unsigned int* pixelsPerLine,
                                          unsigned int* totalLines) = 0;
    // May correct fields of the caller's block.
    virtual unsigned int SetScanParameter(tagScanParameter* param) = 0;
    virtual unsigned int GetScanParameter(tagScanParameter* param) = 0;
    virtual unsigned int GetDeviceAbility(tagScannerAbility* ability) = 0;
    // Starts the job and the engine's threads.
    virtual unsigned int StartScan() = 0;
    virtual unsigned int AbortScan() = 0;
    // The next piece of the scan: 0 with *count data bytes, 243 with a
    // TagPageInfo in the first 128 bytes, 241 page end, 242 job end, 255 not
    // ready, 25/26 manual-duplex wait began/ended, other codes errors.
    virtual unsigned int ReadScanData(unsigned char* buf, int len, unsigned int* count) = 0;
    virtual unsigned int CancelScan() = 0;
    virtual unsigned int GetNextPushStatus() = 0;
    // 32-bit result: 0 paper present, 6 no paper, other codes errors.
    virtual unsigned int GetADFStatus() = 0;
    virtual unsigned int ResetTimeOut() = 0;
    virtual unsigned int LapControl(unsigned char on) = 0;
    virtual unsigned int SetSerialNumber(unsigned char* data, unsigned short len) = 0;
    virtual unsigned int GetSerialNumber(unsigned char* data, unsigned short len) = 0;
    virtual unsigned int SetSleepMode(unsigned short first, unsigned short second,
                                      unsigned short third) = 0;
    virtual unsigned int GetSleepMode(unsigned short* first, unsigned short* second,
                                      unsigned short* third) = 0;
    virtual unsigned int SetLanguage(unsigned int language) = 0;
    virtual unsigned int GetLanguage(unsigned int* language) = 0;
    virtual unsigned int CheckVersion(unsigned int* version) = 0;
    virtual unsigned int GetFWVersion(unsigned char* data, unsigned short len) = 0;
    virtual unsigned int SetPIDVID(unsigned short pid, unsigned short vid) = 0;
    virtual unsigned int GetPIDVID(unsigned short* pid, unsigned short* vid) = 0;
    virtual unsigned int SetOemName(unsigned char* data, unsigned short len) = 0;
    virtual unsigned int GetOemName(unsigned char* data, unsigned short len) = 0;
    virtual unsigned int GetDeviceInfo(unsigned int* first, unsigned int* second) = 0;
    virtual unsigned int SetTime(unsigned short year, unsigned char month, unsigned char day,
                                 unsigned char hour, unsigned char minute,
                                 unsigned char second) = 0;
    virtual unsigned int GetTime(unsigned short* year, unsigned char* month, unsigned char* day,
                                 unsigned char* hour, unsigned char* minute,
                                 unsigned char* second) = 0;
    // Raw transfers to and from the device.
    virtual unsigned int SendData(void* data, unsigned int len) = 0;
    virtual unsigned int RecieveData(void* data, unsigned int len) = 0;
    // The engine keeps both and calls fn on manual-duplex waits.
    virtual unsigned int SetScanCallBackFun(ScanCallBackFun fn, void* user) = 0;
    // Blocks until one packet arrives on the USB interrupt pipe or the wait is
    // aborted from another thread.
    virtual unsigned int ReadUsbInterrupt(tagPanelScanButtonInfo* info) = 0;
    virtual unsigned int AbortUsbInterrupt() = 0;
    // Body of the engine's scan thread.
    virtual unsigned int Scan() = 0;
    virtual unsigned int GetCurScanLineNum(unsigned int* row, unsigned int* dataType) = 0;
    virtual unsigned int GetCurTransferSize(int* first, int* second) = 0;

    // Where the lld functions write their lines about this engine; an
    // engine without a log of its own leaves them to the lld functions'
    // default (not a device operation; returns no code).
    virtual const vx::LogFn& Log() const
    {
        static const vx::LogFn none;
        return none;
    }
};
