#!/usr/bin/python3
"""Stand-in for the Pro Tools scripting client "ptsl_learn".

Linux has no Pro Tools, so this program answers the client's command line against a simulated
session described by a JSON file whose path is in the environment variable
QUORVELLE_PTSL_SESSION. Without that variable it answers as the real client does when Pro Tools
is not running. Standard library only. See README.md beside this file for the session format.
"""

import argparse
import json
import math
import os
import signal
import struct
import subprocess
import sys
import time
from array import array

SESSION_ENV = "QUORVELLE_PTSL_SESSION"

EXIT_OK = 0
EXIT_FAILED = 1

NOT_RUNNING = "Pro Tools is not running. Open Pro Tools and try again."
UNREACHABLE = "Pro Tools' scripting service did not answer. Restart Pro Tools and try again."
NO_SESSION = "No session is open in Pro Tools."

DEFAULT_SAMPLE_RATE = 48000
MAX_SAMPLE_RATE = 768000
DEFAULT_BIT_DEPTH = 16
DEFAULT_CHANNELS = 2
DEFAULT_SPEED = 10.0
DEFAULT_CHUNK_SECONDS = 0.1


class Failure(Exception):
    """An operation that cannot be done; the message is the text after the "✗"."""


# ---- output ----------------------------------------------------------------------------------

def emit_bytes(data):
    sys.stdout.buffer.write(data)
    sys.stdout.buffer.flush()


def emit_line(text):
    emit_bytes(text.encode("utf-8") + b"\n")


def emit_json(obj):
    emit_line(json.dumps(obj, ensure_ascii=False, separators=(",", ":")))


def note(text):
    """A line on standard error."""
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


# ---- the simulated session -------------------------------------------------------------------

class Session:
    """What the client can see of Pro Tools: None when Pro Tools is not running."""

    def __init__(self, data):
        self.data = data
        fault = data.get("fault") or {}
        if isinstance(fault, str):
            fault = {"mode": fault}
        self.fault = fault
        self.fault_mode = fault.get("mode", "none")

    @property
    def is_open(self):
        return bool(self.data.get("open", True))

    @property
    def name(self):
        return str(self.data.get("name", "Untitled"))

    def whole_number(self, key, default, low, high, what):
        """A whole JSON number of the session in [low, high]; any other value is a Failure."""
        value = self.data.get(key, default)
        if (isinstance(value, bool) or not isinstance(value, (int, float)) or
                not math.isfinite(value) or value != int(value) or not low <= value <= high):
            raise Failure("The session's %s is not usable: %s." % (what, json.dumps(value)))
        return int(value)

    @property
    def sample_rate(self):
        return self.whole_number("sampleRate", DEFAULT_SAMPLE_RATE, 1, MAX_SAMPLE_RATE,
                                 "sample rate")

    @property
    def bit_depth(self):
        return self.whole_number("bitDepth", DEFAULT_BIT_DEPTH, 1, 64, "bit depth")

    @property
    def channels(self):
        return self.whole_number("channels", DEFAULT_CHANNELS, 1, 64, "channel count")

    def tracks(self):
        return list(self.data.get("tracks") or [])

    def buses(self):
        return list(self.data.get("buses") or [])

    def selection(self):
        timeline = self.data.get("timeline") or {}
        return timeline.get("selection")

    def bounce_settings(self):
        bounce = self.data.get("bounce") or {}
        speed = float(bounce.get("speed", DEFAULT_SPEED))
        chunk = float(bounce.get("chunkSeconds", DEFAULT_CHUNK_SECONDS))
        return speed, max(chunk, 0.001)

    def bus(self, name):
        for bus in self.buses():
            if bus.get("name") == name:
                return bus
        return None

    def track(self, name):
        for track in self.tracks():
            if track.get("name") == name:
                return track
        return None

    def track_audio(self, track):
        """A track plays its own regions, else what arrives on its input bus."""
        if "audio" in track:
            return track.get("audio") or []
        bus = self.bus(track.get("input"))
        return (bus or {}).get("audio") or []


def load_session():
    path = os.environ.get(SESSION_ENV, "")
    if not path:
        return None
    try:
        with open(path, "r", encoding="utf-8") as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        note("ptsl_learn: simulated session %s unreadable (%s): answering as without Pro Tools"
             % (path, e))
        return None
    if not isinstance(data, dict):
        note("ptsl_learn: simulated session %s is not a JSON object" % path)
        return None
    return Session(data)


# ---- fault modes -----------------------------------------------------------------------------

def note_pid(session, pid):
    """Adds a process id to the fault's "pidFile", so a test can check what is left running."""
    path = session.fault.get("pidFile")
    if path:
        with open(path, "a", encoding="utf-8") as f:
            f.write("%d\n" % pid)


def start_helper(session, seconds, own_session):
    """A helper process that inherits standard output and keeps it open for `seconds`."""
    helper = subprocess.Popen(
        [sys.executable, "-c", "import sys, time; time.sleep(float(sys.argv[1]))", str(seconds)],
        stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=own_session)
    note_pid(session, helper.pid)
    return helper


def start_fault(session):
    """Runs the fault of the session file that acts before any answer. Returns True when the
    operation should answer as an unreachable scripting service."""
    mode = session.fault_mode
    note_pid(session, os.getpid())
    if mode == "slow":
        if "helperSeconds" in session.fault:
            start_helper(session, float(session.fault["helperSeconds"]), own_session=False)
        time.sleep(float(session.fault.get("delaySeconds", 15.0)))
    elif mode == "grandchild":
        hold = float(session.fault.get("holdSeconds", 20.0))
        helper = start_helper(session, hold, own_session=True)
        note("ptsl_learn: helper process %d keeps standard output open" % helper.pid)
    elif mode == "huge":
        emit_filler(int(session.fault.get("sizeBytes", 32 * 1024 * 1024)))
    elif mode == "stderrFlood":
        emit_filler(int(session.fault.get("sizeBytes", 4 * 1024 * 1024)), sys.stderr.buffer)
    elif mode == "ignoreTerm":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    elif mode == "fail":
        scripted_failure(session.fault)
    elif mode == "endless" and not bouncing():
        hang()
    return mode == "unreachable"


def bouncing():
    return any(a == "--wav" or a.startswith("--wav=") for a in sys.argv[1:])


def hang():
    """Never answers and never ends by itself; SIGTERM still ends it."""
    while True:
        time.sleep(3600)


def scripted_failure(fault):
    """Prints the fault's "lines" as they are, each with a line feed (the last one without when
    "finalNewline" is false), on "stream" ("stdout" or "stderr"), then exits with "exitCode"."""
    stream = sys.stderr.buffer if fault.get("stream") == "stderr" else sys.stdout.buffer
    text = "\n".join(str(line) for line in fault.get("lines") or [])
    if fault.get("finalNewline", True) and fault.get("lines"):
        text += "\n"
    stream.write(text.encode("utf-8"))
    stream.flush()
    sys.exit(int(fault.get("exitCode", EXIT_FAILED)))


def emit_filler(size, stream=None):
    line = b"ptsl: " + b"." * 1017 + b"\n"  # 1 KiB lines that are not JSON
    out = stream or sys.stdout.buffer
    while size > 0:
        out.write(line[:size] if size < len(line) else line)
        size -= len(line)
    out.flush()


GARBAGE = (b"PTSL: connecting to localhost:31416\n"
           b"{\"reachable\": tru\n"
           b"\xff\xfe\xfd not text \x80\n"
           b"Traceback (most recent call last):\n")


def crash():
    sys.stdout.flush()
    os.kill(os.getpid(), signal.SIGKILL)


# ---- queries ---------------------------------------------------------------------------------

def answer_query(session, build, show=emit_json):
    """Prints what build(session) makes, or the session's fault instead."""
    if session is None:
        raise Failure(NOT_RUNNING)
    if start_fault(session):
        raise Failure(UNREACHABLE)
    mode = session.fault_mode
    if mode == "crash":
        crash()
    if mode == "garbage":
        emit_bytes(GARBAGE)
        return EXIT_OK
    show(build(session))
    return EXIT_OK


def show_lines(lines):
    for line in lines:
        emit_line(line)


def session_open(session):
    if session is None:
        emit_json({"reachable": False, "open": False, "error": NOT_RUNNING})
        return EXIT_OK
    if session.fault_mode == "unreachable":
        start_fault(session)
        emit_json({"reachable": False, "open": False, "error": UNREACHABLE})
        return EXIT_OK

    def build(s):
        if s.is_open:
            return {"reachable": True, "open": True, "name": s.name}
        return {"reachable": True, "open": False}

    return answer_query(session, build)


def require_open(session):
    if not session.is_open:
        raise Failure(NO_SESSION)


def list_tracks(session, as_json):
    def build(s):
        require_open(s)
        return {"type": "tracks",
                "list": [{"name": str(t.get("name", "")), "type": str(t.get("type", "TType_Audio"))}
                         for t in s.tracks()]}

    if as_json:
        return answer_query(session, build)
    return answer_query(session, lambda s: ["%s\t%s" % (t["name"], t["type"])
                                            for t in build(s)["list"]], show_lines)


def list_sources(session, as_json):
    def build(s):
        require_open(s)
        return {"type": "sources", "list": [str(b.get("name", "")) for b in s.buses()]}

    if as_json:
        return answer_query(session, build)
    return answer_query(session, lambda s: build(s)["list"], show_lines)


def check_selection(session):
    def build(s):
        require_open(s)
        sel = s.selection()
        if not sel:
            return {"hasSelection": False, "startSeconds": 0.0, "endSeconds": 0.0}
        start = float(sel.get("startSeconds", 0.0))
        end = float(sel.get("endSeconds", 0.0))
        return {"hasSelection": end > start, "startSeconds": start, "endSeconds": end}

    return answer_query(session, build)


# ---- audio -----------------------------------------------------------------------------------

def noise_value(frame):
    """Deterministic white noise in -1..1 from the session frame index, so a span sounds the same
    whichever bounce covers it."""
    x = (frame * 2654435761 + 0x9E3779B9) & 0xFFFFFFFF
    x ^= x >> 16
    x = (x * 0x45D9F3B) & 0xFFFFFFFF
    x ^= x >> 16
    return x / 2147483647.5 - 1.0


def render(regions, first_frame, count, rate):
    """Mono samples in -1..1 for session frames [first_frame, first_frame + count)."""
    out = [0.0] * count
    last_frame = first_frame + count
    for region in regions:
        kind = region.get("kind", "tone")
        if kind == "silence":
            continue
        r_start = int(math.floor(float(region.get("startSeconds", 0.0)) * rate))
        r_end = last_frame
        if "endSeconds" in region:
            r_end = int(math.floor(float(region["endSeconds"]) * rate))
        lo, hi = max(r_start, first_frame), min(r_end, last_frame)
        if lo >= hi:
            continue
        level = float(region.get("level", 0.5))
        pulse = float(region.get("pulseHz", 0.0))
        freq = float(region.get("frequencyHz", 440.0))
        w = 2.0 * math.pi * freq / rate
        wp = 2.0 * math.pi * pulse / rate
        for frame in range(lo, hi):
            if kind == "noise":
                v = noise_value(frame)
            else:
                v = math.sin(w * frame)
            if pulse > 0.0:
                v *= 0.5 + 0.5 * math.sin(wp * frame)
            out[frame - first_frame] += level * v
    return out


class GrowingWav:
    """A PCM WAV file written as it grows: the header first with zero sizes, as a bounce in
    progress has it, then the audio, then the sizes when the bounce ends."""

    def __init__(self, path, rate, channels, bits):
        if bits not in (16, 24, 32):
            raise Failure("Unsupported bit depth %d in the session." % bits)
        if not 1 <= channels <= 8:
            raise Failure("Unsupported channel count %d in the session." % channels)
        self.path = path
        self.rate, self.channels, self.bits = rate, channels, bits
        self.data_bytes = 0
        try:
            self.file = open(path, "wb")
        except OSError as e:
            raise Failure("Cannot write the bounce to %s: %s." % (path, e.strerror))
        self.file.write(self.header(0))
        self.file.flush()

    def header(self, data_bytes):
        block = self.channels * self.bits // 8
        riff = 36 + data_bytes if data_bytes else 0
        return (b"RIFF" + struct.pack("<I", riff) + b"WAVE" +
                b"fmt " + struct.pack("<IHHIIHH", 16, 1, self.channels, self.rate,
                                      self.rate * block, block, self.bits) +
                b"data" + struct.pack("<I", data_bytes))

    def append(self, mono):
        full = (1 << (self.bits - 1)) - 1
        ints = array("i" if self.bits > 16 else "h",
                     (int(round(max(-1.0, min(1.0, v)) * full)) for v in mono))
        if sys.byteorder != "little":
            ints.byteswap()
        raw = ints.tobytes()
        if self.bits == 24:  # keep the three low bytes of each 32-bit value
            packed = bytearray(len(ints) * 3)
            packed[0::3], packed[1::3], packed[2::3] = raw[0::4], raw[1::4], raw[2::4]
            raw = bytes(packed)
        width = self.bits // 8
        if self.channels > 1:
            frames = bytearray(len(raw) * self.channels)
            step = width * self.channels
            for c in range(self.channels):
                for b in range(width):
                    frames[c * width + b::step] = raw[b::width]
            raw = bytes(frames)
        self.file.write(raw)
        self.file.flush()
        self.data_bytes += len(raw)

    def finish(self):
        self.file.seek(0)
        self.file.write(self.header(self.data_bytes))
        self.file.close()


def safe_file_part(name):
    part = "".join("_" if ch in "/\0" else ch for ch in name).strip()
    return part or "source"


def check_range(start, end):
    for value, what in ((start, "--start-seconds"), (end, "--end-seconds")):
        if value is None:
            raise Failure("The bounce needs %s." % what)
        if not math.isfinite(value) or value < 0:
            raise Failure("%s must be a number of seconds from 0." % what)
    if end <= start:
        raise Failure("The bounce range is empty (%s to %s s)." % (start, end))


def bounce(session, wav_path, start, end, jobs):
    """jobs: (file path, audio regions) per file. Writes them all in one pass, growing at the
    session's bounce speed, with the progress lines."""
    if session is None:
        raise Failure(NOT_RUNNING)
    if start_fault(session):
        raise Failure(UNREACHABLE)
    mode = session.fault_mode
    rate = session.sample_rate
    speed, chunk_seconds = session.bounce_settings()
    crash_pct = float(session.fault.get("crashAtPercent", 50.0))
    stall_pct = float(session.fault.get("stallAtPercent", 50.0))

    first = int(round(start * rate))
    total = max(1, int(round(end * rate)) - first)
    chunk = max(1, int(rate * chunk_seconds))
    files = [(GrowingWav(path, rate, session.channels, session.bit_depth), regions)
             for path, regions in jobs]
    last_pct = -1
    done = 0
    while True:
        pct = int(100 * done // total)
        if pct != last_pct:
            last_pct = pct
            if mode == "garbage":
                emit_bytes(GARBAGE)
            else:
                emit_json({"type": "bounce_progress", "pct": pct})
        if mode == "crash" and pct >= crash_pct:
            crash()
        if mode == "endless" and pct >= stall_pct:
            hang()
        if done >= total:
            break
        count = min(chunk, total - done)
        for wav, regions in files:
            wav.append(render(regions, first + done, count, rate))
        done += count
        if speed > 0:
            time.sleep(count / rate / speed)
    for wav, _ in files:
        wav.finish()
    if mode != "garbage":
        emit_json({"type": "learn_offline_end", "startSamples": first,
                   "endSamples": first + total})
    return EXIT_OK


def bounce_track(session, wav_path, track_name, start, end):
    check_range(start, end)
    if session is not None and session.fault_mode != "unreachable":
        require_open(session)
        track = session.track(track_name)
        if track is None:
            raise Failure('No track named "%s" in the session.' % track_name)
        regions = session.track_audio(track)
    else:
        regions = []
    return bounce(session, wav_path, start, end, [(wav_path, regions)])


def export_mix(session, wav_path, sources, start, end):
    check_range(start, end)
    jobs = []
    if session is not None and session.fault_mode != "unreachable":
        require_open(session)
        folder = os.path.dirname(wav_path) or "."
        stem = os.path.splitext(os.path.basename(wav_path))[0] or "bounce"
        for name in sources:
            bus = session.bus(name)
            if bus is None:
                raise Failure('No bus named "%s" can be exported from this session.' % name)
            path = os.path.join(folder, "%s_%s.wav" % (stem, safe_file_part(name)))
            jobs.append((path, bus.get("audio") or []))
    return bounce(session, wav_path, start, end, jobs)


# ---- command line ----------------------------------------------------------------------------

def parser():
    p = argparse.ArgumentParser(
        prog="ptsl_learn", allow_abbrev=False,
        description="Asks Pro Tools about its session and has it bounce audio for Quorvelle Pro.")
    p.add_argument("--session-open", action="store_true",
                   help="print whether Pro Tools answers and a session is open (JSON)")
    p.add_argument("--list-tracks", action="store_true", help="list the tracks and their types")
    p.add_argument("--list", action="store_true", help="list the sources a mix export can take")
    p.add_argument("--json", action="store_true", help="answer the lists as one JSON object")
    p.add_argument("--check-selection", action="store_true",
                   help="print the timeline selection in session seconds (JSON)")
    p.add_argument("--wav", metavar="PATH", help="bounce into this WAV file (or its folder)")
    p.add_argument("--bounce-track", metavar="NAME", help="bounce this track")
    p.add_argument("--source", metavar="NAME", action="append",
                   help="export this source (repeatable; --source=NAME for names with dashes)")
    p.add_argument("--start-seconds", metavar="S", type=float, help="start of the span")
    p.add_argument("--end-seconds", metavar="E", type=float, help="end of the span")
    return p


def run(argv):
    p = parser()
    args = p.parse_args(argv)
    chosen = [args.session_open, args.list_tracks, args.list, args.check_selection,
              args.wav is not None]
    if sum(1 for c in chosen if c) != 1:
        p.error("choose one of --session-open, --list-tracks, --list, --check-selection, --wav")
    session = load_session()
    if args.session_open:
        return session_open(session)
    if args.list_tracks:
        return list_tracks(session, args.json)
    if args.list:
        return list_sources(session, args.json)
    if args.check_selection:
        return check_selection(session)
    if (args.bounce_track is None) == (not args.source):
        p.error("--wav needs either --bounce-track or one or more --source")
    if args.bounce_track is not None:
        return bounce_track(session, args.wav, args.bounce_track, args.start_seconds,
                            args.end_seconds)
    return export_mix(session, args.wav, args.source, args.start_seconds, args.end_seconds)


def main(argv):
    def fail(reason):
        # A bounce's reason goes where the application reads it first: standard output.
        message = "✗ " + reason
        if bouncing():
            emit_line(message)
        else:
            note(message)
        return EXIT_FAILED

    try:
        return run(argv)
    except Failure as e:
        return fail(str(e))
    except BrokenPipeError:
        # The reader went away; nothing more can be said.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return EXIT_FAILED
    except OSError as e:
        return fail("The bounce could not be written: %s" % e)
    except (ValueError, TypeError, AttributeError, KeyError) as e:
        return fail("The simulated session file is invalid: %s" % e)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
