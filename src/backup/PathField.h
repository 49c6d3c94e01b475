#pragma once

#include <QLineEdit>

// A text box for a file path. A path reads left to right; a file name in Persian inside
// it is shown as one right-to-left piece, so that its parts (a date, a time) keep their
// order and do not mix with the folders around them. What the box holds is the path as
// typed or chosen; only the drawing differs, and only while the box is not being edited.
class PathField : public QLineEdit
{
    Q_OBJECT
public:
    explicit PathField(QWidget* parent = nullptr);

    // The path as shown: the file name without its extension set apart (first-strong
    // isolate) when it holds right-to-left letters.
    static QString displayText(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
};
