#include "platform/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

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

}  // namespace

QStringList NameFiltersFor(const FileDialogSpec& spec) {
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
}

std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogSpec& spec,
                                         const QString& folder) {
    QFileDialog dialog(parent);
    ConfigureFileDialog(dialog, spec);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    // In the file system's own encoding, so any name the dialog showed can be opened.
    return QFile::encodeName(QDir::toNativeSeparators(files.first())).toStdString();
}
