/*
 * Checks the reordering of the language list against a temporary INI file, and the fresh choice of
 * language with a bundle that has no tables.
 */
#include "tools/mac_statusmonitor/monitorlanguage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vx::statusmonitor {
namespace {

TEST(MonitorLanguageClasses, SetAppLanguageTakesAnEntryThatContainsTheCode)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath("prefs.ini"), QSettings::IniFormat);
    vx::foundation::LanguageBundle bundle(dir.path(), &settings);
    const QStringList start = {"zh-Hans-CN", "en-US", "x-en"};
    const struct
    {
        QString code;
        QStringList expected;
    } cases[] = {
        {"en", {"en-US", "zh-Hans-CN", "x-en"}},
        {"Hans", {"zh-Hans-CN", "en-US", "x-en"}}, // contained, not a prefix
        {"US", {"en-US", "zh-Hans-CN", "x-en"}},
        {"ja", {"ja", "zh-Hans-CN", "en-US", "x-en"}},
    };
    for (const auto& c : cases) {
        // The list is put back for each case, since the previous call has already stored its
        // reordered version.
        settings.setValue("AppleLanguages", start);
        EXPECT_EQ(MonitorSetAppLanguage(bundle, &settings, c.code), c.expected)
            << c.code.toStdString();
        EXPECT_EQ(settings.value("AppleLanguages").toStringList(), c.expected);
    }
    settings.setValue("AppleLanguages", start);
    // With an empty code the list comes back in its original order.
    EXPECT_EQ(MonitorSetAppLanguage(bundle, &settings, ""), start);
}

TEST(MonitorLanguageClasses, LanguageChosenAfreshAndLocalisedTexts)
{
    QTemporaryDir dir;
    vx::foundation::LanguageBundle bundle(dir.path(), nullptr);
    VXApp app({}, {});
    std::string preferred = "fr-FR";
    // Captures preferred by reference, so assigning to it later changes what the app sees on its
    // next choice.
    app.setLanguageInputs([&] { return LanguageInputs{{"en.lproj"}, {preferred}, "fr"}; });
    // fr-FR has no resource here, so the choice falls to en, the one on offer.
    EXPECT_EQ(ApplyMonitorLanguage(app, bundle), "en");
    preferred = "zh-Hant-TW";
    EXPECT_EQ(ApplyMonitorLanguage(app, bundle), "zh-Hant") << "the choice follows the system";
    EXPECT_EQ(app.lastLanguage(), "zh-Hant");
    EXPECT_FALSE(bundle.showLanguage("zh-Hant")) << "no table for it here";
    const Localize localize = MonitorLocalize(bundle);
    // The bundle has no text for the key, which the lookup reports as nothing.
    EXPECT_FALSE(localize("powerOffTitle")) << "no table: the engine uses its defaults";
}

} // namespace
} // namespace vx::statusmonitor
