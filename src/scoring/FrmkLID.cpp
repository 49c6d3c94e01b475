#include "FrmkLID.h"

#include "ScaleKeys.h"
#include "data/Exporter.h"
#include "data/Scales.h"
#include "data/SubjectCode.h"
#include "data/View.h"
#include "reports/DataR1.h"
#include "reports/DataRPrint.h"
#include "reports/ReportProducer.h"
#include "ui/Captions.h"
#include "ui/AppContext.h"
#include "ui/Dialogs.h"
#include "ui/Twips.h"
#include "ui/Windows.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextDocument>
#include <QTextOption>
#include <QVBoxLayout>

namespace {

const int kShortNotice = 1000;
const int kHintNotice = 2000;

// clang-format off
const char* const kHelpText =
    "در اين قسمت از نرم افزار ابتدا روي انتخاب آزمودني \r\n"
    "کليک کرده سپس کد آزمودني را وارد کنيد و دکمه \r\n"
    "اينتر را فشار دهيد نتيجه آزمون نمايش داده و ذخيره \r\n"
    "خواهد شد در صورتيکه تمايل داريد نتيجه آزمون را \r\n"
    "پرينت بگيريد روي دکمه پرينت آزمودني انتخاب شده \r\n"
    "کليک کنيد و در صورتيکه تمايل به پرينت نتيجه آزمون \r\n"
    "کل آزمودنيها را داريد روي دکمه پرينت کل آزمودنيها کليک کنيد\r\n";
// clang-format on

const QString kCodeColumn = QStringLiteral("Code");

QFrame* panel(QWidget* parent, const char* name, QRect geometry)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::StyledPanel);
    f->setGeometry(geometry);
    return f;
}

QLineEdit* displayField(QWidget* parent, const QString& name, QRect geometry)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    e->setGeometry(geometry);
    return e;
}

QLabel* caption(QWidget* parent, const QString& name, const QString& text, QRect geometry, QWidget* buddy)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setGeometry(geometry);
    l->setBuddy(buddy);
    buddy->setAccessibleName(QString(text).remove(QChar(0x200E)).trimmed());
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    return b;
}

} // namespace

FrmkLID::FrmkLID(AppContext& context)
    : ThemedWindow(context),
      m_ide(new View(*context.db, Tables::IDE, this)), m_answers{new View(*context.db, Tables::AnswerAAS, this),
                                                                 new View(*context.db, Tables::AnswerAPS, this),
                                                                 new View(*context.db, Tables::AnswerMACR, this)},
      m_settings(new View(*context.db, Tables::Settings, this)), m_allSubjects(new View(*context.db, Tables::IDE, this))
{
    setObjectName(QStringLiteral("FrmkLID"));
    setWindowTitle(QStringLiteral("کليد گذاري"));
    setFixedSize(tw(10035), tw(6060));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    m_ide->open();
    for (View* v : m_answers)
        v->open();
    m_settings->open();
    m_allSubjects->open();

    buildDetails();
    buildButtons();
    buildScores();
    buildHelp();
    // The panels show nothing until a subject is selected; from then on they follow
    // the subject view's current row.
    connect(m_ide, &View::currentRowChanged, this, &FrmkLID::showSubject);

    // Start-up.
    placeAt(2340, 765);
    applyTheme();
    for (int k = 0; k < 8; ++k) {
        const QString text = m_settings->text(QStringLiteral("F%1").arg(k + 1));
        m_captions[k]->setText(asLabelText(text));
        m_fields[k]->setAccessibleName(text);
    }
    m_helpPanel->setGeometry(twRect(1380, 1080, 7635, 4935));
    m_helpPanel->hide();
    m_hiddenAAS->hide();
    m_hiddenAPS->hide();
}

void FrmkLID::buildDetails()
{
    m_details = panel(this, "Frame1", twRect(270, 120, 9495, 2115));
    // Right to left: the code, F1..F4 on the first line; F5..F8 on the second. Each
    // field has its caption on its right; a box takes what its line leaves after the
    // captions, the two-character F3 and the age F4 stay narrow.
    auto* lines = new QVBoxLayout(m_details);
    lines->setContentsMargins(tw(90), tw(300), tw(90), tw(300));
    QHBoxLayout* line[2] = {new QHBoxLayout, new QHBoxLayout};
    for (QHBoxLayout* l : line) {
        l->setSpacing(tw(45));
        lines->addLayout(l);
    }
    auto addPair = [&](QHBoxLayout* l, QLabel* label, QLineEdit* field, int stretch) {
        if (l->count() > 0)
            l->addSpacing(tw(120));
        l->addWidget(label);
        l->addWidget(field, stretch);
        field->setFixedHeight(tw(375));
    };
    m_code = displayField(m_details, QStringLiteral("txtCode"), QRect());
    m_code->setMinimumWidth(tw(450));
    QLabel* codeCaption = caption(m_details, QStringLiteral("lblCode"), colonCaption(QStringLiteral(" :کد")), QRect(), m_code);
    // The colon follows the word as the text is written: read left to right.
    codeCaption->setLayoutDirection(Qt::LeftToRight);
    addPair(line[0], codeCaption, m_code, 4);
    const int stretch[8] = {4, 5, 0, 0, 2, 4, 4, 4};
    for (int k = 0; k < 8; ++k) {
        m_fields[k] = displayField(m_details, QStringLiteral("txtF%1").arg(k + 1), QRect());
        m_fields[k]->setMinimumWidth(tw(450));
        m_captions[k] = caption(m_details, QStringLiteral("lblF%1").arg(k + 1), QString(), QRect(), m_fields[k]);
        addPair(line[k < 4 ? 0 : 1], m_captions[k], m_fields[k], stretch[k]);
    }
    m_fields[2]->setMinimumWidth(0);
    m_fields[2]->setFixedWidth(tw(480)); // two characters
    m_fields[3]->setMinimumWidth(0);
    m_fields[3]->setFixedWidth(tw(690)); // an age
}

void FrmkLID::buildButtons()
{
    m_buttons = panel(this, "Frame2", twRect(270, 2295, 9495, 1215));
    m_select = button(m_buttons, "cmdSelect", QStringLiteral("انتخاب آزمودني"), twRect(7275, 180, 2100, 855));
    m_printSelected =
        button(m_buttons, "cmdPrintSelected", QStringLiteral("پرينت آزمودني انتخاب شده"), twRect(4455, 120, 2700, 465));
    m_printAll =
        button(m_buttons, "cmdPrintAll", QStringLiteral("پرينت کل  آزمودني ها "), twRect(4455, 630, 2700, 465));
    m_export = button(m_buttons, "cmdExport", QStringLiteral("خروجي براي پژوهش"), twRect(2565, 180, 1800, 855));
    m_help = button(m_buttons, "cmdHelp", QStringLiteral("راهنما"), twRect(1425, 180, 1080, 855));
    m_exit = button(m_buttons, "cmdExit", QStringLiteral(" خروج"), twRect(225, 180, 1080, 855));
    m_hiddenAAS = button(m_buttons, "cmdAAS", QStringLiteral("AAS"), twRect(120, 180, 480, 855));
    m_hiddenAPS = button(m_buttons, "cmdAPS", QStringLiteral("APS"), twRect(660, 180, 480, 855));
    connect(m_select, &QPushButton::clicked, this, &FrmkLID::selectSubject);
    connect(m_printSelected, &QPushButton::clicked, this, &FrmkLID::printSelected);
    connect(m_printAll, &QPushButton::clicked, this, &FrmkLID::printAll);
    connect(m_export, &QPushButton::clicked, this, &FrmkLID::exportForResearch);
    connect(m_help, &QPushButton::clicked, this, &FrmkLID::showHelp);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
}

void FrmkLID::buildScores()
{
    m_scores = panel(this, "Frame3", twRect(270, 3570, 9495, 2160));
    // Right to left: AAS, APS, MAC-R, each with its label above it.
    const char* const names[3] = {"AAS", "APS", "MACR"};
    const char* const titles[3] = {"AAS", "APS", "MAC-R"};
    const int lefts[3] = {6195, 3847, 1500};
    QFont scoreFont = font();
    scoreFont.setPointSizeF(14);
    scoreFont.setBold(true);
    for (int s = 0; s < 3; ++s) {
        m_scoreFields[s] = displayField(m_scores, QStringLiteral("txt%1").arg(QLatin1String(names[s])),
                                        twRect(lefts[s], 960, 1800, 600));
        m_scoreFields[s]->setFont(scoreFont);
        auto* l = caption(m_scores, QStringLiteral("lbl%1").arg(QLatin1String(names[s])),
                          QString::fromLatin1(titles[s]), twRect(lefts[s], 480, 1800, 405), m_scoreFields[s]);
        l->setAlignment(Qt::AlignCenter);
    }
}

void FrmkLID::buildHelp()
{
    m_helpPanel = panel(this, "Frame4", twRect(1380, 1080, 7635, 4935));
    m_helpPanel->setAutoFillBackground(true);
    m_helpText = new QPlainTextEdit(m_helpPanel);
    m_helpText->setObjectName(QStringLiteral("txtHelp"));
    m_helpText->setReadOnly(true);
    m_helpText->setGeometry(twRect(120, 120, 7395, 4035));
    // The text box shows line breaks as "\n"; the text itself is kept as written.
    m_helpText->setPlainText(QString::fromUtf8(kHelpText).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    QTextOption option = m_helpText->document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    m_helpText->document()->setDefaultTextOption(option);
    m_helpText->setAccessibleName(QStringLiteral("راهنما"));
    auto* close = button(m_helpPanel, "cmdHelpExit", QStringLiteral("خروج"), twRect(3067, 4275, 1500, 495));
    connect(close, &QPushButton::clicked, this, &FrmkLID::hideHelp);
}

void FrmkLID::showSubject()
{
    const bool has = m_ide->hasCurrent();
    m_code->setText(has ? m_ide->text(kCodeColumn) : QString());
    m_code->setCursorPosition(0); // a long value shows its start
    for (int k = 0; k < 8; ++k) {
        m_fields[k]->setText(has ? m_ide->text(QStringLiteral("F%1").arg(k + 1)) : QString());
        m_fields[k]->setCursorPosition(0);
    }
    for (int s = 0; s < 3; ++s)
        m_scoreFields[s]->setText(has ? m_ide->text(QLatin1String(kScales[s].scoreColumn)) : QString());
}

void FrmkLID::selectSubject()
{
    Dialogs& dialogs = *context().dialogs;
    // The code by the code rule, as registration stored it.
    const QString answer = dialogs.input(this, QStringLiteral(" کد آزمودني را وارد کنيد"),
                                         SubjectCode::prompt(QStringLiteral(" Enter Number ")), QString());
    const SubjectCode::Reading typed = SubjectCode::read(answer);
    if (!typed.ok()) {
        dialogs.notice(this, SubjectCode::refusal(typed.fault), kShortNotice);
        return;
    }
    View* const order[4] = {m_answers[0], m_ide, m_answers[1], m_answers[2]};
    for (View* v : order)
        v->refresh();
    // Found in AnswerAAS as the launch finds it; the other rows under the code it is stored with.
    // A reading that failed (the server out of reach) is told as such, never as a subject
    // that does not exist.
    View* unread = m_answers[0]->filterCode(typed.typed) ? nullptr : m_answers[0];
    const QString code = m_answers[0]->rowCount() > 0 ? m_answers[0]->text(kCodeColumn) : typed.typed;
    for (View* v : order)
        if (v != m_answers[0] && !v->filter(kCodeColumn, code) && !unread)
            unread = v;
    if (unread) {
        m_selected.clear();
        dialogs.message(this, QStringLiteral("خطا"), unread->lastError(), Dialogs::Icon::Warning);
        return;
    }

    // The panels now show this code's row (or nothing), so a mark of an earlier
    // subject no longer belongs to what is displayed.
    m_selected.clear();
    if (m_answers[0]->rowCount() == 0) {
        dialogs.notice(this, QStringLiteral("فردي با اين مشخصات وجود ندارد"), kShortNotice);
        return;
    }
    QString error;
    if (!keyAndStore(&error)) {
        // Nothing half-stored stays in the view: the panels show the row as it is stored.
        m_ide->refresh();
        m_ide->filter(kCodeColumn, code);
        dialogs.message(this, QStringLiteral("خطا"), error, Dialogs::Icon::Warning);
        return;
    }
    dialogs.notice(this, QStringLiteral("اطلاعات با موفقيت محاسبه و ذخيره شد"), kShortNotice);
    m_ide->filter(kCodeColumn, code);
    m_selected = code;
}

bool FrmkLID::keyAndStore(QString* error)
{
    Dialogs& dialogs = *context().dialogs;
    for (int s = 0; s < 3; ++s) {
        const ScaleInfo& scale = kScales[s];
        View& answers = *m_answers[s];
        QStringList texts;
        if (answers.hasCurrent()) {
            texts.reserve(scale.items);
            for (int i = 1; i <= scale.items; ++i)
                texts << answers.text(QString::number(i));
        }
        const ScaleKeys::Result result = ScaleKeys::keyScale(scale, texts);
        if (!result.unanswered.isEmpty())
            dialogs.message(this, ScaleKeys::warningTitle(), ScaleKeys::warningText(scale.number, result.unanswered),
                            Dialogs::Icon::Warning);
        if (!m_ide->hasCurrent()) {
            *error = QStringLiteral("مشخصات اين آزمودني در جدول IDE پيدا نشد و نمره ها ذخيره نشد");
            return false;
        }
        if (!m_ide->setColumn(QLatin1String(scale.scoreColumn), QString::number(result.score))) {
            *error = QStringLiteral("نمره ها ذخيره نشد") + QStringLiteral("\r\n") + m_ide->lastError();
            return false;
        }
    }
    if (!m_ide->commit()) {
        *error = QStringLiteral("نمره ها در پايگاه داده ذخيره نشد") + QStringLiteral("\r\n") + m_ide->lastError();
        return false;
    }
    return true;
}

void FrmkLID::printSelected()
{
    if (m_selected.isEmpty()) {
        // The hint names the button as this window shows it ("جستجو" is no button here).
        context().dialogs->notice(
            this, QStringLiteral("ابتدا روي انتخاب آزمودني کليک کرده سپس کد آزمودني را وارد کنيد بعد روي پرينت کليک کنيد "),
            kHintNotice);
        return;
    }
    ReportProducer::SheetValues values;
    values.code = m_code->text();
    for (int k = 0; k < 6; ++k)
        values.fields << m_fields[k]->text();
    for (QLineEdit* score : m_scoreFields)
        values.scores << score->text();
    // The mark stays when the sheet could not be made or printed, so the operator can try again.
    if (ReportProducer::subjectSheet(context(), this, *m_ide, *m_settings, themeView(), values, m_sheet))
        m_selected.clear();
}

void FrmkLID::printAll()
{
    ReportProducer::allSubjects(context(), this, *m_allSubjects, *m_settings, themeView(), m_allReport);
}

void FrmkLID::exportForResearch()
{
    Dialogs& dialogs = *context().dialogs;
    QString path = dialogs.saveFile(this, context().dataFolder, QStringLiteral("Pelimora.xlsx"),
                                    QStringLiteral("Excel|*.xlsx|CSV|*.csv|SPSS|*.sav"));
    if (path.isEmpty())
        return;
    // A name typed without an extension gets the first type offered.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xlsx");
    const QString failed = QStringLiteral("خروجي براي پژوهش ساخته نشد");
    if (Exporter::formatFor(path) == Exporter::Format::Unknown) {
        dialogs.message(this, QStringLiteral("خطا"),
                        failed + QStringLiteral("\r\n") + QStringLiteral("پسوند نام فايل بايد csv، xlsx يا sav باشد"),
                        Dialogs::Icon::Warning);
        return;
    }

    Database& db = *context().db;
    // A server restarted while the window stood idle is found before the export starts.
    if (!db.ensureConnected()) {
        dialogs.message(this, QStringLiteral("خطا"),
                        failed + QStringLiteral("\r\n") + db.describe(db.lastFailure(), db.lastError()),
                        Dialogs::Icon::Warning);
        return;
    }
    Exporter exporter(db);
    bool ok = false;
    // A connection lost during the export is made again and the file written anew from
    // its start: only reading, so safe to repeat; the failed try left no file.
    for (int attempt = 0; !ok && attempt < 2; ++attempt) {
        if (attempt > 0 &&
            (exporter.cancelled() ||
             !db.recover(exporter.lastError())))
            break;
        // The bar shows itself only when the export takes a while; Cancel stops it and
        // leaves no file. It lives only as long as the export: its timer, which would
        // show it after its delay, goes with it, so it never appears once the work has
        // ended, over the result.
        QProgressDialog progress(this);
        progress.setObjectName(QStringLiteral("exportProgress"));
        progress.setLayoutDirection(Qt::RightToLeft);
        progress.setWindowTitle(QStringLiteral("خروجي براي پژوهش"));
        progress.setLabelText(QStringLiteral("در حال نوشتن خروجي ..."));
        progress.setCancelButtonText(QStringLiteral("انصراف"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setValue(0);
        // The last step of the bar is completing the file, after the last row.
        ok = exporter.write(path, [&progress](qint64 done, qint64 total) {
            progress.setMaximum(int(total) + 1);
            progress.setValue(int(done));
            return !progress.wasCanceled();
        });
    }
    if (exporter.cancelled())
        return;
    if (!ok) {
        const QString why = db.connectionLost() ? db.describe(db.lastFailure(), exporter.lastError()) : exporter.lastError();
        dialogs.message(this, QStringLiteral("خطا"), failed + QStringLiteral("\r\n") + why, Dialogs::Icon::Warning);
        return;
    }
    dialogs.notice(this,
                   QStringLiteral("اطلاعات %1 آزمودني با موفقيت در فايل ذخيره شد").arg(exporter.rowsWritten()),
                   kHintNotice);
}

void FrmkLID::showHelp()
{
    m_helpPanel->show();
    m_helpPanel->raise();
}

void FrmkLID::hideHelp()
{
    m_helpPanel->hide();
}

void FrmkLID::closeEvent(QCloseEvent* event)
{
    event->accept();
    ThemedWindow::closeEvent(event);
    context().windows->showMain();
}
