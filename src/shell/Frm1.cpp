/*
 * Builds the main window: a fixed-size frame with a title line for the clinic name, help and logo
 * buttons, a version label, a hover-help line and a column of menu buttons that launch tests, open
 * other windows or show settings panels. It opens Views over the Settings, IDE and three answer
 * tables, and binds hidden labels and, later, edit fields to the Settings columns F1..F9. Each
 * panel is built by its accessor on first use, and reset() hides whichever panels exist. A hidden
 * line edit holds the close mode, which closeEvent reads to decide whether to open the exit
 * confirmation. Pointer events from the menu reach eventFilter, which shows or hides the hover
 * text.
 */
#include "Frm1.h"

#include "ui/Captions.h"
#include "ui/AppContext.h"
#include "ui/Dialogs.h"
#include "Frmskin.h"
#include "ui/Links.h"
#include "ui/Pictures.h"
#include "PelimoraConfig.h"
#include "ui/Twips.h"
#include "ui/PassphraseGate.h"
#include "ui/Windows.h"
#include "data/Passphrase.h"
#include "data/Scales.h"
#include "data/View.h"
#include "data/ViewBinder.h"
#include "subjects/RegistrationPanel.h"
#include "testing/FrmSession.h"
#include "testing/TestLaunch.h"
#include "About.h"
#include "Frmravansanji.h"
#include "exitpro.h"
#include "scoring/FrmkLID.h"
#include "subjects/FrmCode.h"
#include "update/FrmUpdate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Pairs a menu button's object name with its hover text; eventFilter matches on objectName, so a
// button missing here shows no text of its own.
struct HoverText
{
    const char* button;
    // Stored as UTF-8 and converted with fromUtf8 when it is shown.
    const char* text;
};
// The five menu buttons that explain themselves in the hover help line.
const HoverText kHoverTexts[] = {
    {"cmdRegister", " شما بايد هر آزمودني را ابتدا ثبت نام کرده و سپس روي دکمه اجراي تست کليک کرده و کد آزمودني را وارد کنيد"},
    {"cmdAAS", " جهت جواب دادن به سؤالها روي اين دکمه کليک کنيد و کد آزمودني مورد نظر را وارد کنيد "},
    {"cmdKeying", " جهت کليد گذاري و محاسبه نتيجه تست روي اين دکمه کليک مي کنيد"},
    {"cmdBrowse", " درصورتيکه کد آزمودني را فراموش کرده ايد با کليک بر روي  اين قسمت مي توانيد آن را بدست بياوريد"},
    {"cmdSettings", "با کليک بر روي اين دکمه شمامي توانيد:1- تم برنامه را عوض کنيد 2- نام و آدرس کلينيک را وارد کنيد"},
};

// Indexed with n - 1 by the theme loop that runs n from 1 to 11, so the count must match that
// loop.
const char* const kThemeCaptions[11] = {" تم شماره 1", "تم شماره 2", "تم شماره 3", "تم شماره 4",
                                         " تم شماره 5", "تم شماره 6", "تم شماره 7", "تم شماره 8",
                                         "تم شماره 9", "تم شماره 10 ", "تم شماره 11"};

// Calls fn once and checks nothing afterwards, so whatever the step produces is dropped.
template <class Fn> void ignoringFailures(Fn fn)
{
    // The menu's steps go on with the next one whatever a step returns.
    fn();
}
} // namespace

// The Views are children of this window and go with it; the binder wraps m_settings, which is
// declared and therefore initialised before it.
Frm1::Frm1(AppContext& context)
    : MainWindow(context), m_settings(new View(*context.db, Tables::Settings, this)),
      m_ide(new View(*context.db, Tables::IDE, this)),
      m_answers{new View(*context.db, Tables::AnswerAAS, this), new View(*context.db, Tables::AnswerAPS, this),
                new View(*context.db, Tables::AnswerMACR, this)},
      m_settingsBinder(new ViewBinder(*m_settings, this))
{
    setObjectName(QStringLiteral("Frm1"));
    setWindowTitle(QStringLiteral("Pelimora"));
    // The size is fixed because every child below is placed by absolute geometry rather than by a
    // layout.
    setFixedSize(tw(10725), tw(9210));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Tracking lets mouseMoveEvent fire with no button held, which it needs to hide the hover help
    // when the pointer leaves the menu.
    setMouseTracking(true);

    // Opened before any widget is bound to these Views below.
    m_settings->open();
    m_ide->open();
    for (View* v : m_answers)
        v->open();

    // Nine hidden labels bound to columns F1..F9 hold the field captions that caption(k) returns;
    // only 1..8 are passed on to the registration panel.
    for (int k = 0; k < 9; ++k) {
        m_captionHolders[k] = new QLabel(this);
        m_captionHolders[k]->setObjectName(QStringLiteral("captionHolder%1").arg(k + 1));
        m_captionHolders[k]->hide();
        m_settingsBinder->bind(m_captionHolders[k], QStringLiteral("F%1").arg(k + 1), "text");
    }
    // Holds the close mode as decimal text; closeMode() parses it with toInt, so empty or
    // non-numeric text reads as 0, which is not ClosePlainly.
    m_closeMode = new QLineEdit(this);
    m_closeMode->setObjectName(QStringLiteral("closeMode"));
    m_closeMode->hide();

    m_titleLine = new QLabel(this);
    m_titleLine->setObjectName(QStringLiteral("titleLine"));
    QFont titleFont(QStringLiteral("Arial"));
    // The same 20.25 pt that showTitle starts from each time before shrinking.
    titleFont.setPointSizeF(20.25);
    titleFont.setBold(true);
    m_titleLine->setFont(titleFont);
    m_titleLine->setAlignment(Qt::AlignCenter);
    // This width sets the room that showTitle measures the clinic name against.
    m_titleLine->setGeometry(twRect(900, 60, 8900, 660));

    m_help = new QToolButton(this);
    m_help->setObjectName(QStringLiteral("cmdHelp"));
    m_help->setText(QStringLiteral("Help"));
    m_help->setIcon(QIcon(Pictures::helpIcon(24)));
    m_help->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_help->setToolTip(QStringLiteral("براي مشاهده اين قسمت بايد به اينترنت کانکت شويد"));
    m_help->setAccessibleName(QStringLiteral("Help"));
    m_help->setGeometry(twRect(90, 60, 780, 780));
    connect(m_help, &QToolButton::clicked, this, [this] { Links::openHelpPage(this->context()); });

    m_logo = new QToolButton(this);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setIcon(QIcon(Pictures::logo(96)));
    m_logo->setIconSize(QSize(96, 96));
    m_logo->setAutoRaise(true);
    m_logo->setToolTip(QStringLiteral("جهت ورود به سايت کليک کنيد"));
    m_logo->setAccessibleName(QStringLiteral("جهت ورود به سايت کليک کنيد"));
    m_logo->setGeometry(twRect(180, 6540, 1560, 1560));
    connect(m_logo, &QToolButton::clicked, this, [this] { Links::openLogoPages(this->context()); });

    m_version = new QLabel(QStringLiteral("V2.1.1"), this);
    m_version->setObjectName(QStringLiteral("versionLabel"));
    m_version->setLayoutDirection(Qt::LeftToRight);
    m_version->setGeometry(twRect(180, 8160, 1500, 285));

    m_hoverHelp = new QLabel(this);
    m_hoverHelp->setObjectName(QStringLiteral("hoverHelp"));
    m_hoverHelp->setWordWrap(true);
    // With AlignAbsolute, AlignRight keeps the text on the right even under a right-to-left layout
    // direction.
    m_hoverHelp->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    m_hoverHelp->setGeometry(twRect(180, 8460, 9975, 615));
    m_hoverHelp->setFrameShape(QFrame::StyledPanel);
    // Stays hidden until eventFilter sees the pointer enter or move over a button listed in
    // kHoverTexts.
    m_hoverHelp->hide();

    buildMenu();
    // The title line shows the stored clinic name; once the clinic details panel is
    // built, it follows that panel's name field.
    showTitle(themeView().value(QStringLiteral("Name")).toString());

    // Start-up: place, theme, close mode. The captions go into the registration panel
    // when it is built; all panels start hidden, for they are not built yet.
    placeAt(2340, 765);
    applyTheme();
    // Starting in plain mode means a close from the title bar takes the plain branch of
    // closeEvent.
    setCloseMode(ClosePlainly);
}

// Builds the panel on the first call only; captions 1..8 are copied from the hidden labels at that
// moment.
RegistrationPanel* Frm1::registrationPanel()
{
    if (!m_registration) {
        m_registration = new RegistrationPanel(context(), *this);
        m_registration->setGeometry(twRect(1500, 780, 6675, 2895));
        for (int k = 1; k <= 8; ++k)
            m_registration->setCaption(k, caption(k));
        // Hidden after building; the Register menu button calls open() on it.
        m_registration->hide();
    }
    return m_registration;
}

// Like the three accessors after it, builds its panel on the first call; the build function sets
// the member, so later calls return the same object.
QFrame* Frm1::settingsPanel()
{
    if (!m_settingsPanel)
        buildSettingsPanel();
    return m_settingsPanel;
}

QFrame* Frm1::themesPanel()
{
    if (!m_themesPanel)
        buildThemesPanel();
    return m_themesPanel;
}

QFrame* Frm1::clinicPanel()
{
    if (!m_clinicPanel)
        buildClinicPanel();
    return m_clinicPanel;
}

QGroupBox* Frm1::fieldNamesPanel()
{
    if (!m_fieldNamesPanel)
        buildFieldNamesPanel();
    return m_fieldNamesPanel;
}

// Requires m_menu and its layout to exist already, as buildMenu makes them first. The event filter
// and mouse tracking make Enter and move events reach eventFilter, and m_menuButtons records the
// button for pointerOnMenuButton.
QPushButton* Frm1::menuButton(const QString& objectName, const QString& caption)
{
    auto* b = new QPushButton(caption, m_menu);
    b->setObjectName(objectName);
    b->setMinimumHeight(tw(540));
    b->setMouseTracking(true);
    b->installEventFilter(this);
    m_menu->layout()->addWidget(b);
    m_menuButtons << b;
    return b;
}

// The order of the menuButton calls below is the top-to-bottom order of the buttons in the column.
void Frm1::buildMenu()
{
    m_menu = new QFrame(this);
    m_menu->setObjectName(QStringLiteral("menuFrame"));
    m_menu->setFrameShape(QFrame::StyledPanel);
    m_menu->setGeometry(twRect(8400, 780, 2205, 7560));
    m_menu->setMouseTracking(true);
    // The frame is filtered too, so a pointer in the gaps between buttons can hide the help text.
    m_menu->installEventFilter(this);
    auto* layout = new QVBoxLayout(m_menu);
    layout->setSpacing(tw(45));
    layout->setContentsMargins(tw(90), tw(90), tw(90), tw(90));

    connect(menuButton(QStringLiteral("cmdRegister"), QStringLiteral("ثبت نام آزمودني")), &QPushButton::clicked, this,
            [this] { registrationPanel()->open(); });
    // s + 1 gives 1 AAS, 2 APS, 3 MAC_R, the same numbering answerView uses; s is captured by
    // value, so each button keeps its own scale.
    const char* scaleButtons[3][2] = {{"cmdAAS", "AAS"}, {"cmdAPS", "APS"}, {"cmdMACR", "MAC_R"}};
    for (int s = 0; s < 3; ++s)
        connect(menuButton(QString::fromLatin1(scaleButtons[s][0]), QString::fromLatin1(scaleButtons[s][1])),
                &QPushButton::clicked, this, [this, s] { TestLaunch::launch(this->context(), *this, s + 1); });
    // The subject session: his chosen scales one after the other, and nothing else.
    connect(menuButton(QStringLiteral("cmdSession"), QStringLiteral("جلسه آزمودني")), &QPushButton::clicked, this,
            [this] { FrmSession::open(this->context(), *this); });
    // Keying, Browse and About do nothing at all while the AAS answer view is empty.
    connect(menuButton(QStringLiteral("cmdKeying"), QStringLiteral("كليدگذاري")), &QPushButton::clicked, this, [this] {
        if (answerAASEmpty())
            return;
        // Panels are hidden before the main window hides, so none is still showing when it comes
        // back.
        reset();
        this->context().windows->show<FrmkLID>();
        hide();
    });
    connect(menuButton(QStringLiteral("cmdBrowse"), QStringLiteral("نمايش کد آزمودني")), &QPushButton::clicked, this,
            [this] {
                if (answerAASEmpty())
                    return;
                reset();
                this->context().windows->show<FrmCode>();
                hide();
            });
    connect(menuButton(QStringLiteral("cmdIntro"), QStringLiteral("معرفي پرسشنامه")), &QPushButton::clicked, this,
            [this] {
                // Shown application-modal, which blocks input to the main window while it stays
                // visible behind.
                auto* w = this->context().windows->get<Frmravansanji>();
                w->setWindowModality(Qt::ApplicationModal);
                w->show();
            });
    connect(menuButton(QStringLiteral("cmdCalculator"), QStringLiteral("ماشين حساب")), &QPushButton::clicked, this,
            [this] {
                reset();
                // A calculator that cannot be started is simply not there.
                ignoringFailures([this] { this->context().startProcess(this->context().config.calculator, {}); });
            });
    connect(menuButton(QStringLiteral("cmdSettings"), QStringLiteral("تنظيمات")), &QPushButton::clicked, this, [this] {
        reset();
        // The accessor builds the panel on the first click, so m_settingsPanel is set by the time
        // raise() uses it.
        settingsPanel()->show();
        m_settingsPanel->raise();
    });
    connect(menuButton(QStringLiteral("cmdAbout"), QStringLiteral("درباره ما")), &QPushButton::clicked, this, [this] {
        if (answerAASEmpty())
            return;
        reset();
        auto* w = this->context().windows->get<About>();
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
    });
    connect(menuButton(QStringLiteral("cmdUpdate"), QStringLiteral("بروز رساني")), &QPushButton::clicked, this, [this] {
        auto* w = this->context().windows->get<FrmUpdate>();
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
    });
    // Plain mode is set first so closeEvent skips its own confirmation; this button opens the
    // confirmation itself at (5000, 2500) before close() triggers closeEvent.
    connect(menuButton(QStringLiteral("cmdExit"), QStringLiteral("خروج")), &QPushButton::clicked, this, [this] {
        setCloseMode(ClosePlainly);
        reset();
        openExitConfirmation(5000, 2500);
        close();
    });
}

void Frm1::buildSettingsPanel()
{
    m_settingsPanel = new QFrame(this);
    m_settingsPanel->setObjectName(QStringLiteral("settingsPanel"));
    m_settingsPanel->setFrameShape(QFrame::StyledPanel);
    m_settingsPanel->setGeometry(twRect(6060, 3780, 2175, 2715));
    auto* layout = new QVBoxLayout(m_settingsPanel);
    // Captures layout by reference, so it is valid only while this function runs.
    auto add = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, m_settingsPanel);
        b->setObjectName(QString::fromLatin1(name));
        layout->addWidget(b);
        return b;
    };
    // reset() also hides the settings panel, so it is shown again before the themes panel goes on
    // top of it.
    connect(add("cmdThemes", QStringLiteral("تغيير تم برنامه")), &QPushButton::clicked, this, [this] {
        reset();
        m_settingsPanel->show();
        themesPanel()->show();
        m_themesPanel->raise();
    });
    connect(add("cmdClinic", QStringLiteral(" تعريف نام کلينيک")), &QPushButton::clicked, this, [this] {
        reset();
        m_settingsPanel->show();
        clinicPanel()->show();
        m_clinicPanel->raise();
        showPassphraseState();
    });
    // No reset here, so any other open panel stays visible underneath.
    connect(add("cmdFieldNames", QStringLiteral(" تعريف نام فيلدها")), &QPushButton::clicked, this, [this] {
        fieldNamesPanel()->show();
        m_fieldNamesPanel->raise();
    });
    connect(add("settingsExit", QStringLiteral("خروج")), &QPushButton::clicked, this, [this] { reset(); });
}

void Frm1::buildThemesPanel()
{
    m_themesPanel = new QFrame(this);
    m_themesPanel->setObjectName(QStringLiteral("themesPanel"));
    m_themesPanel->setFrameShape(QFrame::StyledPanel);
    m_themesPanel->setGeometry(twRect(3420, 780, 2595, 7575));
    auto* layout = new QVBoxLayout(m_themesPanel);
    for (int n = 1; n <= 11; ++n) {
        auto* b = new QPushButton(QString::fromUtf8(kThemeCaptions[n - 1]), m_themesPanel);
        b->setObjectName(QStringLiteral("theme%1").arg(n));
        layout->addWidget(b);
        // n is captured by value, so button k calls changeTheme(k) for k from 1 to 11.
        connect(b, &QPushButton::clicked, this, [this, n] { changeTheme(n); });
    }
    auto* exit = new QPushButton(QStringLiteral("خروج"), m_themesPanel);
    exit->setObjectName(QStringLiteral("themesExit"));
    layout->addWidget(exit);
    // Hides only the themes panel; the settings panel behind it stays open.
    connect(exit, &QPushButton::clicked, m_themesPanel, &QWidget::hide);
}

void Frm1::buildClinicPanel()
{
    m_clinicPanel = new QFrame(this);
    m_clinicPanel->setObjectName(QStringLiteral("clinicPanel"));
    m_clinicPanel->setFrameShape(QFrame::StyledPanel);
    m_clinicPanel->setGeometry(twRect(1620, 840, 6075, 2295));
    auto* grid = new QGridLayout(m_clinicPanel);
    // Builds one row: a label in column 0 and an edit spanning columns 1..3, bound through
    // themeBinder to the given column.
    auto field = [&](int row, const char* name, const QString& caption, const QString& column) {
        auto* label = new QLabel(colonCaption(caption), m_clinicPanel);
        auto* edit = new QLineEdit(m_clinicPanel);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAlignment(Qt::AlignCenter);
        edit->setLayoutDirection(Qt::RightToLeft);
        label->setBuddy(edit);
        // Trimmed because the captions begin with a space.
        edit->setAccessibleName(caption.trimmed());
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1, 1, 3);
        themeBinder().bind(edit, column);
        return edit;
    };
    m_clinicName = field(0, "clinicName", QStringLiteral(" :نام"), QStringLiteral("Name"));
    m_clinicAddress = field(1, "clinicAddress", QStringLiteral(" :آدرس"), QStringLiteral("Adress"));
    // The title line follows the clinic name field: every keystroke, every row loaded.
    connect(m_clinicName, &QLineEdit::textChanged, this, &Frm1::showTitle);
    showTitle(m_clinicName->text());
    auto* save = new QPushButton(QStringLiteral("ذخيره "), m_clinicPanel);
    save->setObjectName(QStringLiteral("clinicSave"));
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), m_clinicPanel);
    cancel->setObjectName(QStringLiteral("clinicCancel"));
    grid->addWidget(save, 2, 2);
    grid->addWidget(cancel, 2, 3);
    connect(save, &QPushButton::clicked, this, &Frm1::saveClinicDetails);
    connect(cancel, &QPushButton::clicked, this, &Frm1::cancelClinicDetails);
    // The passphrase is stored at once by its own button and box, apart from the name
    // and address that Save stores.
    auto* passphrase = new QPushButton(QStringLiteral("گذرواژه…"), m_clinicPanel);
    passphrase->setObjectName(QStringLiteral("cmdPassphrase"));
    m_askAtStart = new QCheckBox(QStringLiteral("پرسش در آغاز"), m_clinicPanel);
    m_askAtStart->setObjectName(QStringLiteral("chkAskAtStart"));
    m_askAtStart->setAccessibleName(m_askAtStart->text());
    m_askAtStart->setToolTip(QStringLiteral("گذرواژه پیش از باز شدن پنجره اصلی پرسیده شود"));
    // Row 2 holds, left to right, the checkbox, the passphrase button, Save and Cancel.
    grid->addWidget(m_askAtStart, 2, 0);
    grid->addWidget(passphrase, 2, 1);
    connect(passphrase, &QPushButton::clicked, this, &Frm1::changePassphrase);
    connect(m_askAtStart, &QCheckBox::toggled, this, &Frm1::setAskAtStart);
    showPassphraseState();
}

// Does nothing until the clinic panel has been built. The read's result is not checked, so the box
// shows whatever stored holds afterwards. Signals are blocked so setChecked does not fire toggled,
// which would call setAskAtStart and store the value again. The box is enabled only while a
// passphrase is set.
void Frm1::showPassphraseState()
{
    if (!m_askAtStart)
        return;
    Passphrase::Stored stored;
    QString error;
    Passphrase::read(*context().db, &stored, &error);
    const QSignalBlocker quiet(m_askAtStart);
    m_askAtStart->setEnabled(stored.isSet());
    m_askAtStart->setChecked(stored.askAtStart);
}

void Frm1::changePassphrase()
{
    AppContext& ctx = context();
    Dialogs& dialogs = *ctx.dialogs;
    Passphrase::Stored stored;
    QString error;
    // Warns and resyncs the checkbox; each failure path leaves through return failed(...).
    auto failed = [&](const QString& why) {
        dialogs.message(this, QStringLiteral("خطا"), QStringLiteral("گذرواژه تغییری نکرد:\n") + why,
                        Dialogs::Icon::Warning);
        showPassphraseState();
    };
    if (!Passphrase::read(*ctx.db, &stored, &error))
        return failed(error);
    // With no passphrase set the current one is not asked for; any gate result other than Right
    // ends the change silently.
    if (stored.isSet() &&
        ctx.windows->passphraseGate().askFor(this, QStringLiteral("گذرواژه کنونی را وارد کنید"), stored.hash) !=
            PassphraseGate::Result::Right)
        return;
    const QString typed = dialogs.passphrase(this, QString(), QStringLiteral("گذرواژه تازه را وارد کنید"));
    // With no passphrase set, an empty entry changes nothing.
    if (typed.isEmpty()) {
        // Nothing typed: with a passphrase set, the operator may mean to remove it.
        if (!stored.isSet() ||
            dialogs.message(this, QString(), QStringLiteral("گذرواژه برداشته شود؟ پس از آن برنامه هیچ‌جا گذرواژه نمی‌پرسد."),
                            Dialogs::Icon::Question, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
            return;
        // Removal stores an empty passphrase with asking at start turned off.
        if (!Passphrase::store(*ctx.db, stored.hash, QString(), false, &error))
            return failed(error);
        showPassphraseState();
        dialogs.notice(this, QStringLiteral("گذرواژه برداشته شد"), 1000);
        return;
    }
    // The second entry must match the first exactly, or nothing is stored.
    if (dialogs.passphrase(this, QString(), QStringLiteral("گذرواژه تازه را دوباره وارد کنید")) != typed) {
        dialogs.message(this, QStringLiteral("خطا"),
                        QStringLiteral("دو گذرواژه‌ای که وارد شد یکی نیستند؛ گذرواژه تغییری نکرد."),
                        Dialogs::Icon::Warning);
        return;
    }
    // Keeps the existing ask-at-start choice along with the new passphrase.
    if (!Passphrase::store(*ctx.db, stored.hash, typed, stored.askAtStart, &error))
        return failed(error);
    showPassphraseState();
    dialogs.notice(this, QStringLiteral("گذرواژه ذخیره شد"), 1000);
}

void Frm1::setAskAtStart(bool ask)
{
    Passphrase::Stored stored;
    QString error;
    // If the read fails, the store is skipped by short-circuiting and the warning shows the read
    // error.
    if (!Passphrase::read(*context().db, &stored, &error) ||
        !Passphrase::storeAskAtStart(*context().db, stored.hash, ask, &error))
        context().dialogs->message(this, QStringLiteral("خطا"), QStringLiteral("این گزینه ذخیره نشد:\n") + error,
                                   Dialogs::Icon::Warning);
    // Resyncs in every case, so after a failed store the box returns to the stored value.
    showPassphraseState();
}

// The eight edits bind to F1..F8 through m_settingsBinder, the same binder and columns as the
// hidden caption labels.
void Frm1::buildFieldNamesPanel()
{
    m_fieldNamesPanel = new QGroupBox(QStringLiteral("تعريف نام فيلد ها"), this);
    m_fieldNamesPanel->setObjectName(QStringLiteral("fieldNamesPanel"));
    m_fieldNamesPanel->setGeometry(twRect(1380, 780, 6555, 3015));
    auto* grid = new QGridLayout(m_fieldNamesPanel);
    for (int k = 0; k < 8; ++k) {
        auto* label = new QLabel(QStringLiteral("F%1").arg(k + 1), m_fieldNamesPanel);
        auto* edit = new QLineEdit(m_fieldNamesPanel);
        edit->setObjectName(QStringLiteral("fieldName%1").arg(k + 1));
        edit->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        edit->setAccessibleName(label->text());
        label->setBuddy(edit);
        // Right to left, top to bottom: F1 F2 F3 / F4 F5 F6 / F7 F8.
        const int row = k / 3, col = (k % 3) * 2;
        grid->addWidget(label, row, col);
        grid->addWidget(edit, row, col + 1);
        m_settingsBinder->bind(edit, QStringLiteral("F%1").arg(k + 1));
        m_fieldNames[k] = edit;
    }
    auto* save = new QPushButton(QStringLiteral("ذخيره"), m_fieldNamesPanel);
    save->setObjectName(QStringLiteral("fieldNamesSave"));
    auto* exit = new QPushButton(QStringLiteral("خروج"), m_fieldNamesPanel);
    exit->setObjectName(QStringLiteral("fieldNamesExit"));
    // Row 3 sits below the three field rows.
    grid->addWidget(save, 3, 3);
    grid->addWidget(exit, 3, 5);
    connect(save, &QPushButton::clicked, this, &Frm1::saveFieldNames);
    connect(exit, &QPushButton::clicked, m_fieldNamesPanel, &QWidget::hide);
}

void Frm1::showTitle(const QString& name)
{
    // A long clinic name is set smaller, down to a readable size, then on two lines.
    QFont font = m_titleLine->font();
    const double full = 20.25, smallest = 10;
    // The 4 pixels are kept spare inside the label's contents width.
    const int room = m_titleLine->contentsRect().width() - 4;
    double points = full;
    font.setPointSizeF(points);
    // Shrinks by 0.75 pt per step, clamped at 10: 20.25, 19.5 … 10.5, then max(10, 9.75) = 10, so
    // at most 14 steps before the loop stops.
    while (points > smallest && QFontMetricsF(font).horizontalAdvance(name) > room) {
        points = std::max(smallest, points - 0.75);
        font.setPointSizeF(points);
    }
    m_titleLine->setFont(font);
    // Wrapping is turned on only when the name is still too wide at 10 pt.
    m_titleLine->setWordWrap(QFontMetricsF(font).horizontalAdvance(name) > room);
    m_titleLine->setText(name);
}

void Frm1::reset()
{
    // Panels not yet built are null and skipped.
    for (QWidget* panel : {static_cast<QWidget*>(m_registration), static_cast<QWidget*>(m_settingsPanel),
                           static_cast<QWidget*>(m_themesPanel), static_cast<QWidget*>(m_clinicPanel),
                           static_cast<QWidget*>(m_fieldNamesPanel)})
        if (panel)
            panel->hide();
    // IDE is re-read only when it holds a row.
    if (!m_ide->isEmpty())
        m_ide->refresh();
}

int Frm1::closeMode() const
{
    return m_closeMode->text().toInt();
}

void Frm1::setCloseMode(int mode)
{
    m_closeMode->setText(QString::number(mode));
}

QString Frm1::caption(int k) const
{
    // k outside 1..9 gives an empty string instead of indexing past the array.
    return k >= 1 && k <= 9 ? m_captionHolders[k - 1]->text() : QString();
}

View& Frm1::answerView(int scale) const
{
    // qBound clamps the scale, so 0 reads AAS and 7 reads MAC-R.
    return *m_answers[qBound(1, scale, 3) - 1];
}

bool Frm1::answerAASEmpty() const
{
    return m_answers[0]->isEmpty();
}

void Frm1::changeTheme(int n)
{
    // Re-reads the row first, then writes the number both to the theme field and to column TH
    // before committing.
    themeView().refresh();
    themeNumberField()->setText(QString::number(n));
    themeView().setColumn(QStringLiteral("TH"), QString::number(n));
    if (!themeView().commit()) {
        // Nothing was stored: the window stays, and no confirmation claims a change.
        context().dialogs->message(this, QStringLiteral("خطا"), themeView().lastError(), Dialogs::Icon::Warning);
        themeView().refresh();
        return;
    }
    // Set before close() because closeEvent reads it to open the exit confirmation.
    setCloseMode(CloseAfterSettingsChange);
    themeView().refresh();
    // Shown before close() so closeEvent can find it and keep it above the exit window.
    context().windows->show<Frmskin>();
    close();
}

void Frm1::saveClinicDetails()
{
    // Commits the theme view that the name and address edits are bound to; on failure the panel
    // stays open with the typed text.
    if (!themeView().commit()) {
        context().dialogs->message(this, QStringLiteral("خطا"), themeView().lastError(), Dialogs::Icon::Warning);
        return;
    }
    themeView().refresh();
    themeView().refresh();
    if (m_clinicPanel)
        m_clinicPanel->hide();
}

// Hides the panel without committing anything.
void Frm1::cancelClinicDetails()
{
    if (m_clinicPanel)
        m_clinicPanel->hide();
}

void Frm1::saveFieldNames()
{
    // Commits the Settings view, which holds F1..F8 through the field-name edits.
    if (!m_settings->commit()) {
        // The captions stay typed in the panel for another try; nothing claims success.
        context().dialogs->message(this, QStringLiteral("خطا"), m_settings->lastError(), Dialogs::Icon::Warning);
        return;
    }
    // On success it takes the same path as changeTheme: settings close mode, skin window, then
    // close.
    setCloseMode(CloseAfterSettingsChange);
    m_settings->refresh();
    context().windows->show<Frmskin>();
    close();
}

// Called with (5000, 2500) from the Exit button and (5000, 1500) from closeEvent.
void Frm1::openExitConfirmation(int leftTwips, int topTwips)
{
    auto* w = context().windows->show<exitpro>();
    w->placeAt(leftTwips, topTwips);
}

void Frm1::closeEvent(QCloseEvent* event)
{
    m_ide->refresh();
    // In plain mode only IDE is re-read; otherwise the panels are hidden and the exit confirmation
    // opens here.
    if (closeMode() == ClosePlainly) {
        m_ide->refresh();
    } else {
        reset();
        m_ide->refresh();
        openExitConfirmation(5000, 1500);
        // The skin confirmation, opened first, stays above the exit question.
        if (auto* skin = context().windows->find<Frmskin>())
            Windows::keepAbove(skin, context().windows->find<exitpro>());
    }
    // Accepted in both modes, so the window always closes.
    event->accept();
    MainWindow::closeEvent(event);
}

void Frm1::hideHoverHelp()
{
    // Clears only when there is something showing, so repeated moves over the frame cost nothing.
    if (m_hoverHelp->isVisible() || !m_hoverHelp->text().isEmpty()) {
        m_hoverHelp->clear();
        m_hoverHelp->hide();
    }
}

bool Frm1::pointerOnMenuButton(const QPointF& globalPos) const
{
    // Walks up from the deepest child under the pointer to the window; a pointer over the window
    // itself gives a null child and returns false.
    for (QWidget* w = childAt(mapFromGlobal(globalPos.toPoint())); w && w != this; w = w->parentWidget())
        if (auto* b = qobject_cast<QPushButton*>(w); b && m_menuButtons.contains(b))
            return true;
    return false;
}

bool Frm1::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Only Enter and MouseMove events matter here.
    if (type == QEvent::Enter || type == QEvent::MouseMove) {
        if (watched == m_menu) {
            // A button passes its pointer moves on to the frame around it: only a pointer
            // between the buttons is over the frame itself.
            const auto* pointer = dynamic_cast<const QSinglePointEvent*>(event);
            if (!pointer || !pointerOnMenuButton(pointer->globalPosition()))
                hideHoverHelp();
        } else {
            // A button not listed in kHoverTexts leaves the current text unchanged.
            for (const HoverText& h : kHoverTexts) {
                if (watched->objectName() == QLatin1String(h.button)) {
                    m_hoverHelp->setText(QString::fromUtf8(h.text));
                    m_hoverHelp->show();
                    break;
                }
            }
        }
    }
    // The event is always passed on, never consumed here.
    return ThemedWindow::eventFilter(watched, event);
}

void Frm1::mouseMoveEvent(QMouseEvent* event)
{
    // Moves over the buttons and the frame reach the window too, passed on by them.
    if (!pointerOnMenuButton(event->globalPosition()))
        hideHoverHelp();
    MainWindow::mouseMoveEvent(event);
}
