// A server that restarts, or a connection that it ends, while the windows work: nothing
// given is lost, nothing is stored twice, and no window needs the program restarted.
// These tests stop the suite's server at once (as a crash or a power cut would) and
// start it again.
#include "../testing/TestWindowDriver.h"

#include "backup/Backup.h"
#include "data/Passphrase.h"
#include "data/Scales.h"
#include "data/SubjectCode.h"
#include "data/View.h"
#include "scoring/FrmkLID.h"
#include "shell/Frm1.h"
#include "subjects/FrmCode.h"
#include "subjects/RegistrationPanel.h"

#include <QComboBox>
#include <QProcess>
#include <QSqlQuery>
#include <memory>

namespace {
const QString kUnreachable = QStringLiteral("در دسترس نیست");
const QString kKept = QStringLiteral("نگه داشته شده‌اند");
const QString kRemoved = QStringLiteral("حذف شده است");

// Runs the suite's server script on the suite's server: halt or resume.
void prepare(QProcess& p, const QString& action, bool quiet)
{
    const QString state = QFileInfo(qEnvironmentVariable("PELIMORA_TEST_SERVER")).absolutePath();
    p.setWorkingDirectory(QStringLiteral("/")); // the server's user may not enter the test's folder
    p.setProcessChannelMode(quiet ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
    p.setProgram(QStringLiteral(PGTEST_SERVER_SCRIPT));
    p.setArguments({action, state});
}

bool server(const QString& action, bool quiet = false)
{
    QProcess p;
    prepare(p, action, quiet);
    p.start();
    return p.waitForFinished(90000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

class TestServerOutage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answersGivenThroughAnOutageAreStoredOnce();
    void serverBackWithinTheWait();
    void endedConnectionIsMadeAgain();
    void saveAndExitWithAnswersNotStored_data();
    void saveAndExitWithAnswersNotStored();
    void subjectDeletedElsewhereDuringATest();
    void registrationThroughAnOutage();
    void deletionThroughAnOutage();
    void failuresNameTheirCause_data();
    void failuresNameTheirCause();
    void launchWhileTheServerIsDown();
    void keyingThroughAnOutage();
    void backupWhileTheServerIsDown();
    void readingsAfterARestart_data();
    void readingsAfterARestart();

private:
    FrmTest* startedWindow(int scale = 1)
    {
        FrmTest* w = m_drive->launchAndStart(scale, QStringLiteral("100"));
        if (!w)
            qFatal("the test window did not open");
        m_env->dialogs.calls.clear();
        return w;
    }
    // What the server holds, read on a connection of its own (the window's may be down).
    QString stored(int item, int scale = 1)
    {
        const auto check = m_env->openAnotherConnection(QStringLiteral("check"));
        QSqlQuery q = TestEnvironment::exec(check->connection(), QStringLiteral("SELECT \"%1\" FROM %2 WHERE Code = '100'")
                                                                     .arg(item)
                                                                     .arg(QLatin1String(scaleByNumber(scale)->answerTable)));
        return q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
    }
    int count(const char* table)
    {
        const auto check = m_env->openAnotherConnection(QStringLiteral("check"));
        QSqlQuery q = TestEnvironment::exec(check->connection(), QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
        return q.next() ? q.value(0).toInt() : -1;
    }
    // The one message box the operator saw, checked for the cause and the server's name.
    void expectOneMessage(const QString& cause)
    {
        QCOMPARE(m_env->dialogs.calls.size(), 1);
        const QString text = m_env->dialogs.calls[0].text;
        QVERIFY2(text.contains(cause), qPrintable(text));
        // The server named as one left-to-right piece, which a right-to-left line would
        // otherwise reorder ("postgres/127.0.0.1:5432").
        if (cause == kUnreachable)
            QVERIFY2(text.contains(FileProblem::isolated(m_env->db.server().displayName())), qPrintable(text));
        // The driver's own words never stand first.
        QVERIFY2(!text.startsWith(QStringLiteral("QPSQL")) && !text.startsWith(QStringLiteral("no connection")),
                 qPrintable(text));
    }
    // Ends the program's connection from another one, as an administrator or a firewall
    // would; its backend's number, or -1.
    int endConnection()
    {
        QSqlQuery pid(m_env->db.connection());
        if (!pid.exec(QStringLiteral("SELECT pg_backend_pid()")) || !pid.next())
            return -1;
        const int backend = pid.value(0).toInt();
        pid.finish();
        const auto admin = m_env->openAnotherConnection(QStringLiteral("admin"));
        QSqlQuery end = TestEnvironment::exec(admin->connection(), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
        return end.next() && end.value(0).toBool() ? backend : -1;
    }
    void halt() { QVERIFY(server(QStringLiteral("halt"))); }
    // The server back, while the program waits in its event loop for the operator's next
    // action (which then tries the server again).
    void resume()
    {
        QVERIFY(server(QStringLiteral("resume")));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<Driver> m_drive;
    int m_waits = 0;
};

void TestServerOutage::initTestCase()
{
    ServerSettings s;
    QString why;
    if (!TestEnvironment::testServer(&s, &why))
        QSKIP(qPrintable(why));
    // The suite's server runs without waiting for its disk (synchronous_commit off), which
    // may lose the last commits in an immediate stop; this database waits, as a clinic's
    // server does by default, so that what was stored before a stop is there after it.
    Database admin(QStringLiteral("admin"));
    QVERIFY(admin.openServer(s));
    QSqlQuery q(admin.connection());
    QVERIFY(q.exec(QStringLiteral("ALTER DATABASE \"%1\" SET synchronous_commit = on").arg(s.database)));
}

void TestServerOutage::init()
{
    m_env = std::make_unique<TestEnvironment>(Database::Engine::Server);
    m_drive = std::make_unique<Driver>(Driver{*m_env});
    // A short wait for the server keeps the tests short; the program waits about ten seconds.
    m_env->db.setReconnectBudget(1500);
    m_waits = 0;
    m_env->db.setWaitingHook([this](bool waiting) { m_waits += waiting ? 1 : 0; });
    m_env->addSubject(QStringLiteral("100"));
    m_env->showMain();
}

void TestServerOutage::cleanup()
{
    // Whatever a failed test left, the server runs again for the next.
    server(QStringLiteral("resume"), true);
    m_drive.reset();
    m_env.reset();
}

void TestServerOutage::answersGivenThroughAnOutageAreStoredOnce()
{
    FrmTest* w = startedWindow(1);
    clickButton(w, "optTrue");
    clickButton(w, "cmdNext");
    QCOMPARE(itemBox(w)->text(), QStringLiteral("2"));

    halt();
    clickButton(w, "optFalse"); // item 2, given while the server is down
    clickButton(w, "cmdNext");
    expectOneMessage(kUnreachable);
    QVERIFY2(m_env->dialogs.calls[0].text.contains(kKept), qPrintable(m_env->dialogs.calls[0].text));
    QVERIFY(m_waits > 0); // the window said that it was waiting
    // The test does not move on from an answer that was not stored.
    QCOMPARE(itemBox(w)->text(), QStringLiteral("2"));
    QVERIFY(child<QRadioButton>(w, "optFalse")->isChecked());
    clickButton(w, "cmdNext"); // again, still down
    QCOMPARE(itemBox(w)->text(), QStringLiteral("2"));

    resume();
    m_env->dialogs.calls.clear();
    clickButton(w, "cmdNext");
    QVERIFY(m_env->dialogs.calls.isEmpty());
    QCOMPARE(itemBox(w)->text(), QStringLiteral("3"));

    // A restart while nobody is working goes unnoticed: the next Next reconnects and stores.
    halt();
    resume();
    clickButton(w, "optTrue");
    clickButton(w, "cmdNext");
    QVERIFY(m_env->dialogs.calls.isEmpty());
    QCOMPARE(itemBox(w)->text(), QStringLiteral("4"));

    QCOMPARE(stored(1), QStringLiteral("1"));
    QCOMPARE(stored(2), QStringLiteral("2"));
    QCOMPARE(stored(3), QStringLiteral("1"));
    QCOMPARE(stored(4), QString());
    QCOMPARE(count("AnswerAAS"), 1);
    // The rest of the test and Save and exit go on as usual.
    clickButton(w, "optFalse");
    clickButton(w, "cmdSaveExit");
    QVERIFY(m_env->dialogs.calls.isEmpty());
    QCOMPARE(stored(4), QStringLiteral("2"));
    QVERIFY(m_env->windows->find<Frm1>());
}

void TestServerOutage::serverBackWithinTheWait()
{
    FrmTest* w = startedWindow(2);
    halt();
    clickButton(w, "optTrue");
    // The server comes back while the window waits for it: the answer is stored and the
    // test moves on, without a message.
    m_env->db.setReconnectBudget(60000);
    QProcess starting;
    prepare(starting, QStringLiteral("resume"), false);
    starting.start();
    QVERIFY(starting.waitForStarted());
    clickButton(w, "cmdNext");
    QVERIFY(starting.state() == QProcess::NotRunning || starting.waitForFinished(60000));
    QCOMPARE(starting.exitCode(), 0);
    QVERIFY(m_env->dialogs.calls.isEmpty());
    QVERIFY(m_waits > 0);
    QCOMPARE(itemBox(w)->text(), QStringLiteral("2"));
    QCOMPARE(stored(1, 2), QStringLiteral("1"));
}

void TestServerOutage::endedConnectionIsMadeAgain()
{
    FrmTest* w = startedWindow(1);
    const int backend = endConnection();
    QVERIFY(backend > 0);
    QSqlQuery pid(m_env->db.connection());
    // Given after the server ended the connection: stored on a new one, once.
    clickButton(w, "optTrue");
    clickButton(w, "cmdNext");
    QVERIFY2(m_env->dialogs.calls.isEmpty(), qPrintable(m_env->dialogs.texts(QStringLiteral("message")).join(u'|')));
    QCOMPARE(itemBox(w)->text(), QStringLiteral("2"));
    QCOMPARE(stored(1), QStringLiteral("1"));
    QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
    QVERIFY(pid.value(0).toInt() != backend);
}

void TestServerOutage::saveAndExitWithAnswersNotStored_data()
{
    QTest::addColumn<bool>("leave");
    QTest::newRow("stay until stored") << false;
    QTest::newRow("leave them") << true;
}

void TestServerOutage::saveAndExitWithAnswersNotStored()
{
    QFETCH(bool, leave);
    FrmTest* w = startedWindow(1);
    halt();
    clickButton(w, "optTrue");
    clickButton(w, "cmdNext"); // kept, not stored: still on item 1
    clickButton(w, "optFalse"); // the subject changes the kept answer
    m_env->dialogs.calls.clear();
    m_env->dialogs.answers << (leave ? Dialogs::Answer::Yes : Dialogs::Answer::No);
    clickButton(w, "cmdSaveExit");
    QCOMPARE(m_env->dialogs.calls.size(), 1);
    const auto question = m_env->dialogs.calls[0];
    QCOMPARE(question.buttons, Dialogs::Buttons::YesNo);
    QVERIFY2(question.text.contains(kUnreachable), qPrintable(question.text));
    QVERIFY2(question.text.contains(QStringLiteral("1 پاسخ")), qPrintable(question.text)); // how many
    resume();
    if (leave) {
        QVERIFY(m_env->windows->find<Frm1>());
        QVERIFY(!m_env->windows->find<FrmTest>() || !w->isVisible());
        QCOMPARE(stored(1), QString());
        return;
    }
    QVERIFY(w->isVisible());
    QVERIFY(!m_env->windows->find<Frm1>());
    m_env->dialogs.calls.clear();
    clickButton(w, "cmdSaveExit");
    QVERIFY(m_env->dialogs.calls.isEmpty());
    QCOMPARE(stored(1), QStringLiteral("2"));
    QVERIFY(m_env->windows->find<Frm1>());
}

void TestServerOutage::subjectDeletedElsewhereDuringATest()
{
    FrmTest* w = startedWindow(3);
    clickButton(w, "optTrue");
    const auto other = m_env->openAnotherConnection(QStringLiteral("other"));
    for (const char* table : {"IDE", "AnswerAAS", "AnswerAPS", "AnswerMACR"})
        QVERIFY(TestEnvironment::exec(other->connection(),
                                      QStringLiteral("DELETE FROM %1 WHERE Code = '100'").arg(QLatin1String(table)))
                    .isActive());
    clickButton(w, "cmdNext");
    expectOneMessage(kRemoved);
    // Nothing stored for a subject who is gone, and back to the main window.
    QCOMPARE(count("AnswerMACR"), 0);
    QCOMPARE(count("IDE"), 0);
    QVERIFY(!w->isVisible());
    QVERIFY(m_env->windows->find<Frm1>());
}

void TestServerOutage::registrationThroughAnOutage()
{
    Frm1* main = m_env->windows->find<Frm1>();
    child<QPushButton>(main, "cmdRegister")->click();
    RegistrationPanel* panel = main->registrationPanel();
    panel->codeField()->setText(QStringLiteral("200"));
    for (int k = 1; k <= 8; ++k)
        panel->field(k)->setText(QStringLiteral("v%1").arg(k));
    halt();
    m_env->dialogs.calls.clear();
    child<QPushButton>(panel, "regSave")->click();
    expectOneMessage(kUnreachable);
    // The panel stays, with what was typed.
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->codeField()->text(), QStringLiteral("200"));
    QCOMPARE(panel->field(8)->text(), QStringLiteral("v8"));
    resume();
    m_env->dialogs.calls.clear();
    child<QPushButton>(panel, "regSave")->click();
    QVERIFY2(m_env->dialogs.calls.isEmpty(), qPrintable(m_env->dialogs.texts(QStringLiteral("message")).join(u'|')));
    QVERIFY(!panel->isVisible());
    for (const char* table : {"IDE", "AnswerAAS", "AnswerAPS", "AnswerMACR"})
        QCOMPARE(count(table), 2);
    const auto check = m_env->openAnotherConnection(QStringLiteral("check"));
    QSqlQuery q = TestEnvironment::exec(check->connection(), QStringLiteral("SELECT F8 FROM IDE WHERE Code = '200'"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("v8"));
}

void TestServerOutage::deletionThroughAnOutage()
{
    Frm1* main = m_env->windows->find<Frm1>();
    main->findChild<QPushButton*>(QStringLiteral("cmdBrowse"))->click();
    auto* browser = m_env->windows->find<FrmCode>();
    QVERIFY(browser);
    auto* code = child<QLineEdit>(browser, "deleteCode");
    code->setText(QStringLiteral("100"));
    // The server goes down between the look-up and the confirmation.
    m_env->dialogs.onCall = [this](const ScriptedDialogs::Call& call) {
        if (call.buttons == Dialogs::Buttons::YesNo)
            halt();
    };
    m_env->dialogs.answers << Dialogs::Answer::Yes;
    m_env->dialogs.calls.clear();
    child<QPushButton>(browser, "cmdDelete")->click();
    m_env->dialogs.onCall = nullptr;
    QCOMPARE(m_env->dialogs.calls.size(), 2);
    m_env->dialogs.calls.removeFirst(); // the confirmation
    expectOneMessage(kUnreachable);
    resume();
    QCOMPARE(count("IDE"), 1); // nothing deleted
    QCOMPARE(count("AnswerMACR"), 1);
    // Deleting again on the server that came back deletes the four rows.
    m_env->dialogs.calls.clear();
    m_env->dialogs.answers << Dialogs::Answer::Yes;
    child<QPushButton>(browser, "cmdDelete")->click();
    QCOMPARE(m_env->dialogs.texts(), QStringList{QStringLiteral("حذف با موفقيت انجام گرفت")});
    for (const char* table : {"IDE", "AnswerAAS", "AnswerAPS", "AnswerMACR"})
        QCOMPARE(count(table), 0);
}

void TestServerOutage::failuresNameTheirCause_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("cause");
    QTest::newRow("login may not write") << "reader" << int(Database::Failure::ReadOnly) << "اجازه نوشتن ندارد";
    QTest::newRow("login refused on the new connection")
        << "password" << int(Database::Failure::LoginRefused) << "نپذیرفت";
    QTest::newRow("server stopped") << "halt" << int(Database::Failure::Unreachable) << "در دسترس نیست";
}

void TestServerOutage::failuresNameTheirCause()
{
    QFETCH(QString, fault);
    QFETCH(int, failure);
    QFETCH(QString, cause);
    // A login of the clinic's own, beside the suite's.
    ServerSettings s = m_env->db.server();
    QSqlQuery admin(m_env->db.connection());
    const QString role = QStringLiteral("clinic_%1").arg(QCoreApplication::applicationPid());
    admin.exec(QStringLiteral("DROP OWNED BY %1").arg(role));
    admin.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    QVERIFY(admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'first'").arg(role)));
    QVERIFY(admin.exec(QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(role)));
    QVERIFY(admin.exec(QStringLiteral("GRANT %2 ON ALL TABLES IN SCHEMA public TO %1")
                           .arg(role, fault == QLatin1String("reader") ? QStringLiteral("SELECT")
                                                                       : QStringLiteral("ALL"))));
    s.user = role;
    s.password = QStringLiteral("first");
    Database db(QStringLiteral("clinic"));
    db.setReconnectBudget(1500);
    QVERIFY(db.openServer(s));
    View answers(db, QStringLiteral("AnswerAAS"));
    QVERIFY(answers.filter(QStringLiteral("Code"), QStringLiteral("100")));
    QVERIFY(answers.setColumn(QStringLiteral("3"), QStringLiteral("1")));
    if (fault == QLatin1String("password")) {
        QSqlQuery pid(db.connection());
        QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
        QVERIFY(admin.exec(QStringLiteral("ALTER ROLE %1 PASSWORD 'changed'").arg(role)));
        QVERIFY(admin.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid.value(0).toInt())));
    } else if (fault == QLatin1String("halt")) {
        halt();
    }
    QVERIFY(!answers.commit());
    QCOMPARE(int(answers.lastFailure()), failure);
    const QString text = answers.lastError();
    QVERIFY2(text.contains(cause), qPrintable(text));
    QVERIFY2(text.contains(s.displayName()), qPrintable(text));
    // The engine's words, when there are any, come on a line of their own after the cause.
    QVERIFY2(!text.section(u'\n', 0, 0).contains(QStringLiteral("QPSQL")), qPrintable(text));
    if (fault == QLatin1String("halt"))
        resume();
    QCOMPARE(stored(3), QString()); // nothing stored
    admin = QSqlQuery();
    db.close();
    const auto cleanup = m_env->openAnotherConnection(QStringLiteral("cleanup"));
    QSqlQuery drop(cleanup->connection());
    drop.exec(QStringLiteral("DROP OWNED BY %1").arg(role));
    drop.exec(QStringLiteral("DROP ROLE %1").arg(role));
}

void TestServerOutage::launchWhileTheServerIsDown()
{
    halt();
    m_env->dialogs.calls.clear();
    QVERIFY(!m_drive->launch(1, QStringLiteral("100")));
    m_env->dialogs.inputs.clear();
    // Told, once, after one wait for the server: the launch's other readings give up at
    // once instead of each waiting the whole time again.
    expectOneMessage(kUnreachable);
    QCOMPARE(m_env->dialogs.calls[0].text.count(kUnreachable), 1); // the cause said once
    QCOMPARE(m_waits, 1);
    resume();
    QVERIFY(m_drive->launch(1, QStringLiteral("100")));
}

void TestServerOutage::keyingThroughAnOutage()
{
    auto* scoring = m_env->windows->show<FrmkLID>();
    m_env->setAnswers(QStringLiteral("100"), 1, QStringList(13, QStringLiteral("1")));
    halt();
    m_env->dialogs.calls.clear();
    m_env->dialogs.inputs << QStringLiteral("100");
    child<QPushButton>(scoring, "cmdSelect")->click();
    // The server out of reach, never "no such subject".
    QVERIFY2(m_env->dialogs.texts(QStringLiteral("notice")).isEmpty(),
             qPrintable(m_env->dialogs.texts(QStringLiteral("notice")).join(u'|')));
    m_env->dialogs.calls.removeIf([](const ScriptedDialogs::Call& c) { return c.kind == QLatin1String("input"); });
    expectOneMessage(kUnreachable);
    resume();
    m_env->dialogs.calls.clear();
    m_env->dialogs.inputs << QStringLiteral("100");
    child<QPushButton>(scoring, "cmdSelect")->click();
    QVERIFY(m_env->dialogs.texts(QStringLiteral("notice")).contains(QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد")));
    const auto check = m_env->openAnotherConnection(QStringLiteral("check"));
    QSqlQuery q = TestEnvironment::exec(check->connection(), QStringLiteral("SELECT AAS FROM IDE WHERE Code = '100'"));
    QVERIFY(q.next());
    QVERIFY(!q.value(0).toString().isEmpty());
}

void TestServerOutage::backupWhileTheServerIsDown()
{
    const QString target = QDir(m_env->folder()).filePath(QStringLiteral("Back/clinic.mdbB"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    halt();
    QString error;
    QVERIFY(Backup::BackupServer(m_env->db, target, &error) != 1);
    // The cause and the server in Persian, the driver's words after them.
    QVERIFY2(error.startsWith(QStringLiteral("سرور پایگاه داده")) && error.contains(kUnreachable), qPrintable(error));
    QVERIFY2(error.contains(FileProblem::isolated(m_env->db.server().displayName())), qPrintable(error));
    QVERIFY(!QFile::exists(target));
    resume();
    QCOMPARE(Backup::BackupServer(m_env->db, target, &error), 1);
    QVERIFY(QFile::exists(target));
}

void TestServerOutage::readingsAfterARestart_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("ended");
    // Restarted while the program stood idle, and a connection ended by the server just
    // after the program last used it (so it is taken as alive and the statement fails).
    for (const char* action : {"export", "passphrase", "code"}) {
        QTest::addRow("%s, server restarted", action) << QString::fromLatin1(action) << false;
        QTest::addRow("%s, connection ended", action) << QString::fromLatin1(action) << true;
    }
}

void TestServerOutage::readingsAfterARestart()
{
    QFETCH(QString, action);
    QFETCH(bool, ended);
    Database& db = m_env->db;
    FrmkLID* scoring = nullptr;
    if (action == QLatin1String("export"))
        scoring = m_env->windows->show<FrmkLID>();
    if (ended) {
        QVERIFY(endConnection() > 0);
        QSqlQuery touch(db.connection()); // the program's connection used a moment ago
        touch.exec(QStringLiteral("SELECT 1"));
    } else {
        halt();
        resume();
    }
    m_env->dialogs.calls.clear();
    if (action == QLatin1String("export")) {
        const QString path = QDir(m_env->folder()).filePath(QStringLiteral("research.csv"));
        m_env->dialogs.files << path;
        child<QPushButton>(scoring, "cmdExport")->click();
        QVERIFY2(QFile::exists(path), qPrintable(m_env->dialogs.texts().join(u'|')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 2); // the headings and the one subject
    } else if (action == QLatin1String("passphrase")) {
        QString error;
        QVERIFY2(Passphrase::store(db, QString(), QStringLiteral("secret"), false, &error), qPrintable(error));
        Passphrase::Stored stored;
        QVERIFY(Passphrase::read(db, &stored, &error));
        QVERIFY(Passphrase::verify(stored.hash, QStringLiteral("secret")));
    } else {
        QCOMPARE(SubjectCode::storedCode(db, QStringLiteral("IDE"), QStringLiteral("۱۰۰"), SubjectCode::Search::Indexed),
                 QStringLiteral("100"));
    }
    const QStringList messages = m_env->dialogs.texts(QStringLiteral("message"));
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'|')));
}

QTEST_MAIN(TestServerOutage)
#include "tst_serveroutage.moc"
