/*
 * Answers FrameHost requests from scripted queues: each call first records what was asked, then
 * pops the front reply. An empty queue means cancel, or no file for file dialogs, while a message
 * box always answers OK.
 */
#include "support/recording_host.h"

int RecordingHost::MessageBox(const std::string& text, const std::string& caption, int style) {
    messages.push_back({text, caption, style});
    return IDOK_;
}

std::optional<std::string> RecordingHost::FileDialog(const FileDialogSpec& spec) {
    fileDialogs.push_back(spec);
    if (fileReplies.empty()) return std::nullopt;
    auto reply = fileReplies.front();
    fileReplies.pop_front();
    return reply;
}

// OnInitDialog runs before the reply so the reply edits initialised fields, and OnOK runs only on
// IDOK_, committing the fields as a pressed OK would.
int RecordingHost::RunDialog(DialogLogic& dialog) {
    dialogsShown.emplace_back(dialog.Template().resourceName);
    dialog.OnInitDialog();
    int result = IDCANCEL_;
    if (!dialogReplies.empty()) {
        auto reply = dialogReplies.front();
        dialogReplies.pop_front();
        result = reply(dialog);
    }
    if (result == IDOK_) dialog.OnOK();
    return result;
}

// The fields are captured by value, so the reply keeps them until it runs.
std::function<int(DialogLogic&)> RecordingHost::Ok(std::map<int, std::string> fields) {
    return [fields](DialogLogic& d) {
        for (const auto& [id, text] : fields) d.fieldText[id] = text;
        return IDOK_;
    };
}

std::function<int(DialogLogic&)> RecordingHost::Cancel() {
    return [](DialogLogic&) { return IDCANCEL_; };
}

int RecordingHost::AskSaveChanges(const std::string& text, const std::string&) {
    questions.push_back(text);
    if (questionReplies.empty()) return IDCANCEL_;
    const int reply = questionReplies.front();
    questionReplies.pop_front();
    return reply;
}
