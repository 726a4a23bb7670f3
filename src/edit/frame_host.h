#pragma once

#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "resources/resources.h"

// Message-box styles and results, with the values the handlers were written against.
enum MessageBoxStyle : int {
    MB_OK_ = 0x00,
    MB_ICONERROR_ = 0x10,
    MB_ICONEXCLAMATION_ = 0x30,
    MB_ICONINFORMATION_ = 0x40,
};
inline constexpr int IDOK_ = 1;
inline constexpr int IDCANCEL_ = 2;
inline constexpr int IDYES_ = 6;
inline constexpr int IDNO_ = 7;

// Which axis points up in a file another tool wrote or will read: Z is the editor's own.
enum class FileUpAxis { Y, Z };

struct FileDialogSpec {
    bool save = false;
    // (display name, pattern) pairs; a pattern of "*" or "* *" shows every file.
    std::vector<std::pair<std::string, std::string>> filters;
    std::string defaultExtension;  // without the dot, e.g. "dat"; empty for none
    bool fileMustExist = false;
    bool overwritePrompt = false;
    std::string title;          // empty: the window system's own
    // The file name offered at first, e.g. "house.dat"; a path also opens its folder. The
    // extension follows the chosen filter.
    std::string suggestedName;
    // Import and Export also ask which axis points up in the file (FileDialogWithUpAxis). Each
    // format starts at the user's last choice for it, else at Z for the extensions (lower case,
    // no dot) listed here, else at Y.
    std::vector<std::string> zUpExtensions;
};

// A file chosen in a dialog, with the axis that points up in it.
struct FileChoice {
    std::string path;
    FileUpAxis up = FileUpAxis::Y;
};

// The extension of `path`'s file name in lower case, without the dot ("" when there is none).
inline std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The axis a file named `path` starts at when the user has not chosen one for its format.
inline FileUpAxis DefaultUpAxis(const FileDialogSpec& spec, const std::string& path) {
    const std::string ext = LowerExtension(path);
    for (const std::string& z : spec.zUpExtensions)
        if (z == ext) return FileUpAxis::Z;
    return FileUpAxis::Y;
}

// The logic side of a modal dialog: the host lays the template out, shows fieldText, and on OK
// writes the edited texts back before calling OnOK().
class DialogLogic {
  public:
    virtual ~DialogLogic() = default;
    virtual const res::DialogTemplate& Template() const = 0;
    virtual void OnInitDialog() = 0;
    virtual void OnOK() = 0;
    std::map<int, std::string> fieldText;  // edit control id -> text
    int focusId = 0;
};

// Everything the editor logic needs from a window system.
class FrameHost {
  public:
    virtual ~FrameHost() = default;
    virtual int MessageBox(const std::string& text, const std::string& caption, int style) = 0;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<std::string> FileDialog(const FileDialogSpec& spec) = 0;
    // The same, also asking which axis points up in the file. A host without the choice gives
    // the format's default.
    virtual std::optional<FileChoice> FileDialogWithUpAxis(const FileDialogSpec& spec) {
        std::optional<std::string> path = FileDialog(spec);
        if (!path) return std::nullopt;
        return FileChoice{*path, DefaultUpAxis(spec, *path)};
    }
    // IDOK_ or IDCANCEL_.
    virtual int RunDialog(DialogLogic& dialog) = 0;
    virtual void SetPaneText(int pane, const std::string& text) = 0;
    virtual void SetMenuText(int commandId, const std::string& text) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void Close() = 0;
    virtual bool HasCapture() const = 0;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    // Opens submenu `viewIndex` of the View menu as a context menu at client point (x, y).
    virtual void ShowViewContextMenu(int viewIndex, int x, int y) = 0;
    // A file was opened, imported or saved: the window may list it among the recent files.
    virtual void NoteRecentFile(const std::string& /*path*/) {}
    // A question with Save, Discard and Cancel: IDYES_ (save), IDNO_ (discard) or IDCANCEL_.
    // A host that cannot ask keeps the document (cancel).
    virtual int AskSaveChanges(const std::string& /*text*/, const std::string& /*caption*/) {
        return IDCANCEL_;
    }
    // Runs `work` that may take a while (reading or writing the file named in `label`). `work`
    // gets a callback to tell how far it has come (0 to 1), which answers false once the user
    // cancelled; only `cancellable` work offers that. A window host shows the progress when the
    // work takes long and keeps repainting meanwhile; `work` may then run on another thread, so
    // it must not touch the window. Returns what `work` returned.
    using ProgressReport = std::function<bool(double fraction)>;
    virtual bool RunLongWork(const std::string& /*label*/, bool /*cancellable*/,
                             const std::function<bool(const ProgressReport&)>& work) {
        return work(ProgressReport());
    }
    // The window system's version for Help > About ("6.4.2"); empty when the host has none.
    virtual std::string ToolkitVersion() const { return {}; }
    // A short confirmation in the status bar that goes away by itself.
    virtual void ShowStatusMessage(const std::string& /*text*/) {}
    // A reference text of sections and "name  —  what" rows; a host without a table shows it as
    // a message.
    virtual void ShowReference(const std::string& title, const std::string& text) {
        MessageBox(text, title, MB_ICONINFORMATION_ | MB_OK_);
    }
};
