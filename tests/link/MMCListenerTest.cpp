// The MIDI listener on a simulated port, without a port, and on the ALSA sequencer where the
// machine has one.

#include "app/link/MMCListener.h"

#include <alsa/asoundlib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/base/VirtualClock.h"
#include "platform/midi/SimulatedMidiInput.h"
#include "tests/link/LinkTestSupport.h"
#include "tests/link/MidiBytes.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;

// Tests only that the device exists, not that it may be opened.
bool machineHasSequencer() { return ::access("/dev/snd/seq", F_OK) == 0; }

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search resumes one character after the last match, so overlapping matches count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Each test starts with logging on and cleared logs. The tear-down installs fresh settings, so the
// logging switch does not carry over into tests that run later in the same process.
class MMCListenerTest : public ::testing::Test {
protected:
    VirtualClock clock;
    EventLog log;

    void SetUp() override { installLoggingSettings(); }
    void TearDown() override { EngineSettings::install(std::make_shared<InMemorySettings>()); }
};

TEST_F(MMCListenerTest, OpensItsPortAndDecodesWhatArrives) {
    auto input = std::make_unique<SimulatedMidiInput>();
    // The reference is taken before the input moves into the listener. The object itself stays
    // where it is, so the test can go on sending through it while the listener lives.
    SimulatedMidiInput& port = *input;
    MMCListener listener(log.events(), std::move(input), clock);
    EXPECT_TRUE(listener.hasPort());
    EXPECT_EQ(port.clientName(), "QuorvelleProMMC");
    EXPECT_EQ(port.portName(), "Quorvelle Pro");
    listener.noteMissingPort();
    EXPECT_EQ(occurrences(syncLogText(), "MIDI:"), 0u) << "a port is not noted";

    port.send(mmc(0x04));
    // Time code becomes seconds with the session's pull-down as it stands at that moment.
    listener.setSessionPullDown(true);
    port.send(locate(0, 0, 0, 1, 0));
    listener.setSessionPullDown(false);
    port.send(locate(0, 0, 0, 1, 0));
    EXPECT_THAT(log.lines, ElementsAre("wind 1", "locate 1.001", "locate 1.0"));
}

TEST_F(MMCListenerTest, StartsWithoutAPortWhenTheInputRefusesAndSaysSoOnce) {
    // The simulated input is built with an error, which it reports in place of opening a port. The
    // error's text must turn up in the log line.
    auto input = std::make_unique<SimulatedMidiInput>(Error{ENOENT, "no sequencer here"});
    MMCListener listener(log.events(), std::move(input), clock);
    EXPECT_FALSE(listener.hasPort());
    // The pull-down setting is kept even though no port can deliver time code.
    listener.setSessionPullDown(true);
    EXPECT_TRUE(listener.sessionPullDown());
    // Said when the application asks, after its launch has started the log afresh.
    EXPECT_EQ(occurrences(syncLogText(), "MIDI:"), 0u);
    listener.noteMissingPort();
    EXPECT_EQ(occurrences(syncLogText(), "MIDI: no port \"Quorvelle Pro\" (no sequencer here)"),
              1u);
}

TEST_F(MMCListenerTest, WithoutASequencerDeviceTheAlsaListenerStartsWithoutAPort) {
    // Needs a machine without the device, the reverse of the smoke test below, so on a given
    // machine one of the two is skipped.
    if (machineHasSequencer()) GTEST_SKIP() << "this machine has an ALSA sequencer";
    MMCListener listener(log.events());
    EXPECT_FALSE(listener.hasPort());
    listener.noteMissingPort();
    EXPECT_EQ(occurrences(syncLogText(), "MIDI: no port \"Quorvelle Pro\" (/dev/snd/seq: "), 1u);
}

// ---- ALSA smoke test ---------------------------------------------------------------------------

struct SeqCloser {
    // Lets a unique_ptr close the sequencer handle, also when an ASSERT leaves the test early.
    void operator()(snd_seq_t* seq) const { snd_seq_close(seq); }
};

// Our port's address, looked up by the client's and the port's names.
std::optional<snd_seq_addr_t> findPort(snd_seq_t* seq) {
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    // These macros take stack memory that lasts until the function returns, so nothing here has to
    // be freed.
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // Starting from -1 makes the first query return the first client; the port search below starts
    // the same way for each matching client.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        if (std::string(snd_seq_client_info_get_name(client)) != MMCListener::kClientName) continue;
        snd_seq_port_info_set_client(port, snd_seq_client_info_get_client(client));
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            if (std::string(snd_seq_port_info_get_name(port)) == MMCListener::kPortName) {
                // Returns a copy of the address, since the port information it points into
                // disappears with this function's stack frame.
                return *snd_seq_port_info_get_addr(port);
            }
        }
    }
    return std::nullopt;
}

TEST(MMCListenerAlsaTest, ReceivesMachineControlSentToItsSequencerPort) {
    if (!machineHasSequencer()) {
        GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq): smoke test not run";
    }
    // The callbacks may run on another thread and use these locals by reference. They are declared
    // before the listener, so the listener is destroyed first.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;  // guarded by mutex
    MidiEvents callbacks;
    callbacks.onWindEnd = [&] {
        std::lock_guard lock(mutex);
        events.push_back("windEnd");
        changed.notify_all();
    };
    callbacks.onLocate = [&](double seconds) {
        std::lock_guard lock(mutex);
        events.push_back("locate " + numberText(seconds));
        changed.notify_all();
    };
    MMCListener listener(callbacks);
    ASSERT_TRUE(listener.hasPort());

    snd_seq_t* raw = nullptr;
    ASSERT_GE(snd_seq_open(&raw, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
    std::unique_ptr<snd_seq_t, SeqCloser> sender(raw);
    snd_seq_set_client_name(raw, "QuorvelleSmokeTest");
    // The read capability marks a port that others receive from, which is what a sender offers.
    const int source = snd_seq_create_simple_port(raw, "out", SND_SEQ_PORT_CAP_READ,
                                                  SND_SEQ_PORT_TYPE_MIDI_GENERIC);
    ASSERT_GE(source, 0);
    const auto target = findPort(raw);
    ASSERT_TRUE(target) << "no port \"Quorvelle Pro\" of a client \"QuorvelleProMMC\"";

    // The event stores a pointer to the message bytes, not a copy, so the message must live until
    // the event has been sent at the end of the loop body.
    for (Bytes message : {mmc(0x01), locate(1, 1, 0, 0, 0)}) {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, source);
        snd_seq_ev_set_dest(&event, target->client, target->port);
        // Direct delivery bypasses the queue's scheduling, and the direct output call below needs
        // no separate flush.
        snd_seq_ev_set_direct(&event);
        snd_seq_ev_set_sysex(&event, message.size(), message.data());
        ASSERT_GE(snd_seq_event_output_direct(raw, &event), 0);
    }
    std::unique_lock lock(mutex);
    // The predicate guards against early wake-ups. After five seconds the test goes on, and the
    // comparison then shows which events did arrive.
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return events.size() >= 2; });
    EXPECT_THAT(events, ElementsAre("windEnd", "locate 3600.0"));
}

}  // namespace
}  // namespace qv::test
