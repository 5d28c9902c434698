#pragma once
// Window handles unique in the user's session: 32-bit values that any process
// of the session can name a window by. The handle space is cut into blocks of
// 4096 values; a process claims a whole block at a time in the session's block
// table and hands out its handles (multiples of 4, never 0) from it, so a
// handle also tells which process owns the window: the table maps each block
// to the process id that claimed it.
//
// The table is "window-handles.table" in ObjectDirectory() (KAVRO_OBJECT_DIR):
// u32 next block to try at offset 0, and the owner's process id as a u32 at
// offset 4 x block (blocks below 16 are never claimed, so handles start at
// 0x10000). Claims run under an exclusive lock on the table. When the space
// is used up the search starts again at block 16 and skips blocks whose owner
// still runs, so a handle is never handed out twice while its window can live.

#include <cstdint>
#include <filesystem>
#include <sys/types.h>

namespace kavro {

class CSessionHandles {
public:
    static constexpr std::uint32_t kBlockSize = 4096;
    static constexpr std::uint32_t kHandleStep = 4;
    static constexpr std::uint32_t kFirstBlock = 16;
    static constexpr std::uint32_t kBlockCount = 1u << 20; // 2^32 / kBlockSize

    // A fresh handle of this process; 0 when the table cannot be used.
    static std::uint32_t Allocate();
    // True when this process claimed the handle's block.
    static bool IsLocal(std::uint32_t handle);
    // The process that claimed the handle's block, or 0 when none did.
    static pid_t OwnerOf(std::uint32_t handle);

    static std::filesystem::path TableFile();
};

} // namespace kavro
