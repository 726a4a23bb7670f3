#pragma once

#include <string>

class QDialog;
class QWidget;

// A reference text laid out as a two-column table: an unindented line starts a section, an
// indented "name  —  what" line is a row. Built, not shown; the caller runs it.
QDialog* MakeReferenceDialog(QWidget* parent, const std::string& title, const std::string& text);
