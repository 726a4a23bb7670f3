#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "edit/frame_host.h"

// A FrameHost for headless tests: records what the logic asks of the window system and answers
// dialogs from scripted replies.
class RecordingHost : public FrameHost {
public:
    struct Message {
        std::string text, caption;
        int style;
    };
    std::vector<Message> messages;
    std::vector<FileDialogSpec> fileDialogs;
    std::deque<std::optional<std::string>> fileReplies;  // nothing = cancelled
    // Dialog replies: a function that edits the fields and returns IDOK_ or IDCANCEL_.
    std::deque<std::function<int(DialogLogic&)>> dialogReplies;
    std::vector<std::string> dialogsShown;  // resource names
    std::map<int, std::string> paneText;
    std::map<int, std::string> menuText;
    std::string title = "Vexmora 3D";
    bool closed = false;
    bool capture = false;
    std::vector<int> contextMenus;  // view index of each context menu opened
    std::vector<std::string> questions;    // texts of the Save / Discard / Cancel questions
    std::deque<int> questionReplies;       // IDYES_, IDNO_ or IDCANCEL_; none left = cancel
    std::vector<std::string> recentFiles;  // every NoteRecentFile, in order

    int MessageBox(const std::string& text, const std::string& caption, int style) override;
    std::optional<std::string> FileDialog(const FileDialogSpec& spec) override;
    // Answers from fileReplies, with the up axis from upAxisReplies (none left: the default).
    std::deque<FileUpAxis> upAxisReplies;
    std::optional<FileChoice> FileDialogWithUpAxis(const FileDialogSpec& spec) override {
        std::optional<FileChoice> choice = FrameHost::FileDialogWithUpAxis(spec);
        if (choice && !upAxisReplies.empty()) {
            choice->up = upAxisReplies.front();
            upAxisReplies.pop_front();
        }
        return choice;
    }
    int RunDialog(DialogLogic& dialog) override;
    void SetPaneText(int pane, const std::string& text) override { paneText[pane] = text; }
    void SetMenuText(int commandId, const std::string& text) override { menuText[commandId] = text; }
    void SetTitle(const std::string& t) override { title = t; }
    void Close() override { closed = true; }
    bool HasCapture() const override { return capture; }
    void SetCapture() override { capture = true; }
    void ReleaseCapture() override { capture = false; }
    void ShowViewContextMenu(int viewIndex, int, int) override { contextMenus.push_back(viewIndex); }
    void NoteRecentFile(const std::string& path) override { recentFiles.push_back(path); }
    std::vector<std::string> statusMessages;  // every ShowStatusMessage, in order
    void ShowStatusMessage(const std::string& text) override { statusMessages.push_back(text); }
    int AskSaveChanges(const std::string& text, const std::string& caption) override;
    // Long work runs at once; its labels are kept in order. While cancelLongWork is set, the
    // progress reports of cancellable work answer that the user cancelled.
    std::vector<std::string> longWork;
    bool cancelLongWork = false;
    bool RunLongWork(const std::string& label, bool cancellable,
                     const std::function<bool(const ProgressReport&)>& work) override {
        longWork.push_back(label);
        return work([this, cancellable](double) { return !(cancellable && cancelLongWork); });
    }

    // Reply helper: set the given fields, then press OK.
    static std::function<int(DialogLogic&)> Ok(std::map<int, std::string> fields = {});
    static std::function<int(DialogLogic&)> Cancel();
};
