#pragma once

#include <string>

// Empty when the window system Qt will pick can be reached; otherwise why not, as the rest of a
// "no display: ..." line. Asked before the QApplication exists, which would abort without one.
std::string NoDisplayReason();
