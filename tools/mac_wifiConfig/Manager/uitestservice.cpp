#include "tools/mac_wifiConfig/Manager/uitestservice.h"

#include <QJsonDocument>

namespace vx::wifisetup {

namespace {

// The position is the index that checkUITestValues takes and the named tests below pass, so a new
// name belongs at the end.
constexpr const char* kSwitches[] = {"wifiConfig", "wifiConfigFailure", "wifiConfigSuccess",
                                     "WiFiError",  "UpdatingError",     "NotInstallError",
                                     "OtherError", "ManualInstall"};

} // namespace

VXUITestService& VXUITestService::shared()
{
    // Built on the first call and kept until the process ends.
    static VXUITestService service(ProcessSources());
    return service;
}

bool VXUITestService::testPrinting() const
{
    return startUITest() && hasArgument(QStringLiteral("printing"));
}

bool VXUITestService::checkUITestValues(int index) const
{
    // The bound comes from the table's size, so it follows when a name is added.
    if (index < 0 || index >= int(std::size(kSwitches)))
        return false;
    return uiTestConfig(kSwitches[index]);
}

bool VXUITestService::testWiFiConfig() const { return checkUITestValues(0); }
bool VXUITestService::testWiFiConfigFailure() const { return checkUITestValues(1); }
bool VXUITestService::testWiFiConfigSuccess() const { return checkUITestValues(2); }
bool VXUITestService::testWiFiError() const { return checkUITestValues(3); }
bool VXUITestService::testUpdatingError() const { return checkUITestValues(4); }
bool VXUITestService::testNotInstallError() const { return checkUITestValues(5); }
bool VXUITestService::testOtherError() const { return checkUITestValues(6); }
bool VXUITestService::testManualInstall() const { return checkUITestValues(7); }

std::vector<QJsonObject> VXUITestService::getDataWith(const char* name) const
{
    std::vector<QJsonObject> out;
    // With no environment function, or an empty value, the split gives one empty piece, which is
    // no JSON object, and the list stays empty.
    const QByteArray value = sources().environment ? sources().environment(name) : QByteArray();
    // The split does not look at JSON quoting, so a semicolon inside a string value would break
    // that object into pieces that are passed over.
    for (const QByteArray& piece : value.split(';')) {
        const QJsonDocument doc = QJsonDocument::fromJson(piece);
        if (doc.isObject())
            out.push_back(doc.object());
    }
    return out;
}

std::vector<QJsonObject> VXUITestService::environmentDataForWiFiList()
{
    return {QJsonObject{{QStringLiteral("name"), QStringLiteral("UItestWifi")}}};
}

QString VXUITestService::addPassWord(const QString& command) const
{
    return startUITest() ? command : QString();
}

} // namespace vx::wifisetup
