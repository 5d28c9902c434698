#include "platform/system/SessionHandles.h"

#include "platform/base/LittleEndian.h"
#include "platform/system/FileLock.h"
#include "platform/system/Process.h"
#include "platform/system/SystemPaths.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace kavro {

namespace {

    struct SLocalState {
        std::mutex mutex;
        std::set<std::uint32_t> blocks; // every block this process claimed
        std::uint32_t block = 0; // the block being handed out, 0 before the first claim
        std::uint32_t nextIndex = 0;
        std::filesystem::path table; // where the block being handed out was claimed
    };

    SLocalState& Local()
    {
        static SLocalState* state = [] {
            auto* s = new SLocalState;
            // A forked child is another process: it owns none of its parent's
            // blocks and must claim its own.
            ::pthread_atfork([] { Local().mutex.lock(); }, [] { Local().mutex.unlock(); },
                [] {
                    auto& l = Local();
                    l.blocks.clear();
                    l.block = 0;
                    l.nextIndex = 0;
                    l.mutex.unlock();
                });
            return s;
        }();
        return *state;
    }

    // A process pointed at another session folder (tests do) owns no block
    // there until it claims one: the new table knows none of the old blocks,
    // and their numbers may belong to other processes there.
    void FollowSessionFolder(SLocalState& s)
    {
        if (const std::filesystem::path table = CSessionHandles::TableFile(); table != s.table) {
            s.blocks.clear();
            s.block = 0;
            s.table = table;
        }
    }

    bool ReadU32(int fd, off_t offset, std::uint32_t& value)
    {
        std::uint8_t b[4] = {};
        ssize_t n = ::pread(fd, b, 4, offset);
        if (n < 0)
            return false;
        // Past the end of the (sparse) file reads as 0.
        value = n == 4 ? LoadLE32(b) : 0;
        return true;
    }

    bool WriteU32(int fd, off_t offset, std::uint32_t value)
    {
        std::uint8_t b[4];
        StoreLE32(b, value);
        return ::pwrite(fd, b, 4, offset) == 4;
    }

    int OpenTable(int flags)
    {
        auto file = CSessionHandles::TableFile();
        if (!EnsurePrivateDirectory(file.parent_path()))
            return -1;
        return ::open(file.c_str(), flags | O_CLOEXEC, 0600);
    }

    // Claims a free block for this process; 0 when none is free.
    std::uint32_t ClaimBlock()
    {
        int fd = OpenTable(O_RDWR | O_CREAT);
        if (fd < 0)
            return 0;
        const int r = FlockRetry(fd, LOCK_EX);
        std::uint32_t claimed = 0;
        std::uint32_t next = 0;
        if (r == 0 && ReadU32(fd, 0, next)) {
            if (next < CSessionHandles::kFirstBlock || next >= CSessionHandles::kBlockCount)
                next = CSessionHandles::kFirstBlock;
            auto self = static_cast<std::uint32_t>(::getpid());
            const std::uint32_t usable = CSessionHandles::kBlockCount - CSessionHandles::kFirstBlock;
            for (std::uint32_t tried = 0; tried < usable; ++tried) {
                std::uint32_t block = next;
                next = next + 1 >= CSessionHandles::kBlockCount ? CSessionHandles::kFirstBlock : next + 1;
                std::uint32_t owner = 0;
                if (!ReadU32(fd, static_cast<off_t>(block) * 4, owner))
                    break;
                // A block of a running process (this one included) may still name
                // live windows.
                if (owner != 0 && (owner == self || kavro::ProcessRuns(static_cast<pid_t>(owner))))
                    continue;
                if (WriteU32(fd, static_cast<off_t>(block) * 4, self) && WriteU32(fd, 0, next))
                    claimed = block;
                break;
            }
        }
        ::close(fd);
        return claimed;
    }

} // namespace

std::filesystem::path CSessionHandles::TableFile() { return ObjectDirectory() / "window-handles.table"; }

std::uint32_t CSessionHandles::Allocate()
{
    auto& s = Local();
    std::lock_guard lock(s.mutex);
    FollowSessionFolder(s);
    if (s.block == 0 || s.nextIndex >= kBlockSize / kHandleStep) {
        std::uint32_t block = ClaimBlock();
        if (block == 0)
            return 0;
        s.block = block;
        s.nextIndex = 0;
        s.blocks.insert(block);
    }
    return s.block * kBlockSize + kHandleStep * s.nextIndex++;
}

bool CSessionHandles::IsLocal(std::uint32_t handle)
{
    auto& s = Local();
    std::lock_guard lock(s.mutex);
    FollowSessionFolder(s);
    return s.blocks.count(handle / kBlockSize) != 0;
}

pid_t CSessionHandles::OwnerOf(std::uint32_t handle)
{
    std::uint32_t block = handle / kBlockSize;
    if (block < kFirstBlock)
        return 0;
    int fd = OpenTable(O_RDONLY);
    if (fd < 0)
        return 0;
    std::uint32_t owner = 0;
    bool ok = ReadU32(fd, static_cast<off_t>(block) * 4, owner);
    ::close(fd);
    return ok ? static_cast<pid_t>(owner) : 0;
}

} // namespace kavro
