/*
 * Swaps in a Qt message handler that appends each message's text to one static list, and puts the
 * former handler back on destruction; the list outlives the object until the next one empties it.
 */
#pragma once

// Collects the journal lines (qWarning and friends) written while it lives.

#include <QtGlobal>

#include <string>
#include <vector>

namespace qv::test {

class JournalCapture {
public:
    JournalCapture() {
        lines().clear();
        // The lambda captures nothing, because qInstallMessageHandler takes a plain function
        // pointer.
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) {
                lines().push_back(text.toStdString());
            });
    }
    ~JournalCapture() { qInstallMessageHandler(previous_); }
    JournalCapture(const JournalCapture&) = delete;
    JournalCapture& operator=(const JournalCapture&) = delete;

    static std::vector<std::string>& lines() {
        static std::vector<std::string> collected;
        return collected;
    }

private:
    QtMessageHandler previous_;
};

}  // namespace qv::test
