/*
 * Keeps the recent-file list and the last folder in a per-user INI QSettings. Every call opens its
 * own short-lived QSettings, which writes its changes back when it is destroyed at the end of the
 * statement. Note and Remove read the whole list, edit it and store it trimmed.
 */
#include "platform/recent_files.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <memory>

#include "model/version.h"
#include "resources/resources.h"

namespace {

const QString kRecentKey = QStringLiteral("recentFiles");
const QString kFolderKey = QStringLiteral("lastFolder");

std::unique_ptr<QSettings> Settings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral(VX_ORGANIZATION),
                                       QStringLiteral(VX_PRODUCT_NAME));
}

QString DecodeName(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// Trims from the end, so the oldest entries go once the list is longer than res::kRecentFileCount.
void Store(QStringList list) {
    while (list.size() > res::kRecentFileCount) list.removeLast();
    Settings()->setValue(kRecentKey, list);
}

}  // namespace

QStringList RecentFiles::List() const { return Settings()->value(kRecentKey).toStringList(); }

void RecentFiles::Note(const std::string& path) {
    // Made absolute so one file reached by different relative paths is one entry; removeAll then
    // drops any earlier copy, so noting b in [a, b, c] gives [b, a, c].
    const QString name = QFileInfo(DecodeName(path)).absoluteFilePath();
    QStringList list = List();
    list.removeAll(name);
    list.prepend(name);
    Store(list);
    Settings()->setValue(kFolderKey, QFileInfo(name).absolutePath());
}

void RecentFiles::Remove(int index) {
    QStringList list = List();
    // An index outside the list changes nothing.
    if (index < 0 || index >= list.size()) return;
    list.removeAt(index);
    Store(list);
}

QString RecentFiles::LastFolder() const { return Settings()->value(kFolderKey).toString(); }

void RecentFiles::NoteChosen(const std::string& path) {
    Settings()->setValue(kFolderKey, QFileInfo(DecodeName(path)).absolutePath());
}
