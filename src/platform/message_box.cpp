/*
 * Shows a plain-text Qt message box with one OK button, choosing its icon from the style's icon
 * bits.
 */
#include "platform/message_box.h"

#include <QMessageBox>

#include "edit/frame_host.h"

namespace {

QMessageBox::Icon IconFor(int style) {
    // Only the 0xF0 bits count, so other style bits never change the icon; any other value shows
    // no icon.
    switch (style & 0xF0) {
        case MB_ICONERROR_: return QMessageBox::Critical;
        case 0x20: return QMessageBox::Question;
        case MB_ICONEXCLAMATION_: return QMessageBox::Warning;
        case MB_ICONINFORMATION_: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}

}  // namespace

int ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                   int style) {
    QMessageBox box(IconFor(style), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // file names may hold '<' or '&'
    box.exec();
    // Always IDOK_, whatever buttons the style asks for, since only OK is offered.
    return IDOK_;
}
