#pragma once

#include <functional>
#include <string>

namespace qv {

// The questions the crash reporter asks the user, and the opening of a report copy. The
// application's form is MessageBoxCrashPrompt; tests answer with a fake.
// Thread: main; each answer is given once, on the main thread.
class CrashPrompt {
public:
    enum class Choice { dontSend, send, show };

    virtual ~CrashPrompt() = default;

    // "Quorvelle Pro quit unexpectedly last time": Don't Send (default), Send Report, Show Report….
    virtual void askToSend(std::function<void(Choice)> answer) = 0;
    // "Send this crash report?" after the report was shown: true for Send Report.
    virtual void confirmSend(std::function<void(bool)> answer) = 0;
    // Opens the file with the desktop's default application for it.
    virtual void openReport(const std::string& path) = 0;
};

// The prompt as message boxes kept above every window, opened without blocking (open(), never
// exec()), and the copy opened through the desktop.
class MessageBoxCrashPrompt final : public CrashPrompt {
public:
    void askToSend(std::function<void(Choice)> answer) override;
    void confirmSend(std::function<void(bool)> answer) override;
    void openReport(const std::string& path) override;
};

}  // namespace qv
