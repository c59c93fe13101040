#pragma once

namespace qv {

// What the plug-in link calls on the application shell.
// Thread: main.
class LinkShellPort {
public:
    virtual ~LinkShellPort() = default;
    // "show_ui".
    virtual void showConsole() = 0;
    // "view_state", already checked for finite values within the window bounds.
    virtual void applySessionVideoWindowState(double x, double y, double w, double h,
                                              bool pinned) = 0;
};

// Stands in until the shell exists: the messages are read and acted on by nobody.
class NullLinkShellPort final : public LinkShellPort {
public:
    void showConsole() override {}
    void applySessionVideoWindowState(double, double, double, double, bool) override {}
};

}  // namespace qv
