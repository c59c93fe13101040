// The console's waveform and timecode cards without a scene graph, against the model: the look
// rows' group enabling, Clear Waveform (enabling and what a click sends), the name-field focus
// hand-off, the band panels' display names, name field, icon, chevron and badge rules, the
// swap button's offset, the colour rows (one active target, presets beside an open panel), the
// slider rows' readouts and accessibility steps, and the timecode card's rows and header.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/console/BandPanelPresenter.h"
#include "app/ui/console/BrandLogo.h"
#include "app/ui/console/ColorRowPresenter.h"
#include "app/ui/console/ProConsoleController.h"
#include "app/ui/console/SliderRowPresenter.h"
#include "app/ui/console/TimecodeCardController.h"
#include "app/ui/console/WaveformCardController.h"
#include "app/ui/kit/AccessibilityPreferences.h"
#include "app/ui/kit/ProTheme.h"
#include "platform/display/SimulatedDisplayOptions.h"
#include "tests/model/FollowFixture.h"
#include "tests/ui/UiTestHelpers.h"

namespace qv::ui {
namespace {

using Access = WaveformViewModelTestAccess;
using Target = WaveformViewModel::ColorTarget;
using DataSource = WaveformViewModel::DataSource;

// Every test starts with a fresh model and a ProConsoleController built on it, so no state carries
// over between tests. Checks run in both directions: some write to the model and read a card or
// presenter, others act on a presenter and read the model. Messages for the plug-in are read from
// sentLines. No window is created, so focus changes and layout reports are made by calling the
// presenters directly, in the order the test wants to examine.
class ConsoleCardsControllerTest : public test::ModelFixture {
protected:
    test::AlwaysShownConsole visibility;
    std::unique_ptr<AccessibilityPreferences> a11y;
    // The loader returns a null QImage, so these tests depend on no logo picture.
    BrandLogo noLogo{[] { return QImage(); }};
    // Declared after visibility, a11y and noLogo, which its constructor takes as arguments.
    // Members are destroyed in reverse order, so the console goes before all three. Keep this
    // order when adding members.
    std::unique_ptr<ProConsoleController> console;
    ConsoleSharedState* shared = nullptr;  // the console's
    // Borrowed from the console in SetUp, like shared and timecode, and null before that. Nothing
    // here deletes them, and a test that replaced the console would have to fetch them again.
    WaveformCardController* card = nullptr;
    TimecodeCardController* timecode = nullptr;

    void SetUp() override {
        // Has to run first, because the console's constructor call below dereferences model.
        build();
        captureLines();
        a11y = std::make_unique<AccessibilityPreferences>(
            std::make_unique<display::SimulatedDisplayOptions>());
        console = std::make_unique<ProConsoleController>(*model, visibility, *a11y, noLogo);
        shared = console->state();
        card = console->waveformCard();
        timecode = console->timecodeCard();
    }

    // Slots count from 1, as in the model's expanded set and editing slot. Any number other than 1
    // gives band 2.
    BandPanelPresenter& band(int slot) { return slot == 1 ? *card->band1() : *card->band2(); }
    // The content is irrelevant to these tests; what counts is that a band has samples at all. The
    // last argument of loadPluginCache picks the band that receives them.
    static std::vector<float> samples() { return std::vector<float>(200, 0.5f); }
};

TEST_F(ConsoleCardsControllerTest, LookRowsAreDisabledOnlyWhileBothBandsAreHidden) {
    QSignalSpy spy(card, &WaveformCardController::lookControlsEnabledChanged);
    struct Case {
        bool band1;
        bool band2;
        bool enabled;
    };
    // All four combinations of the two flags. The rows' enabling is the OR of the flags, so only
    // the last case turns it off.
    for (const Case c : {Case{true, true, true}, Case{false, true, true}, Case{true, false, true},
                         Case{false, false, false}}) {
        // Prints the flags as digits: a failure traced as "01" has band 1 hidden and band 2 shown.
        SCOPED_TRACE(std::to_string(c.band1) + std::to_string(c.band2));
        model->setWaveformVisible(c.band1);
        model->setWaveform2Visible(c.band2);
        EXPECT_EQ(card->lookControlsEnabled(), c.enabled);
        // The panels' own switches are never disabled; a hidden band's settings are.
        EXPECT_EQ(band(1).settingsEnabled(), c.band1);
        EXPECT_EQ(band(2).settingsEnabled(), c.band2);
    }
    // Counts changes of the flags, not of the result. From case 1 to 2 one flag flips, from 2 to 3
    // both do, from 3 to 4 one does: 1 + 2 + 1 = 4 signals, though the enabled value itself
    // changes just once. It is a lower bound because the first case may also change the launch
    // state.
    EXPECT_GE(spy.count(), 4);
    // Neither the checkbox nor Clear Waveform follow the bands.
    model->loadPluginCache(samples(), 100, 0, 1);
    // Both bands are still hidden here, and this test never marks the plug-in as connected.
    // Samples on band 1 are enough.
    EXPECT_TRUE(card->clearEnabled());
    // The starting value is not assumed; the card and the model have to agree after the toggle.
    card->toggleImportSessionLook();
    EXPECT_EQ(card->importSessionLook(), model->importSessionWaveformLook());
}

TEST_F(ConsoleCardsControllerTest, ClearWaveformEnablingAndItsClick) {
    Access::setPluginConnected(*model, true);
    EXPECT_FALSE(card->clearEnabled()) << "simulated waveform, plug-in connected";

    // Loads band 2 first, to show that its samples leave the button off. Only band 1's data counts
    // for Clear Waveform.
    model->loadPluginCache(samples(), 100, 0, 2);
    EXPECT_TRUE(model->waveform2HasData());
    EXPECT_FALSE(card->clearEnabled()) << "data on band 2 only";

    // Created after the band 2 load, so it counts only what the band 1 load causes.
    QSignalSpy enabled(card, &WaveformCardController::clearEnabledChanged);
    model->loadPluginCache(samples(), 100, 0, 1);
    EXPECT_TRUE(card->clearEnabled());
    EXPECT_GE(enabled.count(), 1);
    // A precondition for the check after the click: an already empty mirror would let that check
    // pass without clearWaveform doing anything.
    ASSERT_FALSE(model->learnedSegmentsMirror().empty());

    // Drops whatever was sent during the set-up. The comparison below is with the whole list, so
    // the click must send exactly one message.
    sentLines.clear();
    card->clearWaveform();
    EXPECT_TRUE(model->learnedSegmentsMirror().empty());
    EXPECT_EQ(sentLines, std::vector<std::string>{R"({"type":"clear_waveform"})"});
    // Nothing else changes until the plug-in answers.
    EXPECT_EQ(model->dataSource(), DataSource::plugin);
    EXPECT_TRUE(model->waveform2HasData());
    EXPECT_TRUE(card->clearEnabled());

    // Without a send function the mirror is still emptied.
    model->loadPluginCache(samples(), 100, 0, 1);
    // The load just above fills the mirror again, so finding it empty afterwards shows that the
    // emptying does not depend on having a function to send with.
    model->sendToPlugin = nullptr;
    card->clearWaveform();
    EXPECT_TRUE(model->learnedSegmentsMirror().empty());
}

TEST_F(ConsoleCardsControllerTest, FocusHandOffGivesALeftBandItsDefaultName) {
    Access::setPluginConnected(*model, true);
    // Band 2 can fall back on a source name. Band 1 is given none, so the two bands end up with
    // different defaults below.
    model->setBand2Source("Dialogue Stem");

    band(1).nameFocusChanged(true);
    // The slot being edited is readable from the model and from the shared console state. The two
    // have to agree, so later steps check both.
    EXPECT_EQ(model->waveformNameEditingSlot, std::optional<int>(1));
    band(1).setNameText(QString());
    EXPECT_EQ(model->waveform1Name(), "") << "every keystroke writes the name";

    // Straight from band 1's field to band 2's: band 1 only.
    model->setWaveform2Name("");
    band(2).nameFocusChanged(true);
    // Band 2 already holds the editing slot when this late loss arrives. A loss may end the edit
    // only if its own band still holds the slot; otherwise it would reset the slot to none and
    // fill in band 2's name while the user is typing there.
    band(1).nameFocusChanged(false);  // Qt may tell the loss after the gain
    // An empty name is replaced when the edit ends, not while typing: it was still empty after the
    // keystroke above.
    EXPECT_EQ(model->waveform1Name(), "Waveform 1");
    EXPECT_EQ(model->waveform2Name(), "") << "band 2 is being edited";
    EXPECT_EQ(shared->editingNameSlot(), std::optional<int>(2));
    EXPECT_TRUE(band(2).nameFocused());
    EXPECT_FALSE(band(1).nameFocused());

    // Return in band 2's field: focus leaves for none, band 2 takes its source name.
    band(2).submitName();
    // submitName ends the edit by itself; no nameFocusChanged(false) was sent for band 2.
    EXPECT_EQ(shared->editingNameSlot(), std::nullopt);
    EXPECT_EQ(model->waveformNameEditingSlot, std::nullopt);
    EXPECT_EQ(model->waveform2Name(), "Dialogue Stem");

    // A name that is not empty is kept.
    band(1).nameFocusChanged(true);
    band(1).setNameText(QStringLiteral("Music"));
    band(1).nameFocusChanged(false);
    EXPECT_EQ(model->waveform1Name(), "Music");
    EXPECT_EQ(shared->editingNameSlot(), std::nullopt);
}

TEST_F(ConsoleCardsControllerTest, DisplayNameAndNameFieldWithAndWithoutAPlugIn) {
    model->setWaveform1Name("Dialog");
    model->setWaveform2Name("");
    model->setBand2Source("FX Stem");
    struct Case {
        const char* name;
        bool connected;
        int slot;
        const char* display;
        const char* field;
    };
    // displayName takes the stored name, then the band's source, then "Waveform N", and without a
    // plug-in goes straight to the last. nameText is the stored name with no fallback, and empty
    // without a plug-in. The stored "Dialog" is hidden rather than erased: the third case shows it
    // again once the plug-in is connected.
    const Case cases[] = {
        {"no plug-in, stored name", false, 1, "Waveform 1", ""},
        {"no plug-in, empty name", false, 2, "Waveform 2", ""},
        {"plug-in, stored name", true, 1, "Dialog", "Dialog"},
        {"plug-in, empty name, source", true, 2, "FX Stem", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Access::setPluginConnected(*model, c.connected);
        EXPECT_EQ(band(c.slot).displayName(), QString::fromUtf8(c.display));
        EXPECT_EQ(band(c.slot).nameText(), QString::fromUtf8(c.field));
        EXPECT_EQ(band(c.slot).namePlaceholder(), QStringLiteral("Waveform %1").arg(c.slot));
    }
    // The last case left the plug-in connected, so with name and source both empty this reaches
    // the final fallback.
    model->setBand2Source("");
    EXPECT_EQ(band(2).displayName(), QStringLiteral("Waveform 2"));

    // The field writes with or without a plug-in.
    Access::setPluginConnected(*model, false);
    band(2).setNameText(QStringLiteral("Atmos"));
    EXPECT_EQ(model->waveform2Name(), "Atmos");
    // The write above reached the model, but the field still reads empty because no plug-in is
    // connected.
    EXPECT_EQ(band(2).nameText(), QString());
}

TEST_F(ConsoleCardsControllerTest, BandHeaderRules) {
    BandPanelPresenter& one = band(1);
    // Stays attached for the whole test. The check for at least 2 covers the accessibility
    // preference and the visibility flag, which both have to refresh the header.
    QSignalSpy changes(&one, &BandPanelPresenter::changed);

    // Icon: the waveform symbol tinted by the band colour; the number with differentiate
    // without colour; the secondary colour while hidden.
    EXPECT_EQ(one.icon(), QStringLiteral("waveform.fill"));
    EXPECT_EQ(one.iconTint(), ColorRowPresenter::toQColor(model->waveformColor()));
    a11y->setDifferentiateWithoutColor(true);
    EXPECT_EQ(one.icon(), QStringLiteral("1.circle"));
    EXPECT_EQ(band(2).icon(), QStringLiteral("2.circle"));
    EXPECT_EQ(band(2).iconTint(), ColorRowPresenter::toQColor(model->waveform2Color()));
    model->setWaveformVisible(false);
    // Being hidden wins over the band colour, also while the icon is the number.
    EXPECT_EQ(one.iconTint(), ProTheme::textSecondary());
    EXPECT_GE(changes.count(), 2);

    // Expansion lives in the model.
    const bool wasExpanded = one.expanded();
    // Compared with the state recorded before, so the test does not depend on whether band 1
    // starts expanded.
    one.toggleExpanded();
    EXPECT_EQ(one.expanded(), !wasExpanded);
    EXPECT_EQ(model->expandedWaveforms().count(1) > 0, one.expanded());
    model->setExpandedWaveforms({});
    EXPECT_EQ(one.chevron(), QStringLiteral("chevron.down"));
    EXPECT_EQ(one.headerHint(), QStringLiteral("Show waveform settings"));
    model->setExpandedWaveforms({1});
    EXPECT_EQ(one.chevron(), QStringLiteral("chevron.up"));
    EXPECT_EQ(one.headerHint(), QStringLiteral("Hide waveform settings"));
    EXPECT_FALSE(band(2).expanded());

    // Switching the band off leaves the expansion alone.
    one.toggleVisible();
    // The band was hidden further up, so the first toggle shows it and the second hides it again.
    // The expansion set to {1} has to survive both.
    EXPECT_TRUE(model->waveformVisible());
    one.toggleVisible();
    EXPECT_FALSE(model->waveformVisible());
    EXPECT_TRUE(one.expanded());

    // The badge: band 1 has data with plug-in samples, band 2 with its own flag.
    EXPECT_FALSE(one.hasData());
    EXPECT_FALSE(band(2).hasData());
    model->loadPluginCache(samples(), 100, 0, 2);
    // The badges are independent: samples on band 2 leave band 1 without data.
    EXPECT_FALSE(one.hasData());
    EXPECT_TRUE(band(2).hasData());
    model->loadPluginCache(samples(), 100, 0, 1);
    EXPECT_TRUE(one.hasData());

    // Include in Learn changes nothing else.
    model->setWaveformVisible(true);
    // The two toggles above left the band hidden, so it was shown again first. Otherwise
    // bandVisible and settingsEnabled would be false whatever this switch did.
    one.toggleInLearn();
    EXPECT_FALSE(model->waveform1InLearn());
    EXPECT_FALSE(one.inLearn());
    EXPECT_TRUE(one.bandVisible());
    EXPECT_TRUE(one.settingsEnabled());
    EXPECT_EQ(band(2).learnSwitchLabel(), QStringLiteral("Include waveform 2 in Learn"));
}

TEST_F(ConsoleCardsControllerTest, SwapButtonFollowsTheReportedBottomEdge) {
    QSignalSpy moves(card, &WaveformCardController::swapButtonYChanged);
    // The view test puts the button's centre 16 below its top and the middle of the gap 5 below
    // panel 1. The top is therefore at bottom + 5 - 16, which is bottom - 11, and the bottom
    // counts as 0 until one is reported.
    EXPECT_EQ(card->swapButtonY(), -11) << "11 above the stack before the first report";
    card->reportSwapLine(120);
    EXPECT_EQ(card->swapButtonY(), 109);
    card->reportSwapLine(0);
    // Taking the 0 would throw the button back to -11, above the stack.
    EXPECT_EQ(card->swapButtonY(), 109) << "a report of 0 is ignored";
    card->reportSwapLine(260.5);
    EXPECT_EQ(card->swapButtonY(), 249.5);
    // One signal each for 120 and 260.5; the ignored 0 sends none.
    EXPECT_EQ(moves.count(), 2);
}

TEST_F(ConsoleCardsControllerTest, SwapButtonExchangesTheBands) {
    // Only band 2 gets samples, so band 1 still shows the simulation and the swap has something to
    // exchange.
    model->loadPluginCache(samples(), 100, 0, 2);
    ASSERT_EQ(model->dataSource(), DataSource::simulation);
    card->swapBands();
    EXPECT_EQ(model->dataSource(), DataSource::plugin);
    // Band 1's simulated waveform does not count as data once it is swapped into band 2.
    EXPECT_FALSE(model->waveform2HasData());
    EXPECT_TRUE(card->clearEnabled());
}

TEST_F(ConsoleCardsControllerTest, OneActiveColourTargetAtATime) {
    ColorRowPresenter& band1Row = *band(1).colorRow();
    ColorRowPresenter& playheadRow = *card->playheadColorRow();
    EXPECT_EQ(band1Row.target(), Target::waveform);
    EXPECT_EQ(band(2).colorRow()->target(), Target::waveform2);
    EXPECT_EQ(playheadRow.target(), Target::playhead);

    // Everything a row shows about its panel follows from the one active flag, so hint, symbol,
    // colours and outline are checked together and have to change together.
    auto expectLook = [](const ColorRowPresenter& row, bool active) {
        EXPECT_EQ(row.active(), active);
        EXPECT_EQ(row.hint(), active ? QStringLiteral("Close color picker")
                                     : QStringLiteral("Open color picker"));
        EXPECT_EQ(row.symbol(),
                  active ? QStringLiteral("eyedropper.halffull") : QStringLiteral("eyedropper"));
        EXPECT_EQ(row.symbolColor(), active ? ProTheme::accent() : ProTheme::textSecondary());
        EXPECT_EQ(row.outlineWidth(), active ? 2 : 1);
        EXPECT_EQ(row.outlineColor(),
                  active ? ProTheme::accent() : QColor::fromRgbF(1, 1, 1, 0.2f));
    };
    expectLook(band1Row, false);

    band1Row.togglePanel();
    EXPECT_EQ(model->activeColorTarget(), Target::waveform);
    expectLook(band1Row, true);
    // The model holds a single optional target, so opening this panel closes band 1's without a
    // call on band1Row.
    playheadRow.togglePanel();
    EXPECT_EQ(model->activeColorTarget(), Target::playhead);
    expectLook(band1Row, false);
    expectLook(playheadRow, true);

    // A preset beside the open panel of the same target: the colour at once, the flag kept.
    playheadRow.pickPreset(2);
    EXPECT_EQ(model->playheadColor(), (SrgbColor{0.196, 0.843, 0.294, 1}));
    EXPECT_EQ(model->activeColorTarget(), Target::playhead);
    // Picking a preset on a row whose panel is closed neither opens it nor closes the playhead's.
    band1Row.pickPreset(3);
    EXPECT_EQ(model->waveformColor(), (SrgbColor{1, 1, 1, 1}));
    EXPECT_EQ(model->activeColorTarget(), Target::playhead);
    band(2).colorRow()->pickPreset(1);
    EXPECT_EQ(model->waveform2Color(), (SrgbColor{0.196, 0.843, 0.294, 1}));
    // Presets count from 0, so 3 is the last and 4 is one past the end. The pick is ignored and
    // the white from preset 3 stays.
    band1Row.pickPreset(4);  // out of the list
    EXPECT_EQ(model->waveformColor(), (SrgbColor{1, 1, 1, 1}));

    // Toggling the row that is already active leaves no target at all.
    playheadRow.togglePanel();
    EXPECT_EQ(model->activeColorTarget(), std::nullopt);
    expectLook(playheadRow, false);

    // The presets as listed, the first ones being the model's defaults.
    EXPECT_EQ(ColorRowPresenter::waveformPresets().front(), (SrgbColor{0.255, 0.412, 0.882, 1}));
    EXPECT_EQ(ColorRowPresenter::playheadPresets().front(), (SrgbColor{1.0, 0.18, 0.18, 1}));
    EXPECT_EQ(playheadRow.presets().size(), 4);
}

// A screen reader lists the console's controls by name: no two of the cards' rows, swatches,
// colour buttons and switches share one, and each says what it belongs to.
TEST_F(ConsoleCardsControllerTest, EveryRowAndSwitchOfTheCardsHasADistinctName) {
    // The second string only identifies the control in a failure message.
    std::vector<std::pair<QString, QString>> named;  // {name, what it is}
    auto addRow = [&](const SliderRowPresenter* row) {
        named.emplace_back(row->accessibleName(), row->label());
    };
    auto addColour = [&](const ColorRowPresenter* row) {
        for (const QString& preset : row->presetNames()) named.emplace_back(preset, row->label());
        named.emplace_back(row->panelButtonName(), row->label());
    };
    for (SliderRowPresenter* row :
         {card->lookaheadRow(), card->playheadPositionRow(), card->playheadWidthRow(),
          card->outlineRow(), card->backgroundRow(), timecode->verticalPositionRow(),
          timecode->horizontalPositionRow(), timecode->sizeRow(), timecode->backgroundRow()})
        addRow(row);
    addColour(card->playheadColorRow());
    // Both panels use the same row labels, so a name without its band number would turn up twice
    // here.
    for (int slot : {1, 2}) {
        BandPanelPresenter& panel = band(slot);
        for (SliderRowPresenter* row :
             {panel.verticalPositionRow(), panel.heightRow(), panel.amplitudeRow()})
            addRow(row);
        addColour(panel.colorRow());
        named.emplace_back(panel.visibilitySwitchLabel(), QStringLiteral("visibility"));
        named.emplace_back(panel.learnSwitchLabel(), QStringLiteral("learn"));
        named.emplace_back(panel.nameFieldName(), QStringLiteral("name"));
    }
    std::set<QString> seen;
    for (const auto& [name, what] : named) {
        EXPECT_FALSE(name.isEmpty()) << what.toStdString();
        // insert reports false in .second when the name is already in the set, which is how a
        // duplicate is found.
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name.toStdString();
    }

    // Distinct names could still be wrong ones, so samples of each pattern are fixed. Labels
    // repeated between cards get a prefix: "Background" becomes "Waveform background", while
    // "Lookahead" occurs once and stays as it is.
    const std::pair<QString, const char*> exact[] = {
        {band(1).verticalPositionRow()->accessibleName(), "Waveform 1 vertical position"},
        {band(2).amplitudeRow()->accessibleName(), "Waveform 2 amplitude"},
        {timecode->verticalPositionRow()->accessibleName(), "Timecode vertical position"},
        {card->backgroundRow()->accessibleName(), "Waveform background"},
        {card->lookaheadRow()->accessibleName(), "Lookahead"},
        {band(2).visibilitySwitchLabel(), "Show waveform 2"},
        {band(1).colorRow()->presetNames().front(), "Waveform 1 color preset 1"},
        {band(2).colorRow()->panelButtonName(), "Open color picker for waveform 2 color"},
        {card->playheadColorRow()->panelButtonName(), "Open color picker for playhead"},
    };
    for (const auto& [name, expected] : exact) EXPECT_EQ(name, QString::fromUtf8(expected));

    // The button's name follows its hint when the panel opens.
    band(2).colorRow()->togglePanel();
    // The loop above collected only the names of closed panels, so the open form is checked here.
    EXPECT_EQ(band(2).colorRow()->panelButtonName(),
              QStringLiteral("Close color picker for waveform 2 color"));
}

TEST_F(ConsoleCardsControllerTest, WaveformCardRows) {
    struct Case {
        SliderRowPresenter* row;
        const char* label;
        double from, to, step;
        double value;
        const char* readout;
    };
    // The readouts do not share one rule. Outline rounds: 0.005 is 0.5% and shows 1%. Vertical
    // position truncates: 0.867 shows 86%. Height shows its place within the range, not the raw
    // value: (0.082 - 0.05) / (0.5 - 0.05) is about 0.071, so 7%. A step of 0 marks a continuous
    // slider.
    const Case cases[] = {
        {card->lookaheadRow(), "Lookahead", 5, 15, 0.5, 9, "9.0 s"},
        {card->playheadPositionRow(), "Playhead pos.", 0.25, 0.5, 0, 0.25, "25%"},
        {card->playheadWidthRow(), "Playhead width", 0.5, 3.0, 0.1, 1.0, "1.0\u00d7"},
        {card->outlineRow(), "Outline", 0, 1, 0, 0.005, "1%"},
        {card->backgroundRow(), "Background", 0, 0.6, 0, 0.6, "60%"},
        {band(1).verticalPositionRow(), "Vertical position", 0, 1, 0, 0.867, "86%"},
        {band(1).heightRow(), "Height", 0.05, 0.5, 0, 0.082, "7%"},
        {band(2).amplitudeRow(), "Amplitude", 0.25, 10, 0.05, 10, "10.0\u00d7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SliderRowPresenter& row = *c.row;
        EXPECT_EQ(row.label(), QString::fromUtf8(c.label));
        EXPECT_EQ(row.from(), c.from);
        EXPECT_EQ(row.to(), c.to);
        EXPECT_EQ(row.step(), c.step);
        EXPECT_TRUE(row.detents().isEmpty());
        QSignalSpy changed(&row, &SliderRowPresenter::valueChanged);
        row.setValue(c.value);
        // Exactly one signal per write: the row must not announce its own change and then the
        // model's as well.
        EXPECT_EQ(changed.count(), 1) << "the model tells the row";
        EXPECT_EQ(row.value(), c.value);
        EXPECT_EQ(row.readout(), QString::fromUtf8(c.readout));
    }
    // The loop reads the values back from the rows alone; these two show that they reached the
    // model.
    EXPECT_EQ(model->lookaheadSeconds(), 9);
    EXPECT_EQ(model->waveform2Gain(), 10);

    // Accessibility: a twentieth on Outline, the step on Lookahead, held at the bound.
    card->outlineRow()->setValue(0.5);
    // Outline has step 0, so a twentieth of its range is used instead: 0.5 + (1 - 0) / 20 = 0.55.
    card->outlineRow()->increment();
    EXPECT_DOUBLE_EQ(model->waveformOutline(), 0.55);
    card->lookaheadRow()->increment();
    EXPECT_EQ(model->lookaheadSeconds(), 9.5);
    model->setLookaheadSeconds(15);
    card->lookaheadRow()->increment();
    // A full step would give 15.5, beyond the row's upper end, so the value stays at 15.
    EXPECT_EQ(model->lookaheadSeconds(), 15);
    card->lookaheadRow()->decrement();
    EXPECT_EQ(model->lookaheadSeconds(), 14.5);
}

TEST_F(ConsoleCardsControllerTest, TimecodeCard) {
    // The launch values' readouts.
    EXPECT_EQ(timecode->verticalPositionRow()->readout(), QStringLiteral("5%"));
    EXPECT_EQ(timecode->horizontalPositionRow()->readout(), QStringLiteral("14%"));
    EXPECT_EQ(timecode->sizeRow()->readout(), QStringLiteral("25%"));
    EXPECT_EQ(timecode->backgroundRow()->readout(), QStringLiteral("0 %"));
    // The middle is the only detent. The sliders of the waveform card checked above have none.
    EXPECT_EQ(timecode->horizontalPositionRow()->detents(), QList<qreal>{0.5});
    EXPECT_TRUE(timecode->verticalPositionRow()->detents().isEmpty());
    EXPECT_EQ(timecode->backgroundRow()->step(), 0.01);
    EXPECT_EQ(timecode->sizeRow()->from(), 0.02);
    EXPECT_EQ(timecode->sizeRow()->to(), 0.42);
    // The size readout is the place within 0.02 to 0.42. A height of 0.01 lies below that range,
    // and (0.01 - 0.02) / 0.40 is -2.5%, shown as -2%. The readout is not held at 0.
    model->setTcHeight(0.01);
    EXPECT_EQ(timecode->sizeRow()->readout(), QStringLiteral("-2%"));
    model->setTcCenterY(0.29);
    model->setTcBackground(0.29);
    // The same 0.29 reads differently on the two rows. In doubles 0.29 * 100 comes out just under
    // 29, so truncating gives 28 here, while the background row rounds to 29.
    EXPECT_EQ(timecode->verticalPositionRow()->readout(), QStringLiteral("28%"));
    EXPECT_EQ(timecode->backgroundRow()->readout(), QStringLiteral("29 %"));

    // Header: the expansion through the console's flag action, the symbol by the switch.
    EXPECT_TRUE(timecode->expanded());
    EXPECT_EQ(timecode->chevron(), QStringLiteral("chevron.up"));
    EXPECT_EQ(timecode->headerHint(), QStringLiteral("Hide timecode settings"));
    EXPECT_EQ(timecode->symbolTint(), ProTheme::textPrimary());
    QSignalSpy expanded(timecode, &TimecodeCardController::expandedChanged);
    // Expansion is kept in the model, so the chevron and the hint have to follow from there, with
    // one signal for one toggle.
    timecode->toggleExpanded();
    EXPECT_FALSE(model->tcCardExpanded());
    EXPECT_EQ(timecode->chevron(), QStringLiteral("chevron.down"));
    EXPECT_EQ(timecode->headerHint(), QStringLiteral("Show timecode settings"));
    EXPECT_EQ(expanded.count(), 1);

    // Off while collapsed: stays collapsed; the symbol turns secondary.
    timecode->toggleTimecode();
    // The switch and the expansion are separate flags: turning the timecode off does not touch the
    // collapsed state set above.
    EXPECT_FALSE(model->tcEnabled());
    EXPECT_FALSE(timecode->timecodeOn());
    EXPECT_FALSE(timecode->expanded());
    EXPECT_EQ(timecode->symbolTint(), ProTheme::textSecondary());
    timecode->toggleTimecode();
    EXPECT_TRUE(model->tcEnabled());
}

}  // namespace
}  // namespace qv::ui
