#include "platform/sandbox/HelperSandbox.h"

#include <seccomp.h>

#include <fcntl.h>
#include <linux/sched.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace kavro {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool kSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    constexpr bool kSanitizer = true;
#else
    constexpr bool kSanitizer = false;
#endif
#else
    constexpr bool kSanitizer = false;
#endif

    // Calls that only compute, wait, or use what the process already holds.
    constexpr int kComputeCalls[] = {
        SCMP_SYS(read),
        SCMP_SYS(readv),
        SCMP_SYS(pread64),
        SCMP_SYS(write),
        SCMP_SYS(writev),
        SCMP_SYS(lseek),
        SCMP_SYS(close),
        SCMP_SYS(fcntl),
        SCMP_SYS(fstat),
        SCMP_SYS(stat),
        SCMP_SYS(lstat),
        SCMP_SYS(newfstatat),
        SCMP_SYS(statx),
        SCMP_SYS(statfs),
        SCMP_SYS(fstatfs),
        SCMP_SYS(access),
        SCMP_SYS(faccessat),
        SCMP_SYS(faccessat2),
        SCMP_SYS(readlink),
        SCMP_SYS(readlinkat),
        SCMP_SYS(getdents64),
        SCMP_SYS(getcwd),
        SCMP_SYS(fadvise64),
        SCMP_SYS(mmap),
        SCMP_SYS(munmap),
        SCMP_SYS(mremap),
        SCMP_SYS(mprotect),
        SCMP_SYS(madvise),
        SCMP_SYS(mincore),
        SCMP_SYS(brk),
        SCMP_SYS(membarrier),
        SCMP_SYS(futex),
        SCMP_SYS(set_robust_list),
        SCMP_SYS(get_robust_list),
        SCMP_SYS(rseq),
        SCMP_SYS(set_tid_address),
        SCMP_SYS(sigaltstack),
        SCMP_SYS(rt_sigaction),
        SCMP_SYS(rt_sigprocmask),
        SCMP_SYS(rt_sigreturn),
        SCMP_SYS(restart_syscall),
        SCMP_SYS(getpid),
        SCMP_SYS(gettid),
        SCMP_SYS(getppid),
        SCMP_SYS(getuid),
        SCMP_SYS(geteuid),
        SCMP_SYS(getgid),
        SCMP_SYS(getegid),
        SCMP_SYS(getresuid),
        SCMP_SYS(getresgid),
        SCMP_SYS(clock_gettime),
        SCMP_SYS(clock_getres),
        SCMP_SYS(gettimeofday),
        SCMP_SYS(time),
        SCMP_SYS(clock_nanosleep),
        SCMP_SYS(nanosleep),
        SCMP_SYS(sched_yield),
        SCMP_SYS(sched_getaffinity),
        SCMP_SYS(sched_getparam),
        SCMP_SYS(sched_getscheduler),
        SCMP_SYS(sched_get_priority_max),
        SCMP_SYS(sched_get_priority_min),
        SCMP_SYS(getrandom),
        SCMP_SYS(getrlimit),
        SCMP_SYS(getrusage),
        SCMP_SYS(times),
        SCMP_SYS(uname),
        SCMP_SYS(sysinfo),
        // A thread's event queue wakes itself through these; they reach nothing outside.
        SCMP_SYS(eventfd2),
        SCMP_SYS(pipe2),
        SCMP_SYS(poll),
        SCMP_SYS(ppoll),
        SCMP_SYS(exit),
        SCMP_SYS(exit_group),
    };

    // What a host-name look-up needs besides: a socket to the name server or the local resolver.
    constexpr int kLookupCalls[] = {
        SCMP_SYS(socket),
        SCMP_SYS(connect),
        SCMP_SYS(bind),
        SCMP_SYS(sendto),
        SCMP_SYS(sendmsg),
        SCMP_SYS(sendmmsg),
        SCMP_SYS(recvfrom),
        SCMP_SYS(recvmsg),
        SCMP_SYS(getsockname),
        SCMP_SYS(getpeername),
        SCMP_SYS(getsockopt),
        SCMP_SYS(setsockopt),
        SCMP_SYS(select),
        SCMP_SYS(pselect6),
    };

    // Files are opened for reading only: nothing made, emptied or written.
    constexpr scmp_datum_t kWritingOpenFlags = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND | __O_TMPFILE;

    struct SFilter {
        scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
        ~SFilter()
        {
            if (ctx)
                seccomp_release(ctx);
        }
        bool Allow(int call) { return seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 0) == 0; }
        bool AllowWhen(int call, scmp_arg_cmp cmp) { return seccomp_rule_add(ctx, SCMP_ACT_ALLOW, call, 1, cmp) == 0; }
    };

} // namespace

void LimitHelperResources(const SHelperLimits& limits)
{
    const rlimit cpu { limits.cpuSeconds, limits.cpuSeconds };
    const rlimit memory { limits.memoryBytes, limits.memoryBytes };
    const rlimit none { 0, 0 };
    setrlimit(RLIMIT_CPU, &cpu);
    // The address and thread sanitizers reserve far more address space than they use.
    if (!kSanitizer)
        setrlimit(RLIMIT_AS, &memory);
    setrlimit(RLIMIT_CORE, &none);
}

bool RestrictHelperCalls(EHelperCalls calls)
{
    SFilter filter;
    if (!filter.ctx)
        return false;
    // Every thread, the ones already running included.
    if (seccomp_attr_set(filter.ctx, SCMP_FLTATR_CTL_TSYNC, 1) != 0)
        return false;
    bool ok = true;
    for (int call : kComputeCalls)
        ok = ok && filter.Allow(call);
    if (calls == EHelperCalls::ComputeAndNameLookups)
        for (int call : kLookupCalls)
            ok = ok && filter.Allow(call);
    ok = ok && filter.AllowWhen(SCMP_SYS(openat), SCMP_A2(SCMP_CMP_MASKED_EQ, kWritingOpenFlags, 0))
        && filter.AllowWhen(SCMP_SYS(open), SCMP_A1(SCMP_CMP_MASKED_EQ, kWritingOpenFlags, 0));
    // Threads of its own, never another process; the newer clone call answers "not there", so
    // the C library falls back to the one whose flags can be checked.
    ok = ok && filter.AllowWhen(SCMP_SYS(clone), SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD))
        && seccomp_rule_add(filter.ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // Signals only to itself (abort raises one); thread names; reading its own limits. An
    // equality test ignores the second datum; it is given as 0 so that the whole rule is set.
    const auto self = static_cast<scmp_datum_t>(getpid());
    ok = ok && filter.AllowWhen(SCMP_SYS(tgkill), SCMP_A0(SCMP_CMP_EQ, self, 0))
        && filter.AllowWhen(SCMP_SYS(kill), SCMP_A0(SCMP_CMP_EQ, self, 0))
        && filter.AllowWhen(SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME, 0))
        && filter.AllowWhen(SCMP_SYS(prctl), SCMP_A0(SCMP_CMP_EQ, PR_GET_NAME, 0))
        && filter.AllowWhen(SCMP_SYS(prlimit64), SCMP_A2(SCMP_CMP_EQ, 0, 0));
    return ok && seccomp_load(filter.ctx) == 0;
}

} // namespace kavro
