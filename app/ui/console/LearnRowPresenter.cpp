/*
 * Derives the learn row's titles, hints, colours and warnings from the model, and passes its
 * buttons and name fields on to it. The functions ending in For hold the wording rules and work on
 * the values given to them; the getters read the model at the moment of the call and feed those
 * rules. What is kept between calls is one message about a typed or refused name, with the
 * instance it belongs to. When the instance list changes, that instance is looked up again, so the
 * message follows its field or goes with it.
 */
#include "app/ui/console/LearnRowPresenter.h"

#include "app/model/ShownName.h"
#include "app/model/SystemWording.h"
#include "app/ui/console/OwnedName.h"
#include "app/ui/kit/ProTheme.h"
#include "engine/base/InstanceNameRule.h"

#include <algorithm>

namespace qv::ui {
namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// Shared by the hints of both Learn and the selection, so the two give the same reason.
QString unannouncedHint() {
    return QStringLiteral(
        "The Quorvelle plug-in is connected but no instance has announced its track yet: Learn "
        "waits for it.");
}

// Why a name is refused for its characters, within a sentence.
QString hiddenCharacterText() {
    return QStringLiteral("control, direction and invisible characters can't be part of a name.");
}

// For typingMessageFor, where the reason stands as its own sentence; refusalMessageFor puts it
// after "Not renamed: " and keeps the small letter.
QString capitalised(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

}  // namespace

LearnRowPresenter::LearnRowPresenter(WaveformViewModel& model, QObject* parent)
    : QObject(parent), model_(model) {
    using M = WaveformViewModel;
    connect(&model, &M::pluginConnectedChanged, this, &LearnRowPresenter::changed);
    connect(&model, &M::reelsChanged, this, &LearnRowPresenter::changed);
    connect(&model, &M::learnedSpansChanged, this, &LearnRowPresenter::changed);
    connect(&model, &M::pluginInstancesChanged, this, &LearnRowPresenter::changed);
    // Qt runs the connections of one signal in the order they were made: the row is told to read
    // the new list first, then the message is matched against it.
    connect(&model, &M::pluginInstancesChanged, this, &LearnRowPresenter::instancesChanged);
    connect(&model, &M::pluginHostChanged, this, &LearnRowPresenter::changed);
    connect(&model, &M::batchLearnChanged, this, &LearnRowPresenter::changed);
    connect(&model, &M::learnStartingChanged, this, &LearnRowPresenter::changed);
    // The band pairing and the include switches behind the caption and the warnings.
    connect(&model, &M::band1SourceChanged, this, &LearnRowPresenter::changed);
    connect(&model, &M::band2SourceChanged, this, &LearnRowPresenter::changed);
    connect(&model, &M::waveform1InLearnChanged, this, &LearnRowPresenter::changed);
    connect(&model, &M::waveform2InLearnChanged, this, &LearnRowPresenter::changed);
}

// ---- Rules -----------------------------------------------------------------------------------

QString LearnRowPresenter::learnTitleFor(size_t reelCount, bool learned) {
    // The count shows from two reels on: one reel gives "Learn", three that were learned before
    // give "Batch Re-learn (3 reels)".
    if (reelCount < 2) return learned ? QStringLiteral("Re-learn") : QStringLiteral("Learn");
    return (learned ? QStringLiteral("Batch Re-learn") : QStringLiteral("Batch Learn")) +
           QStringLiteral(" (") + QString::number(qulonglong(reelCount)) +
           QStringLiteral(" reels)");
}

QString LearnRowPresenter::learnHintFor(PluginPresence plugin, bool hasReels, bool learned) {
    // Names the first thing that stands in the way: no plug-in, then no announced track, then no
    // reel. Only past all three does the hint tell what Learn will do.
    if (plugin == PluginPresence::none) {
        return QString::fromStdString(SystemWording::current().openASession()) +
               QStringLiteral(" with the Quorvelle plug-in inserted: Learn bounces its tracks.");
    }
    if (plugin == PluginPresence::connectedWithoutTrack) return unannouncedHint();
    if (!hasReels) {
        return QStringLiteral(
            "Load a video first: Learn reads the mix reel by reel, so it needs at least one.");
    }
    if (!learned) return QStringLiteral("Bounces the plug-in's tracks offline and builds the waveform.");
    return QStringLiteral("Bounces the plug-in's tracks again and replaces the stored waveform.");
}

QString LearnRowPresenter::selectionTitleFor(bool learned) {
    return (learned ? QStringLiteral("Learn & Insert ") : QStringLiteral("Learn ")) +
           fromStd(SystemWording::current().selectionTitle());
}

QString LearnRowPresenter::selectionHintFor(PluginPresence plugin, bool hasReels, bool learned) {
    // The same order of obstacles as in learnHintFor, so both buttons name the same one at a time.
    if (plugin == PluginPresence::none)
        return QString::fromStdString(SystemWording::current().openASession()) +
               QStringLiteral(" with the Quorvelle plug-in inserted first.");
    if (plugin == PluginPresence::connectedWithoutTrack) return unannouncedHint();
    if (!hasReels) return QStringLiteral("Load a video first: the selection is learned into its reel.");
    const SystemWording words = SystemWording::current();
    if (!learned) {
        return QStringLiteral("Learns only the current ") +
               fromStd(words.dawOwn("timeline selection")) + QStringLiteral(", inside its reel.");
    }
    return QStringLiteral("Learns the current ") + fromStd(words.dawOwn("selection")) +
           QStringLiteral(" and inserts it into the existing waveform, leaving the rest "
                          "untouched.");
}

QString LearnRowPresenter::captionFor(const std::vector<BandTrack>& pairs) {
    QStringList parts;
    // The track is added after arg has run, so a "%1" within its name stays as it is. No pairs
    // give an empty caption.
    for (const BandTrack& pair : pairs)
        parts.append(QStringLiteral("Waveform %1: ").arg(pair.band) + shownName(pair.track));
    return parts.join(QStringLiteral("  \u00B7  "));
}

QString LearnRowPresenter::insertWarningFor(const std::vector<std::string>& ignored) {
    if (ignored.empty()) return {};
    QStringList names;
    for (const std::string& name : ignored) names.append(shownName(name));
    // The noun follows the number of ignored tracks: one gives "insert on", two give "inserts on"
    // with a comma between the names.
    const QString noun = ignored.size() == 1 ? QStringLiteral("insert") : QStringLiteral("inserts");
    return QStringLiteral("Only two waveforms. The extra ") + noun + QStringLiteral(" on ") +
           names.join(QStringLiteral(", ")) + QStringLiteral(" can't have one.");
}

QString LearnRowPresenter::exclusionWarningFor(const std::vector<BandTrack>& excluded) {
    if (excluded.empty()) return {};
    QStringList parts;
    for (const BandTrack& pair : excluded)
        parts.append(QStringLiteral("Waveform %1 (").arg(pair.band) + shownName(pair.track) +
                     QStringLiteral(")"));
    return QStringLiteral("Learn skips ") + parts.join(QStringLiteral(" and ")) +
           QStringLiteral(": \"Include in Learn\" is off.");
}

QString LearnRowPresenter::typingMessageFor(const QString& typed) {
    namespace rule = instancename;
    // Judged and counted in its trimmed form. The copy is needed because the text made by
    // toStdString is gone after this statement.
    const std::string name(rule::trimmed(typed.toStdString()));
    // Goes before the length, so a name that is too long and has such a character gets this
    // message. The other verdicts are passed over while typing.
    if (rule::judge(name) == rule::Verdict::hiddenCharacter)
        return capitalised(hiddenCharacterText());
    const auto max = qsizetype(rule::kMaxCharacters);
    // Counts code points, not QString's 16-bit units: an emoji stored as a surrogate pair is one
    // character here, not two.
    const qsizetype characters = QString::fromStdString(name).toUcs4().size();
    // Said already on reaching the limit, before the name is too long; below it the result is
    // empty, which clears the field's message.
    if (characters == max)
        return QStringLiteral("%1 characters: the longest a name can be.").arg(max);
    if (characters > max)
        return QStringLiteral("%1 characters: a name holds at most %2.").arg(characters).arg(max);
    return {};
}

QString LearnRowPresenter::refusalMessageFor(RenameOutcome outcome) {
    const QString notRenamed = QStringLiteral("Not renamed: ");
    // Without a default case, a compiler that checks switches can point out an outcome added
    // later. The empty results clear the message in setNameMessage.
    switch (outcome) {
        case RenameOutcome::sent:
        case RenameOutcome::notListed:
        case RenameOutcome::unchanged:
            return {};
        case RenameOutcome::hiddenCharacter:
            return notRenamed + hiddenCharacterText();
        case RenameOutcome::tooLong:
            return notRenamed + QStringLiteral("a name holds at most %1 characters.")
                                    .arg(qsizetype(instancename::kMaxCharacters));
        case RenameOutcome::nothingVisible:
            return notRenamed + QStringLiteral("a name needs at least one visible character.");
        case RenameOutcome::taken:
            return notRenamed + QStringLiteral("another plug-in instance has this name.");
    }
    return {};
}

QString LearnRowPresenter::progressTextFor(const std::optional<BatchLearn>& batch,
                                           const std::vector<Reel>& reels) {
    if (!batch) return QStringLiteral("Preparing…");
    // Stays as the name when no reel in the list has the batch's id.
    QString name = QStringLiteral("…");
    for (const Reel& reel : reels) {
        if (reel.id == batch->reelId) {
            name = fromStd(reel.name);
            break;
        }
    }
    // The second of three reels reads "Learning 2/3: " and its name; a batch of one leaves the
    // numbers out.
    if (batch->total > 1)
        return QStringLiteral("Learning %1/%2: ").arg(batch->index).arg(batch->total) + name;
    return QStringLiteral("Learning: ") + name;
}

// ---- State -----------------------------------------------------------------------------------

LearnRowPresenter::PluginPresence LearnRowPresenter::pluginPresence() const {
    // Asked first, so instances still listed without a connection don't count.
    if (!model_.pluginConnected()) return PluginPresence::none;
    const auto& instances = model_.pluginInstances();
    // One instance with a track is enough, even if others have none yet.
    const bool announced = std::any_of(instances.begin(), instances.end(),
                                       [](const auto& instance) { return !instance.track.empty(); });
    return announced ? PluginPresence::trackAnnounced : PluginPresence::connectedWithoutTrack;
}

bool LearnRowPresenter::learnUnavailable() const {
    // A learn under way plays no part here; learning() tells that.
    return pluginPresence() != PluginPresence::trackAnnounced || model_.reels().empty();
}

bool LearnRowPresenter::learning() const {
    // Either one is enough: while the learn is only starting there may be no reel id, and
    // progressText then says "Preparing…".
    return model_.batchLearnActiveReelId().has_value() || model_.learnStarting();
}

QString LearnRowPresenter::learnTitle() const {
    return learnTitleFor(model_.reels().size(), !model_.learnedSpans().empty());
}

QString LearnRowPresenter::learnHint() const {
    return learnHintFor(pluginPresence(), !model_.reels().empty(),
                        !model_.learnedSpans().empty());
}

QColor LearnRowPresenter::learnFill() const {
    return learnUnavailable() ? ProTheme::panel() : ProTheme::accent();
}

QString LearnRowPresenter::selectionTitle() const {
    return selectionTitleFor(!model_.learnedSpans().empty());
}

QString LearnRowPresenter::selectionHint() const {
    return selectionHintFor(pluginPresence(), !model_.reels().empty(),
                            !model_.learnedSpans().empty());
}

QColor LearnRowPresenter::selectionColor() const {
    return learnUnavailable() ? ProTheme::textSecondary() : ProTheme::textPrimary();
}

QString LearnRowPresenter::caption() const {
    return captionFor(model_.currentLearnTargetsPreview(true));
}

QStringList LearnRowPresenter::instanceTracks() const {
    QStringList tracks;
    // Must be the same shown form that renameInstance compares with, or a field left untouched
    // would count as a new name.
    for (const auto& instance : model_.pluginInstances())
        tracks.append(shownName(instance.track, NamePlace::alone));
    return tracks;
}

QStringList LearnRowPresenter::instanceFieldNames() const {
    QStringList names;
    // Counted from 1 for the reader, while the index given to renameInstance and nameTyped starts
    // at 0.
    for (size_t i = 1; i <= model_.pluginInstances().size(); ++i)
        names.append(ownedName(QStringLiteral("Plug-in %1").arg(i), QStringLiteral("Name")));
    return names;
}

QStringList LearnRowPresenter::instanceFieldDescriptions() const {
    QStringList descriptions;
    // One entry for each instance, empty but for the message's owner, so the list lines up with
    // instanceTracks and instanceFieldNames.
    for (size_t i = 0; i < model_.pluginInstances().size(); ++i) descriptions.append(QString());
    if (const std::optional<size_t> owner = messageOwnerIndex())
        descriptions[qsizetype(*owner)] = nameMessage_;
    return descriptions;
}

void LearnRowPresenter::renameInstance(int index, const QString& text) {
    const auto& instances = model_.pluginInstances();
    // An index outside the present list is dropped without a message.
    if (index < 0 || size_t(index) >= instances.size()) return;
    // A copy, so the old name stays good even if the rename changes the list it came from.
    const std::string track = instances[size_t(index)].track;
    // Left as shown: the shown form of an unusual name is no new name.
    if (text == shownName(track, NamePlace::alone)) return;
    // A refused name leaves the list as it was: the message is this field's.
    const RenameOutcome outcome = model_.renamePluginInstance(track, text.toStdString());
    setNameMessage(refusalMessageFor(outcome), index);
}

void LearnRowPresenter::nameTyped(int index, const QString& text) {
    // The row has a single message, so typing in one field also replaces what was said about
    // another.
    setNameMessage(typingMessageFor(text), index);
}

void LearnRowPresenter::nameFieldFocused(bool focused) {
    // Losing the focus leaves the message alone, so a refusal of the name just entered can still
    // be read.
    if (focused) setNameMessage({});
}

void LearnRowPresenter::setNameMessage(const QString& message, int index) {
    const auto& instances = model_.pluginInstances();
    // The owner is kept as id and track, not as an index, because rows may shift while the message
    // stands.
    std::optional<MessageOwner> owner;
    if (!message.isEmpty() && index >= 0 && size_t(index) < instances.size())
        owner = MessageOwner{instances[size_t(index)].id, instances[size_t(index)].track};
    // Once both sides are known to have an owner or to have none, a set owner means messageOwner_
    // is set too, so reading it here is sound.
    const bool sameOwner = owner.has_value() == messageOwner_.has_value() &&
                           (!owner || (owner->id == messageOwner_->id &&
                                       owner->track == messageOwner_->track));
    // A message without its field (the instance went meanwhile) is not said.
    const QString kept = owner ? message : QString();
    // The text alone is not enough: the same message moving to another field must still be
    // announced.
    if (kept == nameMessage_ && sameOwner) return;
    nameMessage_ = kept;
    // Both parts are stored before the signal, so a listener that reads the descriptions at once
    // finds text and owner matching.
    messageOwner_ = owner;
    emit nameMessageChanged();
}

std::optional<size_t> LearnRowPresenter::messageOwnerIndex() const {
    if (!messageOwner_) return std::nullopt;
    const auto& instances = model_.pluginInstances();
    for (size_t i = 0; i < instances.size(); ++i) {
        // Both must match: when an instance gets another track name, a message about its old one
        // no longer finds an owner.
        if (instances[i].id == messageOwner_->id && instances[i].track == messageOwner_->track)
            return i;
    }
    return std::nullopt;
}

void LearnRowPresenter::instancesChanged() {
    // The owner is gone from the list: the empty message clears the text and the owner and tells
    // the view.
    if (messageOwner_ && !messageOwnerIndex()) {
        setNameMessage({});
        return;
    }
    // The field it belongs to may stand at another place now.
    if (messageOwner_) emit nameMessageChanged();
}

QString LearnRowPresenter::insertWarning() const {
    return insertWarningFor(model_.ignoredPluginTracks());
}

QString LearnRowPresenter::exclusionWarning() const {
    return exclusionWarningFor(model_.bandsExcludedFromLearn());
}

QString LearnRowPresenter::progressText() const {
    // The batch's reel id is what says a reel started.
    if (!model_.batchLearnActiveReelId()) return progressTextFor(std::nullopt, model_.reels());
    // The batch may still be empty here; progressTextFor then says "Preparing…" as well.
    return progressTextFor(model_.batchLearn(), model_.reels());
}

// ---- Actions ---------------------------------------------------------------------------------

void LearnRowPresenter::learn() { model_.learnReels(model_.reels(), std::nullopt); }

void LearnRowPresenter::learnSelection() { model_.learnSelection(); }

void LearnRowPresenter::cancel() { model_.cancelBatchLearn(); }

}  // namespace qv::ui
