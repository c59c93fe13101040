// Linked into the test programs of the thread sanitizer's build only.
//
// Qt starts a child process with a vfork-like clone: the child runs in the parent's memory until
// it executes the program. The sanitizer's interceptors of what the child calls meanwhile (closing
// descriptors, resetting signals) then write into the parent thread's own records, and later tests
// in the same process get race reports whose stacks mix two tests. Cloned without CLONE_VM, the
// child writes into a copy; CLONE_VFORK still holds the parent until the program is executed.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) noexcept {
    // The optional arguments are passed on as they came: the parent's and the child's thread id
    // locations and the thread-local storage.
    va_list rest;
    va_start(rest, arg);
    auto* parentTid = va_arg(rest, pid_t*);
    auto* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);

    if ((flags & CLONE_VFORK) && !(flags & CLONE_THREAD)) flags &= ~CLONE_VM;

    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(::dlsym(RTLD_NEXT, "clone"));
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
