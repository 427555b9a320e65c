// Fixtures of the uninstaller's tests: a product configuration in a temporary
// folder, a recording alert, and the series' queues on a private cupsd.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "tests/cups/privatecupsd.h"
#include "tools/foundation/Common/uitest_util.h"
#include "tools/mac_uninstaller/Manager/uninstallflow.h"

namespace vx::removaltool::testing {

// Answers every alert with `response` at once and records what was shown.
class RecordingAlert : public VXCommonAlert
{
public:
    using VXCommonAlert::vx_showAlert;
    struct Shown
    {
        QString title, msg;
        QStringList buttons;
    };
    std::vector<Shown> shown;
    int response = 1000;
    void vx_showAlert(const QString& titleKey, const QString& msgKey, const QStringList& buttonKeys,
                      std::function<void(int)> complete) override
    {
        shown.push_back({titleKey, msgKey, buttonKeys});
        if (complete)
            complete(response);
    }
};

// A product root: ProductModules/product.cfg with the series' devices and a
// scan lock, and removaltool/Projects/<series>/uninstall.sh.
struct ProductRoot
{
    QTemporaryDir dir;
    QString lockPath;
    ProductRoot()
    {
        ::chmod(dir.path().toUtf8().constData(), 0755);
        QDir(dir.path()).mkpath("ProductModules");
        QDir(dir.path()).mkpath("removaltool/Projects/" VX_SERIES);
        lockPath = dir.path() + "/qd7176.locker";
        WriteCfg(QString(R"({"printer_info": [
  {"device_name": "KS785N", "series_name": "%1", "scaner_locker": "%2"},
  {"device_name": "KS785ADN", "series_name": "%1", "scaner_locker": "%2"},
  {"device_name": "KR8555", "series_name": "KR8555", "scaner_locker": "%2"}
]})")
                     .arg(VX_SERIES, lockPath));
        WriteScript("#!/bin/sh\necho \"removed from $1\"\n");
    }
    QString cfgPath() const { return dir.path() + "/ProductModules/product.cfg"; }
    QString resources() const { return dir.path() + "/removaltool"; }
    QString scriptPath() const { return resources() + "/Projects/" VX_SERIES "/uninstall.sh"; }
    void WriteCfg(const QString& text)
    {
        QFile f(cfgPath());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
    }
    void WriteScript(const QByteArray& text)
    {
        QFile f(scriptPath());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        f.close();
        ::chmod(scriptPath().toUtf8().constData(), 0755);
        for (QString d = QFileInfo(scriptPath()).path(); d.startsWith(dir.path());
             d = QFileInfo(d).path())
            ::chmod(d.toUtf8().constData(), 0755);
    }
    VXUninstallManager::Env Env(vx::process::PrivilegedRunner* runner) const
    {
        VXUninstallManager::Env env;
        env.bundleIdentifier = QStringLiteral("org.varnix.removaltool." VX_SERIES);
        env.productCfgPath = cfgPath();
        env.resourcesDir = resources();
        env.runner = runner;
        env.trustedOwner = ::getuid();
        return env;
    }
};

// The test program's one application object: the widget tests' offscreen
// QApplication, so the page tests that run later in the same program get a
// working window system.
inline QCoreApplication& CoreApp() { return vx::foundation::testing::UiApp(); }

} // namespace vx::removaltool::testing
