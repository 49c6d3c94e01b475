#include "RegistrationPanel.h"

#include "data/Database.h"
#include "data/SubjectCode.h"
#include "data/TextNumber.h"
#include "data/View.h"
#include "data/ViewBinder.h"
#include "ui/Captions.h"
#include "ui/AppContext.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/Twips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const int kNoticeDelay = 1000;
}

RegistrationPanel::RegistrationPanel(AppContext& context, MainWindow& main)
    : QFrame(&main), m_context(context), m_main(main), m_binder(new ViewBinder(main.ideView(), this))
{
    setObjectName(QStringLiteral("registrationPanel"));
    setFrameShape(QFrame::StyledPanel);
    // Three lines, each with its own room: right to left, top to bottom, code F1 F2 /
    // F3 F4 F5 F6 / F7 F8, the buttons below. A box takes what its line leaves after
    // the captions; the two-character box of F3 and the age box stay narrow.
    auto* lines = new QVBoxLayout(this);
    lines->setContentsMargins(tw(90), tw(90), tw(90), tw(90));
    lines->setSpacing(tw(90));
    QHBoxLayout* line[3];
    for (auto& l : line) {
        l = new QHBoxLayout;
        l->setSpacing(tw(45));
        lines->addLayout(l);
    }
    auto addPair = [&](QHBoxLayout* l, QLabel* label, QLineEdit* edit, int stretch) {
        if (l->count() > 0)
            l->addSpacing(tw(75));
        l->addWidget(label);
        l->addWidget(edit, stretch);
    };

    auto makeField = [&](const QString& name, Qt::Alignment align) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setAlignment(align);
        edit->setMinimumWidth(tw(450));
        return edit;
    };
    m_code = makeField(QStringLiteral("regCode"), Qt::AlignCenter);
    auto* codeLabel = new QLabel(QStringLiteral("کد"), this);
    codeLabel->setObjectName(QStringLiteral("regCodeLabel"));
    codeLabel->setBuddy(m_code);
    m_code->setAccessibleName(codeLabel->text());
    addPair(line[0], codeLabel, m_code, 5);

    const int lineOf[8] = {0, 0, 1, 1, 1, 1, 2, 2};
    const int stretch[8] = {4, 5, 0, 0, 2, 5, 1, 1};
    for (int k = 0; k < 8; ++k) {
        m_fields[k] = makeField(QStringLiteral("regF%1").arg(k + 1), k < 2 ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignCenter);
        m_labels[k] = new QLabel(this);
        m_labels[k]->setObjectName(QStringLiteral("regLabelF%1").arg(k + 1));
        m_labels[k]->setBuddy(m_fields[k]);
        addPair(line[lineOf[k]], m_labels[k], m_fields[k], stretch[k]);
    }
    m_fields[2]->setMaxLength(2);
    m_fields[2]->setMinimumWidth(0);
    m_fields[2]->setFixedWidth(tw(420)); // two characters
    m_fields[3]->setMinimumWidth(0);
    m_fields[3]->setFixedWidth(tw(600)); // an age: up to three digits

    auto* save = new QPushButton(QStringLiteral("ذخيره"), this);
    save->setObjectName(QStringLiteral("regSave"));
    auto* cancel = new QPushButton(QStringLiteral("انصراف"), this);
    cancel->setObjectName(QStringLiteral("regCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    lines->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &RegistrationPanel::save);
    connect(cancel, &QPushButton::clicked, this, &RegistrationPanel::cancel);
}

void RegistrationPanel::setCaption(int k, const QString& caption)
{
    m_labels[k - 1]->setText(asLabelText(caption));
    m_fields[k - 1]->setAccessibleName(caption);
}

// The fields edit the IDE view's new row only while the panel is open; a closed panel
// leaves the view free to defer its reading. The code is not bound: it keeps what was
// typed, control characters included, so that Save can refuse them with a notice (the
// view would drop them unseen), and it is stored by Save as the code rule reads it.
void RegistrationPanel::bindFields(bool bind)
{
    for (int k = 1; k <= 8; ++k) {
        if (bind)
            m_binder->bind(m_fields[k - 1], QStringLiteral("F%1").arg(k));
        else
            m_binder->unbind(m_fields[k - 1]);
    }
}

void RegistrationPanel::hideEvent(QHideEvent* event)
{
    bindFields(false);
    QFrame::hideEvent(event);
}

void RegistrationPanel::open()
{
    m_main.reset();
    show();
    raise();
    // The new row first: a view that nothing shows yet holds it without reading the table.
    m_main.ideView().addRow();
    m_code->clear();
    bindFields(true);
    m_code->setFocus();
}

void RegistrationPanel::cancel()
{
    m_main.ideView().refresh();
    m_main.reset();
}

void RegistrationPanel::save()
{
    Dialogs& dialogs = *m_context.dialogs;
    // The code by the code rule: a code of blanks or invisible marks would be stored empty
    // and could then never be tested, keyed or deleted, so it is refused like an empty
    // code; a control character inside is refused with its own notice.
    const SubjectCode::Reading typedCode = SubjectCode::read(m_code->text());
    if (!typedCode.ok()) {
        dialogs.notice(&m_main,
                       typedCode.fault == SubjectCode::Fault::Empty ? QStringLiteral("کد آزمودني را وارد کنيد")
                                                                    : SubjectCode::controlCharacterNotice(),
                       kNoticeDelay);
        m_code->setFocus();
        return;
    }
    for (int k = 1; k <= 8; ++k) {
        if (View::storable(m_fields[k - 1]->text()).isEmpty()) {
            const QString suffix = k == 6 ? QStringLiteral(" را وارد کنيد") : QStringLiteral("  را وارد کنيد");
            dialogs.notice(&m_main, m_main.caption(k) + suffix, kNoticeDelay);
            m_fields[k - 1]->setFocus();
            return;
        }
    }
    const QString code = typedCode.code;
    // A subject stored earlier under the same code written with other digits is this code
    // too: registering it again would make two subjects of one. Looked up in the index of
    // the codes, so that a Save stays quick with many subjects (a code stored with two sets
    // of digits mixed in it is not looked for here).
    if (!SubjectCode::storedCode(*m_context.db, m_main.ideView().table(), code, SubjectCode::Search::Indexed).isEmpty()) {
        dialogs.notice(&m_main, QStringLiteral("فردديگري با اين کد ثبت شده"), kNoticeDelay);
        return;
    }
    Database::Failure failure = Database::Failure::None;
    QString error;
    if (!store(code, failure, error)) {
        // Only a refused duplicate code is the duplicate message; any other failure (a
        // locked or read-only file, a full disk) says what it was.
        if (failure == Database::Failure::DuplicateKey)
            dialogs.notice(&m_main, QStringLiteral("فردديگري با اين کد ثبت شده"), kNoticeDelay);
        else
            dialogs.message(&m_main, QStringLiteral("خطا"), error, Dialogs::Icon::Warning);
        for (int s = 1; s <= 3; ++s)
            m_main.answerView(s).refresh();
        return;
    }
    for (int s = 1; s <= 3; ++s)
        m_main.answerView(s).refresh();
    // The reset step closes the panel and then re-reads the IDE view, which now holds the
    // new subject: re-read after the fields let go of it, the view defers its reading
    // (a server sends a whole table at once when it is read).
    m_main.reset();
}

bool RegistrationPanel::store(const QString& code, Database::Failure& failure, QString& error)
{
    // The four rows of a subject are stored together or not at all.
    View& ide = m_main.ideView();
    QString typed[9];
    typed[0] = m_code->text();
    for (int k = 0; k < 8; ++k)
        typed[k + 1] = m_fields[k]->text();

    Database& db = *m_context.db;
    if (!db.begin()) {
        failure = db.lastFailure();
        error = db.lastError();
        return false;
    }
    auto failed = [&](const View& view) {
        failure = view.lastFailure();
        error = view.lastError();
        return false;
    };
    bool ok = true;
    for (int s = 1; s <= 3 && ok; ++s) {
        View& answers = m_main.answerView(s);
        ok = (answers.addRow() && answers.setColumn(QStringLiteral("Code"), code) && answers.commit()) ||
             failed(answers);
    }
    // The age is a number: typed with Persian or Arabic-Indic digits, it is stored in 0-9.
    const QString age = typed[4];
    if (ok && hasOtherDigits(age))
        ok = ide.setColumn(QStringLiteral("F4"), asciiDigits(age)) || failed(ide);
    ok = ok && ((ide.setColumn(QStringLiteral("Code"), code) && ide.commit()) || failed(ide));
    if (ok && db.commit())
        return true;
    if (ok) {
        failure = db.lastFailure();
        error = db.lastError();
    }
    db.rollback();
    // The panel keeps what the operator typed, as a pending row, for another try.
    if (!ide.hasPendingChanges()) {
        ide.addRow();
        ide.setColumn(QStringLiteral("Code"), typed[0]);
        for (int k = 1; k <= 8; ++k)
            ide.setColumn(QStringLiteral("F%1").arg(k), typed[k]);
    } else {
        ide.setColumn(QStringLiteral("Code"), typed[0]);
    }
    return false;
}
