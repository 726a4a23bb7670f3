#pragma once

#include <QStringList>
#include <optional>
#include <string>

#include "edit/frame_host.h"

class QFileDialog;
class QWidget;

// Qt name filters for the (display name, pattern) pairs: the name's words are kept and its
// bracketed pattern is written in Qt's notation, "*.a *.b"; "*", "* *" and "*.*" show every file.
QStringList NameFiltersFor(const FileDialogSpec& spec);
// Kind, filters, default extension, must-exist and overwrite prompt; Qt's own dialog, no
// initial name.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogSpec& spec);
// The chosen path, or nothing when cancelled. The dialog starts in `folder` when it exists.
std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogSpec& spec,
                                         const QString& folder = {});
// The same with a choice of the axis that points up in the file. The choice follows the format
// of the name typed or picked (or of the chosen filter): the one last chosen for that format,
// else its default; the choice accepted is remembered for the chosen file's format.
std::optional<FileChoice> RunFileDialogWithUpAxis(QWidget* parent, const FileDialogSpec& spec,
                                                  const QString& folder = {});
// The up axis last chosen for files with extension `extension` (lower case, no dot), if any.
std::optional<FileUpAxis> RememberedUpAxis(const std::string& extension);
