/*
 * Writes a text report when the process dies of one of a handful of signals, then lets the process
 * die of that signal. Everything that needs allocation or libc's time zone data is done at install
 * and left in file-level variables, which the signal handler later reads. On a crash the handler
 * claims the writer slot, creates a file relative to the folder descriptor, and sends each section
 * out as soon as it is built. A crash partway through therefore still leaves the earlier sections
 * on disk.
 */
#include "app/shell/CrashHandler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "engine/base/Paths.h"

namespace qv {
namespace {

// Keep in step with signalName(): a signal added only here is caught, but its report names it "?".
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// On the main thread the whole handler path runs on this stack, including the frame array and the
// line and chunk buffers of writeExecutableMappings().
constexpr size_t kAltStackBytes = 256 * 1024;
constexpr size_t kMapsLimitBytes = 64 * 1024;
constexpr int kMaxFrames = 128;

// Prepared by install(); read-only afterwards.
int folderFd = -1;
int64_t utcOffsetSeconds = 0;
// Not null-terminated: headerLength says how much of it is valid.
char header[1024];
size_t headerLength = 0;
alignas(16) char altStack[kAltStackBytes];

// The thread id of the thread writing the report; 0 while none is.
std::atomic<long> writer{0};

// ---- Async-signal-safe text ----------------------------------------------------------------

// A fixed buffer that collects text; nothing is allocated.
struct Text {
    char data[256];
    size_t size = 0;

    // Text past the 256 bytes is dropped silently, so a section that grows must be split over
    // several Text objects.
    void add(const char* text, size_t length) {
        for (size_t i = 0; i < length && size < sizeof data; ++i) data[size++] = text[i];
    }
    void add(const char* text) { add(text, std::strlen(text)); }
    void add(char c) { add(&c, 1); }
    // Digits come out lowest first and are then added in reverse; padding zeros come from
    // continuing to divide 0, so 7 with minDigits 2 gives "07". A 64-bit value needs at most 20
    // digits, and minDigits must not exceed the 24 the array holds.
    void number(uint64_t value, int minDigits = 1) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 || n < minDigits);
        while (n > 0) add(digits[--n]);
    }
    void hex(uint64_t value) {
        static constexpr char kDigits[] = "0123456789abcdef";
        add("0x");
        char digits[16];
        int n = 0;
        do {
            digits[n++] = kDigits[value & 0xf];
            value >>= 4;
        } while (value != 0);
        while (n > 0) add(digits[--n]);
    }
};

// A short write continues with the remainder and an interrupted one is retried; any other error
// abandons this piece without telling the caller, which goes on with the next.
void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void writeText(int fd, const Text& text) { writeAll(fd, text.data, text.size); }

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "?";
    }
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    // Moves day 0 to 0000-03-01, so that years start in March and the leap day falls at the end of
    // a year. Day 0 of the epoch becomes 719468, which is era 4, day 135080 of it, year 369, day
    // 306, and comes out as 1970-01-01.
    days += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down: -1 gives
    // era -1, not 0.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Counts months from March as 0; any five consecutive months from there span 153 days, which
    // the integer division spreads correctly.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next civil year.
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

struct LocalTime {
    int64_t year;
    unsigned month, day, hour, minute, second;
};

LocalTime localTime(int64_t epochSeconds, int64_t offsetSeconds) {
    const int64_t local = epochSeconds + offsetSeconds;
    int64_t days = local / 86400;
    int64_t rest = local % 86400;
    // Before the epoch the remainder is negative; borrowing a day turns -1 into 23:59:59 on
    // 1969-12-31.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    LocalTime t{};
    civilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<unsigned>(rest / 3600);
    t.minute = static_cast<unsigned>(rest / 60 % 60);
    t.second = static_cast<unsigned>(rest % 60);
    return t;
}

// The executable mappings of /proc/self/maps, whole lines, up to kMapsLimitBytes.
void writeExecutableMappings(int out) {
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return;
    char chunk[4096];
    char line[512];
    // Kept across reads, since a chunk can end in the middle of a line.
    size_t lineSize = 0;
    size_t written = 0;
    auto endLine = [&] {
        // "start-end perms offset dev inode path": the second field's third letter is 'x'.
        const char* space = static_cast<const char*>(std::memchr(line, ' ', lineSize));
        const bool executable = space && space + 3 < line + lineSize && space[3] == 'x';
        // A line that would pass the limit is skipped whole, the newline counted; a shorter one
        // after it may still fit.
        if (executable && written + lineSize + 1 <= kMapsLimitBytes) {
            writeAll(out, line, lineSize);
            writeAll(out, "\n", 1);
            written += lineSize + 1;
        }
        lineSize = 0;
    };
    for (;;) {
        const ssize_t n = ::read(maps, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                endLine();
            } else if (lineSize < sizeof line) {
                // A longer line keeps its start: the addresses are what matters.
                line[lineSize++] = chunk[i];
            }
        }
    }
    // Handles a last line that has no newline.
    if (lineSize > 0) endLine();
    ::close(maps);
}

void writeReport(int signal, const siginfo_t* info) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char name[CrashHandler::kNameCapacity];
    // The length is at most kNameCapacity - 1, which leaves room for the terminator that
    // reportName() does not write.
    const size_t nameLength = CrashHandler::reportName(now.tv_sec, utcOffsetSeconds, getpid(), name);
    name[nameLength] = '\0';
    const int fd =
        ::openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a file there is no report, but onCrash() still goes on to end the process.
    if (fd < 0) return;

    writeAll(fd, header, headerLength);
    Text text;
    text.add("Process: ");
    text.number(static_cast<uint64_t>(getpid()));
    text.add("\nThread: ");
    text.number(static_cast<uint64_t>(syscall(SYS_gettid)));
    text.add("\nSignal: ");
    text.number(static_cast<uint64_t>(signal));
    text.add(" (");
    text.add(signalName(signal));
    text.add(")\nCode: ");
    // si_code is signed and can be negative; going through 32 bits prints -6 as 4294967290 rather
    // than as a 20-digit number.
    text.number(static_cast<uint64_t>(static_cast<uint32_t>(info ? info->si_code : 0)));
    text.add("\nFault address: ");
    text.hex(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
    text.add('\n');
    writeText(fd, text);

    const LocalTime t = localTime(now.tv_sec, utcOffsetSeconds);
    Text date;
    date.add("Date: ");
    date.number(static_cast<uint64_t>(t.year), 4);
    date.add('-');
    date.number(t.month, 2);
    date.add('-');
    date.number(t.day, 2);
    date.add(' ');
    date.number(t.hour, 2);
    date.add(':');
    date.number(t.minute, 2);
    date.add(':');
    date.number(t.second, 2);
    date.add(' ');
    date.add(utcOffsetSeconds < 0 ? '-' : '+');
    // The sign is already written, so only the magnitude is split: -12600 seconds becomes "-0330".
    const uint64_t offset = static_cast<uint64_t>(utcOffsetSeconds < 0 ? -utcOffsetSeconds
                                                                       : utcOffsetSeconds);
    date.number(offset / 3600, 2);
    date.number(offset / 60 % 60, 2);
    date.add("\n\nBacktrace:\n");
    writeText(fd, date);

    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Writes straight to the descriptor, unlike backtrace_symbols(), which allocates its result.
    backtrace_symbols_fd(frames, count, fd);

    static constexpr char kMaps[] = "\nExecutable mappings (/proc/self/maps):\n";
    writeAll(fd, kMaps, sizeof kMaps - 1);
    writeExecutableMappings(fd);
    ::close(fd);
}

void raiseWithDefaultAction(int signal) {
    // The default action must be in place before raise(), or the pending signal would enter
    // onCrash() again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // The signal stays blocked until the handler returns; then its default action ends the
    // process (a fault from an instruction also faults again when the instruction re-runs).
    raise(signal);
}

void onCrash(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    const long self = syscall(SYS_gettid);
    long expected = 0;
    // A failed exchange loads the current writer's thread id into expected, which tells a nested
    // fault from another thread's. The slot is never given back, so one process writes at most one
    // report.
    if (!writer.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // The handler itself faulted: end now, with what the report holds.
            raiseWithDefaultAction(signal);
            return;
        }
        // Another thread is writing the report of this crash and will end the process.
        for (;;) pause();
    }
    writeReport(signal, info);
    errno = savedErrno;
    raiseWithDefaultAction(signal);
}

}  // namespace

size_t CrashHandler::reportName(int64_t epochSeconds, int64_t offsetSeconds, pid_t pid,
                                char* out) {
    const LocalTime t = localTime(epochSeconds, offsetSeconds);
    Text text;
    text.add("QuorvellePro-");
    text.number(static_cast<uint64_t>(t.year), 4);
    text.add('-');
    text.number(t.month, 2);
    text.add('-');
    text.number(t.day, 2);
    text.add('-');
    text.number(t.hour, 2);
    text.number(t.minute, 2);
    text.number(t.second, 2);
    text.add('-');
    text.number(static_cast<uint64_t>(pid));
    text.add(".ips");
    // With a four-digit pid the name is 39 characters, well below the limit.
    const size_t length = text.size < kNameCapacity - 1 ? text.size : kNameCapacity - 1;
    std::memcpy(out, text.data, length);
    return length;
}

bool CrashHandler::install(const std::string& folder, std::string_view appVersion,
                           std::string_view executable) {
    if (!paths::ensurePrivateDir(folder)) return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // The old descriptor is closed only once the new one is open, so a failed repeat call leaves
    // the earlier setup working.
    if (folderFd >= 0) ::close(folderFd);
    folderFd = fd;

    const time_t now = time(nullptr);
    tm local{};
    // Seconds east of UTC, daylight saving included; if the conversion fails, the previous value
    // stays, initially 0.
    if (localtime_r(&now, &local)) utcOffsetSeconds = local.tm_gmtoff;

    utsname system{};
    const std::string release = ::uname(&system) == 0 ? system.release : "?";
    std::string text = "Quorvelle Pro crash report\nVersion: " + std::string(appVersion) +
                       "\nSystem: Linux " + release + "\nExecutable: " + std::string(executable) +
                       "\n";
    // Overlong text is cut to the buffer, losing the end of the executable path first.
    if (text.size() > sizeof header) text.resize(sizeof header);
    std::memcpy(header, text.data(), text.size());
    headerLength = text.size();

    // The first call loads the unwinder, which a handler must not do.
    void* frame[1];
    (void)backtrace(frame, 1);

    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = sizeof altStack;
    stack.ss_flags = 0;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onCrash;
    // SA_SIGINFO supplies the code and fault address; SA_ONSTACK switches to the alternate stack
    // where the thread has one.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Comes last because a handler can run as soon as it is registered, and it reads the
    // descriptor, offset and header set above.
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
    return true;
}

}  // namespace qv
