#pragma once

#include <QDateTime>
#include <QString>
#include <string>
#include <vector>

#include "edit/editor_context.h"

// Recovery copies of unsaved documents in the user's data folder. Each running instance has its
// own id and holds an advisory lock on "<id>.lock" for its whole life; a copy whose lock nobody
// holds was left by an instance that is gone. A copy is "<id>.dat" (the model file format) with
// "<id>.info" naming the document's own file and the time it was written; a copy without its
// side file is offered as an unnamed document.
class RecoveryStore {
  public:
    // In QStandardPaths::AppDataLocation/recovery.
    RecoveryStore();
    explicit RecoveryStore(const QString& folder);
    // A clean end: this instance's copy and lock go.
    ~RecoveryStore();
    RecoveryStore(const RecoveryStore&) = delete;
    RecoveryStore& operator=(const RecoveryStore&) = delete;

    // This instance can write copies (the folder exists and its lock is held).
    bool Valid() const { return lockFd >= 0; }
    QString Folder() const { return folder; }
    QString CopyPath() const { return File(id, ".dat"); }

    // Writes the working model and its texture names, then the side file; each atomically.
    // On failure LastError() says why.
    bool Write(EditorContext& ctx);
    QString LastError() const { return lastError; }
    // Removes this instance's copy and the images it wrote beside itself (after a Save, or when
    // nothing is unsaved any more).
    void Remove();

    // A copy left by an instance that is no longer running. Its lock is held while the object
    // lives, so two starting instances never offer the same copy.
    struct Orphan {
        QString id;
        QString copy;  // the .dat
        std::string originalName;
        std::string importedName;
        QDateTime written;
        int lockFd = -1;
    };
    // Newest first. Found even when this instance cannot write copies of its own (a full or
    // read-only folder): an older copy is the user's only one then.
    std::vector<Orphan> FindOrphans();
    void Delete(Orphan& orphan);
    // Renames a copy that cannot be read aside, so it is never lost; returns its new path.
    QString KeepAside(Orphan& orphan);
    static void Release(Orphan& orphan);

  private:
    QString File(const QString& name, const char* suffix) const;
    void RemoveImages(const QString& copyId);

    QString folder;
    QString id;
    int lockFd = -1;
    QString lastError;
};

// The autosave interval: VEXMORA_AUTOSAVE_SECONDS when set (tests use a short one), else 60 s.
int AutosaveIntervalMs();
