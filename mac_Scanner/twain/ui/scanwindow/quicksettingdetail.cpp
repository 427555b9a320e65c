/*
 * Fills a dialog built from a Qt form with the texts that DetailTextsFor computes, then runs it
 * modally. The opener hands over its own values first, through setOpenerValues or setSpace;
 * showModal then loads the texts, fits and centres the window and blocks in exec until it closes.
 */
#include "mac_Scanner/twain/ui/scanwindow/quicksettingdetail.h"

#include "mac_Scanner/twain/scanimgsetting.h"
#include "mac_Scanner/twain/ui/localizedforms.h"
#include "mac_Scanner/twain/ui/uihost.h"

#include "ui_quicksettingdetail.h"

namespace vx::twain {

VXQD7176_QuickSettingDetailController::VXQD7176_QuickSettingDetailController(
    TextEnv env, VXQD7176_ScanImgSetting* settings, QWidget* parent)
    : QDialog(parent), m_env(std::move(env)), m_settings(settings),
      m_ui(std::make_unique<Ui::VXQD7176_QuickSettingDetailController>())
{
    m_ui->setupUi(this);
    setModal(true);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

VXQD7176_QuickSettingDetailController::~VXQD7176_QuickSettingDetailController() = default;

QStackedWidget* VXQD7176_QuickSettingDetailController::contentViews() const
{
    return m_ui->contentViews;
}

QPushButton* VXQD7176_QuickSettingDetailController::closeButton() const
{
    return m_ui->closeButton;
}

void VXQD7176_QuickSettingDetailController::setOpenerValues(const QuickSettingDetailValues& values)
{
    m_opener = values;
}

void VXQD7176_QuickSettingDetailController::setSpace(const QString& space, const QString& size)
{
    // Touches two fields of the opener's values, so it has to come after setOpenerValues, which
    // replaces them all.
    m_opener.imageSpaceValue = space;
    m_opener.imageSizeValue = size;
}

void VXQD7176_QuickSettingDetailController::windowDidLoad()
{
    ApplyLocalizedTexts(this, m_env.localize());
    ApplyLanguageDirection(this, m_env.language);
    const VXQD7176_ScanImgSetting& s =
        m_settings ? *m_settings : VXQD7176_ScanImgSetting::currentScanImgSetting();
    m_texts = DetailTextsFor(s, m_env);
    // DetailTextsFor returns a new struct with empty opener values; they must go in before text()
    // is asked for them below.
    m_texts.opener = m_opener;
    m_ui->contentViews->setCurrentIndex(m_texts.view);
    // A label names its value in the dynamic property "detailValue"; one without it keeps its
    // text, and an unknown name empties it. The search is recursive, so pages not in view are
    // filled too.
    for (QLabel* label : findChildren<QLabel*>()) {
        const QVariant property = label->property("detailValue");
        if (property.isValid())
            label->setText(m_texts.text(property.toString()));
    }
}

void VXQD7176_QuickSettingDetailController::showModal()
{
    windowDidLoad();
    // The loaded texts decide the size, and centring needs the final size.
    adjustSize();
    CenterOverScanWindow(this);
    exec();
}

} // namespace vx::twain
