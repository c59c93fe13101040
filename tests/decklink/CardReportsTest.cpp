// The card layer's French diagnostic reports on simulated devices.

#include <gtest/gtest.h>

#include <regex>

#include "tests/decklink/CardTestSupport.h"

namespace qv::test {
namespace {

using card::fourCC;
using CardReportsTest = SimulatedCardTest;

// Three devices with different gaps show which lines the report drops and which it fills with a
// placeholder. A missing model name becomes "(inconnu)" and an empty mode name "?", while an unset
// keying flag removes its line. The mode section depends on the output interface: the capture-only
// device has none, and the device with an empty mode list keeps the bare heading. Devices are
// numbered from 1 in this text, whereas the calls that take an index count from 0.
TEST_F(CardReportsTest, EnumerationListsEveryDeviceWithItsModes) {
    card::SimulatedDeviceSpec capture;
    capture.modelName = std::nullopt;
    capture.intAttributes[card::kAttrVideoIOSupport] = card::kVideoIOCapture;
    capture.flagAttributes[card::kAttrInternalKeying] = true;
    capture.hasOutput = false;
    card::SimulatedDeviceSpec playback;
    playback.modelName = "Carte A";
    playback.flagAttributes.erase(card::kAttrInternalKeying);
    // The last two fields are frame duration and time scale, and the printed rate is scale over
    // duration to two decimals: 24000 / 1001 gives 23.98 and 50000 / 1000 gives 50.00. A duration
    // of 0 must print 0.00 and not be divided by.
    playback.output.modes = {
        {fourCC("23ps"), "1080p23.98", 1920, 1080, 1001, 24000},
        {fourCC("hp50"), "", 1280, 720, 1000, 50000},
        {fourCC("Hp25"), "sans cadence", 1920, 1080, 0, 25000},
    };
    card::SimulatedDeviceSpec bare;
    bare.modelName = "Carte B";
    // Without the attribute interface, playback, capture and keying cannot be read, so the report
    // omits those lines and does not print "non" for them.
    bare.hasAttributes = false;
    bare.output.modes = {};
    install({capture, playback, bare});

    EXPECT_EQ(takeText(dl_enumerate_devices_report()),
              "-- Device #1 : (inconnu)\n"
              "   Playback : non | Capture : oui\n"
              "   Internal keyer : oui\n"
              "-- Device #2 : Carte A\n"
              "   Playback : oui | Capture : non\n"
              "   Modes de sortie :\n"
              "     - 1080p23.98  (1920x1080 @ 23.98 fps)\n"
              "     - ?  (1280x720 @ 50.00 fps)\n"
              "     - sans cadence  (1920x1080 @ 0.00 fps)\n"
              "-- Device #3 : Carte B\n"
              "   Modes de sortie :\n"
              "Total : 3 peripherique(s).\n");
}

// Missing facts show in three ways: an absent preroll gets its own sentence, an absent flag drops
// its line, and an absent attribute interface replaces the whole report. An index past the last
// device also yields a text, not null.
TEST_F(CardReportsTest, CapabilitiesShowWhatTheAttributesTell) {
    card::SimulatedDeviceSpec full = smallDevice(3);
    full.intAttributes[card::kAttrDeviceBus] = card::kBusThunderbolt;
    full.flagAttributes[card::kAttrReferenceInput] = true;
    card::SimulatedDeviceSpec sparse = smallDevice(std::nullopt);
    // A bus value without a known name keeps its line and reads "inconnu". It is the empty flag
    // map below that removes the idle and genlock lines.
    sparse.intAttributes[card::kAttrDeviceBus] = 42;
    sparse.flagAttributes = {};
    card::SimulatedDeviceSpec noAttributes = smallDevice();
    noAttributes.hasAttributes = false;
    install({full, sparse, noAttributes});

    EXPECT_EQ(takeText(dl_output_capabilities(0)),
              "  Preroll MINIMUM exige par la carte : 3 frame(s)\n"
              "  Idle output (geler la derniere image au lieu du noir) : OUI\n"
              "  Bus : Thunderbolt\n"
              "  Entree de reference (genlock) : OUI\n");
    EXPECT_EQ(takeText(dl_output_capabilities(1)),
              "  Preroll minimum : non renseigne par cette carte\n"
              "  Bus : inconnu\n");
    EXPECT_EQ(takeText(dl_output_capabilities(2)), "IDeckLinkProfileAttributes indisponible.\n");
    EXPECT_EQ(takeText(dl_output_capabilities(3)), "Aucun peripherique a cet index.\n");
}

TEST_F(CardReportsTest, ModeSupportTableHasEighteenRowsInModeOrder) {
    card::SimulatedDeviceSpec spec;
    spec.output.refusedBgraModes = {fourCC("4k60")};
    spec.output.modes.pop_back();  // no 2160p60 at all
    spec.output.modes.pop_back();  // nor 2160p59.94
    // Putting 2160p60 back leaves 2160p59.94 as the one mode taken away. The absent mode reads NON
    // in both columns, while the refused BGRA format costs 2160p60 only the first.
    spec.output.modes.push_back({fourCC("4k60"), "2160p60", 3840, 2160, 1000, 60000});
    card::SimulatedDeviceSpec noOutput;
    noOutput.hasOutput = false;
    install({spec, noOutput});

    std::string table = takeText(dl_output_mode_support_report(0));
    std::vector<std::string> lines;
    // Only text closed by a newline becomes a line, so the count of 20 also proves that the last
    // row ends with one.
    for (size_t at = 0, end; (end = table.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(table.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 20u) << table;
    EXPECT_EQ(lines[0], "Mode          8-bit BGRA (RGB 4:4:4)   8-bit YUV (4:2:2)");
    EXPECT_EQ(lines[1], "------------  ----------------------   -----------------");
    EXPECT_EQ(lines[2], "1080p23.98    oui                      oui");
    EXPECT_EQ(lines[10], "720p50        oui                      oui");
    EXPECT_EQ(lines[18], "2160p59.94    NON                      NON");
    EXPECT_EQ(lines[19], "2160p60       NON                      oui");

    EXPECT_TRUE(dl_output_supports_mode(0, DLMode2160p25));
    // The plain yes or no follows the BGRA column: 2160p60 is false although its YUV cell says
    // oui. A device without output and an index out of range are both false too, and only the
    // report texts below tell them apart.
    EXPECT_FALSE(dl_output_supports_mode(0, DLMode2160p60));
    EXPECT_FALSE(dl_output_supports_mode(1, DLMode1080p25));
    EXPECT_FALSE(dl_output_supports_mode(2, DLMode1080p25));
    EXPECT_EQ(takeText(dl_output_mode_support_report(1)), "Interface de sortie indisponible.\n");
    EXPECT_EQ(takeText(dl_output_mode_support_report(2)),
              "Aucun peripherique de sortie a cet index.\n");
}

TEST_F(CardReportsTest, ColourConfigurationReport) {
    card::SimulatedDeviceSpec spec;
    // Assigning the whole map discards any defaults of the spec, so a setting listed in neither
    // map is unreadable and prints "non supporte / illisible". An unnamed colour value still shows
    // its hexadecimal form after a "?".
    spec.intConfig = {{card::kConfigColourSpaceSource, card::kColourRec2020},
                      {card::kConfigColourSpaceDestination, 0x12345678},
                      {card::kConfigVideoConversionMode, 7},
                      {card::kConfigIdleOperation, card::kIdleHoldLastFrame}};
    // A flag that is present and false must read "non", which is a different answer from the
    // absent 4:4:4 flag.
    spec.flagConfig = {{card::kConfigRec2020Output, true}, {card::kConfigSmpteLevelA, false}};
    card::SimulatedDeviceSpec noConfiguration;
    noConfiguration.hasConfiguration = false;
    install({spec, noConfiguration});

    EXPECT_EQ(takeText(dl_output_colour_config_report(0)),
              "conversion couleur SOURCE       = Rec.2020 (0x32303230)\n"
              "conversion couleur DESTINATION  = ? (0x12345678)\n"
              "sortie signalee Rec.2020        = OUI\n"
              "sortie SDI 4:4:4 (RGB)          : non supporte / illisible\n"
              "3G-SDI niveau A                 = non\n"
              "mode de conversion video (vocm) = 7\n"
              "connexion de sortie (vocn)      : non supporte / illisible\n"
              "idle operation (voio)           = 1818322529\n");
    EXPECT_EQ(takeText(dl_output_colour_config_report(1)),
              "IDeckLinkConfiguration indisponible sur cette carte.\n");
    EXPECT_EQ(takeText(dl_output_colour_config_report(2)), "Aucun peripherique a cet index.\n");
}

TEST_F(CardReportsTest, ColourSpaceNames) {
    struct Case {
        int64_t value;
        const char* text;
    };
    const Case cases[] = {{card::kColourRec601, "Rec.601 (0x72363031)"},
                          {card::kColourRec709, "Rec.709 (0x72373039)"},
                          {card::kColourP3D65, "P3-D65 (0x50334436)"},
                          {card::kColourDolbyVision, "DolbyVision (0x446f5669)"},
                          {card::kColourNone, "aucun (desactive) (0x4e636f6c)"}};
    for (const Case& c : cases) {
        card::SimulatedDeviceSpec spec;
        spec.intConfig = {{card::kConfigColourSpaceSource, c.value}};
        // Installing again replaces the previous runtime, so device 0 is a fresh card holding just
        // this case's value.
        install({spec});
        std::string report = takeText(dl_output_colour_config_report(0));
        // Only the first line is compared, since the other settings are absent from this spec and
        // do not matter here.
        EXPECT_EQ(report.substr(0, report.find('\n')),
                  std::string("conversion couleur SOURCE       = ") + c.text);
    }
}

// The four devices cover the outcomes of a trial write: accepted, ignored, refused and not
// supported. An ignored write is told from an accepted one by the value staying unchanged, and a
// refused one by the failure of SetFlag itself.
TEST_F(CardReportsTest, LowLatencyProbeRestoresTheValueItFound) {
    card::SimulatedDeviceSpec active;
    active.flagConfig = {{card::kConfigLowLatencyOutput, true}};
    card::SimulatedDeviceSpec ignoring;
    ignoring.ignoredConfigWrites = {card::kConfigLowLatencyOutput};
    card::SimulatedDeviceSpec refusing;
    refusing.refusedConfigWrites = {card::kConfigLowLatencyOutput};
    card::SimulatedDeviceSpec unsupported;
    unsupported.flagConfig = {};
    install({active, ignoring, refusing, unsupported});

    EXPECT_EQ(takeText(dl_output_low_latency_probe(0)),
              "bmdDeckLinkConfigLowLatencyVideoOutput : SUPPORTE, actuellement ACTIF\n"
              "  ecriture ACCEPTEE\n");
    // The probe writes to a live setting, so the card must end with the value it had before; here
    // that is true.
    EXPECT_EQ(runtime_->device(0).configFlag(card::kConfigLowLatencyOutput), true);
    EXPECT_EQ(takeText(dl_output_low_latency_probe(1)),
              "bmdDeckLinkConfigLowLatencyVideoOutput : SUPPORTE, actuellement inactif\n"
              "  ecriture REFUSEE (valeur inchangee)\n");
    EXPECT_EQ(takeText(dl_output_low_latency_probe(2)),
              "bmdDeckLinkConfigLowLatencyVideoOutput : SUPPORTE, actuellement inactif\n"
              "  ecriture REFUSEE (SetFlag a echoue)\n");
    EXPECT_EQ(takeText(dl_output_low_latency_probe(3)),
              "bmdDeckLinkConfigLowLatencyVideoOutput : NON SUPPORTE sur cette carte\n");
    EXPECT_EQ(takeText(dl_output_low_latency_probe(4)), "Aucun peripherique a cet index.\n");

    // Setting does not need a readable flag first: device 3 has just been reported as unsupported,
    // yet the write succeeds and creates the value. A refused write and a missing device both
    // return false.
    EXPECT_TRUE(dl_output_set_low_latency(3, true));
    EXPECT_EQ(runtime_->device(3).configFlag(card::kConfigLowLatencyOutput), true);
    EXPECT_FALSE(dl_output_set_low_latency(2, true));
    EXPECT_FALSE(dl_output_set_low_latency(4, true));
}

TEST_F(CardReportsTest, SpeedProbeReadsTheCardClocksAndCounters) {
    install({smallDevice(2)});
    DLOutput* output = dl_output_start(0, DLMode1080p25);
    ASSERT_NE(output, nullptr);
    card().setStreamTime(1000);
    // One completion of each kind shows that the counters stay apart: late 1, dropped 1 and
    // flushed 1, with the flushed frame counted in neither of the first two.
    card().completeNext(card::kFrameDisplayedLate);
    card().completeNext(card::kFrameDropped);
    card().completeNext(card::kFrameFlushed);
    std::string probe = takeText(dl_output_speed_probe(output));
    // The match must cover the whole text. The hardware clock is the one number the test does not
    // set, so any digits are accepted there.
    EXPECT_TRUE(
        std::regex_match(probe, std::regex("  heure du flux = 1000 \\| vitesse LUE = 1\n"
                                           "  horloge materielle = [0-9]+\n"
                                           "  frames encore en file = 2\n"
                                           "  lecture programmee active = OUI\n"
                                           "  en retard / droppees : 1 / 1\n"
                                           "  ScheduledPlaybackHasStopped recu : 0 fois \\| "
                                           "frames purgees \\(flushed\\) : 1\n")))
        << probe;
    // A frozen output can still be probed, and its speed then reads 0.
    ASSERT_TRUE(dl_output_freeze(output));
    EXPECT_NE(takeText(dl_output_speed_probe(output)).find("vitesse LUE = 0\n"), std::string::npos);
    dl_output_stop(output);
}

}  // namespace
}  // namespace qv::test
