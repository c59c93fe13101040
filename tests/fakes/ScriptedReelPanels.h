#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "app/ui/reels/ReelPanels.h"

namespace qv::test {

// Open panels that the test answers: each question waits, with what it was asked, until the
// test calls answerMovies() or answerFolder(). An unanswered question is answered as cancelled
// when the panels go, as the real ones do.
class ScriptedReelPanels final : public ui::ReelPanels {
public:
    int moviesAsked = 0;
    int foldersAsked = 0;
    QString folderTitle;
    QString folderAcceptLabel;

    ~ScriptedReelPanels() override {
        if (movies_) std::exchange(movies_, nullptr)({});
        if (folder_) std::exchange(folder_, nullptr)(std::nullopt);
    }

    void chooseMovies(std::function<void(std::vector<QString>)> done) override {
        ++moviesAsked;
        movies_ = std::move(done);
    }
    void chooseFolder(const QString& title, const QString& acceptLabel,
                      std::function<void(std::optional<QString>)> done) override {
        ++foldersAsked;
        folderTitle = title;
        folderAcceptLabel = acceptLabel;
        folder_ = std::move(done);
    }

    bool moviesPending() const { return bool(movies_); }
    bool folderPending() const { return bool(folder_); }
    void answerMovies(std::vector<QString> paths) {
        std::exchange(movies_, nullptr)(std::move(paths));
    }
    void answerFolder(std::optional<QString> folder) {
        std::exchange(folder_, nullptr)(std::move(folder));
    }

private:
    std::function<void(std::vector<QString>)> movies_;
    std::function<void(std::optional<QString>)> folder_;
};

}  // namespace qv::test
