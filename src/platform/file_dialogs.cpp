/*
 * Builds and runs Qt's own file dialog from a FileDialogSpec. ConfigureFileDialog sets mode,
 * filters, default suffix and suggested name; StartIn may then move the dialog to a caller's
 * folder; ChosenPath turns the accepted selection into a native path in the file system's
 * encoding. The up-axis variant adds a combo box that re-evaluates the extension whenever the name
 * field or filter changes, and stores the accepted choice per extension in user-scope INI
 * settings.
 */
#include "platform/file_dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSettings>
#include <memory>

#include "model/version.h"

namespace {

// Splits on semicolons and whitespace, drops exact duplicates, and collapses to the single "*" as
// soon as "*" or "*.*" appears; e.g. "*.obj; *.OBJ *.obj" gives {"*.obj", "*.OBJ"}, and a blank
// pattern gives {"*"}.
QStringList Patterns(const std::string& pattern) {
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    const QStringList parts =
        QString::fromStdString(pattern).split(separators, Qt::SkipEmptyParts);
    QStringList out;
    for (const QString& p : parts) {
        // On Windows "*.*" matches names without a dot too.
        if (p == QLatin1String("*") || p == QLatin1String("*.*")) return {QStringLiteral("*")};
        if (!out.contains(p)) out << p;
    }
    if (out.isEmpty()) out << QStringLiteral("*");
    return out;
}

QString UpAxisKey(const std::string& extension) {
    return QStringLiteral("upAxis/") + QString::fromStdString(extension);
}

std::unique_ptr<QSettings> Settings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral(VX_ORGANIZATION),
                                       QStringLiteral(VX_PRODUCT_NAME));
}

// An empty extension is not stored, matching RememberedUpAxis, which returns nothing for it; the
// value is written as "z" or "y".
void RememberUpAxis(const std::string& extension, FileUpAxis up) {
    if (extension.empty()) return;
    Settings()->setValue(UpAxisKey(extension),
                        up == FileUpAxis::Z ? QStringLiteral("z") : QStringLiteral("y"));
}

// The folder and name the dialog starts with.
void StartIn(QFileDialog& dialog, const FileDialogSpec& spec, const QString& folder) {
    // A suggested name with a folder of its own opens there.
    const bool suggestedFolder =
        !spec.suggestedName.empty() && spec.suggestedName.find('/') != std::string::npos;
    // Skipped when the suggested name carries its own folder, since ConfigureFileDialog has
    // already pointed the dialog there; an empty folder or one that is not an existing directory
    // is ignored too.
    if (!suggestedFolder && !folder.isEmpty() && QFileInfo(folder).isDir()) {
        dialog.setDirectory(folder);
        if (!spec.suggestedName.empty())
            dialog.selectFile(QFile::decodeName(spec.suggestedName.c_str()));
    }
}

std::optional<std::string> ChosenPath(QFileDialog& dialog) {
    const QStringList files = dialog.selectedFiles();
    // An accepted dialog with nothing selected yields no path rather than an empty string.
    if (files.isEmpty()) return std::nullopt;
    // In the file system's own encoding, so any name the dialog showed can be opened.
    return QFile::encodeName(QDir::toNativeSeparators(files.first())).toStdString();
}

// The format the dialog is about: the extension of the name in its name field, else the one
// extension of the chosen filter ("" when neither says).
std::string DialogExtension(QFileDialog& dialog) {
    // Depends on the object name of the name field inside Qt's own dialog; when it is not found,
    // only the filter decides.
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        const std::string typed = LowerExtension(QFile::encodeName(name->text()).toStdString());
        if (!typed.empty()) return typed;
    }
    // Only a filter ending in exactly one "(*.ext)" matches, e.g. "Wavefront (*.obj)" gives "obj",
    // while "(*.a *.b)" gives no extension.
    static const QRegularExpression single(QStringLiteral("\\(\\*\\.(\\w+)\\)$"));
    const QRegularExpressionMatch m = single.match(dialog.selectedNameFilter());
    return m.hasMatch() ? m.captured(1).toLower().toStdString() : std::string();
}

}  // namespace

std::optional<FileUpAxis> RememberedUpAxis(const std::string& extension) {
    if (extension.empty()) return std::nullopt;
    const QString value = Settings()->value(UpAxisKey(extension)).toString();
    if (value == QLatin1String("z")) return FileUpAxis::Z;
    if (value == QLatin1String("y")) return FileUpAxis::Y;
    return std::nullopt;
}

QStringList NameFiltersFor(const FileDialogSpec& spec) {
    // Strips a trailing bracketed part from the display name, so "Mesh (*.obj;*.ply)" becomes
    // "Mesh" and is rebuilt as "Mesh (*.obj *.ply)".
    static const QRegularExpression bracket(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QStringList filters;
    for (const auto& [name, pattern] : spec.filters) {
        QString label = QString::fromStdString(name);
        label.remove(bracket);
        filters << label + QStringLiteral(" (") + Patterns(pattern).join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogSpec& spec) {
    // Forced because RunFileDialogWithUpAxis adds widgets to the dialog's grid layout and
    // DialogExtension looks up its name field, both of which need the widget-based dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(spec.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !spec.overwritePrompt);
    const QStringList filters = NameFiltersFor(spec);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
    dialog.setDefaultSuffix(QString::fromStdString(spec.defaultExtension));
    if (!spec.title.empty()) dialog.setWindowTitle(QString::fromStdString(spec.title));
    if (!spec.suggestedName.empty()) {
        const QFileInfo suggested(QFile::decodeName(spec.suggestedName.c_str()));
        // A suggested name such as "dir/model.obj" opens in dir when that exists; a bare name has
        // path "." and keeps the current directory.
        if (suggested.path() != QStringLiteral(".") && suggested.dir().exists())
            dialog.setDirectory(suggested.dir());
        dialog.selectFile(suggested.fileName());
        // The offered name takes the extension of the format chosen, as long as it has one.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&dialog](const QString& filter) {
                             static const QRegularExpression pattern(
                                 QStringLiteral("\\(\\*\\.(\\w+)"));
                             const QRegularExpressionMatch m = pattern.match(filter);
                             const QStringList chosen = dialog.selectedFiles();
                             // Filters without a "(*.ext" part, such as "All (*)", leave the name
                             // alone, as does an empty name field.
                             if (!m.hasMatch() || chosen.isEmpty()) return;
                             const QFileInfo current(chosen.first());
                             if (current.fileName().isEmpty()) return;
                             dialog.setDefaultSuffix(m.captured(1));
                             // completeBaseName drops only the last suffix, so with "scene.v1.obj"
                             // selected and the filter "(*.ply)" the name becomes "scene.v1.ply".
                             dialog.selectFile(current.completeBaseName() + QLatin1Char('.') +
                                               m.captured(1));
                         });
    }
}

std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogSpec& spec,
                                         const QString& folder) {
    QFileDialog dialog(parent);
    ConfigureFileDialog(dialog, spec);
    StartIn(dialog, spec, folder);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return ChosenPath(dialog);
}

std::optional<FileChoice> RunFileDialogWithUpAxis(QWidget* parent, const FileDialogSpec& spec,
                                                  const QString& folder) {
    QFileDialog dialog(parent);
    ConfigureFileDialog(dialog, spec);
    StartIn(dialog, spec, folder);

    // Parented to the dialog, so Qt deletes the combo box and its label along with it; each item
    // carries the enum's int value, which findData and currentData map back.
    auto* choice = new QComboBox(&dialog);
    choice->setObjectName(QStringLiteral("upAxisChoice"));
    choice->addItem(QStringLiteral("Z (the editor's own)"), int(FileUpAxis::Z));
    choice->addItem(QStringLiteral("Y (as glTF, OBJ and FBX files are)"), int(FileUpAxis::Y));
    auto* label = new QLabel(QStringLiteral("&Up axis:"), &dialog);
    label->setBuddy(choice);
    // Qt's own dialog lays its parts out in a grid: labels in the first column.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(choice, row, 1);
    }

    // Each time the name or filter names another format, the choice moves to that format's.
    auto shownFor = std::make_shared<std::optional<std::string>>();
    auto follow = [&dialog, &spec, choice, shownFor] {
        const std::string ext = DialogExtension(dialog);
        // Returning on an unchanged extension keeps typing within a name from overriding a choice
        // made by hand for the same format.
        if (*shownFor == ext) return;
        *shownFor = ext;
        // Falls back to DefaultUpAxis for a made-up name, e.g. "file.gltf"; with no extension
        // known the name is "file.".
        const FileUpAxis up = RememberedUpAxis(ext).value_or(DefaultUpAxis(spec, "file." + ext));
        choice->setCurrentIndex(choice->findData(int(up)));
    };
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        QObject::connect(name, &QLineEdit::textChanged, choice, [follow] { follow(); });
    QObject::connect(&dialog, &QFileDialog::filterSelected, choice, [follow] { follow(); });
    follow();

    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::optional<std::string> path = ChosenPath(dialog);
    if (!path) return std::nullopt;
    const FileUpAxis up = FileUpAxis(choice->currentData().toInt());
    // Stored under the accepted path's extension, so the next dialog for that format starts with
    // this choice.
    RememberUpAxis(LowerExtension(*path), up);
    return FileChoice{*path, up};
}
