#pragma once

#include <QWidget>

struct AppContext;

// A top-level window of the main program. When it closes it is forgotten by the
// window registry at once, so that showing the same window again makes a new one
// even before the closed one has been deleted.
class AppWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AppWindow(AppContext& context, QWidget* parent = nullptr);
    AppContext& context() const { return m_context; }

    // Places the window at left, top (twips) of the screen, or as near to it as keeps
    // the window whole inside the screen's available area.
    void placeAt(int leftTwips, int topTwips);

    // A window that asks the operator something (a confirmation left open while other
    // windows come and go): Windows keeps it above a main window shown after it.
    bool awaitsAnswer() const { return m_awaitsAnswer; }
    void setAwaitsAnswer(bool awaits) { m_awaitsAnswer = awaits; }

protected:
    // Subclasses that override closeEvent call this last.
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& m_context;
    bool m_awaitsAnswer = false;
};
