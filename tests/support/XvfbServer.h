#pragma once

#include <string>
#include <sys/types.h>

namespace tidewell::test {

// A private X server (Xvfb) on a display number it picks itself (-displayfd), ended by its PID
// when the object goes. It also ends by itself when its last client goes (-terminate), so that a
// crashed test leaves none behind.
class XvfbServer {
public:
    // `program` is the path of Xvfb; `screen` the size and depth of its one screen.
    explicit XvfbServer(const std::string& program, const std::string& screen = "640x480x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":<number>", or empty text when the server did not come up.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace tidewell::test
