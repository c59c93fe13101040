// Installs the crash handler into the crash-reports folder of $HOME, then crashes the way its
// argument says: segv, bus, ill, fpe, abort, overflow (the main thread's stack), threads (two
// threads fault at once). The faults are real ones, kept out of the sanitizers' reach.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/shell/CrashHandler.h"
#include "engine/base/Paths.h"

#define QV_UNSANITIZED __attribute__((noinline, no_sanitize("address", "undefined")))

namespace {

volatile int* volatile nowhere = nullptr;
volatile int zero = 0;
volatile int one = 1;

QV_UNSANITIZED void segv() { *nowhere = 1; }

QV_UNSANITIZED void bus() {
    char path[] = "/tmp/qv-crash-probe-XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    // A mapping past the end of an empty file: touching it is a bus error.
    auto* page = static_cast<volatile char*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (page == MAP_FAILED) std::exit(3);
    page[0] = 1;
}

QV_UNSANITIZED void ill() { __builtin_trap(); }

QV_UNSANITIZED void fpe() {
    // Both read at run time: a constant numerator lets the compiler avoid the division.
    volatile int result = one / zero;
    (void)result;
}

QV_UNSANITIZED int overflow(int depth) {
    volatile char frame[4096];
    if (depth < 0) return 0;
    frame[0] = static_cast<char>(depth);
    // Not a tail call: the frame stays until the stack runs out.
    return overflow(depth + 1) + frame[0];
}

void twoThreads() {
    std::atomic<int> ready{0};
    auto fault = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        segv();
    };
    std::thread a(fault);
    std::thread b(fault);
    a.join();
    b.join();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const auto folder = qv::paths::crashReportsDir();
    if (!folder || !qv::CrashHandler::install(*folder, "9.8.7", argv[0])) return 4;
    const std::string how = argv[1];
    if (how == "segv") segv();
    if (how == "bus") bus();
    if (how == "ill") ill();
    if (how == "fpe") fpe();
    if (how == "abort") std::abort();
    if (how == "overflow") std::printf("%d\n", overflow(0));
    if (how == "threads") twoThreads();
    return 1;
}
