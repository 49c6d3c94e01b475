/*
 * Registers shots of the session window and what follows it: the setup with a subject code typed
 * in, the stage once the session begins, the stage after its tests are saved, and the main
 * window's clinic settings with a passphrase stored. begun unticks a check box, starts the
 * session, and returns the stage the window set holds.
 */
#include "Gallery.h"

#include "data/Passphrase.h"
#include "shell/Frm1.h"
#include "testing/FrmSession.h"
#include "testing/FrmTest.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

namespace {
// A registered subject, a passphrase, and the session's window opened from the main menu.
FrmSession* sessionWindow(TestEnvironment& env)
{
    env.addSubject(QStringLiteral("1024"), {QStringLiteral("مریم"), QStringLiteral("احمدی")});
    QString error;
    Passphrase::store(env.db, QString(), QStringLiteral("gallery"), false, &error);
    Frm1* main = env.showMain();
    main->findChild<QPushButton*>(QStringLiteral("cmdSession"))->click();
    auto* w = env.windows->find<FrmSession>();
    if (w)
        w->findChild<QLineEdit*>(QStringLiteral("txtCode"))->setText(QStringLiteral("1024"));
    return w;
}

QWidget* begun(TestEnvironment& env)
{
    FrmSession* w = sessionWindow(env);
    if (!w)
        return nullptr;
    w->findChild<QCheckBox*>(QStringLiteral("chkAAS"))->setChecked(false);
    // Pending events are processed once after begin, before the stage is taken from the window
    // set.
    w->begin();
    QCoreApplication::processEvents();
    return env.windows->sessionStage();
}
} // namespace

GALLERY_SHOT("session-setup")
{
    return sessionWindow(env);
}

GALLERY_SHOT("session-stage")
{
    QWidget* stage = begun(env);
    if (auto* test = stage ? stage->findChild<FrmTest*>() : nullptr)
        test->start();
    return stage;
}

GALLERY_SHOT("session-end")
{
    QWidget* stage = begun(env);
    // Up to two rounds. Each saves and leaves the current test, then runs pending deletions and
    // events so the next round finds the following test, if there is one.
    for (int i = 0; i < 2 && stage; ++i) {
        if (auto* test = stage->findChild<FrmTest*>())
            test->saveAndExit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return stage;
}

GALLERY_SHOT("main-clinic-passphrase")
{
    env.setTheme(1);
    QString error;
    // Passphrase stored with the flag set to true, unlike the session shots, before the settings
    // and clinic buttons are clicked.
    Passphrase::store(env.db, QString(), QStringLiteral("gallery"), true, &error);
    Frm1* main = env.showMain();
    main->findChild<QPushButton*>(QStringLiteral("cmdSettings"))->click();
    main->findChild<QPushButton*>(QStringLiteral("cmdClinic"))->click();
    return main;
}
