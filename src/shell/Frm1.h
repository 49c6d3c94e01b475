#pragma once

#include "ui/MainWindow.h"

#include <QList>

class QFrame;
class QGroupBox;
class QLabel;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class RegistrationPanel;
class View;
class ViewBinder;

// The main window: the menu, the title line with the clinic's name, and the five
// panels (registration, settings menu, themes, clinic details, field names). Each
// panel is built when it is first shown, so that start-up pays only for the menu.
class Frm1 : public MainWindow
{
    Q_OBJECT
public:
    enum CloseMode { CloseAfterSettingsChange = 1, ClosePlainly = 2 };

    explicit Frm1(AppContext& context);

    // Reset step: hide the five panels; re-read IDE when it holds a row.
    void reset() override;

    int closeMode() const;
    void setCloseMode(int mode);

    // The caption of demographic field k (1..9) as loaded at start-up.
    QString caption(int k) const override;

    View& settingsView() const { return *m_settings; }
    View& ideView() const override { return *m_ide; }
    View& answerView(int scale) const override; // 1 AAS, 2 APS, 3 MAC-R
    RegistrationPanel* registrationPanel(); // built on first use

    // Settings actions, also used by tests.
    void changeTheme(int n);
    void saveClinicDetails();
    void cancelClinicDetails();
    // The operator's passphrase, beside the clinic details: set, changed (the old one
    // asked first) or removed; and whether it is asked before the main window shows.
    void changePassphrase();
    void setAskAtStart(bool ask);
    void saveFieldNames();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildMenu();
    void buildSettingsPanel();
    void buildThemesPanel();
    void buildClinicPanel();
    void buildFieldNamesPanel();
    QFrame* settingsPanel();
    QFrame* themesPanel();
    QFrame* clinicPanel();
    QGroupBox* fieldNamesPanel();
    void openExitConfirmation(int leftTwips, int topTwips);
    void hideHoverHelp();
    void showTitle(const QString& name);
    bool pointerOnMenuButton(const QPointF& globalPos) const;
    bool answerAASEmpty() const;
    QPushButton* menuButton(const QString& objectName, const QString& caption);

    View* m_settings;
    View* m_ide;
    View* m_answers[3];
    ViewBinder* m_settingsBinder;

    QLabel* m_captionHolders[9];
    QLineEdit* m_closeMode;
    QLabel* m_titleLine;
    QToolButton* m_help;
    QToolButton* m_logo;
    QLabel* m_version;
    QLabel* m_hoverHelp;
    QFrame* m_menu;
    QList<QPushButton*> m_menuButtons;

    // Null until first shown.
    RegistrationPanel* m_registration = nullptr;
    QFrame* m_settingsPanel = nullptr;
    QFrame* m_themesPanel = nullptr;
    QFrame* m_clinicPanel = nullptr;
    QGroupBox* m_fieldNamesPanel = nullptr;
    QLineEdit* m_clinicName = nullptr;
    QLineEdit* m_clinicAddress = nullptr;
    QCheckBox* m_askAtStart = nullptr;
    void showPassphraseState();
    QLineEdit* m_fieldNames[8] = {};
};
