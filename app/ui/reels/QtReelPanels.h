#pragma once

// The reel flows' open panels as non-native file dialogs, opened with open() (the event loop
// goes on; the answer comes from the dialog's finished signal). One panel at a time: a question
// asked while one is up is answered as cancelled.
// Thread: main. A panel still up when this object goes is rejected (answered as cancelled); a
// panel not yet deleted is deleted.

#include <QPointer>
#include <QString>

#include "app/ui/reels/ReelPanels.h"

class QFileDialog;

namespace qv::ui {

class QtReelPanels final : public ReelPanels {
public:
    QtReelPanels() = default;
    ~QtReelPanels() override;
    QtReelPanels(const QtReelPanels&) = delete;
    QtReelPanels& operator=(const QtReelPanels&) = delete;

    // Opens where movies were last chosen (else the user's Videos folder, else the home folder),
    // with the movie types as its first filter and every file as its second.
    void chooseMovies(std::function<void(std::vector<QString>)> done) override;
    void chooseFolder(const QString& title, const QString& acceptLabel,
                      std::function<void(std::optional<QString>)> done) override;

    // The panel on screen; null when none is.
    QFileDialog* panel() const;

    // "Movies (*.avi *.mkv *.mov …)": the file names of every video type the system knows, and
    // of MXF.
    static QString moviesFilter();

private:
    // A non-native dialog that deletes itself once closed; null while one is up.
    QFileDialog* makePanel();

    QString startFolder() const;

    QPointer<QFileDialog> panel_;
    // The folder of the last movies chosen in this run; empty before.
    QString lastMoviesFolder_;
};

}  // namespace qv::ui
