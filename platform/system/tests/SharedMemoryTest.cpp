/*
 * Checks named shared memory by the handles that keep it alive: the first Create makes a zeroed
 * block, later handles reach the same bytes, and the object goes with the last handle. Each test
 * first makes its own session directory, because the POSIX name of an object depends on it. Some
 * tests go around the class with shm_open to see or prepare what the system itself holds.
 */
#include "platform/system/SharedMemory.h"

#include "platform/system/testing/SessionTestDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using kavro::CSharedMemory;

TEST(SharedMemory, SecondHandleSeesTheSameBytesAndLastCloseRemovesTheObject)
{
    CSessionTestDirectory dir;
    // Starts as the opposite of the expected answer, so the check fails if Create leaves the flag
    // unwritten.
    bool existed = true;
    auto first = CSharedMemory::Create("KavroInterAppCommMemMap_103_3", 32, &existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(first->Data()[i], 0) << i;
    first->Data()[8] = 0x5A;

    auto second = CSharedMemory::Create("KavroInterAppCommMemMap_103_3", 32, &existed);
    ASSERT_TRUE(second);
    EXPECT_TRUE(existed);
    EXPECT_EQ(second->Data()[8], 0x5A);
    auto reader = CSharedMemory::Open("KavroInterAppCommMemMap_103_3", 32, false);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->IsWritable());
    EXPECT_EQ(reader->Data()[8], 0x5A);

    first.reset();
    second.reset();
    reader.reset();
    EXPECT_FALSE(CSharedMemory::Open("KavroInterAppCommMemMap_103_3", 32, false));
    // Open also refuses an object that no handle holds, so only a direct shm_open shows whether
    // the object itself is gone.
    int fd = ::shm_open(CSharedMemory::PosixName("KavroInterAppCommMemMap_103_3").c_str(), O_RDONLY, 0);
    EXPECT_LT(fd, 0) << "the object outlived its last handle";
    if (fd >= 0)
        ::close(fd);
}

TEST(SharedMemory, ObjectIsTheUsersOnly)
{
    CSessionTestDirectory dir;
    auto block = CSharedMemory::Create("KavroTimingFileMapping", 4096);
    ASSERT_TRUE(block);
    int fd = ::shm_open(CSharedMemory::PosixName("KavroTimingFileMapping").c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat st { };
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    // The mask drops the file type bits; 0600 leaves read and write to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(SharedMemory, RefusesMissingOrTooSmallObjects)
{
    CSessionTestDirectory dir;
    EXPECT_FALSE(CSharedMemory::Open("NobodyMadeThis", 32, false));
    auto small = CSharedMemory::Create("Small", 16);
    ASSERT_TRUE(small);
    // The block has 16 bytes, so neither Open nor Create may hand out 32; an existing block is not
    // grown.
    EXPECT_FALSE(CSharedMemory::Open("Small", 32, false));
    EXPECT_FALSE(CSharedMemory::Create("Small", 32));
    EXPECT_TRUE(CSharedMemory::Open("Small", 16, false));
    EXPECT_FALSE(CSharedMemory::Create("", 16));
}

TEST(SharedMemory, StaleObjectOfADeadSessionIsReplacedFresh)
{
    CSessionTestDirectory dir;
    // An object left behind without any handle (a crash before cleanup).
    std::string posix = CSharedMemory::PosixName("Stale");
    // Made at the full 32 bytes, so size cannot be why Open refuses it below.
    int fd = ::shm_open(posix.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 32), 0);
    ASSERT_EQ(::pwrite(fd, "junk", 4, 0), 4);
    ::close(fd);

    EXPECT_FALSE(CSharedMemory::Open("Stale", 32, false)) << "no handle holds it, so it does not exist";
    bool existed = true;
    auto fresh = CSharedMemory::Create("Stale", 32, &existed);
    ASSERT_TRUE(fresh);
    // A replaced leftover counts as new, although its name was already taken in the system.
    EXPECT_FALSE(existed);
    EXPECT_EQ(std::memcmp(fresh->Data(), "\0\0\0\0", 4), 0);
}

TEST(SharedMemory, RedirectedSessionsDoNotMeet)
{
    CSessionTestDirectory first;
    // Taken before the second directory exists, because that constructor points KAVRO_OBJECT_DIR
    // elsewhere for the whole process.
    std::string a = CSharedMemory::PosixName("Same");
    CSessionTestDirectory second;
    EXPECT_NE(a, CSharedMemory::PosixName("Same"));
}
