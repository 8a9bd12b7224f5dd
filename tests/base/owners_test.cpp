/*
 * Checks that the owning types release what they hold exactly once, that moving or releasing hands
 * it over, and that errno is restored when its keeper goes. For descriptors and streams the tests
 * ask the system whether the number is still open. For blocks they use a free function that counts
 * its calls, with counters the fixture resets before each test.
 */
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

#include "errno_keeper.h"
#include "owned_ptr.h"
#include "unique_fd.h"

namespace {

bool IsOpen(int fd)
{
    // F_GETFD changes nothing and fails on a closed number. The answer holds only while nothing
    // else opens a file in between, since the system reuses the lowest free number.
    return fcntl(fd, F_GETFD) != -1;
}

// There is no destructor: the ends are plain numbers, and each test gives them to owners or closes
// them itself.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0); }
};

TEST(UniqueFd, ClosesOnceWhenItGoes)
{
    Pipe p;
    {
        kest::base::UniqueFd read(p.ends[0]);
        kest::base::UniqueFd write(p.ends[1]);
        EXPECT_TRUE(read.Valid());
        EXPECT_EQ(read.Get(), p.ends[0]);
    }
    EXPECT_FALSE(IsOpen(p.ends[0]));
    EXPECT_FALSE(IsOpen(p.ends[1]));
    EXPECT_FALSE(kest::base::UniqueFd().Valid());
}

TEST(UniqueFd, MoveHandsTheDescriptorOver)
{
    Pipe p;
    kest::base::UniqueFd first(p.ends[0]);
    kest::base::UniqueFd second(std::move(first));
    // A moved-from owner has to be empty, or both would close the same number.
    EXPECT_FALSE(first.Valid());
    EXPECT_EQ(second.Get(), p.ends[0]);

    // Assigning closes what the target held, once.
    kest::base::UniqueFd third(p.ends[1]);
    third = std::move(second);
    EXPECT_FALSE(IsOpen(p.ends[1]));
    EXPECT_EQ(third.Get(), p.ends[0]);
    EXPECT_TRUE(IsOpen(p.ends[0]));
    kest::base::UniqueFd &same = third;
    // Assigning an owner to itself must not close the descriptor it is to keep.
    third = std::move(same);
    EXPECT_TRUE(IsOpen(p.ends[0]));

    int released = third.Release();
    EXPECT_FALSE(third.Valid());
    // After Release there is nothing left to close, so the number stays open and the test closes
    // it itself.
    third.Reset();
    EXPECT_TRUE(IsOpen(released));
    close(released);
}

TEST(UniqueFd, ResetClosesTheOldOne)
{
    Pipe p;
    kest::base::UniqueFd fd(p.ends[0]);
    fd.Reset(p.ends[1]);
    EXPECT_FALSE(IsOpen(p.ends[0]));
    EXPECT_EQ(fd.Get(), p.ends[1]);
    fd.Reset();
    EXPECT_FALSE(IsOpen(p.ends[1]));
    EXPECT_FALSE(fd.Valid());
}

struct Block {
    int value;
};

int freed = 0;
Block *lastFreed = nullptr;

void CountedFree(Block *block)
{
    ++freed;
    lastFreed = block;
    delete block;
}

using OwnedBlock = kest::base::OwnedPtr<Block, CountedFree>;

// Hands out a new block in place of the one given, as a list that grows does.
void Replace(Block **block)
{
    CountedFree(*block);
    *block = new Block{2};
}

class OwnedPtr : public testing::Test {
protected:
    void SetUp() override
    {
        freed = 0;
        lastFreed = nullptr;
    }
};

TEST_F(OwnedPtr, FreesOnceAndNeverNull)
{
    Block *block = new Block{1};
    {
        OwnedBlock owner(block);
        OwnedBlock empty;
        OwnedBlock null(nullptr);
    }
    // Three owners have gone, but the two without a block must not call the free function.
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(lastFreed, block);
}

TEST_F(OwnedPtr, MoveAndReleaseHandOver)
{
    Block *block = new Block{1};
    OwnedBlock first(block);
    OwnedBlock second(std::move(first));
    // Both this reset and the one after release act on an empty owner, so the count stays 0 until
    // the test frees the block itself.
    first.reset();
    EXPECT_EQ(freed, 0);
    Block *released = second.release();
    second.reset();
    EXPECT_EQ(freed, 0);
    CountedFree(released);
}

TEST_F(OwnedPtr, OutTakesWhatTheCallLeaves)
{
    OwnedBlock owner(new Block{1});
    // Replace frees the old block itself, which makes the count 1, and stores a new one through
    // the pointer. The owner must take that one without freeing the old block again; its reset
    // then makes the count 2.
    Replace(kest::base::Out(owner));
    EXPECT_EQ(freed, 1);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->value, 2);
    owner.reset();
    EXPECT_EQ(freed, 2);
}

TEST(UniqueFile, ClosesTheStream)
{
    Pipe p;
    close(p.ends[1]);
    {
        // fdopen takes the descriptor over, so closing the stream closes the number too.
        kest::base::UniqueFile file(fdopen(p.ends[0], "r"));
        ASSERT_NE(file, nullptr);
    }
    EXPECT_FALSE(IsOpen(p.ends[0]));
}

TEST(ErrnoKeeper, GivesBackTheValueOfItsStart)
{
    errno = ENOSPC;
    {
        kest::base::ErrnoKeeper keep;
        // Fails on purpose, so that errno really changes within the scope.
        close(-1);
        EXPECT_EQ(errno, EBADF);
    }
    EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
