// The scan window's quick settings, free of any display: the editable
// quick-setting box (its items, its text, the save/delete button beside
// it), the file behind it (quicksettingfile.h), and the reference texts of
// the entry last loaded, saved or reset to the factory values, against
// which the window's settings are compared.
//
// The box holds the factory settings as its first item and the saved
// entries after it (at most 16 items, names of at most 16 characters); the
// untitled entry is never an item: the box shows its name when the window's
// settings match no named entry. The controller owns this object and this
// object works on the controller: it reads and sets the window's
// properties and the shared settings object, and runs the controller's
// updates after loading an entry. Main thread only.
#pragma once

#include "mac_Scanner/scannermanager/imgeffectwrap.h"
#include "mac_Scanner/twain/quicksettingfile.h"
#include "mac_Scanner/twain/ui/scanwindow/boundproperty.h"
#include "mac_Scanner/twain/ui/textenv.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class VXQD7176_ScanImgSetting;

namespace vx::twain {

class VXQD7176_MainScanController;

// The untitled and factory names of every string table in a bundle's
// resources folder ("<folder>/<language>.lproj/StringTable.strings", keys
// "Untitled" and "Default All"), so that a name written under one language
// is known under any other.
QuickSettingNames BundleQuickSettingNames(const std::string& resourcesFolder,
                                          const QString& untitled, const QString& factory);

struct QuickSettingsDeps
{
    QString file; // the settings file
    TextEnv env;  // the texts (untitledValue, factorySettingsValue, the warnings)
    QuickSettingNames names;
    // showWarnning (type, title, text) -> 1 for OK.
    std::function<int(int, const QString&, const QString&)> warn;
};

// What the opener hands the detail window (the values only the scan window knows).
struct QuickSettingDetailValues
{
    QString autoDeskewValue, autoCropValue, denoiseValue; // "On" or "Off"
    QString fillHoleValue;                                // the four fills with their sides
    QString imageSpaceValue, imageSizeValue;              // the extent and the size texts
};

class VXQD7176_QuickSettings : public QObject
{
    Q_OBJECT

    // The box: its items (item 0 the factory settings) and its text.
    VX_BOUND_PROPERTY(QStringList, items, setItems)
    VX_BOUND_PROPERTY(QString, boxText, setBoxText)
    // What the button beside the box does: true delete (delSetting), false save (addSetting).
    VX_BOUND_PROPERTY(bool, buttonDeletes, setButtonDeletes)
    // Whether saving and deleting are offered.
    VX_BOUND_PROPERTY(bool, saveButtonEnable, setSaveButtonEnable)
    VX_BOUND_PROPERTY(bool, deleteButtonEnable, setDeleteButtonEnable)

public:
    static constexpr int kMaxNameLength = 16;
    static constexpr int kMaxItems = 16;
    static constexpr int kNotFound = -1;

    VXQD7176_QuickSettings(VXQD7176_MainScanController& window, QuickSettingsDeps deps,
                           QObject* parent = nullptr);

    // ---- the names ----
    QString untitledValue() const; // untitledValue_Str: the name in this language
    QString factoryValue() const;
    bool isUntitledName(const QString& name) const;
    bool isFactoryName(const QString& name) const;

    // settingName: the name the window works with. The user's choice in the
    // box sets it (a pick, or the end of typing); setting the box's text
    // from the code leaves it.
    QString settingName() const { return m_settingName; }
    void setSettingName(const QString& name) { m_settingName = name; }
    QString currentQuickSettingName_Old() const { return m_old; }
    int NameIndex() const { return m_nameIndex; }
    // The name the untitled marking compares against (buttonSelectIsName_Str).
    QString buttonSelectIsName() const { return m_buttonSelectIsName; }

    const QuickSettingValues& referenceTexts() const { return m_ref; }
    const QuickSettingData& data() const { return m_data; }
    // CurrentCheck_Str and CurrentCheck_Int of the start.
    QString currentCheck() const { return m_currentCheck; }
    int currentCheckIndex() const { return m_currentCheckIndex; }

    // ---- the window's set-up (the scan window's start sequence) ----
    // Reads the file (writing the first-run file when there is none), fills
    // the box.
    void loadAtStart();
    // Applies the entry "CurrentChoose" names: the untitled entry, the
    // factory settings or a saved entry (a name without an entry counts as
    // the factory settings).
    void applyCurrentAtStart();
    // The box's text becomes the compared name and the last accepted text.
    void finishSetUp();
    // The box shows the entry the window started with again, as the current
    // one (quickSettingTitle 1): what the set-up changed afterwards (fills
    // raised to 2.5 mm, the source's text) marked the settings untitled.
    void showStartName();

    // ---- the file ----
    void readORcreatePlistFile();
    void untitledSettingSave();
    void writePlistFile();
    // Loads an entry into the reference texts and the window (a missing one
    // as the factory settings).
    void readQuickSettingInfoForPlistFile(const QString& name);
    void showQuickSettingInfo();
    void getUntitledInfo();
    // 0: the reference texts take the factory values; 1: the same, only
    // while the box shows the factory settings; anything else: nothing.
    void setFactorySettingInfo(long what);
    bool isChangeQuickSetting() const;
    // 0 untitled shown (save offered), 1 name shown again, 2 "CurrentChoose"
    // becomes the untitled name, 3 "CurrentChoose" becomes the box's text.
    void quickSettingTitle(long what);
    // The window's settings changed: the box shows the untitled entry.
    void untitledMarking();
    // The same from a check box: the compared name stays.
    void checkBoxMarking();

    // ---- the box ----
    // The user changed the box's text (each key).
    void controlTextDidChange(const QString& text);
    void comboBoxTextChange();
    void addSetting();
    void addSettingItem(const QString& name);
    // The first item equal to text (case included); -1 when none.
    int indexOfItemComboBox(const QString& text) const;
    void isQuickSettingNameExist(const QString& name);
    void delSetting();
    // The button's action in its current form.
    void saveOrDelete();
    // The user picked an item (or ended typing): settingName is the name.
    void comboBoxSelect();
    void comboBoxSelectionDidChange();
    // The values the detail window is opened with.
    QuickSettingDetailValues detailValues() const;

    // Saving when the window closes: the untitled or the named entry takes
    // the window's state, or "CurrentChoose" names the factory settings.
    void saveOnClose();

signals:
    void logLine(const QString& line);

private:
    VXQD7176_ScanImgSetting& S() const;
    QuickSettingValues Factory(bool firstRun) const;
    QuickSettingValues Reference() const;
    void SetReference(const QuickSettingValues& values);
    void TakeWindowState();
    void CopyEntryToSettings();
    void Write();
    void Warn(int type, const QString& text) const;
    void ResetPreviewTools(bool zoom);

    VXQD7176_MainScanController& m_window;
    QuickSettingsDeps m_deps;
    QuickSettingData m_data;
    QuickSettingValues m_ref; // the texts the window's own properties do not hold
    ST_CHANNEL m_brightness_Struct{}, m_contrast_Struct{}, m_toneCurve_Struct{};
    QString m_settingName, m_old, m_buttonSelectIsName, m_currentCheck, m_startName;
    int m_nameIndex = kNotFound;
    int m_currentCheckIndex = 0;
};

} // namespace vx::twain
