#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/model/WaveformViewModel.h"

namespace qv::ui {

// The console's Learn row, between the source card and the waveform card: between learns the
// Learn and Learn Pro Tools Selection buttons with their hover hints and up to three lines on
// which plug-in tracks feed which waveform band; while a learn is prepared or runs, a progress
// line with Cancel. Its texts, colours and flags are computed from the model on every read; the
// row keeps no state and changes the model only through its three actions.
// Thread: main. The model outlives it.
class LearnRowPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the console's controller")
    Q_PROPERTY(bool learnUnavailable READ learnUnavailable NOTIFY changed)
    Q_PROPERTY(bool learning READ learning NOTIFY changed)
    Q_PROPERTY(qreal buttonOpacity READ buttonOpacity NOTIFY changed)
    Q_PROPERTY(QString learnTitle READ learnTitle NOTIFY changed)
    Q_PROPERTY(QString learnHint READ learnHint NOTIFY changed)
    Q_PROPERTY(QColor learnFill READ learnFill NOTIFY changed)
    Q_PROPERTY(QString selectionTitle READ selectionTitle NOTIFY changed)
    Q_PROPERTY(QString selectionHint READ selectionHint NOTIFY changed)
    Q_PROPERTY(QColor selectionColor READ selectionColor NOTIFY changed)
    Q_PROPERTY(bool captionVisible READ captionVisible NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(QStringList instanceTracks READ instanceTracks NOTIFY changed)
    Q_PROPERTY(QString nameMessage READ nameMessage NOTIFY nameMessageChanged)
    Q_PROPERTY(bool nameMessageVisible READ nameMessageVisible NOTIFY nameMessageChanged)
    Q_PROPERTY(QStringList instanceFieldNames READ instanceFieldNames NOTIFY changed)
    Q_PROPERTY(QStringList instanceFieldDescriptions READ instanceFieldDescriptions
                   NOTIFY nameMessageChanged)
    Q_PROPERTY(bool insertWarningVisible READ insertWarningVisible NOTIFY changed)
    Q_PROPERTY(QString insertWarning READ insertWarning NOTIFY changed)
    Q_PROPERTY(bool exclusionWarningVisible READ exclusionWarningVisible NOTIFY changed)
    Q_PROPERTY(QString exclusionWarning READ exclusionWarning NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(bool cancelEnabled READ cancelEnabled NOTIFY changed)

public:
    using Reel = qv::Reel;
    using BandTrack = WaveformViewModel::BandTrack;
    using BatchLearn = WaveformViewModel::BatchLearn;
    using RenameOutcome = WaveformViewModel::RenameOutcome;

    explicit LearnRowPresenter(WaveformViewModel& model, QObject* parent = nullptr);

    // What the session holds of the plug-in: Learn needs a track that an instance announced
    // (its host's track name, or the instance's own name where the host gives none).
    enum class PluginPresence { none, connectedWithoutTrack, trackAnnounced };

    // ---- The row's rules ----
    static QString learnTitleFor(size_t reelCount, bool learned);
    static QString learnHintFor(PluginPresence plugin, bool hasReels, bool learned);
    static QString selectionTitleFor(bool learned);
    static QString selectionHintFor(PluginPresence plugin, bool hasReels, bool learned);
    // "Waveform 1: Dialog  ·  Waveform 2: Music"; empty without pairs.
    static QString captionFor(const std::vector<BandTrack>& pairs);
    // Empty without ignored tracks.
    static QString insertWarningFor(const std::vector<std::string>& ignored);
    // Empty without excluded bands.
    static QString exclusionWarningFor(const std::vector<BandTrack>& excluded);
    // What the name field says while a name is typed: at and past the longest name, and while
    // the name holds a character that no name may; empty otherwise.
    static QString typingMessageFor(const QString& typed);
    // Why a rename was not sent; empty when there is nothing to say (sent, unchanged, or the
    // instance is gone).
    static QString refusalMessageFor(RenameOutcome outcome);
    // "Preparing…" before the first reel starts, else the learning text.
    static QString progressTextFor(const std::optional<BatchLearn>& batch,
                                   const std::vector<Reel>& reels);

    PluginPresence pluginPresence() const;
    bool learnUnavailable() const;
    bool learning() const;
    qreal buttonOpacity() const { return learnUnavailable() ? 0.5 : 1.0; }
    QString learnTitle() const;
    QString learnHint() const;
    QColor learnFill() const;
    QString selectionTitle() const;
    QString selectionHint() const;
    QColor selectionColor() const;
    bool captionVisible() const { return !model_.pluginInstances().empty(); }
    QString caption() const;
    // The tracks the listed instances announced, in the model's order, as their name fields
    // show them (shownName): each is an editable name, which an instance without a host track
    // name takes.
    QStringList instanceTracks() const;
    // The name field's word: while typing, its typing message; after a refused rename, why. It
    // belongs to the field it was said for, and goes when that field's instance leaves the list
    // or changes (another instance in its place, a new name).
    QString nameMessage() const { return nameMessage_; }
    bool nameMessageVisible() const { return !nameMessage_.isEmpty(); }
    // Each name field's own name for assistive technology, in the same order: whose name it is
    // ("Plug-in 1 name", "Plug-in 2 name"), since the fields all hold names alike.
    QStringList instanceFieldNames() const;
    // Each name field's description for assistive technology, in the same order: the name
    // message on the field it belongs to, nothing on the others.
    QStringList instanceFieldDescriptions() const;
    bool insertWarningVisible() const { return !model_.ignoredPluginTracks().empty(); }
    QString insertWarning() const;
    bool exclusionWarningVisible() const { return !model_.bandsExcludedFromLearn().empty(); }
    QString exclusionWarning() const;
    QString progressText() const;
    bool cancelEnabled() const { return model_.batchLearnActiveReelId().has_value(); }

    // Learn: every loaded reel, each over its own span.
    Q_INVOKABLE void learn();
    Q_INVOKABLE void learnSelection();
    Q_INVOKABLE void cancel();
    // The name field of the `index`-th listed instance was left or confirmed with `text`: when
    // it was edited, asks that instance to take it, or says why not.
    Q_INVOKABLE void renameInstance(int index, const QString& text);
    // Every keystroke in the name field of the `index`-th listed instance.
    Q_INVOKABLE void nameTyped(int index, const QString& text);
    // A name field gained or lost the keyboard focus: a new edit begins with nothing said.
    Q_INVOKABLE void nameFieldFocused(bool focused);

signals:
    void changed();
    void nameMessageChanged();

private:
    // The instance a name message was said for, as it was listed then.
    struct MessageOwner {
        int32_t id = 0;
        std::string track;
    };
    // `message` for the field of the `index`-th listed instance (none when empty).
    void setNameMessage(const QString& message, int index = -1);
    // The listed index of the message's instance, if it is still listed as it was.
    std::optional<size_t> messageOwnerIndex() const;
    void instancesChanged();

    WaveformViewModel& model_;
    QString nameMessage_;
    std::optional<MessageOwner> messageOwner_;
};

}  // namespace qv::ui
