// What the wizard's screens share: the access manager, the timer source of
// their pauses, the application object, the Wi-Fi list's sources, the busy tests' sources, and
// the question sheets.
#pragma once

#include <QMessageBox>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

#include "platform/location/location.h"
#include "tools/foundation/BaseClass/vxtimer.h"
#include "tools/mac_wifiConfig/ViewModels/wifilistmodel.h"
#include "tools/mac_wifiConfig/Views/resultviews.h"

namespace vx::foundation {
class VXApp;
}

namespace vx::wifisetup {

class VXManager;

struct WizardEnv
{
    VXManager* manager = nullptr;
    foundation::VXTimerSource* timers = nullptr; // the system's when null
    foundation::VXApp* app = nullptr;
    location::Permission* location = nullptr;
    std::string productConfigPath;
    std::function<std::vector<PrintDestination>()> destinations = &CupsDestinations;
    std::function<void()>
        openLocationSettings; // the system's location settings, where there are any
    ScreenActions actions;
};

// A question sheet on the window of `parent`: message and informative text
// are keys of the string tables; done gets the index of the button pressed.
QMessageBox* ShowSheet(QWidget* parent, const char* messageKey, const char* infoKey,
                       const QStringList& buttonKeys, std::function<void(int)> done = {});

} // namespace vx::wifisetup
