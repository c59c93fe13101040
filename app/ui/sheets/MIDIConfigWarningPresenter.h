#pragma once

// The console's sheet for a timeline move that the video did not follow: Pro Tools' Machine
// Control is not set up. It explains the cause, points to the automatic set-up and lists the
// manual steps. "OK" closes the sheet and then calls `onOK` (the console opens the Getting
// Started window); the close icon and Escape only close it; Return does nothing.
// Thread: main.

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

#include "app/ui/sheets/SheetPresenter.h"

namespace qv::ui {

class MIDIConfigWarningPresenter : public SheetPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window that presents the sheet")
    // The message as a StyledText built from the constants below only: the words in
    // textSecondary (the text's own colour), the wand symbol as an inline picture in accentText.
    Q_PROPERTY(QString messageText READ messageText CONSTANT)
    // The message's words as plain text, for screen readers (the symbol left out).
    Q_PROPERTY(QString messageWords READ messageWords CONSTANT)

public:
    explicit MIDIConfigWarningPresenter(std::function<void()> onOK, QObject* parent = nullptr);

    // The message's runs: words, the symbol, words where the automatic set-up is offered; the
    // words of what to connect by hand where it cannot run.
    struct Run {
        QString text;        // empty for the symbol
        QString symbolName;  // empty for words
        QColor color;
    };
    static std::vector<Run> messageRuns();
    // The inline symbol's side: the 13-point text's ascent, so it grows and shrinks with the text.
    static int inlineSymbolSide();

    QString messageText() const { return messageText_; }
    QString messageWords() const { return messageWords_; }

protected:
    bool onExit(Exit exit) override;

private:
    QString messageText_;
    QString messageWords_;
    std::function<void()> onOK_;
};

}  // namespace qv::ui
