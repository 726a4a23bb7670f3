/*
 * Builds a fixed-size Qt dialog from a resource template, turning the template's dialog units into
 * pixels with the metrics of the template's font. RunTemplateDialog calls OnInitDialog first, so
 * the constructor can read the logic's fieldText and focusId. The constructor creates one widget
 * per control and fills in its value. Ok copies every field and choice back into fieldText before
 * it calls OnOK.
 */
#include "platform/template_dialog.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <string>

namespace {

QString FromView(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

DialogUnits DialogUnitsFor(const QFont& font) {
    const QFontMetrics fm(font);
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogUnits u;
    // The advance of the 52 letters divided by 52 and rounded gives the average width, at least 1.
    // For example, an advance of 364 px gives baseX 7, so X(4) is (28 + 2) / 4 = 7 pixels.
    u.baseX = std::max(1, static_cast<int>(std::lround(fm.horizontalAdvance(alphabet) / 52.0)));
    u.baseY = std::max(1, fm.height());
    return u;
}

TemplateDialog::TemplateDialog(DialogLogic& logic, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      logic(logic) {
    const res::DialogTemplate& t = logic.Template();
    setObjectName(FromView(t.resourceName));
    setWindowTitle(FromView(t.title));
    QFont font(FromView(t.fontName));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(t.fontPoints);
    setFont(font);
    // Read back from the widget so the units follow the font Qt actually resolved, not only the
    // one requested.
    units = DialogUnitsFor(this->font());
    setFixedSize(units.X(t.width), units.Y(t.height));

    // Created in template order, which is also the tab order.
    for (const res::DialogControl& c : t.controls) {
        // Position and size are converted separately, so each rounds on its own.
        const QRect r(units.X(c.x), units.Y(c.y), units.X(c.w), units.Y(c.h));
        if (c.kind == res::DialogControl::Edit) {
            auto* edit = new QLineEdit(this);
            edit->setObjectName(QStringLiteral("field%1").arg(c.id));
            edit->setGeometry(r);
            const auto text = logic.fieldText.find(c.id);
            if (text != logic.fieldText.end()) edit->setText(QString::fromStdString(text->second));
            // Shows a long value from its start rather than its end.
            edit->setCursorPosition(0);
            fields[c.id] = edit;
            continue;
        }
        if (c.kind == res::DialogControl::Label) {
            auto* label = new QLabel(FromView(c.text), this);
            label->setGeometry(r);
            continue;
        }
        if (c.kind == res::DialogControl::Choice) {
            auto* box = new QComboBox(this);
            box->setObjectName(QStringLiteral("choice%1").arg(c.id));
            box->addItems(FromView(c.text).split(QLatin1Char('|')));
            box->setGeometry(r);
            const auto text = logic.fieldText.find(c.id);
            if (text != logic.fieldText.end())
                box->setCurrentIndex(std::max(0, QString::fromStdString(text->second).toInt()));
            choices[c.id] = box;
            continue;
        }
        // Any kind other than edit, label or choice becomes a push button. Only IDOK_ and
        // IDCANCEL_ are connected here, so other buttons do nothing when clicked.
        auto* button = new QPushButton(FromView(c.text), this);
        button->setObjectName(QStringLiteral("button%1").arg(c.id));
        button->setGeometry(r);
        button->setDefault(c.kind == res::DialogControl::DefaultButton);
        buttons[c.id] = button;
        if (c.id == IDOK_)
            connect(button, &QPushButton::clicked, this, &TemplateDialog::Ok);
        else if (c.id == IDCANCEL_)
            connect(button, &QPushButton::clicked, this, &QDialog::reject);
    }

    // When no edit field has focusId, focus goes to the first edit field in template order; with
    // no edit fields, nothing is focused.
    QLineEdit* focus = Field(logic.focusId);
    if (!focus && !fields.empty()) {
        // The first field in template order.
        for (const res::DialogControl& c : t.controls)
            if (c.kind == res::DialogControl::Edit) {
                focus = Field(c.id);
                break;
            }
    }
    if (focus) {
        focus->setFocus();
        focus->selectAll();  // typing replaces the shown value
    }
}

QLineEdit* TemplateDialog::Field(int id) const {
    // Null when the template had no control of this kind with this id.
    const auto it = fields.find(id);
    return it == fields.end() ? nullptr : it->second;
}

QComboBox* TemplateDialog::Choice(int id) const {
    const auto it = choices.find(id);
    return it == choices.end() ? nullptr : it->second;
}

QPushButton* TemplateDialog::Button(int id) const {
    const auto it = buttons.find(id);
    return it == buttons.end() ? nullptr : it->second;
}

void TemplateDialog::Ok() {
    // Every field and choice is written, unchanged ones too, so fieldText holds the shown values
    // when OnOK runs. The dialog is accepted right after OnOK, whatever OnOK did.
    for (const auto& [id, edit] : fields) logic.fieldText[id] = edit->text().toStdString();
    for (const auto& [id, box] : choices) logic.fieldText[id] = std::to_string(box->currentIndex());
    logic.OnOK();
    accept();
}

int RunTemplateDialog(QWidget* parent, DialogLogic& logic) {
    logic.OnInitDialog();
    TemplateDialog dialog(logic, parent);
    // Cancel, Escape and the close button all reject and give IDCANCEL_; fieldText then keeps what
    // OnInitDialog left in it.
    return dialog.exec() == QDialog::Accepted ? IDOK_ : IDCANCEL_;
}
