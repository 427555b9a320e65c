// A build of the twainds bundle for tests only ("twainds-test.ds"): the same
// data source, plus one exported function through which a test process
// points the bundle's own copy of the scanner library at its simulated
// devices (a bundle links the library statically, so it cannot see the
// test's). Never installed.
//
// A host process that cannot call the function (the twainhost program) sets
// the environment instead, read on the bundle's first DS_Entry call:
//   VX_TWAINDS_TEST_NET    the address of a network scanner (the simulator)
//   VX_TWAINDS_TEST_PORT   its port, when not 9200
//   VX_TWAINDS_TEST_MODEL  its model name (default "KS785ADN Series")
#pragma once

#include <cstdint>

#include "platform/twain/handles.h"

namespace vx {
class Clock;
namespace usb {
class Bus;
}
} // namespace vx

extern "C"
{
    // Called with each warning the data source shows; answers as the user would.
    typedef int (*VXTwaindsWarningFn)(void* user, int type, const char* title, const char* message);

    struct VXTwaindsTestSetup
    {
        vx::usb::Bus* bus;      // the simulated USB bus (scans by USB when no address)
        vx::Clock* clock;       // the driver's clock; null for the system's
        const char* netAddress; // a network scanner instead of USB; null or "" for USB
        const char* netPort;    // its port; null for 9200
        const char* netModel;   // its model; null for "KS785ADN Series"
        const char* pageParent; // the folder the page files go under; null for the temporary one
        VXTwaindsWarningFn warning; // null: warnings go to standard error
        void* warningUser;
        // > 0: the progress window's Cancel is pressed as that page starts;
        // 0: no progress window; < 0: the data source's own (a test presses it).
        int cancelAtPage;
        // The settings object's source, as the scan window leaves it for later
        // scans (TWAIN hosts cannot choose one): 0 flatbed, 1 feeder, 2 duplex.
        int scanSource;
    };

    // Builds the bundle's facade anew on the setup; between scans only.
    VX_TWAIN_EXPORT void VXTwaindsTest_Setup(const VXTwaindsTestSetup* setup);
    typedef void (*VXTwaindsTest_SetupFn)(const VXTwaindsTestSetup* setup);

    // The help page the first call chose for the language ("" for none).
    VX_TWAIN_EXPORT std::size_t VXTwaindsTest_LocaleHelpPath(char* buffer, std::size_t size);
    typedef std::size_t (*VXTwaindsTest_LocaleHelpPathFn)(char* buffer, std::size_t size);

    // The page files of the last job that still exist.
    VX_TWAIN_EXPORT int VXTwaindsTest_PageFiles(void);
    typedef int (*VXTwaindsTest_PageFilesFn)(void);
}
