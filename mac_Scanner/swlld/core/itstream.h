// The byte stream between a protocol engine and its device: a USB bulk pipe
// pair or a TCP connection. One stream belongs to one engine and is used by one
// thread at a time. Every operation returns an lld code (lldtypes.h).
#pragma once

#include "mac_Scanner/swlld/core/lldtypes.h"

class ITStream
{
public:
    virtual ~ITStream() = default;

    // Finds and connects to the device the record describes. 0, 1 (not found,
    // cannot connect) or 5 (busy).
    virtual unsigned int Open(tagDevice* device) = 0;
    // Disconnects; 0.
    virtual unsigned int Close() = 0;
    // Reads until len bytes have arrived or the peer ended; *count gets the
    // bytes read. An error (a time-out included) is returned as a code.
    virtual unsigned int Read(void* buf, unsigned int len, unsigned int* count) = 0;
    // Writes len bytes; *count gets the bytes written.
    virtual unsigned int Write(const void* buf, unsigned int len, unsigned int* count) = 0;
    // Exactly len bytes or an error: fewer bytes than asked give 2.
    virtual unsigned int Read(void* buf, unsigned int len) = 0;
    virtual unsigned int Write(const void* buf, unsigned int len) = 0;
    // Time-out of the following transfers in seconds; 0.
    virtual unsigned int SetMFPTimeOut(int seconds) = 0;
};
