// The native card layer on a stepped simulated card: the test completes frames and sets the
// card's stream time.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "tests/decklink/CardTestSupport.h"

namespace qv::test {
namespace {

using card::fourCC;
using card::kFrameCompleted;
using card::kFrameDisplayedLate;
using card::kFrameDropped;
using card::kFrameFlushed;

// Drives the card layer through its C functions against a simulated card and checks what reaches
// the card, the counters, the status texts and the last error. A test installs devices, starts an
// output, which schedules its preroll frames, and then completes frames by hand; each completion
// makes the layer refill the frame and schedule it for the next free slot. Slots are 1000
// stream-time units apart in the 1080p25 mode that the running outputs use. Freezing, flushing and
// speed changes act on that same cycle. Outputs are stopped before their test ends, while the
// providers they call still exist.
std::vector<int64_t> displayTimes(card::SimulatedCardOutput& output) {
    std::vector<int64_t> times;
    for (const auto& entry : output.scheduled()) times.push_back(entry.displayTime);
    return times;
}

struct Stats {
    uint64_t late = 0, dropped = 0, flushed = 0, bufferFailures = 0, rebases = 0;
};

// Gathers the five counters in one call. All the out parameters have the same type, so the
// compiler cannot catch two that are swapped: their order here must follow dl_output_frame_stats.
Stats stats(DLOutput* output) {
    Stats s;
    dl_output_frame_stats(output, &s.late, &s.dropped, &s.flushed, &s.bufferFailures, &s.rebases);
    return s;
}

// A provider that writes a running number into the first byte of every frame it fills.
struct CountingProvider {
    int calls = 0;
    // `context` is the pointer given to dl_output_set_provider, so the provider has to live until
    // the output is stopped. The number is cut to one byte and would wrap at 256, far above the
    // few fills made here.
    static void fill(void* context, void* bytes, int32_t, int32_t, int32_t) {
        auto* self = static_cast<CountingProvider*>(context);
        static_cast<uint8_t*>(bytes)[0] = uint8_t(++self->calls);
    }
};

TEST(CardLayerWithoutRuntime, AnswersNoDeviceAndTheFrameworkReport) {
    installCardRuntime(nullptr);
    // -1 means that there is no runtime at all, as opposed to 0 for a runtime without devices.
    // Starting an output in this state gives the same error as an index that does not exist.
    EXPECT_EQ(dl_device_count(), -1);
    EXPECT_EQ(takeText(dl_device_name(0)), "<null>");
    EXPECT_EQ(dl_output_start(0, DLMode1080p25), nullptr);
    EXPECT_EQ(lastError(), "aucun peripherique de sortie a l'index 0");
    EXPECT_EQ(takeText(dl_enumerate_devices_report()),
              "DeckLink : framework introuvable.\n"
              "-> Le runtime Blackmagic Desktop Video n'est pas installe "
              "(/Library/Frameworks/DeckLinkAPI.framework absent).\n"
              "   Installe Desktop Video pour detecter les peripheriques (ex. UltraStudio "
              "Monitor 3G).\n");
    EXPECT_FALSE(dl_output_supports_mode(0, DLMode1080p25));
}

using CardLayerTest = SimulatedCardTest;

TEST_F(CardLayerTest, CountsPlaybackDevicesOnlyAndReadsTheirNames) {
    card::SimulatedDeviceSpec captureOnly = smallDevice();
    captureOnly.modelName = "Capture";
    captureOnly.intAttributes[card::kAttrVideoIOSupport] = card::kVideoIOCapture;
    card::SimulatedDeviceSpec noAttributes = smallDevice();
    noAttributes.modelName = "Sans attributs";
    // A device whose attributes cannot be read still counts as a playback device; only one that
    // states it is capture-only is left out.
    noAttributes.hasAttributes = false;
    card::SimulatedDeviceSpec unnamed = smallDevice();
    unnamed.modelName = std::nullopt;
    card::SimulatedDeviceSpec emptyName = smallDevice();
    emptyName.modelName = "";
    install({captureOnly, noAttributes, unnamed, emptyName});

    // Four devices are installed and the capture one is skipped, so indexes 0, 1 and 2 stand for
    // noAttributes, unnamed and emptyName. Index 3 is past the end and, like a missing or empty
    // name, gives no text.
    EXPECT_EQ(dl_device_count(), 3);
    EXPECT_EQ(takeText(dl_device_name(0)), "Sans attributs");
    EXPECT_EQ(takeText(dl_device_name(1)), "<null>");
    EXPECT_EQ(takeText(dl_device_name(2)), "<null>");
    EXPECT_EQ(takeText(dl_device_name(3)), "<null>");

    // Index 0 opens the first playback device, not the capture one.
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    // card() counts all installed devices, the capture one included, while the layer's index
    // counts playback devices only. Output index 0 is therefore card(1).
    EXPECT_FALSE(card(0).isEnabled());
    EXPECT_TRUE(card(1).isEnabled());
    dl_output_stop(output);
}

TEST_F(CardLayerTest, EmptyRuntimeHasNoDevice) {
    install({});
    EXPECT_EQ(dl_device_count(), 0);
    EXPECT_EQ(takeText(dl_enumerate_devices_report()),
              "DeckLink : 0 peripherique detecte (framework present mais aucune carte "
              "connectee).\n");
}

TEST_F(CardLayerTest, PrerollIsTheCardMinimumButNeverBelowTwo) {
    struct Case {
        std::optional<int64_t> minimum;
        uint32_t preroll;
    };
    // The preroll is the larger of 2 and the card's minimum, and an absent minimum counts as none:
    // absent, 0 and 1 give 2, while 3 and 5 are taken as they are.
    for (Case c : {Case{std::nullopt, 2}, Case{0, 2}, Case{1, 2}, Case{3, 3}, Case{5, 5}}) {
        SCOPED_TRACE(c.minimum ? std::to_string(*c.minimum) : "absent");
        install({smallDevice(c.minimum)});
        DLOutput* output = dl_output_start(0, DLMode1080p25);
        ASSERT_NE(output, nullptr) << lastError();
        EXPECT_EQ(dl_output_active_preroll(output), c.preroll);
        std::vector<int64_t> expected;
        // Starting fills the slots from 0 without a gap: a preroll of 3 gives display times 0,
        // 1000 and 2000.
        for (uint32_t slot = 0; slot < c.preroll; ++slot) expected.push_back(slot * 1000);
        EXPECT_EQ(displayTimes(card()), expected);
        EXPECT_TRUE(card().isPlaying());
        EXPECT_EQ(card().speed(), 1.0);
        dl_output_stop(output);
        // Stopping must undo all that starting did: close the output, remove the callback and
        // release each pool frame. The next case installs a new card.
        EXPECT_FALSE(card().isEnabled());
        EXPECT_FALSE(card().hasCallback());
        EXPECT_EQ(card().liveFrameCount(), 0);
    }
}

TEST_F(CardLayerTest, ModeAboveTheTableOpens1080p25) {
    install({smallDevice()});
    // A mode value outside the known ones is not an error: it falls back to 1080p25 and the output
    // opens.
    DLOutput* output = dl_output_start(0, DLDisplayMode(18));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(card().enabledMode(), fourCC("Hp25"));
    dl_output_stop(output);
}

TEST_F(CardLayerTest, FailedStartsReportTheirReasonAndLeaveTheCardClean) {
    using SpecChange = std::function<void(card::SimulatedDeviceSpec&)>;
    using CardFault = std::function<void(card::SimulatedCardOutput&)>;
    struct Case {
        const char* name;
        SpecChange spec;
        CardFault fault;
        DLDisplayMode mode;
        int32_t index;
        std::string error;
    };
    const Case cases[] = {
        {"no such device", nullptr, nullptr, DLMode1080p25, 1,
         "aucun peripherique de sortie a l'index 1"},
        {"no output interface", [](auto& spec) { spec.hasOutput = false; }, nullptr, DLMode1080p25,
         0, "IID_IDeckLinkOutput indisponible (HRESULT -2)"},
        {"refused with a proposal",
         [](auto& spec) {
             // A mode code packs four ASCII characters into 32 bits, first character highest:
             // "4k25" is 0x346B3235 and "Hp25" is 0x48703235, the two values in the expected
             // error.
             spec.output.refusedBgraModes = {fourCC("4k25")};
             spec.output.proposedMode = fourCC("Hp25");
         },
         nullptr, DLMode2160p25, 0,
         "mode 0x346B3235 refuse en 8-bit BGRA (HRESULT 0, supported=0, propose 0x48703235)"},
        {"not listed, nothing proposed", nullptr, nullptr, DLMode720p60, 0,
         "mode 0x68703630 refuse en 8-bit BGRA (HRESULT 0, supported=0, propose 0x69756E6B)"},
        {"unreadable cadence",
         [](auto& spec) {
             // The last two numbers are the cadence. A slot of 1000 units at 25000 units a second
             // makes 25 fps; with 0 as the slot length there is no cadence to work with, and the
             // start is refused.
             spec.output.modes = {{fourCC("Hp25"), "x", 1920, 4, 0, 25000}};
         },
         nullptr, DLMode1080p25, 0, "dimensions/cadence illisibles pour ce mode"},
        {"enable refused", nullptr, [](auto& card) { card.setRefuseEnable(true); }, DLMode1080p25,
         0, "EnableVideoOutput a echoue (sortie deja ouverte par une autre app ?)"},
        {"callback refused", nullptr, [](auto& card) { card.setRefuseCallback(true); },
         DLMode1080p25, 0, "SetScheduledFrameCompletionCallback a echoue"},
        {"second frame refused", nullptr, [](auto& card) { card.setFrameCreationLimit(1); },
         DLMode1080p25, 0, "CreateVideoFrame a echoue (1920x4, 7680 octets/ligne)"},
        {"playback refused", nullptr, [](auto& card) { card.setRefuseStart(true); }, DLMode1080p25,
         0, "StartScheduledPlayback a echoue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card::SimulatedDeviceSpec spec = smallDevice();
        // Changes to the description must come before install, which builds the card from it.
        // Faults are set afterwards, because they act on the installed card.
        if (c.spec) c.spec(spec);
        install({spec});
        if (c.fault) c.fault(card());
        EXPECT_EQ(dl_output_start(c.index, c.mode), nullptr);
        // The text names the step that failed, so each case also proves that the start got as far
        // as that step and no further.
        EXPECT_EQ(lastError(), c.error);
        EXPECT_FALSE(card().isEnabled());
        EXPECT_FALSE(card().hasCallback());
        // Matters most for "second frame refused", where one frame had been created before the
        // failure: it must be released as well.
        EXPECT_EQ(card().liveFrameCount(), 0);
    }
}

TEST_F(CardLayerTest, SecondOutputOnABusyDeviceIsRefusedAndStartClearsTheError) {
    install({smallDevice()});
    DLOutput* first = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(first, nullptr);
    // This is the text for "no error recorded". It shows that a successful start leaves no reason
    // behind, which the restart below relies on to prove that the old error was cleared.
    EXPECT_EQ(lastError(), "raison inconnue");
    EXPECT_EQ(dl_output_start(0, DLMode1080p25), nullptr);
    EXPECT_EQ(lastError(), "EnableVideoOutput a echoue (sortie deja ouverte par une autre app ?)");
    // The refused second output must not have closed the first one.
    EXPECT_TRUE(card().isEnabled());
    // Both outputs address the same card, so the cleanup of the refused one must not remove the
    // callback that the first one still depends on.
    EXPECT_TRUE(card().hasCallback());
    dl_output_stop(first);
    DLOutput* again = dl_output_start(0, DLMode1080p25);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(lastError(), "raison inconnue");
    dl_output_stop(again);
}

TEST_F(CardLayerTest, TestPatternBarMovesEightColumnsPerSlotAndIsCutAtTheEdge) {
    install({smallDevice(2)});
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    auto barColumns = [](card::VideoFrame& frame) {
        // Only the first line of the frame is examined. Each pixel takes four bytes, so column x
        // starts at byte 4x. A first byte of 255 marks the bar; the background has 24 there, and
        // both are opaque.
        std::vector<uint8_t> row = firstRow(frame);
        std::vector<int> columns;
        for (int x = 0; x < 1920; ++x) {
            const uint8_t* pixel = &row[size_t(x) * 4];
            if (pixel[0] == 255) {
                EXPECT_EQ(pixel[1], 255);
                EXPECT_EQ(pixel[2], 255);
                EXPECT_EQ(pixel[3], 255);
                columns.push_back(x);
            } else {
                EXPECT_EQ(pixel[0], 24);
                EXPECT_EQ(pixel[3], 255);
            }
        }
        return columns;
    };
    auto range = [](int from, int to) {
        std::vector<int> columns;
        for (int x = from; x <= to; ++x) columns.push_back(x);
        return columns;
    };
    // Slot n's frame is the one scheduled at n × 1000.
    auto frameAtSlot = [&](int64_t slot) -> card::VideoFrame& {
        // Completed frames leave the scheduled list, so a slot can only be read while it is
        // waiting. Slots 0 and 1 are therefore checked before any completion.
        for (const auto& entry : card().scheduled()) {
            if (entry.displayTime == slot * 1000) return *entry.frame;
        }
        // ADD_FAILURE records the problem without leaving the lambda, which still has to return a
        // reference to some frame; the first scheduled one stands in.
        ADD_FAILURE() << "slot " << slot << " not scheduled";
        return *card().scheduled().front().frame;
    };
    // The bar is 12 columns wide and starts at 8 × slot, modulo the width of 1920. Slot 0 covers 0
    // to 11 and slot 1 covers 8 to 19.
    EXPECT_EQ(barColumns(frameAtSlot(0)), range(0, 11));
    EXPECT_EQ(barColumns(frameAtSlot(1)), range(8, 19));
    // Each completion refills its frame for the slot two further on.
    for (int i = 0; i < 238; ++i) ASSERT_TRUE(card().completeNext());
    // With a preroll of 2, the 238th completion schedules slot 239. Its bar starts at 239 × 8 =
    // 1912, so only 8 of the 12 columns fit and the rest is cut off, not wrapped. Slot 240 gives
    // 1920, which is column 0 again.
    EXPECT_EQ(barColumns(frameAtSlot(239)), range(1912, 1919));
    ASSERT_TRUE(card().completeNext());
    EXPECT_EQ(barColumns(frameAtSlot(240)), range(0, 11));
    dl_output_stop(output);
}

TEST_F(CardLayerTest, LeadIsMeasuredFromTwentyFiveAcceptedSamples) {
    install({smallDevice(3)});
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    // Completion i schedules slot 3 + i; a stream time s gives a lead of (3 + i) - s / 1000.
    int completion = 0;
    // Works backwards from the wanted lead to the stream time: for the first completion and a lead
    // of 2.0 that is (3 + 0 - 2) × 1000 = 1000, against slot 3 at 3000. `completion` also advances
    // for ignored samples, since their frames are scheduled like the others.
    auto completeWithLead = [&](double lead) {
        card().setStreamTime(int64_t((3 + completion - lead) * 1000));
        ASSERT_TRUE(card().completeNext());
        ++completion;
    };
    for (int i = 0; i < 20; ++i) completeWithLead(2.0);
    completeWithLead(3.5);   // beyond the preroll: ignored
    completeWithLead(-0.5);  // behind the card's clock: ignored
    for (int i = 0; i < 4; ++i) completeWithLead(1.5);
    // 20 + 4 accepted samples make 24, one short of the 25 needed, so the answer is still -1. Had
    // either of the two ignored samples been counted, a mean would appear here.
    EXPECT_EQ(dl_output_measured_lead(output), -1.0);
    completeWithLead(1.5);
    // (40 + 7.5) / 25 = 1.9. One more sample of 3.0 makes it 50.5 / 26 = 1.94231, the mean that
    // the status line prints.
    EXPECT_DOUBLE_EQ(dl_output_measured_lead(output), (20 * 2.0 + 5 * 1.5) / 25);
    completeWithLead(3.0);  // the preroll itself is accepted
    EXPECT_DOUBLE_EQ(dl_output_measured_lead(output), (20 * 2.0 + 5 * 1.5 + 3.0) / 26);
    std::string status = takeText(dl_output_status(output));
    EXPECT_NE(status.find("  AVANCE RÉELLE (remplissage -> sortie) : moy 1.94231 img | min 1.5 | "
                          "max 3  [preroll actif=3, donc attendu preroll-1 = 2]\n"),
              std::string::npos)
        << status;
    dl_output_stop(output);
}

TEST_F(CardLayerTest, StatusOfAFreshOutputHasNoLeadLine) {
    install({smallDevice(3)});
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    // The three frames counted are the preroll. With no accepted lead sample, the status leaves
    // the lead line out instead of printing an empty measurement.
    EXPECT_EQ(takeText(dl_output_status(output)),
              "Sortie DeckLink : active (free-running)\n"
              "  Résolution : 1920x4\n"
              "  Cadence : 25 fps\n"
              "  Frames programmées : 3\n"
              "  En retard / droppées : 0 / 0\n"
              "  Échecs de programmation : 0\n");
    dl_output_stop(output);
}

TEST_F(CardLayerTest, TwentyFiveLateOrDroppedInARowSkipOneSlot) {
    install({smallDevice(3)});
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    // A run broken by an on-time or a flushed completion starts again from zero.
    for (int i = 0; i < 24; ++i) card().completeNext(kFrameDisplayedLate);
    card().completeNext(kFrameCompleted);
    // Late and dropped completions alternate because both extend the same run. Here they make 24
    // in a row, and the flushed completion after them breaks the run one short of the limit.
    for (int i = 0; i < 24; ++i) card().completeNext(i % 2 ? kFrameDropped : kFrameDisplayedLate);
    card().completeNext(kFrameFlushed);
    EXPECT_EQ(stats(output).rebases, 0u);
    // Slots so far: 3 + 50 completions = 0 .. 52 scheduled.
    for (int i = 0; i < 24; ++i) card().completeNext(kFrameDropped);
    // 50 completions have filled the slots up to 52, and 24 more bring the last one to 76. The run
    // stands at 24, so no slot has been skipped yet.
    EXPECT_EQ(displayTimes(card()).back(), 76 * 1000);
    card().completeNext(kFrameDisplayedLate);
    // The 25th lands one slot later: 78, not 77.
    EXPECT_EQ(displayTimes(card()).back(), 78 * 1000);
    Stats s = stats(output);
    EXPECT_EQ(s.rebases, 1u);
    // Late: 24 from the first run, 12 from the alternating one and the final one, 37 in all.
    // Dropped: 12 from the alternating run and 24 from the last, 36 in all.
    EXPECT_EQ(s.late, 24u + 12u + 1u);
    EXPECT_EQ(s.dropped, 12u + 24u);
    EXPECT_EQ(s.flushed, 1u);
    // The run starts again: the next late frame takes the very next slot.
    card().completeNext(kFrameDisplayedLate);
    EXPECT_EQ(displayTimes(card()).back(), 79 * 1000);
    EXPECT_EQ(stats(output).rebases, 1u);
    dl_output_stop(output);
}

TEST_F(CardLayerTest, RefusedScheduleIsCountedAndItsSlotReused) {
    install({smallDevice(3)});
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    // The preroll holds slots 0 to 2. The first completion frees slot 0 but its frame is refused,
    // so the slot counter must not advance. The second frees slot 1 and takes slot 3, which leaves
    // 2000 and 3000; advancing after the refusal would have left a hole at 3000.
    card().failNextSchedules(1);
    card().completeNext();  // its frame is refused: slot 3 stays free
    card().completeNext();  // takes slot 3
    EXPECT_EQ(displayTimes(card()), (std::vector<int64_t>{2000, 3000}));
    // Starting from 7, a value that neither answer can have here, shows that the call really wrote
    // both results.
    uint32_t running = 7;
    uint64_t failures = 7;
    dl_output_health(output, &running, &failures);
    EXPECT_EQ(running, 1u);
    EXPECT_EQ(failures, 1u);
    dl_output_stop(output);
}

TEST_F(CardLayerTest, ProviderFillsFramesAndFailedBufferAccessIsCounted) {
    install({smallDevice(2)});
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    CountingProvider provider;
    // Set after the start, so the two preroll frames carry the test pattern and the provider's
    // first call comes with the first completion.
    dl_output_set_provider(output, &CountingProvider::fill, &provider);
    card().completeNext();
    EXPECT_EQ(provider.calls, 1);
    EXPECT_EQ(firstRow(*card().scheduled().back().frame)[0], 1);
    // Three different ways of getting no memory to write to. In each one the provider must not be
    // called, since there are no bytes to hand it, and the failure is counted.
    for (auto fault : {card::BufferFault::noBuffer, card::BufferFault::accessRefused,
                       card::BufferFault::noBytes}) {
        card().setBufferFault(fault);
        card().completeNext();
    }
    card().setBufferFault(card::BufferFault::none);
    EXPECT_EQ(provider.calls, 1);
    EXPECT_EQ(stats(output).bufferFailures, 3u);
    // Failed fills are still scheduled.
    EXPECT_EQ(displayTimes(card()), (std::vector<int64_t>{4000, 5000}));
    dl_output_stop(output);
}

TEST_F(CardLayerTest, FreezeHoldsThePictureAndUnfreezeResendsItWithAnEightLineTrace) {
    install({smallDevice(3)});
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    CountingProvider provider;
    dl_output_set_provider(output, &CountingProvider::fill, &provider);
    // The stream time is set before each completion because the layer reads the card's clock while
    // it handles one.
    card().setStreamTime(1000);
    card().completeNext();
    card().setStreamTime(2000);
    card().completeNext();
    ASSERT_EQ(provider.calls, 2);

    ASSERT_TRUE(dl_output_freeze(output)) << lastError();
    EXPECT_EQ(card().speed(), 0.0);
    // Freezing an output that is already frozen succeeds and changes nothing, so callers need not
    // keep track of the state themselves.
    EXPECT_TRUE(dl_output_freeze(output));
    EXPECT_EQ(card().speed(), 0.0);
    // While frozen a completed frame is refilled but not scheduled, and not counted.
    card().completeNext(kFrameDisplayedLate);
    EXPECT_EQ(provider.calls, 3);
    // Two completions keep three frames scheduled; the one completed during the freeze is held
    // back, which leaves two.
    EXPECT_EQ(card().scheduled().size(), 2u);
    EXPECT_EQ(stats(output).late, 0u);

    ASSERT_TRUE(dl_output_unfreeze_by_flush(output)) << lastError();
    // The pool goes out again from slot 0 with what it holds: no new fill.
    EXPECT_EQ(provider.calls, 3);
    // Unfreezing sends out the whole pool, including the frame held back during the freeze, and
    // numbers the slots from 0 again. The card's clock restarts with them, as the trace below
    // shows.
    EXPECT_EQ(displayTimes(card()), (std::vector<int64_t>{0, 1000, 2000}));
    EXPECT_EQ(card().speed(), 1.0);
    EXPECT_EQ(takeText(dl_output_take_resume_trace(output)), "");

    // The 7 is not a result the layer knows, and the trace words it like a flushed frame. The
    // ninth completion is there to show that the trace stops at eight lines.
    const uint32_t results[] = {
        kFrameCompleted, kFrameDisplayedLate, kFrameDropped,   kFrameFlushed,  7,
        kFrameCompleted, kFrameCompleted,     kFrameCompleted, kFrameCompleted};
    for (int i = 0; i < 9; ++i) {
        card().setStreamTime((i + 1) * 1000);
        card().completeNext(results[i]);
        if (i == 3) {
            // Taking gives nothing until all eight lines are there, and the attempt does not
            // disturb the recording. Reading the trace without taking it shows the partial text.
            EXPECT_EQ(takeText(dl_output_take_resume_trace(output)), "");
            EXPECT_NE(takeText(dl_output_resume_trace(output)), "");
        }
    }
    // Each line shows the slot that the completion is about to fill, not the one that just ended:
    // after a preroll of 3, completion 1 aims at 3000 and completion 8 at 10000, two slots ahead
    // of the clock each time.
    const std::string expected =
        "    #1 a l'heure    | horloge=1000 | prochaine visee=3000 | vitesse=1.0\n"
        "    #2 EN RETARD    | horloge=2000 | prochaine visee=4000 | vitesse=1.0\n"
        "    #3 DROPPEE      | horloge=3000 | prochaine visee=5000 | vitesse=1.0\n"
        "    #4 purgee       | horloge=4000 | prochaine visee=6000 | vitesse=1.0\n"
        "    #5 purgee       | horloge=5000 | prochaine visee=7000 | vitesse=1.0\n"
        "    #6 a l'heure    | horloge=6000 | prochaine visee=8000 | vitesse=1.0\n"
        "    #7 a l'heure    | horloge=7000 | prochaine visee=9000 | vitesse=1.0\n"
        "    #8 a l'heure    | horloge=8000 | prochaine visee=10000 | vitesse=1.0\n";
    // Reading leaves the trace in place, so the take that follows still gets the full text. Only a
    // take uses it up, and a second take gets an empty one.
    EXPECT_EQ(takeText(dl_output_resume_trace(output)), expected);
    EXPECT_EQ(takeText(dl_output_take_resume_trace(output)), expected);
    EXPECT_EQ(takeText(dl_output_take_resume_trace(output)), "");
    dl_output_stop(output);
}

// A provider that holds the card's callback thread until the test lets it go.
struct BlockingProvider {
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are guarded by `mutex`. `entered` tells the test that the callback is inside the
    // fill, and `released` lets it leave.
    bool entered = false, released = false;
    static void fill(void* context, void*, int32_t, int32_t, int32_t) {
        auto* self = static_cast<BlockingProvider*>(context);
        std::unique_lock lock(self->mutex);
        self->entered = true;
        self->changed.notify_all();
        // Waiting gives up the mutex, which is what lets the test lock it and set `released`. The
        // predicate guards against spurious wake-ups and makes later fills pass straight through,
        // since the flag stays set.
        self->changed.wait(lock, [&] { return self->released; });
    }
};

TEST_F(CardLayerTest, FlushLetsACompletionInFlightFinishBeforeItStopsTheCard) {
    install({smallDevice(2)});
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    BlockingProvider provider;
    dl_output_set_provider(output, &BlockingProvider::fill, &provider);
    // Completing a frame runs the fill on the calling thread, which the provider blocks, so it
    // needs a thread of its own.
    std::thread completion([&] { card().completeNext(); });
    {
        std::unique_lock lock(provider.mutex);
        // The flush may only be started once the callback is known to be inside the fill;
        // otherwise it could run before there is any completion in flight.
        provider.changed.wait(lock, [&] { return provider.entered; });
    }
    std::thread flusher([&] { EXPECT_TRUE(dl_output_flush(output)); });
    // Gives the flusher time to reach the flush while the callback is still held. The expected
    // schedule is the same if it comes later, so a slow machine does not make the test fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::lock_guard lock(provider.mutex);
        provider.released = true;
    }
    provider.changed.notify_all();
    // Both threads use the local provider and the output, so they must have ended before the
    // schedule is read and the output is stopped.
    completion.join();
    flusher.join();
    // Each pool frame is scheduled once, from slot 0.
    EXPECT_EQ(displayTimes(card()), (std::vector<int64_t>{0, 1000}));
    dl_output_stop(output);
}

TEST_F(CardLayerTest, FreezeAndFlushRefusals) {
    card::SimulatedDeviceSpec noIdleHold = smallDevice(2);
    // The card refuses the setting that would keep its last picture when idle. The freeze is then
    // turned down before the speed is touched, so playback goes on at 1.0.
    noIdleHold.refusedConfigWrites = {card::kConfigIdleOperation};
    install({noIdleHold});
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(dl_output_freeze(output));
    EXPECT_EQ(lastError(),
              "gel refuse : cette carte ne sait pas tenir sa derniere image au repos "
              "(BMDDeckLinkSupportsIdleOutput absent), le gel donnerait un ecran noir");
    EXPECT_EQ(card().speed(), 1.0);

    // A flush on a running output restarts it from slot 0 with fresh pattern fills.
    card().completeNext();
    // After one completion the card held 1000 and 2000. The flush empties it and schedules the
    // pool again at 0 and 1000.
    EXPECT_TRUE(dl_output_flush(output));
    EXPECT_EQ(displayTimes(card()), (std::vector<int64_t>{0, 1000}));
    EXPECT_EQ(takeText(dl_output_take_resume_trace(output)), "");

    // The flush stops the card before it starts it again, so a refused start leaves the output
    // open but not playing. The unfreeze and the speed change that follow are refused for that
    // reason, each with its own text.
    card().setRefuseStart(true);
    EXPECT_FALSE(dl_output_flush(output));
    EXPECT_EQ(lastError(), "StartScheduledPlayback a echoue apres la purge");
    EXPECT_FALSE(dl_output_unfreeze_by_flush(output));
    EXPECT_EQ(lastError(), "flush : la lecture programmee ne tourne pas");
    EXPECT_FALSE(dl_output_set_speed(output, 0.5));
    EXPECT_EQ(lastError(), "changement de vitesse sans lecture active");
    uint32_t running = 7;
    // Either out pointer may be null when the caller does not want that value.
    dl_output_health(output, &running, nullptr);
    EXPECT_EQ(running, 0u);
    dl_output_stop(output);
    EXPECT_FALSE(card().isEnabled());
}

TEST_F(CardLayerTest, SpeedChangeRefusals) {
    install({smallDevice(2)});
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    card().setStreamTimeFails(true);
    EXPECT_FALSE(dl_output_set_speed(output, 0.5));
    EXPECT_EQ(lastError(), "GetScheduledStreamTime a echoue avant le changement de vitesse");
    card().setStreamTimeFails(false);
    // The next refusal comes from the restart and not from a missing playback, which shows that
    // the failed clock reading above left the output running.
    card().setRefuseStart(true);
    EXPECT_FALSE(dl_output_set_speed(output, 0.5));
    EXPECT_EQ(lastError(), "StartScheduledPlayback(vitesse=0.50) a echoue (HRESULT -1)");
    // Freezing starts playback again at speed 0, so it meets the same refusal as a speed change.
    EXPECT_FALSE(dl_output_freeze(output));
    card().setRefuseStart(false);
    // The refused freeze left the output unfrozen, so the next freeze runs again.
    EXPECT_TRUE(dl_output_freeze(output));
    dl_output_stop(output);
}

TEST_F(CardLayerTest, StoppingAFrozenOutputUnfreezesFirst) {
    install({smallDevice(2)});
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    // A frozen card is still enabled, with playback held at speed 0 and its pool frames alive, so
    // stopping has as much to undo as on a running output.
    ASSERT_TRUE(dl_output_freeze(output));
    dl_output_stop(output);
    EXPECT_FALSE(card().isEnabled());
    EXPECT_FALSE(card().isPlaying());
    EXPECT_EQ(card().liveFrameCount(), 0);
}

TEST_F(CardLayerTest, NullHandleDoesNothing) {
    install({smallDevice()});
    dl_output_stop(nullptr);
    dl_output_set_provider(nullptr, &CountingProvider::fill, nullptr);
    EXPECT_EQ(dl_output_active_preroll(nullptr), 0u);
    EXPECT_EQ(dl_output_measured_lead(nullptr), -1.0);
    EXPECT_FALSE(dl_output_freeze(nullptr));
    EXPECT_FALSE(dl_output_unfreeze_by_flush(nullptr));
    EXPECT_FALSE(dl_output_flush(nullptr));
    EXPECT_FALSE(dl_output_set_speed(nullptr, 1.0));
    // With a null handle the out values are still written, as zeros, so a caller never reads
    // leftovers. The starting value of 7 makes that visible, here and for the five counters below.
    uint32_t running = 7;
    uint64_t failures = 7;
    dl_output_health(nullptr, &running, &failures);
    EXPECT_EQ(running, 0u);
    EXPECT_EQ(failures, 0u);
    dl_output_health(nullptr, nullptr, nullptr);
    uint64_t values[5] = {7, 7, 7, 7, 7};
    dl_output_frame_stats(nullptr, &values[0], &values[1], &values[2], &values[3], &values[4]);
    for (uint64_t v : values) EXPECT_EQ(v, 0u);
    // The text functions return real text for a null handle too, an empty trace or a message, so
    // callers can treat the result the same way in both cases.
    EXPECT_EQ(takeText(dl_output_take_resume_trace(nullptr)), "");
    EXPECT_EQ(takeText(dl_output_resume_trace(nullptr)), "");
    EXPECT_EQ(takeText(dl_output_status(nullptr)), "Sortie DeckLink : handle invalide.\n");
    EXPECT_EQ(takeText(dl_output_speed_probe(nullptr)), "handle invalide\n");
}

}  // namespace
}  // namespace qv::test
