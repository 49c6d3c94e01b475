// Qt's own dialogs as the program shows them: Persian words whole, paths read left to
// right, file dialogs in Persian with their filters written once.
#include "TestEnvironment.h"
#include "calendar/Module7.h"
#include "data/SubjectCode.h"
#include "shell/Startup.h"
#include "ui/QtDialogs.h"
#include "ui/QtTranslation.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

namespace {

// Persian letters fall in Unicode's Arabic script, so this is the check for "Persian" throughout.
// Digits, spaces, punctuation and Latin letters do not count.
bool arabic(QChar c)
{
    return c.script() == QChar::Script_Arabic;
}

// Every text a person reads in a dialog: captions, labels, actions, titles, tabs, items.
QStringList textsOf(QWidget* dialog)
{
    // The window title is read too. findChildren searches at any depth, so widgets nested inside
    // the dialog's pages and frames are included.
    QStringList texts{dialog->windowTitle()};
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        texts << b->text();
    for (auto* l : dialog->findChildren<QLabel*>())
        texts << l->text();
    // Both text and iconText are collected because either one can be what is drawn, so a mnemonic
    // in either is caught.
    for (auto* a : dialog->findChildren<QAction*>())
        texts << a->text() << a->iconText();
    for (auto* g : dialog->findChildren<QGroupBox*>())
        texts << g->title();
    for (auto* t : dialog->findChildren<QTabWidget*>())
        for (int i = 0; i < t->count(); ++i)
            texts << t->tabText(i);
    for (auto* c : dialog->findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i)
            texts << c->itemText(i);
    return texts;
}

// A single "&" (a mnemonic mark) in a text with Arabic letters: drawn underlined, that
// letter would stand apart from the rest of its word.
bool keepsMnemonic(const QString& text)
{
    // A text without a single Arabic letter is never reported. This is how "&Open" passes while
    // "ب&له" does not.
    if (std::none_of(text.begin(), text.end(), arabic))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        // "&&" is an escaped literal ampersand, so both characters are skipped. For example,
        // "ذخیره && بستن" walks past index 6 and 7 and returns false.
        if (i + 1 < text.size() && text[i + 1] == u'&') {
            ++i;
            continue;
        }
        // The first lone "&" decides the result. A trailing "&" also counts, because the bounds
        // check fails and the escape branch is not taken.
        return true;
    }
    return false;
}

// Where the cursor stands before the character at index (inside a run, not at its
// edge) in a line laid out right to left.
qreal xOf(const QString& text, qsizetype index)
{
    // The layout is given a right-to-left option so that cursor positions come out as they would
    // in a right-to-left dialog label.
    QTextLayout layout(text);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A width of 2000 keeps the whole text on one line, so every index is measured on the same
    // line.
    line.setLineWidth(2000);
    layout.endLayout();
    return line.cursorToX(index);
}

} // namespace

class TestPersianDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The working directory is saved and put back around prepareApplication, so the later
        // tests run from the same path whatever the call does with it.
        const QString before = QDir::currentPath();
        Startup::prepareApplication(m_folder.path()); // Qt's texts in Persian, as the program has them
        QDir::setCurrent(before);
    }

    void mnemonicsLeaveArabicScript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // Only a text with Arabic letters loses its lone "&". A doubled "&&" stays as written so
        // that Qt still draws one ampersand, and Latin text keeps its mark.
        QTest::addRow("inside a word") << QStringLiteral("ب&له") << QStringLiteral("بله");
        QTest::addRow("word start") << QStringLiteral("&نام پرونده:") << QStringLiteral("نام پرونده:");
        QTest::addRow("plain ampersand kept") << QStringLiteral("ذخیره && بستن") << QStringLiteral("ذخیره && بستن");
        QTest::addRow("Latin keeps its mnemonic") << QStringLiteral("&Open") << QStringLiteral("&Open");
        QTest::addRow("no mark") << QStringLiteral("خروج") << QStringLiteral("خروج");
    }

    void mnemonicsLeaveArabicScript()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(QtTranslation::withoutSplittingMnemonics(text), shown);
    }

    // Every standard button and every text of the dialogs the program opens: none keeps
    // a mnemonic inside Persian, and they are Persian (else the check would prove nothing).
    void qtDialogsKeepPersianWordsWhole()
    {
        QStringList texts;
        {
            QMessageBox box;
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Save | QMessageBox::SaveAll | QMessageBox::Open |
                                   QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll |
                                   QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Close |
                                   QMessageBox::Cancel | QMessageBox::Discard | QMessageBox::Help | QMessageBox::Apply |
                                   QMessageBox::Reset | QMessageBox::RestoreDefaults);
            // The Yes button is checked on its own first. It must hold an Arabic letter and no "&"
            // at all, so English texts left over from a failed translation load fail here.
            const QString yes = box.button(QMessageBox::Yes)->text();
            QVERIFY2(std::any_of(yes.begin(), yes.end(), arabic) && !yes.contains(u'&'), qPrintable(yes));
            texts << textsOf(&box);
        }
        // DontUseNativeDialog makes Qt build its own widgets, which findChildren can search. Both
        // accept modes are collected.
        for (auto mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
            QFileDialog dialog(nullptr, QString(), m_folder.path());
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setAcceptMode(mode);
            texts << textsOf(&dialog);
        }
        // One printer is shared by the three printing dialogs. Each dialog is built in its own
        // scope and destroyed before the next one.
        QPrinter printer;
        {
            QPrintDialog dialog(&printer);
            texts << textsOf(&dialog);
        }
        {
            QPageSetupDialog dialog(&printer);
            texts << textsOf(&dialog);
        }
        {
            QPrintPreviewDialog dialog(&printer);
            texts << textsOf(&dialog);
        }
        {
            QInputDialog dialog;
            texts << textsOf(&dialog);
            QProgressDialog progress;
            texts << textsOf(&progress);
        }
        // Every offending text is gathered first, so a single failure message lists them all.
        QStringList broken;
        int persian = 0;
        for (const QString& text : std::as_const(texts)) {
            if (keepsMnemonic(text))
                broken << text;
            if (std::any_of(text.begin(), text.end(), arabic))
                ++persian;
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QStringLiteral(" | "))));
        // keepsMnemonic never flags a text without Arabic letters. Requiring at least 40 Persian
        // texts keeps an untranslated set of dialogs from passing with nothing checked.
        QVERIFY2(persian >= 40, qPrintable(QString::number(persian)));
    }

    void pathLinesReadLeftToRight_data()
    {
        QTest::addColumn<QString>("text");
        // The line index counts lines after splitting on CR LF or LF.
        QTest::addColumn<int>("line"); // which line is a path, set apart; -1: none
        QTest::addRow("path under a reason")
            << QStringLiteral("پرونده پایگاه داده پیدا نشد:\n/home/clinic/prog/Pelimora1/Pelimora1.mdb") << 1;
        QTest::addRow("path with a Persian file name")
            << QStringLiteral("نسخه پشتيبان:\r\n/tmp/c/prog/Back/در تاريخ1405.9.22 ساعت)5.06).mdbB") << 1;
        QTest::addRow("English cause") << QStringLiteral("خطا\ncannot write /tmp/x.csv: disk full.") << 1;
        // -1 means no line is wrapped, so every line, including the digits and trailing spaces,
        // must come back unchanged.
        QTest::addRow("numbers stay as they are") << QStringLiteral("پاسخ نداده ايد\r\n\r\n2  7  13  ") << -1;
    }

    void pathLinesReadLeftToRight()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        const QString shown = QtDialogs::shownText(text);
        // The alternation tries "\r\n" before "\n", so a CR LF splits as one break and leaves no
        // stray "\r" on the line.
        const QStringList lines = shown.split(QRegularExpression(QStringLiteral("\\r\\n|\\n")));
        const QStringList original = text.split(QRegularExpression(QStringLiteral("\\r\\n|\\n")));
        // shownText must neither add lines nor remove them.
        QCOMPARE(lines.size(), original.size());
        for (int i = 0; i < lines.size(); ++i) {
            if (i != line) {
                QCOMPARE(lines[i], original[i]);
                continue;
            }
            // The path line must be the original wrapped between U+2066 and U+2069, the Unicode
            // left-to-right isolate and the pop directional isolate, with nothing else changed.
            QCOMPARE(lines[i], QChar(0x2066) + original[i] + QChar(0x2069));
            // Drawn in a right-to-left box, the line runs left to right from its first
            // character: "/home" is not drawn as "home/" with the "/" at the far end.
            QVERIFY2(xOf(lines[i], 2) < xOf(lines[i], 3), qPrintable(original[i]));
            // Index 0 is the isolate, so index 2 is the cursor before the line's second character.
            // In "/home…" index 2 stands before "h" and index 3 before "o". Both must run
            // rightwards, and the second character must also lie left of the character before the
            // last.
            QVERIFY2(xOf(lines[i], 2) < xOf(lines[i], lines[i].size() - 2), qPrintable(original[i]));
        }
    }

    // A code box says in Persian what it asks, and shows its own line whole beneath it,
    // read left to right with its spaces.
    void codeBoxShowsBothLines()
    {
        QInputDialog dialog;
        // The title is given as written, and the prompt passes through SubjectCode::prompt. The
        // initial text is empty.
        QtDialogs::prepareInput(dialog, QStringLiteral("Enter Code "),
                                SubjectCode::prompt(QStringLiteral(" Plese Insert Code ")), QString());
        // The last label with text is taken as the prompt.
        QLabel* label = nullptr;
        for (auto* l : dialog.findChildren<QLabel*>())
            if (!l->text().isEmpty())
                label = l;
        QVERIFY(label);
        // The label must hold exactly two lines: the Persian question, then the given prompt with
        // its leading and trailing spaces kept, isolated as left to right.
        QCOMPARE(label->text().split(u'\n'),
                 QStringList({QStringLiteral("کد آزمودني را وارد کنيد"),
                              QChar(0x2066) + QStringLiteral(" Plese Insert Code ") + QChar(0x2069)}));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Enter Code "));
        QCOMPARE(dialog.layoutDirection(), Qt::RightToLeft);
    }

    // A message's lines end in CR LF, as the windows write them; each line of the box is
    // whole, its first letter not pushed over the box's edge.
    void messageLinesAreWhole()
    {
        const QString first = QStringLiteral("فايل انتخاب شده نسخه پشتيبان نيست");
        // The two lines are joined with CR LF, the break the message texts use.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("خطا"), first + QStringLiteral("\r\nجدول Theme رديف خود را ندارد"),
                        QMessageBox::Ok);
        QFont font = box.font(); // large, so that a cut of a space's width shows plainly
        font.setPointSizeF(font.pointSizeF() * 3);
        box.setFont(font);
        // The layout is made right to left before show, so the label is laid out in that
        // direction.
        QtDialogs::layOutRightToLeft(box);
        // The box is shown so the label gets real geometry and grab paints what a person would
        // see.
        box.show();
        // "qt_msgbox_label" is the object name QMessageBox gives its text label.
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        // The ink of the box's first line, and of the same line drawn alone with room to spare.
        auto inkWidth = [](const QImage& image, int height) {
            // The corner pixel is taken as the background. A pixel more than 80 grey levels darker
            // is ink, and only the first height rows are scanned. An image with no ink gives minus
            // its width.
            const int ground = qGray(image.pixel(0, 0));
            int left = image.width(), right = -1;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < ground - 80) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            return right - left + 1;
        };
        const int height = label->fontMetrics().height();
        const int inBox = inkWidth(label->grab().toImage(), height);
        // The first line is drawn alone with 80 px to spare on a white image, so none of its ink
        // is clipped.
        QImage alone(label->fontMetrics().horizontalAdvance(first) + 80, height, QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            QPainter painter(&alone);
            painter.setFont(label->font());
            painter.setLayoutDirection(Qt::RightToLeft);
            painter.drawText(alone.rect(), Qt::AlignCenter, first);
        }
        // A letter pushed past the box's edge loses its clipped ink, so the two widths differ. A
        // difference of up to 3 px is allowed for rendering differences.
        QVERIFY2(std::abs(inBox - inkWidth(alone, height)) <= 3,
                 qPrintable(QStringLiteral("%1 px of ink in the box, %2 px alone").arg(inBox).arg(inkWidth(alone, height))));
    }

    void fileDialogInPersian_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        // The filter is written as "description|pattern" pairs. Each pair becomes one Qt filter,
        // and a description that already holds its pattern is not given it again.
        QTest::addRow("export") << QStringLiteral("Excel (*.xlsx)|*.xlsx|CSV (*.csv)|*.csv")
                                << QStringList{QStringLiteral("Excel (*.xlsx)"), QStringLiteral("CSV (*.csv)")};
        // The space before "|" is dropped, so "Database Backup |*.mdbB" becomes "Database Backup
        // (*.mdbB)".
        QTest::addRow("backup") << QStringLiteral("Database Backup |*.mdbB")
                                << QStringList{QStringLiteral("Database Backup (*.mdbB)")};
    }

    void fileDialogInPersian()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QTemporaryDir dir;
        // A "Back" folder and three empty files give the dialog one folder row and file rows whose
        // type and date columns can be read.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Back")));
        for (const char* name : {"old.mdbB", "old.xlsx", "old.csv"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QDateTime changed = QFileInfo(dir.filePath(QStringLiteral("old.xlsx"))).lastModified();

        QtDialogs dialogs;
        QStringList filters;
        // Each result starts at the opposite of what is expected, so a poll that never reads the
        // dialog fails the comparisons.
        Qt::LayoutDirection direction = Qt::LeftToRight, pathDirection = Qt::RightToLeft;
        QString folderType, fileDate;
        // saveFile blocks in the dialog's event loop. This 20 ms timer keeps running inside that
        // loop and inspects the dialog from there.
        QTimer poll;
        poll.setInterval(20);
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The timer can fire before the dialog is modal. Such ticks simply wait for the next
            // one.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QAbstractProxyModel* list = dialog->proxyModel();
            auto* files = list ? qobject_cast<QFileSystemModel*>(list->sourceModel()) : nullptr;
            // The root stays invalid until the model knows the folder. While it is invalid, the
            // row search is skipped.
            const QModelIndex root = files ? list->mapFromSource(files->index(dir.path())) : QModelIndex();
            QModelIndex folderRow, fileRow;
            for (int i = 0; root.isValid() && i < list->rowCount(root); ++i) {
                const QModelIndex name = list->index(i, 0, root);
                if (name.data().toString() == QLatin1String("Back"))
                    folderRow = name;
                if (name.data().toString().startsWith(QLatin1String("old.")))
                    fileRow = name;
            }
            // The poll retries until both rows appear, for up to 10 s. After that it reads
            // whatever it found, and the empty results fail below.
            if ((!folderRow.isValid() || !fileRow.isValid()) && waited.elapsed() < 10000)
                return; // the folder is read in the background
            poll.stop();
            filters = dialog->nameFilters();
            direction = dialog->layoutDirection();
            // "lookInCombo" is the object name of the path combo box in Qt's own file dialog.
            if (auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo")))
                pathDirection = lookIn->layoutDirection();
            // In QFileSystemModel, column 2 is the type and column 3 is the modification date.
            if (folderRow.isValid())
                folderType = folderRow.siblingAtColumn(2).data().toString();
            if (fileRow.isValid())
                fileDate = fileRow.siblingAtColumn(3).data().toString();
            // Rejecting the dialog ends its event loop, so saveFile returns and the checks can
            // run.
            dialog->reject();
        });
        poll.start();
        dialogs.saveFile(nullptr, dir.path(), QString(), filter);
        QCOMPARE(filters, shown);
        QCOMPARE(direction, Qt::RightToLeft);
        QCOMPARE(pathDirection, Qt::LeftToRight);
        QCOMPARE(folderType, QStringLiteral("پوشه"));
        // The date column must begin with the solar date that Module7::SolarDateText gives for the
        // file's change time, and end with its hours and minutes.
        QVERIFY2(fileDate.startsWith(Module7::SolarDateText(changed, 0)), qPrintable(fileDate));
        QVERIFY2(fileDate.endsWith(changed.toString(QStringLiteral("HH:mm"))), qPrintable(fileDate));
    }

private:
    // This folder is handed to prepareApplication and used as the file dialogs' start folder. It
    // lives as long as the test object.
    QTemporaryDir m_folder;
};

QTEST_MAIN(TestPersianDialogs)
#include "tst_persiandialogs.moc"
