#include "platform/midi/AlsaSequencerInput.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace qv {
namespace {

constexpr char kSequencerDevice[] = "/dev/snd/seq";
// Longest MIDI message other than system exclusive, with room to spare.
constexpr size_t kDecodeBytes = 16;

struct SeqCloser {
    void operator()(snd_seq_t* seq) const { snd_seq_close(seq); }
};
struct DecoderFree {
    void operator()(snd_midi_event_t* decoder) const { snd_midi_event_free(decoder); }
};

using SeqHandle = std::unique_ptr<snd_seq_t, SeqCloser>;
using DecoderHandle = std::unique_ptr<snd_midi_event_t, DecoderFree>;

Error alsaError(const std::string& what, int code) {
    return Error{-code, what + ": " + snd_strerror(code)};
}

}  // namespace

// Closing the sequencer deletes the port and the client.
struct AlsaSequencerInput::State {
    SeqHandle seq;
    DecoderHandle decoder;  // the reader thread only
    int wake = -1;          // eventfd, written once to stop the reader
    BytesHandler onBytes;
    std::thread reader;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (wake >= 0) ::close(wake);
    }

    void run();
    void deliver(const snd_seq_event_t& event);
};

AlsaSequencerInput::AlsaSequencerInput() = default;

AlsaSequencerInput::~AlsaSequencerInput() {
    if (!state_ || !state_->reader.joinable()) return;
    const uint64_t one = 1;
    // An eventfd write of 1 cannot fail short of a bug; the reader then leaves its poll.
    [[maybe_unused]] const auto written = ::write(state_->wake, &one, sizeof one);
    state_->reader.join();
}

Result<void> AlsaSequencerInput::open(const std::string& clientName, const std::string& portName,
                                      BytesHandler onBytes) {
    if (state_) return Error{EALREADY, "MIDI input already open"};
    // Checked first: the library reports a missing device on standard error as well.
    if (::access(kSequencerDevice, F_OK) != 0) {
        const int code = errno;
        return Error{code, std::string(kSequencerDevice) + ": " + std::strerror(code)};
    }
    auto state = std::make_unique<State>();
    snd_seq_t* seq = nullptr;
    if (const int rc = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
        rc < 0) {
        return alsaError("ALSA sequencer", rc);
    }
    state->seq.reset(seq);
    if (const int rc = snd_seq_set_client_name(seq, clientName.c_str()); rc < 0) {
        return alsaError("ALSA client \"" + clientName + "\"", rc);
    }
    const int port = snd_seq_create_simple_port(
        seq, portName.c_str(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0) return alsaError("ALSA port \"" + portName + "\"", port);
    snd_midi_event_t* decoder = nullptr;
    if (const int rc = snd_midi_event_new(kDecodeBytes, &decoder); rc < 0) {
        return alsaError("ALSA MIDI decoder", rc);
    }
    state->decoder.reset(decoder);
    // Every message with its status byte, so the bytes read the same whatever came before.
    snd_midi_event_no_status(decoder, 1);
    state->wake = ::eventfd(0, EFD_CLOEXEC);
    if (state->wake < 0) {
        const int code = errno;
        return Error{code, std::string("MIDI input eventfd: ") + std::strerror(code)};
    }
    state->onBytes = std::move(onBytes);
    state->reader = std::thread([s = state.get()] { s->run(); });
    state_ = std::move(state);
    return {};
}

void AlsaSequencerInput::State::run() {
    snd_seq_t* s = seq.get();
    const int count = snd_seq_poll_descriptors_count(s, POLLIN);
    std::vector<pollfd> fds(size_t(count > 0 ? count : 0) + 1);
    fds[0] = pollfd{wake, POLLIN, 0};
    if (count > 0) snd_seq_poll_descriptors(s, fds.data() + 1, unsigned(count), POLLIN);
    for (;;) {
        for (pollfd& fd : fds) fd.revents = 0;
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) return;
        for (;;) {
            snd_seq_event_t* event = nullptr;
            const int rc = snd_seq_event_input(s, &event);
            // -ENOSPC: the input queue overran and lost events; what follows is still good.
            if (rc == -ENOSPC) continue;
            if (rc < 0 || event == nullptr) break;
            deliver(*event);
        }
    }
}

void AlsaSequencerInput::State::deliver(const snd_seq_event_t& event) {
    if (event.type == SND_SEQ_EVENT_SYSEX) {
        // A long message may come in pieces; the bytes are handed on as they stand.
        const auto* bytes = static_cast<const uint8_t*>(event.data.ext.ptr);
        if (bytes != nullptr && event.data.ext.len > 0) onBytes({bytes, event.data.ext.len});
        return;
    }
    uint8_t bytes[kDecodeBytes];
    // Events that are not MIDI messages (subscriptions, port changes) give an error.
    const long size = snd_midi_event_decode(decoder.get(), bytes, sizeof bytes, &event);
    if (size > 0) onBytes({bytes, size_t(size)});
}

}  // namespace qv
