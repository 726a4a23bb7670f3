#pragma once

#include <QString>
#include <QStringList>
#include <string>

// The files the File menu lists, newest first (at most res::kRecentFileCount), and the folder
// the file dialogs start in. Both live in the editor's own settings and survive a restart.
class RecentFiles {
  public:
    QStringList List() const;
    // `path` (a file name in the file system's encoding) goes to the top of the list, once; its
    // folder becomes the last folder.
    void Note(const std::string& path);
    // Takes entry `index` off the list.
    void Remove(int index);

    QString LastFolder() const;
    // The folder of the chosen file `path` becomes the last folder.
    void NoteChosen(const std::string& path);
};
