// The card layer's French diagnostic reports. They run on the calling thread, take no lock of an
// output, and read its counters one at a time (each value is consistent, not the set).

#include <cinttypes>
#include <cstdio>
#include <string>

#include "app/decklink/CardLayer.h"
#include "app/decklink/CardRuntimeProvider.h"
#include "app/decklink/DLOutput.h"
#include "app/decklink/DeckLinkOutput.h"

using namespace qv::card;
using qv::dl::allocatedText;
using qv::dl::defaultDoubleText;

namespace {

// Lower case for both answers. yesNoUpper below raises only the positive one, so an enabled option
// stands out in a column of "non".
const char* yesNo(bool value) { return value ? "oui" : "non"; }
const char* yesNoUpper(bool value) { return value ? "OUI" : "non"; }

// A value outside the listed cases keeps the name "?", and the raw number follows in hexadecimal
// whatever the name, so a setting unknown to this switch can still be told apart from another.
std::string colourSpaceText(int64_t value) {
    const char* name = "?";
    switch (value) {
        case kColourRec601:
            name = "Rec.601";
            break;
        case kColourRec709:
            name = "Rec.709";
            break;
        case kColourRec2020:
            name = "Rec.2020";
            break;
        case kColourP3D65:
            name = "P3-D65";
            break;
        case kColourDolbyVision:
            name = "DolbyVision";
            break;
        case kColourNone:
            name = "aucun (desactive)";
            break;
        default:
            break;
    }
    // The longest result is 4 characters of prefix, 16 digits, a closing bracket and the
    // terminator, 22 bytes in all, so 32 is enough for any 64-bit value.
    char hex[32];
    // The cast matches the unsigned format. A negative value therefore prints as its two's
    // complement, -1 as 0xffffffffffffffff.
    std::snprintf(hex, sizeof hex, " (0x%" PRIx64 ")", uint64_t(value));
    return std::string(name) + hex;
}

// Rounds for display only: 60000 / 1001 = 59.94005... becomes "59.94". A number too long for the
// buffer would be cut by snprintf, not written past its end.
std::string twoDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Appends to the caller's text, and adds nothing, not even the heading, when the output gives no
// mode iterator. A device without a mode list thus keeps the rest of its entry.
void appendModes(std::string& text, CardOutput& output) {
    std::unique_ptr<DisplayModeIterator> iterator;
    if (!succeeded(output.displayModeIterator(&iterator)) || !iterator) return;
    text += "   Modes de sortie :\n";
    // A null mode marks the end of the list. A mode whose name or rate cannot be read still gets
    // its line, with "?" or 0.00 in that place.
    while (auto mode = iterator->next()) {
        std::string name;
        if (!succeeded(mode->name(&name))) name = "?";
        int64_t duration = 0, scale = 0;
        double fps = 0.0;
        // The rate is ticks per second over ticks per frame: scale 60000 and duration 1001 give
        // 59.94. The zero test protects the division and leaves the rate at 0.
        if (succeeded(mode->frameRate(&duration, &scale)) && duration != 0) {
            fps = double(scale) / double(duration);
        }
        text += "     - " + name + "  (" + std::to_string(mode->width()) + "x" +
                std::to_string(mode->height()) + " @ " + twoDecimals(fps) + " fps)\n";
    }
}

// Returns null exactly when it has written a reason into refusal, and leaves refusal alone on
// success. Callers can therefore test the pointer and hand the text straight back as their report.
std::shared_ptr<CardConfiguration> configurationAt(int32_t deviceIndex, std::string& refusal) {
    auto device = qv::dl::playbackDeviceAtIndex(deviceIndex);
    if (!device) {
        refusal = "Aucun peripherique a cet index.\n";
        return nullptr;
    }
    std::shared_ptr<CardConfiguration> configuration;
    if (!succeeded(device->configuration(&configuration)) || !configuration) {
        refusal = "IDeckLinkConfiguration indisponible sur cette carte.\n";
        return nullptr;
    }
    return configuration;
}

}  // namespace

// Reads only what the object already holds and asks nothing of the card, unlike speedProbeReport.
std::string DLOutput::status() const {
    std::string text = "Sortie DeckLink : ";
    text += running_ ? "active (free-running)" : "arrêtée";
    text += "\n  Résolution : " + std::to_string(width_) + "x" + std::to_string(height_) + "\n";
    // Zero in either field gives a rate of 0 instead of a division by zero. With a scale of 25000
    // and a duration of 1000 the rate is 25.
    double fps =
        timeScale_ != 0 && frameDuration_ != 0 ? double(timeScale_) / double(frameDuration_) : 0.0;
    text += "  Cadence : " + defaultDoubleText(fps) + " fps\n";
    text += "  Frames programmées : " + std::to_string(scheduledCount_.load()) + "\n";
    text += "  En retard / droppées : " + std::to_string(lateCount_.load()) + " / " +
            std::to_string(droppedCount_.load()) + "\n";
    text += "  Échecs de programmation : " + std::to_string(scheduleFailureCount_.load()) + "\n";
    // Loaded once, so the count tested against zero is the same one used as the divisor below,
    // even if the callback adds a sample in between.
    uint64_t samples = leadSamples_.load();
    if (samples > 0) {
        // The average is the sum over the count: 12.0 over 4 samples gives 3 frames. The block is
        // left out before the first sample, when there is no average to give. The preroll is
        // widened to a signed type before 1 is subtracted, so 5 prints 4 and 0 would print -1, not
        // a huge wrapped number.
        text += "  AVANCE RÉELLE (remplissage -> sortie) : moy " +
                defaultDoubleText(leadSum_.load() / double(samples)) + " img | min " +
                defaultDoubleText(leadMin_.load()) + " | max " +
                defaultDoubleText(leadMax_.load()) +
                "  [preroll actif=" + std::to_string(prerollFrames_) +
                ", donc attendu preroll-1 = " + std::to_string(int64_t(prerollFrames_) - 1) + "]\n";
    }
    return text;
}

// Each query to the card stands alone: one that fails loses its own line and the next is still
// tried. The object's own counters come last, outside the test on output_, so they are reported
// even when there is no card output to ask.
std::string DLOutput::speedProbeReport() {
    std::string text;
    if (output_) {
        int64_t streamTime = 0;
        double speed = 0.0;
        // The stream time comes back in units of timeScale_ per second: at a scale of 25000, a
        // value of 50000 is two seconds. The clock query below passes the same scale, so the two
        // times printed share a unit.
        if (succeeded(output_->scheduledStreamTime(timeScale_, &streamTime, &speed))) {
            text += "  heure du flux = " + std::to_string(streamTime) +
                    " | vitesse LUE = " + defaultDoubleText(speed) + "\n";
        }
        // The call fills three values, but only the hardware time is printed; the other two
        // variables exist to receive their results.
        int64_t hardwareTime = 0, timeInFrame = 0, ticksPerFrame = 0;
        if (succeeded(output_->hardwareReferenceClock(timeScale_, &hardwareTime, &timeInFrame,
                                                      &ticksPerFrame))) {
            text += "  horloge materielle = " + std::to_string(hardwareTime) + "\n";
        }
        uint32_t buffered = 0;
        if (succeeded(output_->bufferedVideoFrameCount(&buffered))) {
            text += "  frames encore en file = " + std::to_string(buffered) + "\n";
        }
        bool playing = false;
        if (succeeded(output_->isScheduledPlaybackRunning(&playing))) {
            text +=
                std::string("  lecture programmee active = ") + (playing ? "OUI" : "NON") + "\n";
        }
    }
    text += "  en retard / droppees : " + std::to_string(lateCount_.load()) + " / " +
            std::to_string(droppedCount_.load()) + "\n";
    text += "  ScheduledPlaybackHasStopped recu : " + std::to_string(playbackStoppedCount_.load()) +
            " fois | frames purgees (flushed) : " + std::to_string(flushedCount_.load()) + "\n";
    return text;
}

extern "C" {

// Walks every device the iterator yields, capture-only ones included, and numbers them from 1.
// That number is not the deviceIndex of the other functions, which select among playback devices.
char* dl_enumerate_devices_report(void) {
    auto iterator = qv::currentCardRuntime()->makeDeviceIterator();
    // No iterator means the runtime could not be reached. A runtime that is present but lists no
    // device passes this test and gets the separate message at the end.
    if (!iterator) {
        return allocatedText(
            "DeckLink : framework introuvable.\n"
            "-> Le runtime Blackmagic Desktop Video n'est pas installe "
            "(/Library/Frameworks/DeckLinkAPI.framework absent).\n"
            "   Installe Desktop Video pour detecter les peripheriques (ex. UltraStudio Monitor "
            "3G).\n");
    }
    std::string text;
    int count = 0;
    while (auto device = iterator->next()) {
        ++count;
        std::string name;
        if (!succeeded(device->modelName(&name))) name = "(inconnu)";
        text += "-- Device #" + std::to_string(count) + " : " + name + "\n";
        std::shared_ptr<CardAttributes> attributes;
        // Attributes and output are asked for separately, so a device that refuses one still
        // reports the other, and its name line is already written.
        if (succeeded(device->attributes(&attributes)) && attributes) {
            int64_t io = 0;
            if (succeeded(attributes->getInt(kAttrVideoIOSupport, &io))) {
                // The attribute is a set of bits, tested one by one: any nonzero result of the
                // mask converts to true, and a device that does both prints "oui" twice.
                text += std::string("   Playback : ") + yesNo(io & kVideoIOPlayback) +
                        " | Capture : " + yesNo(io & kVideoIOCapture) + "\n";
            }
            bool keyer = false;
            if (succeeded(attributes->getFlag(kAttrInternalKeying, &keyer))) {
                text += std::string("   Internal keyer : ") + yesNo(keyer) + "\n";
            }
        }
        // A device that offers no output interface is not an error here; it just has no mode list.
        std::shared_ptr<CardOutput> output;
        if (succeeded(device->output(&output)) && output) appendModes(text, *output);
    }
    if (count > 0) {
        text += "Total : " + std::to_string(count) + " peripherique(s).\n";
    } else {
        text +=
            "DeckLink : 0 peripherique detecte (framework present mais aucune carte "
            "connectee).\n";
    }
    return allocatedText(text);
}

// An attribute that cannot be read loses its line, except the preroll, for which the report says
// so explicitly. A missing line therefore means "not reported by the card", not "non".
char* dl_output_capabilities(int32_t deviceIndex) {
    auto device = qv::dl::playbackDeviceAtIndex(deviceIndex);
    if (!device) return allocatedText("Aucun peripherique a cet index.\n");
    std::shared_ptr<CardAttributes> attributes;
    if (!succeeded(device->attributes(&attributes)) || !attributes) {
        return allocatedText("IDeckLinkProfileAttributes indisponible.\n");
    }
    std::string text;
    int64_t preroll = 0;
    if (succeeded(attributes->getInt(kAttrMinimumPrerollFrames, &preroll))) {
        text += "  Preroll MINIMUM exige par la carte : " + std::to_string(preroll) + " frame(s)\n";
    } else {
        text += "  Preroll minimum : non renseigne par cette carte\n";
    }
    // Shared by the idle-output and reference-input queries. Each prints it only after its own
    // read succeeded, so the first answer is never shown for the second.
    bool flag = false;
    if (succeeded(attributes->getFlag(kAttrIdleOutput, &flag))) {
        text += std::string("  Idle output (geler la derniere image au lieu du noir) : ") +
                yesNoUpper(flag) + "\n";
    }
    int64_t bus = 0;
    if (succeeded(attributes->getInt(kAttrDeviceBus, &bus))) {
        // The chain ends in "inconnu", so a bus type outside the three known ones still gets a
        // line.
        const char* name = bus == kBusPci           ? "PCIe"
                           : bus == kBusUsb         ? "USB"
                           : bus == kBusThunderbolt ? "Thunderbolt"
                                                    : "inconnu";
        text += std::string("  Bus : ") + name + "\n";
    }
    if (succeeded(attributes->getFlag(kAttrReferenceInput, &flag))) {
        text += std::string("  Entree de reference (genlock) : ") + yesNoUpper(flag) + "\n";
    }
    return allocatedText(text);
}

// Builds one row per mode by asking the card twice, once for each pixel format. The device and its
// output are obtained once, before the table, and either one missing replaces the whole table with
// a single sentence.
char* dl_output_mode_support_report(int32_t deviceIndex) {
    auto device = qv::dl::playbackDeviceAtIndex(deviceIndex);
    if (!device) return allocatedText("Aucun peripherique de sortie a cet index.\n");
    std::shared_ptr<CardOutput> output;
    if (!succeeded(device->output(&output)) || !output) {
        return allocatedText("Interface de sortie indisponible.\n");
    }
    std::string text =
        "Mode          8-bit BGRA (RGB 4:4:4)   8-bit YUV (4:2:2)\n"
        "------------  ----------------------   -----------------\n";
    // Casting the counter relies on the DLDisplayMode values running from 0 to kDLDisplayModeCount
    // - 1 without gaps. A mode added to the enumeration is picked up here through that count and
    // needs its label in modeInfo.
    for (uint32_t value = 0; value < kDLDisplayModeCount; ++value) {
        auto mode = DLDisplayMode(value);
        char line[128];
        // The widths follow the header above: 12 and 22 characters plus gaps, 43 in a full row
        // with its newline. A label over 12 characters is not cut; it pushes its row's other
        // columns to the right.
        std::snprintf(line, sizeof line, "%-12s  %-22s   %s\n", qv::dl::modeInfo(mode).label,
                      qv::dl::modeSupported(*output, mode, kPixelFormatBgra8) ? "oui" : "NON",
                      qv::dl::modeSupported(*output, mode, kPixelFormatYuv422_8) ? "oui" : "NON");
        text += line;
    }
    return allocatedText(text);
}

char* dl_output_colour_config_report(int32_t deviceIndex) {
    std::string refusal;
    auto configuration = configurationAt(deviceIndex, refusal);
    if (!configuration) return allocatedText(refusal);
    // Says both how an item is read and how it is shown: flag goes through getFlag, the other two
    // through getInt, as a named colour space or a plain number.
    enum class Form { colourSpace, flag, decimal };
    struct Item {
        const char* label;
        FourCC id;
        Form form;
    };
    // The labels are padded to one width so that the values line up. A new setting needs only a
    // row here, with the form that matches its type on the card.
    static constexpr Item kItems[] = {
        {"conversion couleur SOURCE      ", kConfigColourSpaceSource, Form::colourSpace},
        {"conversion couleur DESTINATION ", kConfigColourSpaceDestination, Form::colourSpace},
        {"sortie signalee Rec.2020       ", kConfigRec2020Output, Form::flag},
        {"sortie SDI 4:4:4 (RGB)         ", kConfig444SdiOutput, Form::flag},
        {"3G-SDI niveau A                ", kConfigSmpteLevelA, Form::flag},
        {"mode de conversion video (vocm)", kConfigVideoConversionMode, Form::decimal},
        {"connexion de sortie (vocn)     ", kConfigOutputConnection, Form::decimal},
        {"idle operation (voio)          ", kConfigIdleOperation, Form::decimal},
    };
    std::string text;
    for (const Item& item : kItems) {
        text += item.label;
        std::string value;
        bool read = false;
        // The value is formatted even after a failed read, from the zero or false default; the
        // read result then decides whether it is printed.
        if (item.form == Form::flag) {
            bool flag = false;
            read = succeeded(configuration->getFlag(item.id, &flag));
            value = yesNoUpper(flag);
        } else {
            int64_t number = 0;
            read = succeeded(configuration->getInt(item.id, &number));
            value =
                item.form == Form::colourSpace ? colourSpaceText(number) : std::to_string(number);
        }
        text += read ? " = " + value + "\n" : std::string(" : non supporte / illisible\n");
    }
    return allocatedText(text);
}

// A missing device, an unavailable configuration and a refused write all answer false, and the
// refusal text is dropped. The write is attempted only once a configuration has been obtained.
bool dl_output_set_low_latency(int32_t deviceIndex, bool enabled) {
    std::string refusal;
    auto configuration = configurationAt(deviceIndex, refusal);
    return configuration && succeeded(configuration->setFlag(kConfigLowLatencyOutput, enabled));
}

// Tests whether the setting can really be changed: it writes the opposite of the current value,
// reads it back, then restores the first value. The card's setting is thus altered for a moment
// during the call.
char* dl_output_low_latency_probe(int32_t deviceIndex) {
    std::string refusal;
    auto configuration = configurationAt(deviceIndex, refusal);
    if (!configuration) return allocatedText(refusal);
    bool initial = false;
    if (!succeeded(configuration->getFlag(kConfigLowLatencyOutput, &initial))) {
        return allocatedText(
            "bmdDeckLinkConfigLowLatencyVideoOutput : NON SUPPORTE sur cette "
            "carte\n");
    }
    std::string text = std::string(
                           "bmdDeckLinkConfigLowLatencyVideoOutput : SUPPORTE, "
                           "actuellement ") +
                       (initial ? "ACTIF" : "inactif") + "\n";
    // The opposite value is needed because writing the current one would prove nothing. Starting
    // from inactive, wanted is true, and reading back true gives "ACCEPTEE", false "REFUSEE".
    const bool wanted = !initial;
    if (!succeeded(configuration->setFlag(kConfigLowLatencyOutput, wanted))) {
        text += "  ecriture REFUSEE (SetFlag a echoue)\n";
        return allocatedText(text);
    }
    bool readBack = false;
    if (!succeeded(configuration->getFlag(kConfigLowLatencyOutput, &readBack))) readBack = false;
    text += std::string("  ecriture ") +
            (readBack == wanted ? "ACCEPTEE" : "REFUSEE (valeur inchangee)") + "\n";
    // Reached whether or not the value changed, so the probe asks for the initial setting again in
    // both cases.
    configuration->setFlag(kConfigLowLatencyOutput, initial);
    return allocatedText(text);
}

// A null handle gives a sentence, not a null pointer, so the caller prints and frees the result in
// the same way.
char* dl_output_status(DLOutput* output) {
    if (!output) return allocatedText("Sortie DeckLink : handle invalide.\n");
    return allocatedText(output->status());
}

char* dl_output_speed_probe(DLOutput* output) {
    if (!output) return allocatedText("handle invalide\n");
    return allocatedText(output->speedProbeReport());
}

}  // extern "C"
