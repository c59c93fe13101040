#pragma once

// The reel flows' open panels as non-native file dialogs, opened with open() (the event loop
// goes on; the answer comes from the dialog's finished signal). One panel at a time: a question
// asked while one is up is answered as cancelled.
// Thread: main. A panel still up when this object goes is rejected (answered as cancelled); a
// panel not yet deleted is deleted.

#include <QPointer>

#include "app/ui/reels/ReelPanels.h"

class QFileDialog;

namespace qv::ui {

class QtReelPanels final : public ReelPanels {
public:
    QtReelPanels() = default;
    ~QtReelPanels() override;
    QtReelPanels(const QtReelPanels&) = delete;
    QtReelPanels& operator=(const QtReelPanels&) = delete;

    // No name filter, title or label of our own: the dialog's defaults.
    void chooseMovies(std::function<void(std::vector<QString>)> done) override;
    void chooseFolder(const QString& title, const QString& acceptLabel,
                      std::function<void(std::optional<QString>)> done) override;

    // The panel on screen; null when none is.
    QFileDialog* panel() const;

private:
    // A non-native dialog that deletes itself once closed; null while one is up.
    QFileDialog* makePanel();

    QPointer<QFileDialog> panel_;
};

}  // namespace qv::ui
