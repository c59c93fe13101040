#pragma once

// Opens a web address with the user's default handler (the browser). Only secure web addresses
// (https) are opened; anything else is refused before it reaches the desktop, since a handler
// chosen by scheme could run a local file or a program. DesktopUrlOpener opens through the
// desktop's services; tests give a recording opener.
// Thread: main.

#include <QUrl>

namespace qv::ui {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // True when the address was handed to its handler; false when it was refused (not a valid
    // https address) or the desktop could not open it.
    bool open(const QUrl& url);

    static bool isOpenable(const QUrl& url);

protected:
    // Opens an address that isOpenable() accepted.
    virtual bool openAccepted(const QUrl& url) = 0;
};

class DesktopUrlOpener : public UrlOpener {
protected:
    bool openAccepted(const QUrl& url) override;
};

}  // namespace qv::ui
