/*
 * Asks whether to leave the program, with a box for making a backup first. Yes either shows the
 * backup window and hides this one, which stays loaded, or ends the program through the context.
 * No shows the main window again and closes this one. Three 500 ms timers animate the title, and
 * the box's caption copies whatever the title is.
 */
#include "exitpro.h"

#include "ui/AppContext.h"
#include "ui/Pictures.h"
#include "ui/Twips.h"
#include "ui/TwoPictureButton.h"
#include "ui/Windows.h"
#include "backup/Frmbackup.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>

namespace {

// Owned by the window and not started here; the constructor starts all three.
QTimer* titleTimer(QObject* owner, const char* name)
{
    auto* t = new QTimer(owner);
    t->setObjectName(QLatin1String(name));
    t->setInterval(500);
    return t;
}

// Enabling a timer that already runs leaves its count as it is.
void enable(QTimer* t)
{
    if (!t->isActive())
        t->start();
}

} // namespace

exitpro::exitpro(AppContext& context) : AppWindow(context)
{
    setObjectName(QStringLiteral("exitpro"));
    setWindowTitle(QStringLiteral("تهيه نسخه پشتيبان"));
    setFixedSize(tw(4530), tw(3330));
    // Gives only the title, system menu and close button hints; no minimise or maximise hint is
    // set.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMouseTracking(true);
    setAwaitsAnswer(true);

    m_question = new QLabel(QStringLiteral("آيا براي خروج از برنامه اطمينان داريد"), this);
    m_question->setObjectName(QStringLiteral("Label1"));
    QFont questionFont(QStringLiteral("MS Sans Serif"));
    questionFont.setPointSizeF(13.5);
    questionFont.setBold(true);
    m_question->setFont(questionFont);
    m_question->setAlignment(Qt::AlignCenter);
    m_question->setWordWrap(true);
    m_question->setGeometry(twRect(120, 240, 4290, 1080));

    m_backup = new QCheckBox(QStringLiteral("تهيه نسخه پشتيبان"), this);
    m_backup->setObjectName(QStringLiteral("Check1"));
    m_backup->setAccessibleName(QStringLiteral("تهيه نسخه پشتيبان"));
    m_backup->setGeometry(twRect(600, 1500, 3330, 360));

    const QSize face(tw(1500), tw(600));
    m_ok = new TwoPictureButton(Pictures::buttonFace(QStringLiteral("بله"), face, false, QColor(40, 110, 60)),
                                Pictures::buttonFace(QStringLiteral("بله"), face, true, QColor(40, 110, 60)), this);
    m_ok->setObjectName(QStringLiteral("cmdOk"));
    m_ok->setAccessibleName(QStringLiteral("بله"));
    m_cancel = new TwoPictureButton(Pictures::buttonFace(QStringLiteral("خير"), face, false, QColor(150, 45, 40)),
                                    Pictures::buttonFace(QStringLiteral("خير"), face, true, QColor(150, 45, 40)), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setAccessibleName(QStringLiteral("خير"));
    // Right to left: Yes on the right, No on the left.
    m_ok->move(width() - tw(480) - face.width(), tw(2280));
    m_cancel->move(tw(480), tw(2280));
    connect(m_ok, &TwoPictureButton::clicked, this, &exitpro::answerYes);
    connect(m_cancel, &TwoPictureButton::clicked, this, &exitpro::answerNo);

    // The title alternates between two texts; the check box's caption follows it.
    m_titleA = titleTimer(this, "Timer1");
    m_titleB = titleTimer(this, "Timer2");
    m_caption = titleTimer(this, "Timer3");
    // At the first 500 ms tick both A and B fire. Each stops itself and starts the other only if
    // that one is idle, so afterwards exactly one of the two runs at a time and the title switches
    // every 500 ms.
    connect(m_titleA, &QTimer::timeout, this, [this] {
        setWindowTitle(QStringLiteral(" تهيه نسخه پشتيبان"));
        enable(m_titleB);
        m_titleA->stop();
    });
    connect(m_titleB, &QTimer::timeout, this, [this] {
        setWindowTitle(QStringLiteral("پشتيبان گيري"));
        enable(m_titleA);
        m_titleB->stop();
    });
    connect(m_caption, &QTimer::timeout, this, [this] {
        // A title shorter than two characters is reset to the first text instead of being copied,
        // so the caption never takes such a title.
        if (windowTitle().size() < 2)
            setWindowTitle(QStringLiteral(" تهيه نسخه پشتيبان"));
        else
            m_backup->setText(windowTitle());
    });

    // Start-up.
    placeAt(5000, 2500);
    m_ok->showNormalPicture();
    m_cancel->showNormalPicture();
    m_titleA->start();
    m_titleB->start();
    m_caption->start();
}

void exitpro::answerYes()
{
    // A ticked box hands the exit over to Frmbackup; otherwise the program ends at once.
    if (m_backup->isChecked()) {
        context().windows->show<Frmbackup>();
        hide(); // stays loaded; the program ends from the backup window
        return;
    }
    context().endProgram();
}

void exitpro::answerNo()
{
    context().windows->showMain(this);
    close();
}

void exitpro::mouseMoveEvent(QMouseEvent* event)
{
    // A move that reaches the window is off both buttons, so both return to their normal pictures.
    m_ok->showNormalPicture();
    m_cancel->showNormalPicture();
    AppWindow::mouseMoveEvent(event);
}
