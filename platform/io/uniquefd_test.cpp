#include "platform/io/uniquefd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A pipe whose write end is handed to the test; the read end stays here, so
// the test can tell when the last write end closed (read() returns 0).
class UniqueFdOnAPipe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        m_read = fds[0];
        m_write = fds[1];
    }
    void TearDown() override
    {
        ::close(m_read);
        if (IsOpen(m_write))
            ::close(m_write);
    }
    bool WriteEndClosed()
    {
        ::fcntl(m_read, F_SETFL, O_NONBLOCK);
        char c;
        return ::read(m_read, &c, 1) == 0; // EOF, not EAGAIN
    }
    int m_read = -1;
    int m_write = -1;
};

TEST_F(UniqueFdOnAPipe, DestructorClosesAndAMovedFromOwnerDoesNot)
{
    {
        vx::UniqueFd a(m_write);
        vx::UniqueFd b(std::move(a));
        EXPECT_EQ(a.get(), -1); // NOLINT(bugprone-use-after-move): the moved-from state
        EXPECT_EQ(b.get(), m_write);
        vx::UniqueFd c;
        c = std::move(b);
        EXPECT_FALSE(b.valid()); // NOLINT(bugprone-use-after-move): the moved-from state
        EXPECT_TRUE(c.valid());
        EXPECT_FALSE(WriteEndClosed());
    }
    EXPECT_TRUE(WriteEndClosed());
}

TEST_F(UniqueFdOnAPipe, MoveAssignmentClosesWhatTheTargetHeld)
{
    vx::UniqueFd target(::dup(m_write));
    const int old = target.get();
    ASSERT_GE(old, 0);
    target = vx::UniqueFd(m_write);
    EXPECT_FALSE(IsOpen(old));
    EXPECT_EQ(target.get(), m_write);
    vx::UniqueFd& same = target; // through a reference: clang warns of a plain self-move
    target = std::move(same);    // self-move keeps the descriptor
    EXPECT_EQ(target.get(), m_write);
    EXPECT_TRUE(IsOpen(m_write));
}

TEST_F(UniqueFdOnAPipe, ReleaseHandsTheDescriptorOverOpen)
{
    int fd = -1;
    {
        vx::UniqueFd a(m_write);
        fd = a.release();
        EXPECT_EQ(a.get(), -1);
    }
    EXPECT_EQ(fd, m_write);
    EXPECT_TRUE(IsOpen(fd));
    EXPECT_FALSE(WriteEndClosed());
}

TEST_F(UniqueFdOnAPipe, ResetClosesOnceAndNeverTheNumberAgain)
{
    vx::UniqueFd a(m_write);
    a.reset();
    EXPECT_EQ(a.get(), -1);
    EXPECT_TRUE(WriteEndClosed());
    // The lowest free number is normally the one just closed: if a later reset
    // or the destructor closed it a second time, this new descriptor would go.
    const int reused = ::dup(m_read);
    ASSERT_GE(reused, 0);
    a.reset();
    EXPECT_TRUE(IsOpen(reused));
    {
        vx::UniqueFd b(::dup(m_read));
        const int held = b.get();
        b.reset(held); // taking the same number again keeps it open
        EXPECT_TRUE(IsOpen(held));
    }
    EXPECT_TRUE(IsOpen(reused));
    ::close(reused);
}

} // namespace
