#pragma once

#include <string>

class QWidget;

// A modal message box with an OK button; the icon follows the style's icon bits (0x10 error,
// 0x20 question, 0x30 exclamation, 0x40 information). Returns IDOK_.
int ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption,
                   int style);
