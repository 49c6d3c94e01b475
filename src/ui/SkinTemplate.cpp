#include "SkinTemplate.h"

// The one style sheet of every skin. Each ${name} is filled from the skin's palette;
// a change to how a kind of control looks is made here, once, for every theme. Text
// that has no background of its own (labels, check boxes, option buttons) lies on the
// window or on a panel, so a palette chooses its colours against both.
const char* const Skin::kStyleTemplate = R"qss(QWidget {
    color: ${text};
    background-color: ${window};
    selection-color: ${accentText};
    selection-background-color: ${accent};
}

QDialog, QMessageBox {
    color: ${text};
    background-color: ${window};
}

/* Panels and frames */
QFrame {
    color: ${text};
    background-color: ${panel};
    border: 1px solid ${line};
    border-radius: ${corners};
}
QGroupBox {
    color: ${text};
    background-color: ${panel};
    border: 1px solid ${line};
    border-radius: ${corners};
    margin-top: 1.2em;
    padding-top: 0.3em;
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top right;
    padding: 0 6px;
    color: ${title};
    background-color: transparent;
}

QLabel {
    color: ${text};
    background: transparent;
    border: none;
}
QLabel:disabled {
    color: ${dim};
}

QToolTip {
    color: ${tipText};
    background-color: ${tip};
    border: 1px solid ${tipBorder};
    padding: 2px 4px;
}

/* Buttons */
QPushButton {
    color: ${buttonText};
    background-color: ${button};
    border: ${buttonBorderWidth} solid ${buttonBorder};
    border-radius: ${buttonCorners};
    padding: 2px 8px;
}
QPushButton:focus {
    border-color: ${focus};
}
QPushButton:default {
    border-color: ${focus};
}
QPushButton:hover {
    color: ${hoverText};
    background-color: ${hover};
}
QPushButton:pressed, QPushButton:checked {
    color: ${pressedText};
    background-color: ${pressed};
}
QPushButton:disabled {
    color: ${dim};
    background-color: ${disabled};
    border-color: ${line};
}
QDialogButtonBox QPushButton {
    min-width: 4.5em;
    padding: 3px 10px;
}
QToolButton {
    color: ${text};
    background: transparent;
    border: 1px solid transparent;
    border-radius: ${buttonCorners};
}
QToolButton:hover {
    color: ${hoverText};
    background-color: ${hover};
    border-color: ${buttonBorder};
}
QToolButton:pressed {
    color: ${pressedText};
    background-color: ${pressed};
}

/* Text boxes */
QLineEdit, QTextEdit, QPlainTextEdit {
    color: ${fieldText};
    background-color: ${field};
    border: 1px solid ${fieldBorder};
    border-radius: ${fieldCorners};
    padding: 1px 3px;
    selection-color: ${accentText};
    selection-background-color: ${accent};
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus {
    color: ${fieldText};
    background-color: ${fieldFocus};
    border: 1px solid ${focus};
}
QLineEdit:read-only, QTextEdit[readOnly="true"], QPlainTextEdit[readOnly="true"] {
    color: ${readOnlyText};
    background-color: ${readOnly};
}
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled {
    color: ${dim};
    background-color: ${disabled};
    border-color: ${line};
}

/* Combo boxes and their lists */
QComboBox {
    color: ${fieldText};
    background-color: ${field};
    border: 1px solid ${fieldBorder};
    border-radius: ${fieldCorners};
    padding: 1px 6px;
    selection-color: ${accentText};
    selection-background-color: ${accent};
}
QComboBox:focus, QComboBox:on {
    border-color: ${focus};
}
QComboBox:disabled {
    color: ${dim};
    background-color: ${disabled};
    border-color: ${line};
}
QComboBox QAbstractItemView {
    color: ${fieldText};
    background-color: ${field};
    border: 1px solid ${focus};
    selection-color: ${accentText};
    selection-background-color: ${accent};
    outline: 0;
}

/* Grids */
QTableView, QTableWidget, QListView, QTreeView {
    color: ${fieldText};
    background-color: ${field};
    alternate-background-color: ${alternate};
    gridline-color: ${grid};
    border: 1px solid ${fieldBorder};
    selection-color: ${accentText};
    selection-background-color: ${accent};
}
QTableView:disabled, QListView:disabled, QTreeView:disabled {
    color: ${dim};
    background-color: ${disabled};
}
QHeaderView {
    color: ${headerText};
    background-color: ${headerBase};
    border: none;
}
QHeaderView::section {
    color: ${headerText};
    background-color: ${header};
    border: none;
    border-bottom: 1px solid ${grid};
    border-left: 1px solid ${grid};
    padding: 2px 4px;
}
QTableCornerButton::section {
    color: ${headerText};
    background-color: ${header};
    border: none;
    border-bottom: 1px solid ${grid};
}

/* Option buttons and check boxes */
QRadioButton, QCheckBox {
    color: ${text};
    background: transparent;
    border: none;
    spacing: 6px;
}
QRadioButton:disabled, QCheckBox:disabled {
    color: ${dim};
}
QRadioButton::indicator, QCheckBox::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid ${fieldBorder};
    background-color: ${field};
}
QRadioButton::indicator {
    border-radius: 7px;
}
QCheckBox::indicator {
    border-radius: ${checkCorners};
}
QRadioButton::indicator:hover, QCheckBox::indicator:hover {
    border-color: ${focus};
}
QRadioButton::indicator:checked {
    background-color: ${radio};
}
QCheckBox::indicator:checked {
    background-color: ${check};
    border-color: ${fieldBorder};
}
QRadioButton::indicator:disabled, QCheckBox::indicator:disabled {
    background-color: ${disabled};
    border-color: ${line};
}

/* Progress */
QProgressBar {
    color: ${fieldText};
    background-color: ${field};
    border: 1px solid ${fieldBorder};
    border-radius: ${fieldCorners};
    text-align: center;
}
QProgressBar::chunk {
    background-color: ${chunk};
    border-radius: ${barCorners};
}
)qss";
