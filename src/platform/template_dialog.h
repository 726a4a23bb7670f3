#pragma once

#include <QDialog>
#include <map>

#include "edit/frame_host.h"

class QComboBox;
class QLineEdit;
class QPushButton;

// Pixels per dialog unit for a font: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height.
struct DialogUnits {
    int baseX = 0;  // average character width
    int baseY = 0;  // character height
    int X(int units) const { return (units * baseX + 2) / 4; }
    int Y(int units) const { return (units * baseY + 4) / 8; }
};
DialogUnits DialogUnitsFor(const QFont& font);

// A modal dialog laid out from a template: edit fields named "field<id>" and choices named
// "choice<id>" showing the logic's fieldText, labels, OK (the default button) and Cancel. OK
// writes the texts (a choice: its item's number) back and calls OnOK().
class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    TemplateDialog(DialogLogic& logic, QWidget* parent);
    QLineEdit* Field(int id) const;
    QComboBox* Choice(int id) const;
    QPushButton* Button(int id) const;
    const DialogUnits& Units() const { return units; }

private:
    void Ok();

    DialogLogic& logic;
    DialogUnits units;
    std::map<int, QLineEdit*> fields;
    std::map<int, QComboBox*> choices;
    std::map<int, QPushButton*> buttons;
};

// Initialises the logic, runs the dialog modally and returns IDOK_ or IDCANCEL_.
int RunTemplateDialog(QWidget* parent, DialogLogic& logic);
