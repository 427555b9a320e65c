/*
 * Builds the scan window and keeps the widgets of its Qt form in step with a controller that holds
 * the settings. The constructor makes the form, the controller and the preview adapter, fills in
 * texts and items, and only then binds, because the bindings select items by index. User actions
 * travel from widget signals into controller setters and actions. Controller signals come back
 * through the Show methods or small lambdas, which block widget signals where an update could pass
 * for user input. The first showWindow call measures the preview area and runs the controller's
 * set-up; viewport resizes are ignored before it.
 */
#include "mac_Scanner/twain/ui/scanwindow/mainscanwindow.h"

#include "mac_Scanner/twain/bundleutilities.h"
#include "mac_Scanner/twain/ui/aboutcontroller.h"
#include "mac_Scanner/twain/ui/localizedforms.h"
#include "mac_Scanner/twain/ui/previewcontent.h"
#include "mac_Scanner/twain/ui/scanwindow/idcardturnover.h"
#include "mac_Scanner/twain/ui/scanwindow/portwindowcontroller.h"
#include "mac_Scanner/twain/ui/scanwindow/quicksettingdetail.h"
#include "mac_Scanner/twain/ui/rulerview.h"
#include "mac_Scanner/twain/ui/styledbuttons.h"
#include "mac_Scanner/twain/ui/uihost.h"
#include "mac_Scanner/twain/ui/validators.h"

#include "ui_mainscanwindow.h"

#include <QCloseEvent>
#include <QListView>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace vx::twain {

namespace {

// Builds a resource path, so the picture must be compiled in under that prefix. A name that is not
// there gives a null QPixmap, not an error.
QPixmap Image(const char* name)
{
    return QPixmap(QStringLiteral(":/vx/twain/scanwindow/") + QString::fromLatin1(name));
}

// The preview view as the controller drives it.
class PreviewContentPort final : public PreviewViewPort
{
public:
    // The view is borrowed: the form owns it, and this adapter only forwards to it. The window's
    // destructor therefore takes the adapter away from the controller before the form goes.
    explicit PreviewContentPort(VXQD7176_PreviewContent* view) : m_view(view) {}
    void enlarge() override { m_view->enlarge(); }
    void reduce() override { m_view->reduce(); }
    void resetScanRect() override { m_view->resetScanRect(); }
    int scale() const override { return m_view->scale(); }
    // The two zoom flags are not members but variables shared outside this class. Being able to
    // enlarge is kept in zoomOutToolTipBool and being able to reduce in zoomInToolTipBool, so the
    // pairing here and in setZoomFlags has to stay the same.
    bool canEnlarge() const override { return zoomOutToolTipBool.load(); }
    bool canReduce() const override { return zoomInToolTipBool.load(); }
    void setZoomFlags(bool canEnlarge, bool canReduce) override
    {
        zoomOutToolTipBool = canEnlarge;
        zoomInToolTipBool = canReduce;
    }

private:
    VXQD7176_PreviewContent* m_view;
};

// Turns a curve into a polyline for the drawing views. The points are joined by straight segments,
// so a smooth look depends on how many points the curve has.
QPainterPath ToPath(const CurvePath& curve)
{
    QPainterPath path;
    // Without points the path stays entirely empty and the start is dropped; otherwise the path
    // would hold a lone move with nothing to draw.
    if (curve.points.empty())
        return path;
    path.moveTo(curve.start.x, curve.start.y);
    for (const PointD& p : curve.points)
        path.lineTo(p.x, p.y);
    return path;
}

// Draws a histogram as 256 separate vertical strokes, one for each level. With bars[10] equal to
// 40 the stroke runs from (10, 0) to (10, 40), and a count of 0 gives a stroke without length.
QPainterPath BarsPath(const std::array<int, 256>& bars)
{
    QPainterPath path;
    for (int i = 0; i < 256; ++i) {
        // Each bar starts with its own move, so that neighbouring bar tops are not joined by a
        // line.
        path.moveTo(i, 0);
        path.lineTo(i, bars[i]);
    }
    return path;
}

// Sets the four state backgrounds together and refreshes once at the end, so callers need no
// refresh of their own for these colours.
void SetColours(VXQD7176_VXMButton* b, qint64 normal, qint64 hover, qint64 press, qint64 disable)
{
    b->setBgNormal(normal);
    b->setBgHover(hover);
    b->setBgPress(press);
    b->setBgDisable(disable);
    b->refresh();
}

// A tab button's title in one colour in every state (the button paints its
// title in its state's title colour).
void SetTitleColour(VXQD7176_VXMButton* b, const QColor& colour)
{
    // The mask drops the alpha byte that QColor::rgb() puts on top. The selected tab's red comes
    // out as 0xFFD2212B and is stored as 0xD2212B; black becomes 0.
    const qint64 rgb = colour.rgb() & 0xFFFFFF;
    b->setTtNormal(rgb);
    b->setTtHover(rgb);
    b->setTtPress(rgb);
    b->setFontColor(colour);
}

// The connection button's and the line's blue.
const QColor kLinkBlue = QColor::fromRgbF(0.35f, 0.532f, 1.0f);
// The selected tab's title.
const QColor kSelectedTabRed = QColor::fromRgbF(0.824f, 0.129f, 0.169f);

} // namespace

// The order of the steps matters. setupUi comes first because everything after it touches the
// form's widgets, and m_env is initialised before deps is moved into the controller. The
// controller and the view adapter must exist before the Bind methods, which connect to them and
// read their current values.
VXQD7176_MainScanWindow::VXQD7176_MainScanWindow(MainScanDeps deps, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::VXQD7176_MainScanWindow>()), m_env(deps.env)
{
    m_ui->setupUi(this);
    m_controller = std::make_unique<VXQD7176_MainScanController>(std::move(deps));
    m_viewPort = std::make_unique<PreviewContentPort>(previewContent());
    m_controller->setPreviewView(m_viewPort.get());

    // The interface variant of the language: the right-to-left ones mirror.
    const std::string variant = ChooseInterfaceFile("", m_env.language.toStdString(),
                                                    [](const std::string&) { return true; });
    // The variant is chosen with an empty first argument and a test that accepts every candidate,
    // so no file has to exist: only the name is wanted, to tell the writing direction.
    // ShowSizeLine reads the flag later to mirror what it places by hand.
    m_rightToLeft = IsRightToLeftInterface(variant);
    setLayoutDirection(m_rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // A child widget inherits its parent's direction unless it has one of its own. Setting it here
    // keeps the preview's coordinates and the curve pictures below running left to right when the
    // rest of the window is mirrored.
    previewScrollView()->setLayoutDirection(Qt::LeftToRight);
    previewScrollView()->setArabic(m_env.language.startsWith(QLatin1String("ar")));
    for (QWidget* picture :
         {static_cast<QWidget*>(m_ui->brightnessContrastView),
          static_cast<QWidget*>(m_ui->curveView), static_cast<QWidget*>(m_ui->curveView_)})
        picture->setLayoutDirection(Qt::LeftToRight);
    // With both scroll bars permanently on, the viewport size does not jump when the zoomed
    // content starts or stops fitting. That size is what the controller gets as its preview
    // bounds.
    previewScrollView()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    previewScrollView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The filter goes on the viewport and not on the scroll view, since the viewport is the area
    // left after rulers and scroll bars. eventFilter compares against this same object.
    previewScrollView()->viewport()->installEventFilter(this);

    // Must come before the bindings: they call setCurrentIndex with the controller's values, and
    // on a box without items that would select nothing.
    SetUpTexts();
    BindScanSettings();
    BindPreview();
    BindPanels();
    BindLayout();
    BindQuickSettings();
    BindCardScan();
    setWindowTitle(QString());
}

// Takes the window out of the two places that hold a plain pointer to it or its parts. The
// registered window is cleared only if it is this one, so that a newer window's registration
// survives.
VXQD7176_MainScanWindow::~VXQD7176_MainScanWindow()
{
    if (ScanWindow() == this)
        SetScanWindow(nullptr);
    // The controller holds the adapter by raw pointer, so it is detached here in the destructor
    // body, while both members are still alive.
    m_controller->setPreviewView(nullptr);
}

PreviewScrollView* VXQD7176_MainScanWindow::previewScrollView() const
{
    return m_ui->previewScrollView;
}

VXQD7176_PreviewContent* VXQD7176_MainScanWindow::previewContent() const
{
    return m_ui->previewScrollView->preview();
}

// The first call does the one-time set-up, and later calls only show the window again and bring it
// to the front. Repeating the set-up would run the controller's setUp() over a session already in
// progress.
void VXQD7176_MainScanWindow::showWindow()
{
    if (!m_shown) {
        m_shown = true;
        // A widget that has not been shown has no final layout yet. Polishing and activating the
        // layout by hand gives the viewport its real size, so that the bounds passed on below are
        // not those of an unlaid-out form.
        ensurePolished();
        layout()->activate();
        const QSize viewport = previewScrollView()->viewport()->size();
        m_controller->setPreviewBounds(viewport.width(), viewport.height());
        // Comes after setPreviewBounds so that the controller starts with the measured preview
        // area. From here on eventFilter passes on later sizes.
        m_controller->setUp();
        previewContent()->setMarching(true);
        SetScanWindow(this);
    }
    show();
    raise();
    activateWindow();
}

// Handles a close by the user. The controller is asked first and may refuse, in which case nothing
// has been torn down.
void VXQD7176_MainScanWindow::closeEvent(QCloseEvent* event)
{
    // A running preview or scan keeps the window open; otherwise the host
    // has been asked to close the source.
    if (!m_controller->windowShouldClose()) {
        event->ignore();
        return;
    }
    // Runs before the base class handles the event, while the window still stands. userClosed then
    // goes out only if the event stayed accepted and the window had been shown at least once.
    m_controller->windowWillClose();
    QWidget::closeEvent(event);
    if (event->isAccepted() && m_shown)
        emit userClosed();
}

// The host's way of ending the session: the controller is told, but windowShouldClose is not asked
// and userClosed is not emitted. The widget itself is not hidden here.
void VXQD7176_MainScanWindow::closeByHost() { m_controller->windowWillClose(); }

// ---- the quick settings ----

void VXQD7176_MainScanWindow::BindQuickSettings()
{
    // The quick settings object lives in the controller. The lambdas below keep a reference to it,
    // so they rely on the controller staying alive as long as the window receives signals.
    VXQD7176_QuickSettings& q = m_controller->quickSettings();
    using Q = VXQD7176_QuickSettings;
    QComboBox* box = m_ui->quickSettingComboBox;
    // By default an editable QComboBox adds the typed text to its list on Enter. Here the list
    // comes only from q.items(), so a new name appears after the object has announced its items.
    box->setInsertPolicy(QComboBox::NoInsert);
    const auto showItems = [box, &q] {
        const QSignalBlocker block(box);
        box->clear();
        box->addItems(q.items());
        // Set last, because adding items to an empty box makes the first one current and copies
        // its text into the edit field. Without this line a rebuild would overwrite the name
        // shown.
        box->setEditText(q.boxText());
    };
    connect(&q, &Q::itemsChanged, this, showItems);
    connect(&q, &Q::boxTextChanged, this, [box](const QString& text) {
        const QSignalBlocker block(box);
        // Typing runs through controlTextDidChange and may come back as this signal. Setting equal
        // text again would throw the cursor to the end in the middle of a word, so only a real
        // difference is written.
        if (box->currentText() != text)
            box->setEditText(text);
    });
    showItems();
    // Typing: each change, then Enter ends it (a name that is an item is a pick).
    connect(box->lineEdit(), &QLineEdit::textEdited, &q, &Q::controlTextDidChange);
    // Handles Enter on a name that is not in the list. The comparison is exact and case-sensitive:
    // with an item "Photo", typing "photo" counts as a new name and is handed over here, while
    // "Photo" is left to the activated handler.
    connect(box->lineEdit(), &QLineEdit::returnPressed, &q, [box, &q] {
        const QString text = box->currentText();
        if (box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
            return; // activated() picks it
        q.setSettingName(text);
        q.comboBoxSelect();
    });
    // A pick from the list sets both the text and the name before the two notifications, so these
    // find the new values in place. A typed name takes the shorter path above, without
    // comboBoxSelectionDidChange.
    connect(box, qOverload<int>(&QComboBox::activated), &q, [box, &q](int index) {
        // Read before q is touched, because itemsChanged clears the box and the index would then
        // no longer point at the picked name.
        const QString name = box->itemText(index);
        q.setBoxText(name);
        q.setSettingName(name);
        q.comboBoxSelectionDidChange();
        q.comboBoxSelect();
    });
    connect(m_ui->saveAndDeleteButton, &QAbstractButton::clicked, &q, &Q::saveOrDelete);
    connect(m_ui->button_detail, &QAbstractButton::clicked, this, &VXQD7176_MainScanWindow::detail);
}

// The dialog lives on the stack for the length of the modal call. It works with the controller's
// own settings object by pointer, and the opener's values are handed over before it is shown.
void VXQD7176_MainScanWindow::detail()
{
    VXQD7176_QuickSettingDetailController detail(m_env, &m_controller->settingsObject(), this);
    detail.setOpenerValues(m_controller->quickSettings().detailValues());
    detail.showModal();
}

// Opens the connection dialog. While the shared scanning state is not zero the click is ignored
// without a message.
void VXQD7176_MainScanWindow::showPortWindow()
{
    // The connection does not change under a running job.
    if (VXQD7176_MainScanController::isScanning().load() != 0)
        return;
    VXQD7176_MainScanController* c = m_controller.get();
    PortWindowDeps deps;
    deps.facade = &c->facade();
    deps.updateScanSrc = [c] { c->updateScanSrc(); };
    // An optional hook gets the filled-in dependencies before the dialog does, so whoever sets
    // m_portDeps can replace the facade or the callback. It must run before the move below.
    if (m_portDeps)
        m_portDeps(&deps);
    VXQD7176_PortWindowController port(m_env, std::move(deps), this);
    port.showModal();
}

// ---- the ID-card scan ----

void VXQD7176_MainScanWindow::BindCardScan()
{
    using C = VXQD7176_MainScanController;
    C* c = m_controller.get();
    connect(m_ui->button_imageScan, &QAbstractButton::clicked, c, &C::imageScan);
    connect(m_ui->button_cardScan, &QAbstractButton::clicked, c, &C::cardScan);
    connect(m_ui->button_modalSetting, &QAbstractButton::clicked, c, &C::modalSetting);
    connect(m_ui->button_cardBaseSetting, &QAbstractButton::clicked, c, &C::cardBaseSetting);
    connect(c, &C::scanTabChanged, m_ui->tabviewScan, &QStackedWidget::setCurrentIndex);
    connect(c, &C::cardTabChanged, this, &VXQD7176_MainScanWindow::ShowCardTab);
    QRadioButton* radios[] = {m_ui->radio_0, m_ui->radio_1, m_ui->radio_2, m_ui->radio_3};
    // The tag is the index in the array, so the order of the radios is the numbering of the card
    // modes. It listens to clicked, which setChecked does not emit, so the mode change reported
    // back below cannot start another round.
    for (int tag = 0; tag < 4; ++tag)
        connect(radios[tag], &QRadioButton::clicked, c, [c, tag] { c->radio_IDCardMode(tag); });
    connect(c, &C::IDCard_ModeChanged, this, [this](int mode) {
        QRadioButton* radios[] = {m_ui->radio_0, m_ui->radio_1, m_ui->radio_2, m_ui->radio_3};
        // A mode outside 0 to 3 falls back to the first button: 2 checks radio_2, while -1 or 7
        // checks radio_0. This keeps the array access in range.
        radios[mode >= 0 && mode < 4 ? mode : 0]->setChecked(true);
    });
    connect(m_ui->button_IDCardScan, &QAbstractButton::clicked, c, &C::IDCardModeScan);
    connect(c, &C::cardScanEnabledChanged, m_ui->button_IDCardScan, &QWidget::setEnabled);
    // The controller asks its question through this callback, and a fresh dialog is made for each
    // call. It captures the window, so the controller must not call it once the window is gone.
    c->setTurnOverQuestion([this] { return VXQD7176_IDCardTurnOver(m_env, this).ask(); });

    const VXQD7176_MainWindowLocalize& texts = m_env.localize();
    m_ui->button_imageScan->setTitle(texts.scanButtonTitle());
    m_ui->button_cardScan->setTitle(texts.label_IDCardScan());
    // The window's set-up: layout 0 shown; the two scan kinds' buttons hidden.
    c->radio_IDCardMode(0);
    // Checked directly and not left to IDCard_ModeChanged, so the right button is on even if
    // setting mode 0 brings no change signal.
    m_ui->radio_0->setChecked(true);
    m_ui->button_imageScan->hide();
    m_ui->button_cardScan->hide();
    // The signals connected above report later changes only, so both tab views are brought to the
    // controller's current values by hand.
    m_ui->tabviewScan->setCurrentIndex(c->scanTab());
    ShowCardTab(c->cardTab());
}

// Paints the two card tabs and turns to the matching page. The row order in the table has to match
// the page order, since one number selects both.
void VXQD7176_MainScanWindow::ShowCardTab(int tab)
{
    // The two titles are shown as they stand, the chosen one in the tabs' red.
    const struct
    {
        VXQD7176_VXMButton* button;
        QString title;
    } tabs[] = {{m_ui->button_modalSetting, QString::fromUtf8("模式设置")},
                {m_ui->button_cardBaseSetting, QString::fromUtf8("基本设置")}};
    for (int i = 0; i < 2; ++i) {
        VXQD7176_VXMButton* b = tabs[i].button;
        b->setTitle(tabs[i].title);
        SetTitleColour(b, i == tab ? kSelectedTabRed : QColor(Qt::black));
        b->refresh();
    }
    m_ui->cardTabview_scanSetting->setCurrentIndex(tab);
}

// Passes viewport resizes on to the controller. Resizes before the first showWindow are skipped,
// because setUp() has not run yet and showWindow hands over the starting size itself.
bool VXQD7176_MainScanWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == previewScrollView()->viewport() && event->type() == QEvent::Resize && m_shown) {
        const QSize size = previewScrollView()->viewport()->size();
        m_controller->setPreviewBounds(size.width(), size.height());
    }
    // The result of the base class is returned even for a handled resize, so the viewport still
    // gets the event and lays itself out.
    return QWidget::eventFilter(watched, event);
}

// ---- texts and items ----

void VXQD7176_MainScanWindow::SetUpTexts()
{
    const VXQD7176_MainWindowLocalize& texts = m_env.localize();
    const TextLookup& strings = m_env.strings();
    // The general pass goes first, so the single setText calls after it have the last word on the
    // widgets they name.
    ApplyLocalizedTexts(this, texts);
    const auto local = [&strings](const char* key) {
        return strings.localString(QString::fromUtf8(key));
    };
    m_ui->button_autoCrop->setText(local("Auto Crop"));
    m_ui->button_autoDeskew->setText(local("Auto Deskew"));
    m_ui->button_blankPage->setText(local("Blank Page"));
    m_ui->button_fillHole->setText(local("Fill Hole"));
    m_ui->button_removeBackground->setText(local("Remove Background"));
    m_ui->halfToneButton->setText(local("Halftone"));
    m_ui->label_imageSpec->setText(local("Image Size"));
    m_ui->label_title->setText(texts.twainDriver());
    m_ui->label_orientation->setText(local("Orientation"));
    m_ui->label_topPixelToFill->setText(texts.topLable());
    m_ui->label_bottomPixelToFill->setText(texts.bottomLable());
    m_ui->label_leftPixelToFill->setText(texts.leftLable());
    m_ui->label_rightPixelToFill->setText(texts.rightLable());

    // The position of an item is its value: bindCombo passes the index straight to the controller
    // and back. Reordering or dropping an entry in one of these lists changes what a selection
    // means; to withhold an entry, hide it with ShowItems.
    m_ui->scanSrcPopUpButton->addItems(texts.arrayScanSource());
    m_ui->colorModePopUpButton->addItems(texts.arrayColorMode());
    m_ui->dpiButton->addItems(texts.arrayResolution());
    m_ui->scanAreaButton->addItems(texts.arrayScanSize());
    m_ui->button_orientation->addItems({local("Orientation Up"), local("Orientation Left")});
    m_ui->unitPopUpButton->addItems(texts.arrayUnit());
    m_ui->colorCorrectionButton->addItems(texts.arrayImageText());
    m_ui->fadePopUpButton->addItems(texts.arrayFadecorrect());
    m_ui->rotationPopUpButton->addItems(texts.arrayRotation());
    m_ui->toneCurveButton->addItems(texts.arrayToneCurve());
    // The colour corrections start at 1: the first item is never offered.
    QList<bool> corrections(m_ui->colorCorrectionButton->count(), true);
    if (!corrections.isEmpty())
        corrections[0] = false;
    ShowItems(m_ui->colorCorrectionButton, corrections);
    // A first entry only: BindQuickSettings clears the box and refills it from the controller's
    // list.
    m_ui->quickSettingComboBox->addItem(texts.factorySettingsValue());
    m_ui->quickSettingComboBox->setValidator(new NoNewLineValidator(this));

    // Tooltips by button (the mirrored layout keeps each on its own button).
    m_ui->button_brightness->setToolTip(texts.brightnessAndContrastTitle());
    m_ui->button_gamma->setToolTip(texts.gammaAndThresholdTitle());
    m_ui->button_histogram->setToolTip(texts.histogramTitle());
    m_ui->button_tone->setToolTip(texts.toneCurveTitle());
    m_ui->helpButton->setToolTip(texts.helpButtonTitle());
    m_ui->aboutButton->setToolTip(texts.aboutButtonTitle());

    m_ui->button_cut->setImage(kButtonNormal, Image("cut.png"));
    m_ui->button_zoomin->setImage(kButtonNormal, Image("zoomin.png"));
    m_ui->button_zoomout->setImage(kButtonNormal, Image("zoomout.png"));
    m_ui->clearButton->setImage(kButtonNormal, Image("clear.png"));
    for (VXQD7176_VXMButton* b :
         {m_ui->button_cut, m_ui->button_zoomin, m_ui->button_zoomout, m_ui->clearButton}) {
        b->setImagePosition(ImagePosition::ImageOnly);
        // The normal background set here is only the starting one. ShowTools later swaps it for
        // the chosen colour on the active tool, which is why the pressed state uses that same
        // colour.
        SetColours(b, kToolNormal, 0xF4F8FF, kToolChosen, 0xFFFFFFFF);
    }
    for (VXQD7176_VXMButton* b :
         {m_ui->helpButton, m_ui->aboutButton, m_ui->button_foldExpand, m_ui->button_link}) {
        b->setHover(true);
        SetColours(b, 0xFFFFFFFF, 0xF4F8FF, 0xE2ECFC, 0xFFFFFFFF);
    }
    m_ui->button_foldExpand->setImagePosition(ImagePosition::ImageOnly);
    for (VXQD7176_VXMButton* b :
         {m_ui->button_topPixelToFillUp, m_ui->button_topPixelToFillDown,
          m_ui->button_leftPixelToFillUp, m_ui->button_leftPixelToFillDown,
          m_ui->button_bottomPixelToFillUp, m_ui->button_bottomPixelToFillDown,
          m_ui->button_rightPixelToFillUp, m_ui->button_rightPixelToFillDown})
        SetColours(b, bgGray, 0xF4F8FF, 0xD1DCF5, 0xF6F7F9);
    for (VXQD7176_VXMButton* b :
         {m_ui->button_baseSetting, m_ui->button_advanceSetting, m_ui->button_imageAdjust,
          m_ui->button_imageScan, m_ui->button_cardScan, m_ui->button_modalSetting,
          m_ui->button_cardBaseSetting}) {
        // Picture and title share the same area here, which lets ShowTab put a picture behind the
        // title of the selected tab.
        b->setImagePosition(ImagePosition::ImageOverlaps);
        SetColours(b, 0xFFFFFFFF, 0xF4F8FF, 0xF4F8FF, 0xFFFFFFFF);
    }
    for (VXQD7176_VXMButton* b :
         {m_ui->button_brightness, m_ui->button_gamma, m_ui->button_histogram, m_ui->button_tone}) {
        b->setImagePosition(ImagePosition::ImageOnly);
        SetColours(b, 0xFFFFFFFF, 0xF4F8FF, 0xE2ECFC, 0xFFFFFFFF);
    }
    m_ui->saveAndDeleteButton->setImagePosition(ImagePosition::ImageLeft);

    // What the set-up hides in this window: the card scan and the save box's fields.
    for (QWidget* w :
         {static_cast<QWidget*>(m_ui->label_saveName), static_cast<QWidget*>(m_ui->text_saveName),
          static_cast<QWidget*>(m_ui->button_saveLocal),
          static_cast<QWidget*>(m_ui->button_saveMail)})
        w->hide();
    // QColor::name() writes the colour as #rrggbb, here #5988ff, which is the form a style sheet
    // takes.
    m_ui->box_line->setStyleSheet(QStringLiteral("background-color: %1;").arg(kLinkBlue.name()));
}

// Withholds single items without removing them, so that the indexes of the others stay the same.
// It leaves the current index alone, even if that item is now hidden.
void VXQD7176_MainScanWindow::ShowItems(QComboBox* box, const QList<bool>& shown)
{
    auto* view = qobject_cast<QListView*>(box->view());
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    for (int i = 0; i < box->count(); ++i) {
        // Items past the end of the list count as not shown. For a box of three and the flags
        // true, false, only the first item stays.
        const bool on = i < shown.size() && shown[i];
        if (view)
            view->setRowHidden(i, !on);
        if (model && model->item(i))
            model->item(i)->setEnabled(on);
    }
}

// ---- scan settings ----

void VXQD7176_MainScanWindow::BindScanSettings()
{
    using C = VXQD7176_MainScanController;
    C* c = m_controller.get();
    // Ties one combo box to one controller value in both directions. A controller change sets the
    // index with the box's signals blocked, and a user's pick arrives through activated, which a
    // setCurrentIndex call does not emit. At the end the current value is shown once, since no
    // change signal may come for it.
    const auto bindCombo = [c](QComboBox* box, auto changed, auto setter, auto getter,
                               std::function<void()> action) {
        connect(c, changed, box, [box](int index) {
            const QSignalBlocker block(box);
            box->setCurrentIndex(index);
        });
        connect(box, qOverload<int>(&QComboBox::activated), c, [c, setter, action](int index) {
            (c->*setter)(index);
            if (action)
                action();
        });
        const QSignalBlocker block(box);
        box->setCurrentIndex((c->*getter)());
    };
    bindCombo(m_ui->scanSrcPopUpButton, &C::scanSourceIndexChanged, &C::setScanSourceIndex,
              &C::scanSourceIndex, [c] { c->buttonSelect(); });
    bindCombo(m_ui->colorModePopUpButton, &C::colorModeIndexChanged, &C::setColorModeIndex,
              &C::colorModeIndex, [c] { c->buttonSelect(); });
    bindCombo(m_ui->dpiButton, &C::resolutionIndexChanged, &C::setResolutionIndex,
              &C::resolutionIndex, {});
    bindCombo(m_ui->scanAreaButton, &C::scanSizeIndexChanged, &C::setScanSizeIndex,
              &C::scanSizeIndex, [c] { c->buttonScanSizeIndexSelect(); });
    bindCombo(m_ui->button_orientation, &C::orientationIndexChanged, &C::setOrientationIndex,
              &C::orientationIndex, {});
    bindCombo(m_ui->unitPopUpButton, &C::unitIndexChanged, &C::setUnitIndex, &C::unitIndex, {});
    bindCombo(m_ui->colorCorrectionButton, &C::colorCorrectionChanged, &C::setColorCorrection,
              &C::colorCorrection, {});
    bindCombo(m_ui->fadePopUpButton, &C::fadeIndexChanged, &C::setFadeIndex, &C::fadeIndex, {});
    bindCombo(m_ui->rotationPopUpButton, &C::rotationIndexChanged, &C::setRotationIndex,
              &C::rotationIndex, {});

    // The same two-way tie for check boxes. Unlike activated, toggled is also emitted by
    // setChecked, so here the blocker is what keeps a controller change from coming back as a
    // user's click and running buttonClicked.
    const auto bindCheck = [c](QCheckBox* box, auto changed, auto setter, auto getter) {
        connect(c, changed, box, [box](bool on) {
            const QSignalBlocker block(box);
            box->setChecked(on);
        });
        connect(box, &QCheckBox::toggled, c, [c, setter](bool on) {
            (c->*setter)(on);
            c->buttonClicked(true); // one of the eight processing check boxes
        });
        const QSignalBlocker block(box);
        box->setChecked((c->*getter)());
    };
    bindCheck(m_ui->button_autoCrop, &C::autoCropChanged, &C::setAutoCrop, &C::autoCrop);
    bindCheck(m_ui->button_autoDeskew, &C::autoDeskewChanged, &C::setAutoDeskew, &C::autoDeskew);
    bindCheck(m_ui->button_blankPage, &C::blankPageChanged, &C::setBlankPage, &C::blankPage);
    bindCheck(m_ui->button_fillHole, &C::fillHoleChanged, &C::setFillHole, &C::fillHole);
    bindCheck(m_ui->button_denoise, &C::denoiseChanged, &C::setDenoise, &C::denoise);
    bindCheck(m_ui->button_descreen, &C::desreenIndexChanged, &C::setDesreenIndex,
              &C::desreenIndex);
    bindCheck(m_ui->button_sideToSideScan, &C::sideToSideScanChanged, &C::setSideToSideScan,
              &C::sideToSideScan);
    bindCheck(m_ui->button_removeBackground, &C::removeBackgroundChanged, &C::setRemoveBackground,
              &C::removeBackground);

    // The edge fills: typed values through the fill formatter, steppers by tenths.
    struct Fill
    {
        QLineEdit* field;
        void (C::*set)(float);
        VXQD7176_VXMButton *up, *down;
        int upStepper, downStepper;
    };
    const Fill fills[] = {
        {m_ui->textField_topPixelToFill, &C::setTopPixelToFill, m_ui->button_topPixelToFillUp,
         m_ui->button_topPixelToFillDown, C::kTopUp, C::kTopDown},
        {m_ui->textField_bottomPixelToFill, &C::setBottomPixelToFill,
         m_ui->button_bottomPixelToFillUp, m_ui->button_bottomPixelToFillDown, C::kBottomUp,
         C::kBottomDown},
        {m_ui->textField_leftPixelToFill, &C::setLeftPixelToFill, m_ui->button_leftPixelToFillUp,
         m_ui->button_leftPixelToFillDown, C::kLeftUp, C::kLeftDown},
        {m_ui->textField_rightPixelToFill, &C::setRightPixelToFill, m_ui->button_rightPixelToFillUp,
         m_ui->button_rightPixelToFillDown, C::kRightUp, C::kRightDown},
    };
    // One pass wires a field and its two steppers for each edge. The table is local, so the
    // lambdas copy the row or the stepper numbers; a reference to f would dangle once this method
    // returns.
    for (const Fill& f : fills) {
        // The field is the validator's parent and deletes it. The lambda below can therefore keep
        // the plain pointer for as long as the field can emit.
        auto* validator = new NumberFormatterValidator(
            std::make_unique<VXQD7176_PixelFillNumberFormatter>(m_env), f.field);
        f.field->setValidator(validator);
        connect(f.field, &QLineEdit::editingFinished, c, [c, f, validator] {
            double value = 0;
            // Text that the formatter cannot read leaves the stored value as it was, because the
            // setter is then not called.
            if (validator->formatter().getObjectValue(&value, f.field->text(), nullptr))
                (c->*f.set)(float(value));
        });
        const int up = f.upStepper, down = f.downStepper;
        // Despite its name, topPixelToFillUp serves all four edges and both directions. The
        // stepper number passed in tells it which edge to move and which way.
        connect(f.up, &QAbstractButton::clicked, c, [c, up] { c->topPixelToFillUp(up); });
        connect(f.down, &QAbstractButton::clicked, c, [c, down] { c->topPixelToFillUp(down); });
    }
    // A change of one edge redraws all four, because ShowFills also updates which steppers are
    // enabled. Its derivedChanged connection covers changes that come from elsewhere.
    for (auto signal : {&C::topPixelToFillChanged, &C::bottomPixelToFillChanged,
                        &C::leftPixelToFillChanged, &C::rightPixelToFillChanged})
        connect(c, signal, this, &VXQD7176_MainScanWindow::ShowFills);
    connect(c, &C::derivedChanged, this, &VXQD7176_MainScanWindow::ShowFills);
    ShowFills();

    connect(c, &C::sourceItemsChanged, this,
            [this](const QList<bool>& s) { ShowItems(m_ui->scanSrcPopUpButton, s); });
    connect(c, &C::resolutionItemsChanged, this,
            [this](const QList<bool>& s) { ShowItems(m_ui->dpiButton, s); });
    connect(c, &C::paperItemsChanged, this,
            [this](const QList<bool>& s) { ShowItems(m_ui->scanAreaButton, s); });
    connect(c, &C::autoColorShownChanged, this, [this](bool on) {
        QList<bool> modes(m_ui->colorModePopUpButton->count(), true);
        // The entry at index 3 is the one that comes and goes. With four modes and on false the
        // flags are true, true, true, false; a shorter list is shown whole.
        if (modes.size() > 3)
            modes[3] = on;
        ShowItems(m_ui->colorModePopUpButton, modes);
    });
    connect(c, &C::orientationShownChanged, this, [this](bool on) {
        m_ui->label_orientation->setVisible(on);
        m_ui->button_orientation->setVisible(on);
    });
    connect(c, &C::sideToSideShownChanged, m_ui->button_sideToSideScan, &QWidget::setVisible);
    connect(c, &C::removeBackgroundShownChanged, m_ui->button_removeBackground,
            &QWidget::setVisible);
    // The deskew box has no signal of its own and follows the crop box's enabled state.
    connect(c, &C::autoCropEnabledChanged, this, [this](bool on) {
        m_ui->button_autoCrop->setEnabled(on);
        m_ui->button_autoDeskew->setEnabled(on);
    });
    connect(c, &C::derivedChanged, this, [this, c] {
        m_ui->button_descreen->setEnabled(c->desreenEnabled());
        m_ui->fadePopUpButton->setEnabled(c->fadeEnabled());
        m_ui->button_brightness->setEnabled(c->brightnessButtonEnabled());
        m_ui->button_histogram->setEnabled(c->histogramButtonEnabled());
        m_ui->button_tone->setEnabled(c->toneButtonEnabled());
    });
    // Both start hidden and appear when the controller sends their shown signal with true.
    m_ui->button_sideToSideScan->setVisible(false);
    m_ui->button_removeBackground->setVisible(false);
}

// Reads all four edges afresh from the controller and shows value and stepper state, so it can
// serve any signal without looking at its argument.
void VXQD7176_MainScanWindow::ShowFills()
{
    using C = VXQD7176_MainScanController;
    C* c = m_controller.get();
    const VXQD7176_PixelFillNumberFormatter formatter(m_env);
    const struct
    {
        QLineEdit* field;
        float value;
        VXQD7176_VXMButton *up, *down;
        bool upOn, downOn;
    } fills[] = {
        {m_ui->textField_topPixelToFill, c->topPixelToFill(), m_ui->button_topPixelToFillUp,
         m_ui->button_topPixelToFillDown, c->topPixelToFillUpEnable(),
         c->topPixelToFillDownEnable()},
        {m_ui->textField_bottomPixelToFill, c->bottomPixelToFill(),
         m_ui->button_bottomPixelToFillUp, m_ui->button_bottomPixelToFillDown,
         c->bottomPixelToFillUpEnable(), c->bottomPixelToFillDownEnable()},
        {m_ui->textField_leftPixelToFill, c->leftPixelToFill(), m_ui->button_leftPixelToFillUp,
         m_ui->button_leftPixelToFillDown, c->leftPixelToFillUpEnable(),
         c->leftPixelToFillDownEnable()},
        {m_ui->textField_rightPixelToFill, c->rightPixelToFill(), m_ui->button_rightPixelToFillUp,
         m_ui->button_rightPixelToFillDown, c->rightPixelToFillUpEnable(),
         c->rightPixelToFillDownEnable()},
    };
    for (const auto& f : fills) {
        // A field being edited is left alone, or the reformatted value would replace half-typed
        // text. Its steppers are still updated below.
        if (!f.field->hasFocus())
            f.field->setText(formatter.stringForObjectValue(double(f.value)));
        f.up->setEnabled(f.upOn);
        f.down->setEnabled(f.downOn);
    }
}

// ---- the preview pane ----

void VXQD7176_MainScanWindow::BindPreview()
{
    using C = VXQD7176_MainScanController;
    C* c = m_controller.get();
    VXQD7176_PreviewContent* view = previewContent();
    connect(c, &C::previewImageChanged, view, &VXQD7176_PreviewContent::setPreviewImage);
    // Together with the connection from the view back to setScanRect this forms a circle. It comes
    // to rest only if a setter stays silent when the rectangle has not changed, so keep that in
    // mind when changing either one.
    connect(c, &C::scanRectChanged, view, &VXQD7176_PreviewContent::setScanRect);
    connect(c, &C::selectedHandleChanged, view, &VXQD7176_PreviewContent::setSelectedIndex);
    connect(c, &C::documentSizeChanged, view, &VXQD7176_PreviewContent::setDocumentSize);
    connect(view, &VXQD7176_PreviewContent::unlockScanRectDraggedChanged, c,
            &C::setUnlockScanRectDragged);
    connect(view, &VXQD7176_PreviewContent::scanRectChanged, c, &C::setScanRect);
    connect(view, &VXQD7176_PreviewContent::scanRectDraggedChanged, c, &C::setScanRectDragged);
    // After a zoom the flags are read through the adapter. Whether the view can enlarge drives the
    // zoom-in button, whether it can reduce the zoom-out button.
    connect(view, &VXQD7176_PreviewContent::magnificationChanged, this, [this, c] {
        c->setZoomInEnabled(m_viewPort->canEnlarge());
        c->setZoomOutEnabled(m_viewPort->canReduce());
    });

    connect(m_ui->button_cut, &QAbstractButton::clicked, c, [c] { c->toomOutAndIn(C::kToolCut); });
    connect(m_ui->button_zoomin, &QAbstractButton::clicked, c,
            [c] { c->toomOutAndIn(C::kToolZoomIn); });
    connect(m_ui->button_zoomout, &QAbstractButton::clicked, c,
            [c] { c->toomOutAndIn(C::kToolZoomOut); });
    connect(m_ui->clearButton, &QAbstractButton::clicked, c, &C::clearPreview);
    connect(c, &C::chosenToolChanged, this, &VXQD7176_MainScanWindow::ShowTools);
    connect(c, &C::zoomInEnabledChanged, m_ui->button_zoomin, &QWidget::setEnabled);
    connect(c, &C::zoomOutEnabledChanged, m_ui->button_zoomout, &QWidget::setEnabled);
    connect(c, &C::previewToolsEnabledChanged, m_ui->button_cut, &QWidget::setEnabled);
    connect(c, &C::clearEnabledChanged, m_ui->clearButton, &QWidget::setEnabled);
    m_ui->clearButton->setEnabled(c->clearEnabled());
    m_ui->button_zoomout->setEnabled(c->zoomOutEnabled());
    ShowTools(c->chosenTool());

    connect(m_ui->previewButton, &QAbstractButton::clicked, c, &C::preview);
    connect(m_ui->button_scan, &QAbstractButton::clicked, this, [this, c] {
        // The field being edited commits its value first.
        m_ui->button_scan->setFocus();
        // Moving the focus makes a QLineEdit with acceptable text emit editingFinished, and the
        // handlers run at once. A fill, gamma or brightness just typed is thus already in the
        // controller when the scan starts.
        c->scan();
    });
    connect(c, &C::previewButtonEnabledChanged, m_ui->previewButton, &QWidget::setEnabled);
    connect(c, &C::scanButtonEnabledChanged, m_ui->button_scan, &QWidget::setEnabled);

    connect(c, &C::rulersChanged, this, &VXQD7176_MainScanWindow::ShowRulers);
    connect(c, &C::derivedChanged, this, &VXQD7176_MainScanWindow::ShowSizeLine);
    connect(c, &C::imageInfoChanged, this, &VXQD7176_MainScanWindow::ShowSizeLine);
}

// Marks the chosen tool by its normal background. A value that matches none of the three leaves
// them all plain, which is how the choice is cleared.
void VXQD7176_MainScanWindow::ShowTools(int chosen)
{
    using C = VXQD7176_MainScanController;
    const struct
    {
        VXQD7176_VXMButton* button;
        int tool;
    } tools[] = {{m_ui->button_cut, C::kToolCut},
                 {m_ui->button_zoomin, C::kToolZoomIn},
                 {m_ui->button_zoomout, C::kToolZoomOut}};
    for (const auto& t : tools) {
        t.button->setBgNormal(t.tool == chosen ? kToolChosen : kToolNormal);
        t.button->refresh();
    }
}

// Both rulers share one real size but take their unit by orientation, since the two units are
// separate values in the controller.
void VXQD7176_MainScanWindow::ShowRulers()
{
    VXQD7176_MainScanController& c = *m_controller;
    for (VXMRulerView* ruler :
         {previewScrollView()->horizontalRuler(), previewScrollView()->verticalRuler()}) {
        ruler->setRealsize(c.rulerRealSize());
        ruler->setMeasurementUnits(ruler->orientation() == Qt::Horizontal ? c.rulerHorizontalUnit()
                                                                          : c.rulerVerticalUnit());
        ruler->update();
    }
}

// Writes the size line and places its parts by hand, because the width of the two numbers depends
// on how many characters they have.
void VXQD7176_MainScanWindow::ShowSizeLine()
{
    VXQD7176_MainScanController& c = *m_controller;
    const QString width = c.widthText(), height = c.heightText();
    // The field called heightTextField shows the width and stands first in the line;
    // widthTextField shows the height and stands second. The calls to place below follow the same
    // order.
    m_ui->heightTextField->setText(width);
    m_ui->widthTextField->setText(height);
    const SizeLineLayout l = LayOutSizeLine(int(width.size()), int(height.size()), c.unitIndex());
    const int W = m_ui->box_sizeLine->width();
    const auto place = [this, W](QWidget* w, const RectI& r) {
        // Mirroring turns the left edge into W - x - width. In a box 300 wide, a part at x 10 with
        // width 40 moves to 250, as far from the right edge as it was from the left.
        w->setGeometry(m_rightToLeft ? W - r.x - r.w : r.x, r.y - 2, r.w, r.h);
    };
    place(m_ui->heightTextField, l.first);
    place(m_ui->label_imageSizeX, l.times);
    place(m_ui->widthTextField, l.second);
    for (QWidget* w : {static_cast<QWidget*>(m_ui->label_imageSpec),
                       static_cast<QWidget*>(m_ui->unitPopUpButton),
                       static_cast<QWidget*>(m_ui->label_imageSizeInfo),
                       static_cast<QWidget*>(m_ui->sizeTextField)}) {
        const QRect g = w->geometry();
        // The unmirrored x is stored on the widget the first time. Without it each call would
        // mirror the result of the one before, and a part at 10 would jump to 250, back to 10 and
        // so on. It also means that a later move from elsewhere is undone by the next call.
        const int x = w->property("ltrX").isValid() ? w->property("ltrX").toInt() : g.x();
        w->setProperty("ltrX", x);
        w->move(m_rightToLeft ? W - x - g.width() : x, g.y());
    }
    VXQD7176_ImageInfoFormatter info(m_env);
    // The formatter needs the unit and the resolution before it is asked for the text, so both are
    // set first.
    info.unit = c.unitIndex();
    info.resolutionIndex = c.resolutionIndex();
    m_ui->label_imageSizeInfo->setText(info.stringForObjectValue(c.scanSize()));
    m_ui->sizeTextField->setText(c.imageSize());
}

// ---- the adjustment panels ----

void VXQD7176_MainScanWindow::BindPanels()
{
    AdjustmentPanels& p = m_controller->panels();
    using P = AdjustmentPanels;
    connect(m_ui->button_brightness, &QAbstractButton::clicked, &p, &P::showBrightness);
    connect(m_ui->button_gamma, &QAbstractButton::clicked, &p, &P::showGamma);
    connect(m_ui->button_histogram, &QAbstractButton::clicked, &p, &P::showHistogram);
    connect(m_ui->button_tone, &QAbstractButton::clicked, &p, &P::showTone);
    connect(&p, &P::panelChanged, this, &VXQD7176_MainScanWindow::ShowPanel);
    connect(&p, &P::curvesChanged, this, &VXQD7176_MainScanWindow::ShowCurves);
    // The bars are drawn in the view's own coordinates, so the panels object is told the height
    // available to them.
    p.setHistogramViewHeight(m_ui->curveView->height());
    ShowPanel(p.panel());

    // Replaces a box's channel names and keeps the selection where it can. The index is read
    // before clear(), which resets it, and then brought into range: index 3 with a single new name
    // becomes 0, no selection becomes 0, and an empty list gives -1, which selects nothing.
    const auto fillChannels = [](QComboBox* box, const QStringList& names) {
        const QSignalBlocker block(box);
        const int current = box->currentIndex();
        box->clear();
        box->addItems(names);
        box->setCurrentIndex(std::min(std::max(current, 0), int(names.size()) - 1));
    };
    connect(&p, &P::channelsBrightnessChanged, this,
            [this, fillChannels](const QStringList& n) { fillChannels(m_ui->channelsPopUp, n); });
    connect(&p, &P::channelsToneChanged, this,
            [this, fillChannels](const QStringList& n) { fillChannels(m_ui->chanelButton, n); });
    connect(&p, &P::channelsHistogramChanged, this, [this, fillChannels](const QStringList& n) {
        fillChannels(m_ui->histogramChannelPopUp, n);
    });

    // Brightness and contrast: a slider or a typed value sets the value, then
    // the panel's action commits it.
    connect(m_ui->channelsPopUp, qOverload<int>(&QComboBox::activated), &p,
            &P::setChannelBrightness);
    connect(&p, &P::channelBrightnessChanged, m_ui->channelsPopUp, &QComboBox::setCurrentIndex);
    // Ties a slider and a typed field to one value. A change from the panels object updates both
    // with the slider blocked, so it is not committed a second time.
    const auto bindValue = [&p](QSlider* slider, QLineEdit* field, auto changed, auto setter) {
        field->setValidator(new NumberFormatterValidator(
            std::make_unique<VXQD7176_BrightContrastNumberFormatter>(), field));
        connect(&p, changed, slider, [slider, field](int v) {
            const QSignalBlocker block(slider);
            slider->setValue(v);
            field->setText(QString::number(v));
        });
        // The value is set first and then committed by changeBrightnessContrast, for the slider
        // and the field alike. Calling the setter alone would skip that step.
        connect(slider, &QSlider::valueChanged, &p, [&p, setter](int v) {
            (p.*setter)(v);
            p.changeBrightnessContrast();
        });
        connect(field, &QLineEdit::editingFinished, &p, [&p, field, setter] {
            bool ok = false;
            const int v = field->text().toInt(&ok);
            // Both ends count: -100 and 100 are taken, while 101 or an empty field is ignored and
            // the value stays as it was.
            if (ok && v >= -100 && v <= 100) {
                (p.*setter)(v);
                p.changeBrightnessContrast();
            }
        });
        field->setText(QStringLiteral("0"));
    };
    bindValue(m_ui->brightnessSlider, m_ui->brightnessValue, &P::brightnessChanged,
              &P::setBrightness);
    bindValue(m_ui->contrastSlider, m_ui->contrastValue, &P::contrastChanged, &P::setContrast);
    connect(m_ui->brightnessDefaults, &QAbstractButton::clicked, &p, &P::reset);

    // Gamma and threshold.
    m_ui->gammaTextField->setValidator(new NumberFormatterValidator(
        std::make_unique<VXQD7176_GammaNumberFormatter>(m_env), m_ui->gammaTextField));
    m_ui->thresholdTextField->setValidator(new NumberFormatterValidator(
        std::make_unique<VXQD7176_ThresholdNumberFormatter>(m_env), m_ui->thresholdTextField));
    connect(&p, &P::gammaChanged, this, [this](double g) {
        const QSignalBlocker block(m_ui->gammaSlider);
        // The slider counts in tenths, rounded to the nearest. A gamma of 1.84 gives int(18.9), so
        // 18. The blocker matters here: otherwise the slider's own handler would write 1.8 back
        // and lose the typed second decimal.
        m_ui->gammaSlider->setValue(int(g * 10 + 0.5));
        m_ui->gammaTextField->setText(VXQD7176_GammaNumberFormatter(m_env).stringForObjectValue(g));
    });
    connect(m_ui->gammaSlider, &QSlider::valueChanged, &p, [&p](int v) {
        // The way back from tenths: position 22 becomes a gamma of 2.2. gammaEdited follows the
        // setter, as it does for the typed value.
        p.setGamma(v / 10.0);
        p.gammaEdited();
    });
    connect(m_ui->gammaTextField, &QLineEdit::editingFinished, &p, [this, &p] {
        double v = 0;
        if (VXQD7176_GammaNumberFormatter(m_env).getObjectValue(&v, m_ui->gammaTextField->text(),
                                                                nullptr)) {
            p.setGamma(v);
            p.gammaEdited();
        }
    });
    connect(&p, &P::thresholdChanged, this, [this](int t) {
        const QSignalBlocker block(m_ui->thresholdSlider);
        m_ui->thresholdSlider->setValue(t);
        m_ui->thresholdTextField->setText(QString::number(t));
    });
    connect(m_ui->thresholdSlider, &QSlider::valueChanged, &p, [&p](int v) {
        p.setThreshold(v);
        p.thresholdEdited();
    });
    connect(m_ui->thresholdTextField, &QLineEdit::editingFinished, &p, [this, &p] {
        bool ok = false;
        const int v = m_ui->thresholdTextField->text().toInt(&ok);
        // The threshold takes whole numbers from 0 to 255, both included. Anything else leaves the
        // stored value unchanged.
        if (ok && v >= 0 && v <= 255) {
            p.setThreshold(v);
            p.thresholdEdited();
        }
    });
    connect(&p, &P::isHalfToneChanged, m_ui->halfToneButton, [this](bool on) {
        const QSignalBlocker block(m_ui->halfToneButton);
        m_ui->halfToneButton->setChecked(on);
    });
    // Connected to clicked, so that only the user's own click runs halfToneClick; the setChecked
    // calls in this window do not emit it.
    connect(m_ui->halfToneButton, &QCheckBox::clicked, &p, &P::halfToneClick);
    connect(&p, &P::halfToneEnabledChanged, m_ui->halfToneButton, &QWidget::setEnabled);
    connect(&p, &P::gammaEnableChanged, this, [this](bool on) {
        m_ui->gammaSlider->setEnabled(on);
        m_ui->gammaTextField->setEnabled(on);
    });
    connect(&p, &P::thresholdEnableChanged, this, [this](bool on) {
        m_ui->thresholdSlider->setEnabled(on);
        m_ui->thresholdTextField->setEnabled(on);
    });
    // One of the two captions is black and the other grey, so the pair shows which of the two
    // values is in use.
    connect(&p, &P::gammaTextBlackChanged, this, [this](bool gammaBlack) {
        const QString black = QStringLiteral("color: #000000;");
        const QString grey = QStringLiteral("color: #8a8a8a;");
        m_ui->gammaText->setStyleSheet(gammaBlack ? black : grey);
        m_ui->thresholdText->setStyleSheet(gammaBlack ? grey : black);
    });
    // Shared by both signals, since the label holds the two limits in one text and has to be
    // rebuilt when either changes.
    const auto showRange = [this, &p] {
        m_ui->gammaMinText->setText(p.gammaMin_Str() + QStringLiteral(" - ") + p.gammaMax_Str());
    };
    connect(&p, &P::gammaMin_StrChanged, this, showRange);
    connect(&p, &P::gammaMax_StrChanged, this, showRange);
    connect(m_ui->gammaDefaults, &QAbstractButton::clicked, &p, &P::resetSettingGamma);

    // Histogram.
    connect(m_ui->histogramChannelPopUp, qOverload<int>(&QComboBox::activated), &p, [&p](int c) {
        // The channel is stored before the refresh so that the refresh works on the new one. The
        // tone boxes below keep the same order of setter, then action.
        p.setChannelHistogram(c);
        p.refreshController();
    });
    connect(&p, &P::histAvgTextChanged, m_ui->histAvgText, &QLabel::setText);
    connect(&p, &P::histMidTextChanged, m_ui->histMidText, &QLabel::setText);
    connect(&p, &P::histDiffTextChanged, m_ui->histDiffText, &QLabel::setText);
    connect(&p, &P::histPixelCountTextChanged, m_ui->histPixelCountText, &QLabel::setText);

    // Tone curve.
    connect(m_ui->chanelButton, qOverload<int>(&QComboBox::activated), &p, [&p](int c) {
        p.setChannelTone(c);
        p.channelChangeToneCurve();
    });
    connect(&p, &P::channelToneChanged, m_ui->chanelButton, &QComboBox::setCurrentIndex);
    connect(m_ui->toneCurveButton, qOverload<int>(&QComboBox::activated), &p, [&p](int preset) {
        p.setToneCurve(preset);
        p.toneCurveChange();
    });
    connect(&p, &P::toneCurveChanged, m_ui->toneCurveButton, &QComboBox::setCurrentIndex);
    connect(m_ui->toneDefaults, &QAbstractButton::clicked, &p, &P::resetSettingToneCurve);
    connect(m_ui->resetImageAdjust, &QAbstractButton::clicked, &p, &P::resetImageAdjust);
}

// Shows one adjustment panel. The number selects the table row and the page alike, so the rows
// have to stay in page order; the buttons and markers of the other rows go back to their plain
// pictures.
void VXQD7176_MainScanWindow::ShowPanel(int panel)
{
    const struct
    {
        VXQD7176_VXMButton* button;
        QLabel* marker;
        const char *pressed, *plain;
    } panels[] = {
        {m_ui->button_brightness, m_ui->imageview_brightness, "pcontrast.png", "dcontrast.png"},
        {m_ui->button_gamma, m_ui->imageview_gamma, "pgamma.png", "dgamma.png"},
        {m_ui->button_histogram, m_ui->imageview_histogram, "pparameter.png", "dparameter.png"},
        {m_ui->button_tone, m_ui->imageview_tone, "pcurve.png", "dcurve.png"},
    };
    for (int i = 0; i < 4; ++i) {
        const auto& p = panels[i];
        p.button->setImage(kButtonNormal, Image(i == panel ? p.pressed : p.plain));
        p.button->refresh();
        p.marker->setPixmap(Image(i == panel ? "adjustActive.png" : "deletebh.png"));
    }
    m_ui->box_imageAdjust->setCurrentIndex(panel);
    ShowPanelValues();
}

void VXQD7176_MainScanWindow::ShowPanelValues()
{
    // A panel shown again may hold the values it held: its widgets show
    // them whether or not they changed.
    const AdjustmentPanels& p = m_controller->panels();
    // Setting a slider emits valueChanged, whose handler would commit the value as an edit, so the
    // sliders are blocked until this method returns. The text fields need no blocker, because
    // setText does not emit editingFinished.
    const QSignalBlocker b1(m_ui->brightnessSlider), b2(m_ui->contrastSlider),
        b3(m_ui->gammaSlider), b4(m_ui->thresholdSlider), b5(m_ui->halfToneButton);
    m_ui->brightnessSlider->setValue(p.brightness());
    m_ui->brightnessValue->setText(QString::number(p.brightness()));
    m_ui->contrastSlider->setValue(p.contrast());
    m_ui->contrastValue->setText(QString::number(p.contrast()));
    // The same rounding to tenths as in the gammaChanged handler; the two have to agree, or the
    // slider would shift when a panel is shown again.
    m_ui->gammaSlider->setValue(int(p.gamma() * 10 + 0.5));
    m_ui->gammaTextField->setText(
        VXQD7176_GammaNumberFormatter(m_env).stringForObjectValue(p.gamma()));
    m_ui->thresholdSlider->setValue(p.threshold());
    m_ui->thresholdTextField->setText(QString::number(p.threshold()));
    m_ui->halfToneButton->setChecked(p.isHalfTone());
    m_ui->halfToneButton->setEnabled(p.halfToneEnabled());
    m_ui->gammaSlider->setEnabled(p.gammaEnable());
    m_ui->gammaTextField->setEnabled(p.gammaEnable());
    m_ui->thresholdSlider->setEnabled(p.thresholdEnable());
    m_ui->thresholdTextField->setEnabled(p.thresholdEnable());
}

// Hands the freshly computed curves to the three pictures. It refreshes the panel values first, so
// numbers and drawing match after each curvesChanged.
void VXQD7176_MainScanWindow::ShowCurves()
{
    ShowPanelValues();
    const AdjustmentPanels& p = m_controller->panels();
    const auto& b = p.brightnessCurves();
    // In all three sets index 0 is the grey curve, followed by red, green and blue.
    m_ui->brightnessContrastView->setGrayBezPath(ToPath(b[0]));
    m_ui->brightnessContrastView->setRedBezPath(ToPath(b[1]));
    m_ui->brightnessContrastView->setGreenBezPath(ToPath(b[2]));
    m_ui->brightnessContrastView->setBlueBezPath(ToPath(b[3]));
    m_ui->brightnessContrastView->setChannel(p.brightnessViewChannel());
    const auto& t = p.toneCurves();
    // The two names differ by one underscore: curveView_ draws the tone curves, and curveView
    // further down draws the histogram bars.
    m_ui->curveView_->setGrayBezPath(ToPath(t[0]));
    m_ui->curveView_->setRedBezPath(ToPath(t[1]));
    m_ui->curveView_->setGreenBezPath(ToPath(t[2]));
    m_ui->curveView_->setBlueBezPath(ToPath(t[3]));
    m_ui->curveView_->setChannel(p.toneViewChannel());
    const auto& h = p.histogramBars();
    m_ui->curveView->setGrayBezPath(BarsPath(h[0]));
    m_ui->curveView->setRedBezPath(BarsPath(h[1]));
    m_ui->curveView->setGreenBezPath(BarsPath(h[2]));
    m_ui->curveView->setBlueBezPath(BarsPath(h[3]));
    m_ui->curveView->setChannel(p.histogramViewChannel());
    for (QWidget* w :
         {static_cast<QWidget*>(m_ui->brightnessContrastView),
          static_cast<QWidget*>(m_ui->curveView_), static_cast<QWidget*>(m_ui->curveView)})
        w->update();
}

// ---- layout: tabs, save button, fold, connection ----

void VXQD7176_MainScanWindow::BindLayout()
{
    using C = VXQD7176_MainScanController;
    C* c = m_controller.get();
    // The pattern in this method is to connect a signal and then call its Show method with the
    // current value, as the signal itself reports later changes only.
    connect(m_ui->button_baseSetting, &QAbstractButton::clicked, c, &C::baseSetting);
    connect(m_ui->button_advanceSetting, &QAbstractButton::clicked, c, &C::advanceSetting);
    connect(m_ui->button_imageAdjust, &QAbstractButton::clicked, c, &C::imageAdjust);
    connect(c, &C::currentTabChanged, this, &VXQD7176_MainScanWindow::ShowTab);
    ShowTab(c->currentTab());
    connect(c, &C::saveButtonStateChanged, this, &VXQD7176_MainScanWindow::ShowSaveButton);
    ShowSaveButton(c->saveButtonState());
    connect(m_ui->button_foldExpand, &QAbstractButton::clicked, c, &C::foldExpand);
    connect(c, &C::windowHeightChanged, this, &VXQD7176_MainScanWindow::ShowFold);
    ShowFold(c->windowHeight());
    connect(c, &C::connectionTitleChanged, this, [this](const QString& title) {
        m_ui->button_link->setTitle(title);
        m_ui->button_link->setFontColor(kLinkBlue);
        // The button is resized after the new title is in, so that its width follows the text.
        m_ui->button_link->adjustSize();
    });
    connect(m_ui->resetBasicSetting, &QAbstractButton::clicked, c, &C::resetBasicSetting);
    connect(m_ui->resetAdvancedSetting, &QAbstractButton::clicked, c,
            &C::resetAdvancedSettingAction);
    connect(m_ui->button_link, &QAbstractButton::clicked, this,
            &VXQD7176_MainScanWindow::showPortWindow);
    connect(m_ui->helpButton, &QAbstractButton::clicked, this, [] { showHelpFile(); });
    connect(m_ui->aboutButton, &QAbstractButton::clicked, this,
            [this] { VXQD7176_AboutController(m_env, this).showModal(); });
}

void VXQD7176_MainScanWindow::ShowTab(int tab)
{
    const VXQD7176_MainWindowLocalize& texts = m_env.localize();
    const struct
    {
        VXQD7176_VXMButton* button;
        QString title;
    } tabs[] = {{m_ui->button_baseSetting, texts.basicTabTitle()},
                {m_ui->button_advanceSetting, texts.advancedTabTitle()},
                {m_ui->button_imageAdjust, texts.adjustmentTabTitle()}};
    for (int i = 0; i < 3; ++i) {
        VXQD7176_VXMButton* b = tabs[i].button;
        // An empty pixmap takes the picture away from the tabs that are not selected; otherwise
        // the last selected tab would keep its background.
        b->setImage(kButtonNormal, i == tab ? Image("Frame 8.png") : QPixmap());
        b->setTitle(tabs[i].title);
        SetTitleColour(b, i == tab ? kSelectedTabRed : QColor(Qt::black));
        b->refresh();
    }
    m_ui->tabview_scanSetting->setCurrentIndex(tab);
}

// Restyles the button that either saves or deletes. Its current colours are copied out, changed by
// ApplySaveButtonState and written back, so a colour which that function leaves alone stays as it
// was.
void VXQD7176_MainScanWindow::ShowSaveButton(int state)
{
    VXQD7176_VXMButton* b = m_ui->saveAndDeleteButton;
    ButtonColours colours;
    // The order normal, hover, press, disabled is shared with the called function and with the
    // write-back below; all three must use the same positions.
    colours.background[0] = b->bgNormal();
    colours.background[1] = b->bgHover();
    colours.background[2] = b->bgPress();
    colours.background[3] = b->bgDisable();
    colours.title[0] = b->ttNormal();
    colours.title[1] = b->ttHover();
    colours.title[2] = b->ttPress();
    colours.title[3] = b->ttDisable();
    const SaveButtonLook look = ApplySaveButtonState(state, &colours);
    b->setBgNormal(colours.background[0]);
    b->setBgHover(colours.background[1]);
    b->setBgPress(colours.background[2]);
    b->setBgDisable(colours.background[3]);
    b->setTtNormal(colours.title[0]);
    b->setTtHover(colours.title[1]);
    b->setTtPress(colours.title[2]);
    b->setTtDisable(colours.title[3]);
    const VXQD7176_MainWindowLocalize& texts = m_env.localize();
    b->setTitle(look.title == SaveButtonTitle::Save ? texts.saveButtonTitle()
                                                    : texts.deleteButtonTitle());
    // The delete picture wins over the disabled one: disabledImage is looked at only while the
    // button is in its save form.
    b->setImage(kButtonNormal, Image(look.title == SaveButtonTitle::Delete ? "delete2.png"
                                     : look.disabledImage                  ? "savedis.png"
                                                                           : "save.png"));
    if (look.blackTitle)
        b->setFontColor(QColor(Qt::black));
    b->setEnabled(look.enabled);
    b->refresh();
}

// Applies the folded or expanded form. Only a height exactly equal to kExpandedHeight counts as
// expanded; any other value is treated as folded.
void VXQD7176_MainScanWindow::ShowFold(int height)
{
    // The next line asks for the step that starts at the opposite height, because that step ends
    // in the form being shown now. When expanded it passes 0, otherwise kExpandedHeight.
    const bool expanded = height == kExpandedHeight;
    // The step that leads away from this height names the look of this one.
    const FoldStep look = NextFoldStep(expanded ? 0 : kExpandedHeight);
    m_ui->box_save->setVisible(expanded);
    m_ui->foldExpandLabel->setText(expanded ? m_env.localize().foldLable()
                                            : m_env.localize().expandLable());
    VXQD7176_VXMButton* b = m_ui->button_foldExpand;
    b->setHover(true);
    b->setImage(kButtonNormal, Image(look.image));
    b->setImage(kButtonHover, Image(look.hover));
    b->setImage(kButtonPressed, Image(look.pressed));
    b->refresh();
    // Fixes both dimensions, so the user cannot resize the window; the width stays as it is and
    // only the height changes. The constructor reaches this through BindLayout, so the size is
    // settled before showWindow measures the preview.
    setFixedSize(width(), height);
}

} // namespace vx::twain
