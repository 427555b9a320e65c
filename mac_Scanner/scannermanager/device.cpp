/*
 * Parses device URIs and carries device calls to a USB or network connection. DeviceManager
 * chooses one of two installed devices by URL prefix in init and open, and forwards the other
 * calls to that choice; until then they return -1, or false for supportInterrupt. DeviceInterface
 * creates its connection in init, which must come before open and the transfers, and drops it in
 * exit, after which init works again. Interrupt calls reach only USB connections.
 */
#include "mac_Scanner/scannermanager/device.h"

#include <cstring>
#include <string_view>

#include "mac_Scanner/scannermanager/common/tcpinterface.h"
#include "mac_Scanner/scannermanager/common/usbinterface.h"
#include "mac_Scanner/scannermanager/deviceuri.h"
#include "mac_Scanner/scannermanager/scanrecords.h"

namespace {

bool StartsWith(const char* text, std::string_view prefix)
{
    // A null text matches nothing, and strncmp stops at the end of a text shorter than the prefix.
    return text && std::strncmp(text, prefix.data(), prefix.size()) == 0;
}

} // namespace

int Device::parseUrl(const char* url, int& a, int& b, int& c, char* address,
                     std::size_t addressSize)
{
    if (!url)
        return kDeviceUnknown;
    const std::string_view text(url);
    if (StartsWith(url, "usb://")) {
        std::string_view rest = text.substr(6);
        int* out[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            const std::size_t slash = rest.find('/');
            const std::string_view part = rest.substr(0, slash);
            if (!part.empty())
                *out[i] = int(ParseHexComponent(part));
            if (slash == std::string_view::npos)
                break;
            rest = rest.substr(slash + 1);
        }
        return kDeviceUsb;
    }
    if (StartsWith(url, "net://")) {
        const std::string_view rest = text.substr(6);
        const std::size_t colon = rest.rfind(':');
        if (colon != std::string_view::npos) {
            CopyBounded(address, addressSize, rest.substr(0, colon));
            b = ParseDecComponent(rest.substr(colon + 1));
        } else {
            CopyBounded(address, addressSize, rest);
            b = kScannerTcpPort;
        }
        return kDeviceNet;
    }
    return kDeviceUnknown;
}

// ---- DeviceInterface ----

DeviceInterface::~DeviceInterface() { exit(); }

int DeviceInterface::init(const char* url)
{
    // Replacing a held connection would destroy it while it may be in use, so the caller has to
    // call exit first.
    if (m_interface || !url)
        return -1;
    // Every URL that is not USB counts as network here; whether it is usable is decided by the
    // factory on the next line.
    m_type = StartsWith(url, "usb://") ? kDeviceUsb : kDeviceNet;
    m_interface = CommInterfaceFactory::interfaceForUri(url, m_deps);
    return m_interface ? 0 : -1;
}

int DeviceInterface::exit()
{
    if (m_interface)
        m_interface->close(); // ends a pending asynchronous read before the callback goes
    m_interface.reset();
    return 0;
}

int DeviceInterface::open(const char*)
{
    if (!m_interface)
        return -1;
    // The URL argument is ignored, as the connection was already made from the one given to init.
    // Failure codes are reduced to -1, and close releases whatever a partial open left behind.
    if (m_interface->open() == kCommOk)
        return 0;
    m_interface->close();
    return -1;
}

int DeviceInterface::close()
{
    if (m_interface)
        m_interface->close();
    return 0;
}

int DeviceInterface::write(const void* buffer, int length)
{
    if (!m_interface || !buffer || length < 0)
        return -1;
    // The USB path uses its own fixed time-out, so setTimeout does not affect it. The cast relies
    // on isUsb being true only for a USBInterface.
    if (m_interface->isUsb())
        return static_cast<USBInterface*>(m_interface.get())->write(buffer, std::size_t(length));
    std::size_t written = 0;
    return m_interface->writeSynchronouslyFromBuffer(buffer, std::size_t(length), &written);
}

int DeviceInterface::read(void* buffer, int length)
{
    if (!m_interface || !buffer || length <= 0)
        return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    int done = 0;
    int strikes = 0;
    while (done < length) {
        // A request for 40000 bytes is split into pieces of 16384, 16384 and 7232.
        std::size_t piece = std::size_t(std::min(length - done, kReadPiece));
        const std::size_t asked = piece;
        const int rc = m_interface->readSynchronouslyIntoBuffer(
            out + done, &piece, unsigned(m_timeout), unsigned(m_timeout));
        // The bytes received so far are in the buffer, but their number is not reported; superRead
        // is the call that gives a count.
        if (rc != kCommOk)
            return rc;
        done += int(piece);
        // Short pieces are added up over the whole call, not just in a row. Two are tolerated and
        // the loop asks for the rest; the third ends the read as a time-out, which also stops a
        // device that keeps returning nothing.
        if (piece < asked && ++strikes == 3)
            return kCommTimeout;
    }
    return 0;
}

int DeviceInterface::superRead(void* buffer, int* length)
{
    if (!m_interface || !buffer || !length || *length <= 0)
        return -1;
    std::size_t size = std::size_t(*length);
    // A single attempt without splitting or repeating. The count is stored even on failure, so the
    // caller can use a partial answer.
    const int rc = m_interface->readSynchronouslyIntoBuffer(buffer, &size, unsigned(m_timeout),
                                                            unsigned(m_timeout));
    *length = int(size);
    return rc;
}

int DeviceInterface::writeThenRead(const void* out, int outLength, void* in, int inLength)
{
    const int rc = write(out, outLength);
    // After a failed write there is no answer to wait for, so its code is returned and the read is
    // skipped.
    return rc != 0 ? rc : read(in, inLength);
}

int DeviceInterface::readInterrupt(void* buffer, int length)
{
    if (!m_interface || !m_interface->isUsb() || !buffer || length <= 0)
        return -1;
    return static_cast<USBInterface*>(m_interface.get())
        ->readInterrupt(buffer, std::size_t(length));
}

int DeviceInterface::readInterruptAsync(InterruptCallback callback, void* user)
{
    if (!m_interface || !m_interface->isUsb())
        return -1;
    m_callback = callback;
    m_user = user;
    return static_cast<USBInterface*>(m_interface.get())
        ->readInterruptPipeAsync(m_user, m_callback);
}

int DeviceInterface::abortInt()
{
    // Having nothing to abort, or a network connection, also counts as success.
    if (m_interface && m_interface->isUsb())
        static_cast<USBInterface*>(m_interface.get())->abortInt();
    return 0;
}

int DeviceInterface::getUniqueInfo(char* address, std::size_t addressSize, int* locationID)
{
    if (!m_interface)
        return -1;
    if (m_type == kDeviceUsb) {
        // The recorded kind and the real connection must agree before the cast below.
        if (!locationID || !m_interface->isUsb())
            return -1;
        // Starts at 0, so locationID is 0 and not left undefined when the lookup fails.
        std::uint32_t id = 0;
        const int rc = static_cast<USBInterface*>(m_interface.get())->getLocationID(&id);
        *locationID = int(id);
        return rc;
    }
    if (m_interface->isUsb())
        return -1;
    return static_cast<TCPInterface*>(m_interface.get())->getip(address, addressSize);
}

// ---- DeviceManager ----

DeviceManager::~DeviceManager()
{
    // One object may sit in both slots and must then be deleted only once.
    if (m_net != m_usb)
        delete m_net;
    delete m_usb;
}

int DeviceManager::installDevice(int slot, Device* device)
{
    Device*& target = slot == 0 ? m_usb : m_net;
    Device* other = slot == 0 ? m_net : m_usb;
    // The old device is kept if it is being installed again or still sits in the other slot.
    if (target != device && target != other)
        delete target;
    // Must run before target is overwritten, or m_current would go on pointing at the replaced
    // device. Calls then fail with -1 until init or open picks again.
    if (m_current == target)
        m_current = nullptr;
    target = device;
    return 0;
}

Device* DeviceManager::Pick(const char* url)
{
    // A null or unknown URL selects the network slot. An empty slot makes m_current null, even if
    // another device was current before.
    m_current = StartsWith(url, "usb://") ? m_usb : m_net;
    return m_current;
}

int DeviceManager::init(const char* url)
{
    Device* d = Pick(url);
    return d ? d->init(url) : -1;
}

int DeviceManager::open(const char* url)
{
    Device* d = Pick(url);
    return d ? d->open(url) : -1;
}

// m_current stays set after exit, so a later init or open is not needed just to query the type.
int DeviceManager::exit() { return m_current ? m_current->exit() : -1; }
int DeviceManager::type() { return m_current ? m_current->type() : -1; }
int DeviceManager::close() { return m_current ? m_current->close() : -1; }

int DeviceManager::write(const void* buffer, int length)
{
    return m_current ? m_current->write(buffer, length) : -1;
}

int DeviceManager::read(void* buffer, int length)
{
    return m_current ? m_current->read(buffer, length) : -1;
}

int DeviceManager::superRead(void* buffer, int* length)
{
    return m_current ? m_current->superRead(buffer, length) : -1;
}

int DeviceManager::writeThenRead(const void* out, int outLength, void* in, int inLength)
{
    return m_current ? m_current->writeThenRead(out, outLength, in, inLength) : -1;
}

bool DeviceManager::supportInterrupt() { return m_current && m_current->type() == kDeviceUsb; }

int DeviceManager::readInterrupt(void* buffer, int length)
{
    return m_current ? m_current->readInterrupt(buffer, length) : -1;
}

int DeviceManager::readInterruptAsync(InterruptCallback callback, void* user)
{
    return m_current ? m_current->readInterruptAsync(callback, user) : -1;
}

int DeviceManager::abortInt() { return m_current ? m_current->abortInt() : -1; }
// Reaches the current device only; the one in the other slot keeps its own time-out.
int DeviceManager::setTimeout(int ms) { return m_current ? m_current->setTimeout(ms) : -1; }

int DeviceManager::getUniqueInfo(char* address, std::size_t addressSize, int* locationID)
{
    return m_current ? m_current->getUniqueInfo(address, addressSize, locationID) : -1;
}
