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
    if (!spec.title.empty()) dialog.setWindowTitle(QString::fromStdString(spec.title));
    if (!spec.suggestedName.empty()) {
        const QFileInfo suggested(QFile::decodeName(spec.suggestedName.c_str()));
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
                             if (!m.hasMatch() || chosen.isEmpty()) return;
                             const QFileInfo current(chosen.first());
                             if (current.fileName().isEmpty()) return;
                             dialog.setDefaultSuffix(m.captured(1));
                             dialog.selectFile(current.completeBaseName() + QLatin1Char('.') +
                                               m.captured(1));
                         });
    }
}

std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogSpec& spec,
                                         const QString& folder) {
    QFileDialog dialog(parent);
    ConfigureFileDialog(dialog, spec);
    // A suggested name with a folder of its own opens there.
    const bool suggestedFolder =
        !spec.suggestedName.empty() && spec.suggestedName.find('/') != std::string::npos;
    if (!suggestedFolder && !folder.isEmpty() && QFileInfo(folder).isDir()) {
        dialog.setDirectory(folder);
        if (!spec.suggestedName.empty())
            dialog.selectFile(QFile::decodeName(spec.suggestedName.c_str()));
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    // In the file system's own encoding, so any name the dialog showed can be opened.
    return QFile::encodeName(QDir::toNativeSeparators(files.first())).toStdString();
}
