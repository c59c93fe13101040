#pragma once

// The open panels of the reel flows: the movie files to import and the folder to relink from.
// The flows ask through this interface; the application gives QtReelPanels, tests a scripted
// one that answers when they say.
// Thread: main. Each question is answered exactly once, on the main thread, once its panel has
// closed; a panel that goes unanswered (its owner destroyed) answers as cancelled.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace qv::ui {

class ReelPanels {
public:
    virtual ~ReelPanels() = default;

    // Existing files, several at once; the files the file gate refuses are greyed out. The
    // chosen paths in the panel's order; none when the user cancelled.
    virtual void chooseMovies(std::function<void(std::vector<QString>)> done) = 0;
    // One existing folder. `title` says what it is for (the panel has no message line),
    // `acceptLabel` names the button that chooses. Nothing when the user cancelled.
    virtual void chooseFolder(const QString& title, const QString& acceptLabel,
                              std::function<void(std::optional<QString>)> done) = 0;
};

}  // namespace qv::ui
