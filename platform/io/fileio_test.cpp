/*
 * Runs WriteAll and ReadFull on real descriptors: a pipe that a thread drains, /dev/full for a
 * write that fails, and a pipe closed early or a bad descriptor for the end of file and errors.
 */
#include "platform/io/fileio.h"

#include "platform/io/uniquefd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(FileIo, WriteAllCrossesAPipeFullerThanItsBuffer)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    vx::UniqueFd rd(fds[0]), wr(fds[1]);
    std::vector<unsigned char> data(1 << 20); // far more than a pipe holds
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> got(data.size());
    long read = 0;
    // WriteAll blocks once the pipe is full, so another thread has to read meanwhile or the test
    // would hang.
    std::thread reader([&] { read = vx::ReadFull(rd.get(), got.data(), got.size()); });
    EXPECT_TRUE(vx::WriteAll(wr.get(), data.data(), data.size()));
    // Closing the write end lets the reader finish at the end of file even if too few bytes came.
    wr.reset();
    reader.join();
    EXPECT_EQ(read, static_cast<long>(data.size()));
    EXPECT_EQ(got, data);
}

TEST(FileIo, WriteAllToAFullDeviceFails)
{
    vx::UniqueFd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (!full.valid())
        GTEST_SKIP() << "no /dev/full";
    const char text[] = "page";
    errno = 0;
    EXPECT_FALSE(vx::WriteAll(full.get(), text, sizeof text));
    EXPECT_EQ(errno, ENOSPC);
}

TEST(FileIo, ReadFullStopsAtTheEndAndReportsErrors)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    vx::UniqueFd rd(fds[0]), wr(fds[1]);
    ASSERT_TRUE(vx::WriteAll(wr.get(), "abc", 3));
    // With the write end still open, ReadFull would wait for five more bytes instead of returning
    // 3.
    wr.reset();
    char buf[8] = {};
    EXPECT_EQ(vx::ReadFull(rd.get(), buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(vx::ReadFull(-1, buf, sizeof buf), -1);
}

} // namespace
