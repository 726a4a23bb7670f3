#include "cli/display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kHint = "set DISPLAY, or use --convert/--info";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Opening a connection (with the server's authorisation) is the only sure test: DISPLAY may name
// a server that is gone, as after an SSH session's forwarding ended.
bool XServerOpens() {
    if (Env("DISPLAY").empty()) return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

bool WaylandConnects() {
    if (!Env("WAYLAND_SOCKET").empty()) return true;  // handed over already connected
    const std::string name = Env("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    const std::string path = name[0] == '/' ? name : Env("XDG_RUNTIME_DIR") + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The platforms Qt tries, in its order: QT_QPA_PLATFORM's list ("a;b", each maybe "name:options"),
// or Wayland then X when it is unset.
std::vector<std::string> Platforms() {
    const std::string list = Env("QT_QPA_PLATFORM");
    if (list.empty()) return {"wayland", "xcb"};
    std::vector<std::string> names;
    for (std::size_t begin = 0; begin <= list.size();) {
        std::size_t end = list.find(';', begin);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(begin, end - begin);
        names.push_back(entry.substr(0, entry.find(':')));
        begin = end + 1;
    }
    return names;
}

}  // namespace

std::string NoDisplayReason() {
    for (const std::string& platform : Platforms()) {
        if (platform == "xcb") {
            if (XServerOpens()) return {};
        } else if (std::string_view(platform).starts_with("wayland")) {
            if (WaylandConnects()) return {};
        } else if (!platform.empty()) {
            return {};  // offscreen, minimal, framebuffers: nothing to reach beforehand
        }
    }
    const std::string display = Env("DISPLAY");
    if (!display.empty()) return "cannot open display \"" + display + "\"; " + kHint;
    return kHint;
}
