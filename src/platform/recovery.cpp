#include "platform/recovery.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <algorithm>

#include "model/file_io.h"

namespace {

// Opens `path` and takes its lock without waiting; -1 when it cannot, `held` when that is
// because another process holds it.
int LockFile(const QString& path, bool create, bool& held) {
    held = false;
    return fileio::LockFile(QFile::encodeName(path).toStdString(), create, held);
}

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Names are kept as the file system's bytes; base64 keeps any of them intact in the side file.
QString Encode(const std::string& bytes) {
    return QString::fromLatin1(
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64());
}

std::string Decode(const QJsonValue& v) {
    return QByteArray::fromBase64(v.toString().toLatin1()).toStdString();
}

}  // namespace

int AutosaveIntervalMs() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("VEXMORA_AUTOSAVE_SECONDS").toDouble(&ok);
    if (ok && seconds > 0 && seconds < 24 * 3600) return std::max(1, int(seconds * 1000));
    return 60 * 1000;
}

RecoveryStore::RecoveryStore()
    : RecoveryStore(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                        .filePath(QStringLiteral("recovery"))) {}

RecoveryStore::RecoveryStore(const QString& folder) : folder(folder) {
    // The process id alone could come back after a reboot; the start time makes it unique.
    id = QStringLiteral("%1-%2")
             .arg(QCoreApplication::applicationPid())
             .arg(QDateTime::currentMSecsSinceEpoch());
    if (!QDir().mkpath(folder)) {
        lastError = QStringLiteral("the folder cannot be made");
        return;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    bool held = false;
    lockFd = LockFile(File(id, ".lock"), true, held);
    if (lockFd < 0) lastError = ErrnoText(errno);
}

RecoveryStore::~RecoveryStore() {
    if (!Valid()) return;
    Remove();
    QFile::remove(File(id, ".lock"));
    ::close(lockFd);
}

QString RecoveryStore::File(const QString& name, const char* suffix) const {
    return QDir(folder).filePath(name + QLatin1String(suffix));
}

bool RecoveryStore::Write(EditorContext& ctx) {
    if (!Valid()) {
        // Perhaps there is room again: the folder and the lock are tried anew each time.
        if (QDir().mkpath(folder)) {
            bool held = false;
            lockFd = LockFile(File(id, ".lock"), true, held);
            if (lockFd < 0) lastError = ErrnoText(errno);
        }
        if (!Valid()) return false;
    }
    const EditorState& s = ctx.state;
    const std::string copy = QFile::encodeName(CopyPath()).toStdString();
    errno = 0;
    if (!s.workingModel.File_Save(copy, ctx.engine)) {
        lastError = errno ? ErrnoText(errno) : QStringLiteral("the copy could not be written");
        return false;
    }
    QJsonObject info;
    info[QStringLiteral("path")] = Encode(s.currentFileName);
    info[QStringLiteral("imported")] = Encode(s.importedName);
    info[QStringLiteral("time")] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QByteArray side = QJsonDocument(info).toJson();
    std::string error;
    if (fileio::ReplaceFile(QFile::encodeName(File(id, ".info")).toStdString(),
                            std::string_view(side.constData(), size_t(side.size())), error)) {
        lastError.clear();
        return true;
    }
    lastError = QString::fromStdString(error);
    return false;
}

void RecoveryStore::Remove() {
    if (id.isEmpty()) return;
    QFile::remove(File(id, ".info"));
    QFile::remove(CopyPath());
    RemoveImages(id);
}

// The images a copy wrote beside itself ("<id>_<label>.png"); ids hold no '_'.
void RecoveryStore::RemoveImages(const QString& copyId) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList({copyId + QStringLiteral("_*")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

std::vector<RecoveryStore::Orphan> RecoveryStore::FindOrphans() {
    std::vector<Orphan> found;
    if (!QFileInfo(folder).isDir()) return found;
    // By the copies: a copy whose side file is missing (killed between the two writes) is still
    // offered, as an unnamed document.
    const QStringList copies =
        QDir(folder).entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name);
    for (const QString& name : copies) {
        const QString other = name.chopped(4);
        if (other == id) continue;
        Orphan o;
        o.id = other;
        o.copy = File(other, ".dat");
        bool held = false;
        o.lockFd = LockFile(File(other, ".lock"), true, held);
        if (held) continue;  // its instance is still running
        // A lock that cannot be made at all (no room, read-only folder): offered all the same,
        // as losing the copy is worse than two starts offering it at once.
        QFile side(File(other, ".info"));
        if (side.open(QIODevice::ReadOnly)) {
            const QJsonObject info = QJsonDocument::fromJson(side.readAll()).object();
            o.originalName = Decode(info.value(QStringLiteral("path")));
            o.importedName = Decode(info.value(QStringLiteral("imported")));
            o.written = QDateTime::fromString(info.value(QStringLiteral("time")).toString(),
                                              Qt::ISODateWithMs);
        }
        if (!o.written.isValid()) o.written = QFileInfo(o.copy).lastModified();
        found.push_back(std::move(o));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Orphan& a, const Orphan& b) { return a.written > b.written; });
    return found;
}

void RecoveryStore::Delete(Orphan& orphan) {
    QFile::remove(orphan.copy);
    QFile::remove(File(orphan.id, ".info"));
    RemoveImages(orphan.id);
    QFile::remove(File(orphan.id, ".lock"));
    Release(orphan);
}

QString RecoveryStore::KeepAside(Orphan& orphan) {
    // Not "*.info" nor "*.dat" any more, so it is not offered again; nothing is deleted.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString aside = orphan.copy + QStringLiteral(".unreadable-") + stamp;
    QFile::rename(orphan.copy, aside);
    QFile::rename(File(orphan.id, ".info"), aside + QStringLiteral(".info-kept"));
    QFile::remove(File(orphan.id, ".lock"));
    Release(orphan);
    return aside;
}

void RecoveryStore::Release(Orphan& orphan) {
    if (orphan.lockFd >= 0) ::close(orphan.lockFd);
    orphan.lockFd = -1;
}
