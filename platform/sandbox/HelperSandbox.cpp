#include "platform/sandbox/HelperSandbox.h"

#include "platform/sandbox/Sanitizers.h"

#include <seccomp.h>

#include <fcntl.h>
#include <linux/landlock.h>
#include <linux/sched.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

namespace kavro {

namespace {

    constexpr bool kSanitizer = kAddressSanitizer || kThreadSanitizer;

    // Calls that only compute, wait, or use what the process already holds. Memory calls that
    // could make memory executable are allowed apart, without that.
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
        SCMP_SYS(munmap),
        SCMP_SYS(mremap), // keeps the mapping's protection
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

    // Landlock's rights, by the first version of its interface that knows them (the system's
    // header may be older than the kernel).
    constexpr uint64_t kFsRightsV1 = (1ull << 13) - 1;
    constexpr uint64_t kFsRefer = 1ull << 13; // version 2
    constexpr uint64_t kFsTruncate = 1ull << 14; // version 3
    constexpr uint64_t kFsIoctlDevice = 1ull << 15; // version 5
    constexpr uint64_t kNetBindTcp = 1ull << 0; // version 4
    constexpr uint64_t kNetConnectTcp = 1ull << 1;
    constexpr uint64_t kScopeAbstractUnixSocket = 1ull << 0; // version 6
    constexpr uint64_t kScopeSignal = 1ull << 1;
    constexpr uint64_t kFsReadOnly = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

    // The ruleset as the newest interface reads it; an older kernel reads the front of it.
    struct SRuleset {
        uint64_t handledFs = 0;
        uint64_t handledNet = 0;
        uint64_t scoped = 0;
    };

    long LandlockVersion()
    {
        const long version = ::syscall(
            SYS_landlock_create_ruleset, nullptr, 0, static_cast<unsigned>(LANDLOCK_CREATE_RULESET_VERSION));
        return version < 0 ? 0 : version;
    }

    class CFd {
    public:
        explicit CFd(int fd)
            : m_fd(fd)
        {
        }
        ~CFd()
        {
            if (m_fd >= 0)
                ::close(m_fd);
        }
        CFd(const CFd&) = delete;
        CFd& operator=(const CFd&) = delete;
        int Get() const { return m_fd; }

    private:
        int m_fd;
    };

    // Only the folders given may be read, nothing anywhere written, made, run or reached over
    // TCP; abstract sockets and signals do not leave the process. False when the kernel has no
    // Landlock or refuses the ruleset.
    bool ConfineFiles(const SHelperFiles& files)
    {
        const long version = LandlockVersion();
        if (version < 1)
            return false;
        SRuleset ruleset;
        size_t size = sizeof ruleset.handledFs;
        ruleset.handledFs = kFsRightsV1 | (version >= 2 ? kFsRefer : 0) | (version >= 3 ? kFsTruncate : 0)
            | (version >= 5 ? kFsIoctlDevice : 0);
        if (version >= 4) {
            ruleset.handledNet = kNetBindTcp | kNetConnectTcp;
            size = offsetof(SRuleset, scoped);
        }
        if (version >= 6) {
            ruleset.scoped = kScopeAbstractUnixSocket | kScopeSignal;
            size = sizeof ruleset;
        }
        const CFd rules(static_cast<int>(::syscall(SYS_landlock_create_ruleset, &ruleset, size, 0u)));
        if (rules.Get() < 0)
            return false;
        for (const std::filesystem::path& folder : files.readableFolders) {
            const CFd beneath(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (beneath.Get() < 0)
                continue; // a font folder that is not there holds no font
            landlock_path_beneath_attr rule {};
            rule.allowed_access = kFsReadOnly;
            rule.parent_fd = beneath.Get();
            if (::syscall(SYS_landlock_add_rule, rules.Get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0u) != 0)
                return false;
        }
        return ::syscall(SYS_landlock_restrict_self, rules.Get(), 0u) == 0;
    }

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

void CleanHelperStart(int lastKept)
{
    const unsigned first = static_cast<unsigned>(lastKept < 0 ? 0 : lastKept + 1);
    if (::syscall(SYS_close_range, first, ~0u, 0u) != 0) {
        const long limit = ::sysconf(_SC_OPEN_MAX);
        for (long fd = first; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd)
            ::close(static_cast<int>(fd));
    }
    std::vector<std::pair<std::string, std::string>> kept;
    if (kSanitizer)
        for (const char* name : { "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS" })
            if (const char* value = std::getenv(name))
                kept.emplace_back(name, value);
    ::clearenv();
    for (const auto& [name, value] : kept)
        ::setenv(name.c_str(), value.c_str(), 1);
}

bool HasFileConfinement() { return LandlockVersion() >= 1; }

bool RestrictHelperCalls(const SHelperFiles& files)
{
    // Neither the file rules nor the filter may be shed by starting a program that gains rights.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    // Without Landlock no folder can be granted alone: then no file at all.
    const bool filesConfined = ConfineFiles(files);
    const bool mayRead = filesConfined && !files.readableFolders.empty();
    SFilter filter;
    if (!filter.ctx)
        return false;
    // Every thread, the ones already running included.
    if (seccomp_attr_set(filter.ctx, SCMP_FLTATR_CTL_TSYNC, 1) != 0)
        return false;
    bool ok = true;
    for (int call : kComputeCalls)
        ok = ok && filter.Allow(call);
    // Memory for data, never for code: an exploited parser cannot make its bytes run.
    ok = ok && filter.AllowWhen(SCMP_SYS(mmap), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0))
        && filter.AllowWhen(SCMP_SYS(mprotect), SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    if (mayRead)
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
