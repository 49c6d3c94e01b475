/*
 * Shows a fixed-size notice with one centred label and a two-picture OK button. Clicking the
 * button has the window registry show the main window, passing this window, and then closes this
 * one.
 */
#include "Frmskin.h"

#include "ui/AppContext.h"
#include "ui/Pictures.h"
#include "ui/Twips.h"
#include "ui/TwoPictureButton.h"
#include "ui/Windows.h"

#include <QLabel>

Frmskin::Frmskin(AppContext& context) : ThemedWindow(context)
{
    setObjectName(QStringLiteral("Frmskin"));
    setWindowTitle(QStringLiteral("Skin"));
    setFixedSize(tw(4680), tw(3240));
    setMouseTracking(true);
    setAwaitsAnswer(true);

    auto* label = new QLabel(QStringLiteral("تغييرات با موفقيت به پايان رسيد"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setGeometry(twRect(240, 480, 4200, 900));

    const QSize face(tw(1500), tw(600));
    const QColor base(40, 110, 60);
    m_ok = new TwoPictureButton(Pictures::buttonFace(QStringLiteral("تاييد"), face, false, base),
                                Pictures::buttonFace(QStringLiteral("تاييد"), face, true, base), this);
    m_ok->setObjectName(QStringLiteral("cmdOk"));
    m_ok->setAccessibleName(QStringLiteral("تاييد"));
    // Centres the button horizontally. width() is already the fixed tw(4680) set above, so the
    // size must be fixed before this line.
    m_ok->move((width() - face.width()) / 2, tw(1900));
    connect(m_ok, &TwoPictureButton::clicked, this, [this] {
        this->context().windows->showMain(this);
        close();
    });

    placeAt(5000, 3500);
    applyTheme();
    m_ok->showNormalPicture();
}

void Frmskin::mouseMoveEvent(QMouseEvent* event)
{
    // With mouse tracking on, a move that reaches the window itself means the cursor is off the
    // button, so its normal picture is restored.
    m_ok->showNormalPicture();
    ThemedWindow::mouseMoveEvent(event);
}
