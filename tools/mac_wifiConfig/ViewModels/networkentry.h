// The two network screens' fields and what Next decides, without widgets:
// the network name and password as the user edits them (the name cut to 32
// UTF-16 units, the password to 64 and refused as a whole edit when a
// character falls outside the password pattern), whether Next may be
// pressed, and the busy test Next makes before anything is sent (a print
// queue of the printer's model that is printing; on the list screen also a
// held scan lock). The screens show the fields and forward the edits; the
// busy answer reaches them as a key of the string tables. The manual screen
// also has the printer print its Wi-Fi information page through it.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/mac_wifiConfig/Manager/devicerecords.h"
#include "tools/mac_wifiConfig/ViewModels/wifilistmodel.h"

namespace vx::wifisetup {

class VXManager;

class NetworkEntryModel : public QObject
{
    Q_OBJECT
public:
    // The two screens differ in Next's rules.
    enum class Screen
    {
        List,   // the password must fit the chosen network's security mode; the
                // busy test also asks the scanner's locks
        Manual, // only the name counts; the busy test asks the print queues only
    };
    struct Env
    {
        std::function<std::vector<PrintDestination>()> destinations = &CupsDestinations;
        std::string productConfigPath; // the scan locks it names
        // The security mode of a listed network of that name (0 for a typed one).
        std::function<quint64(const QString& ssid)> securityOf;
        VXManager* manager = nullptr; // the information page's exchanges
    };
    NetworkEntryModel(Screen screen, Env env, QObject* parent = nullptr);

    const QString& ssid() const { return m_ssid; }
    const QString& password() const { return m_password; }

    // The user changed a field: the text the field must show afterwards.
    QString editSsid(const QString& text);
    QString editPassword(const QString& text);
    // A field took the focus: the password the refusals fall back to.
    void focusTaken() { m_lastPwd = m_password; }
    // Editing ended: both fields cut to their lengths (no character test).
    void endEditing();
    // The fields from a chosen list row (no rules apply).
    void setFields(const QString& ssid, const QString& password);
    void clear();

    bool nextEnabled() const;

    // Next: the key of the busy text when the printer may not be configured
    // now, else "".
    QString busyText(const std::string& printerModel) const;
    // The network to hand to the installing screen: the name as typed, the
    // password cut to 64 units, security mode 0.
    std::shared_ptr<VXWiFi> networkToSend() const;

    // The Wi-Fi information page: the busy test first (its text as a
    // warning, nothing sent), else the wake-up and, in a later turn, the
    // page command in the model's form; when the printer has answered
    // either way, the user hears that the page was sent.
    void printInformationPage(const std::shared_ptr<VXPrinter>& printer);

    static constexpr int kMaxSsidUnits = 32;
    static constexpr int kMaxSsidBytes = 32;
    static constexpr int kMaxPasswordUnits = 64;

signals:
    void changed(); // a field or Next's state changed
    // A text for the user (a key of the string tables) with a log level of
    // foundation::LogFlag.
    void userMessage(int level, const QString& key);

private:
    Screen m_screen;
    Env m_env;
    QString m_ssid, m_password, m_lastPwd;
};

} // namespace vx::wifisetup
