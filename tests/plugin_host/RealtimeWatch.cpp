/*
 * Counts allocations and mutex locks by standing in front of the library functions: each
 * replacement adds to a per-thread counter while watching is on, then forwards to the real
 * function. Creating a RealtimeWatch zeroes the counters and turns watching on; destroying it
 * turns watching off. The state belongs to the thread and not to the object, so a second watch on
 * the same thread would restart the first one's counts, and the first to end would stop both.
 */
#include "tests/plugin_host/RealtimeWatch.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Under AddressSanitizer the allocator is the sanitizer's: replacing malloc here would hand it
// blocks it never made (its own start-up frees one, and stops). Allocations are counted through
// its allocation hooks instead.
#if defined(__SANITIZE_ADDRESS__)
#define QV_COUNT_THROUGH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_COUNT_THROUGH_SANITIZER 1
#endif
#endif

// The counters are per thread and plain: they are touched inside malloc, where nothing may
// allocate or lock.
namespace {
thread_local bool t_watching = false;
thread_local int64_t t_allocations = 0;
thread_local int64_t t_locks = 0;

using LockFn = int (*)(pthread_mutex_t*);
std::atomic<LockFn> g_realLock{nullptr};
std::atomic<LockFn> g_realTryLock{nullptr};

// RTLD_NEXT finds the definition after this one, so the wrapper does not call itself. Threads that
// race here look up and store the same address, so no lock is needed.
LockFn real(std::atomic<LockFn>& slot, const char* name) {
    LockFn fn = slot.load(std::memory_order_acquire);
    if (fn == nullptr) {
        fn = reinterpret_cast<LockFn>(dlsym(RTLD_NEXT, name));
        slot.store(fn, std::memory_order_release);
    }
    return fn;
}
}  // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (t_watching) ++t_locks;
    return real(g_realLock, "pthread_mutex_lock")(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    // Counted before the attempt, so a try that fails to get the mutex counts too.
    if (t_watching) ++t_locks;
    return real(g_realTryLock, "pthread_mutex_trylock")(mutex);
}
}

#ifdef QV_COUNT_THROUGH_SANITIZER

extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*));

namespace {
void countAllocation(const volatile void*, size_t) {
    if (t_watching) ++t_allocations;
}
void ignoreFree(const volatile void*) {}

void installCounter() {
    // A function-local static installs the hooks once per process, however many watches are made.
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
    (void)installed;
}
}  // namespace

#else

namespace {
void installCounter() {}
}  // namespace

extern "C" {
// glibc's own entry points. Finding malloc through dlsym instead could recurse, since dlsym may
// itself allocate.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);

void* malloc(size_t size) {
    if (t_watching) ++t_allocations;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    if (t_watching) ++t_allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
    if (t_watching) ++t_allocations;
    return __libc_realloc(pointer, size);
}
}

void* operator new(size_t size) {
    if (t_watching) ++t_allocations;
    // Bypasses the malloc above, so one new counts once. Size 0 becomes 1 to get a distinct,
    // non-null pointer.
    if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size) { return operator new(size); }
// free is not replaced, and it accepts blocks from __libc_malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

#endif

namespace quorvelle::test {

RealtimeWatch::RealtimeWatch() {
    installCounter();
    t_allocations = 0;
    t_locks = 0;
    // Set last, so that nothing done during installation is counted.
    t_watching = true;
}

RealtimeWatch::~RealtimeWatch() { t_watching = false; }

int64_t RealtimeWatch::allocations() const { return t_allocations; }
int64_t RealtimeWatch::locks() const { return t_locks; }

}  // namespace quorvelle::test
