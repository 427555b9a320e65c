// The TWAIN declarations' Pascal strings and the shared handles.
#include "platform/twain/twain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// The field starts full of 'x', so a byte that SetPascal failed to clear would show. 16 characters
// take bytes 1 to 16, and 17 to 33 must be zero.
TEST(PascalStrings, WrittenWithLengthByteAndZeroPadding)
{
    TW_STR32 field;
    std::memset(field, 'x', sizeof field);
    SetPascal(field, "Varnix Co., Ltd.");
    EXPECT_EQ(field[0], 16);
    EXPECT_EQ(std::string(field + 1, 16), "Varnix Co., Ltd.");
    for (std::size_t i = 17; i < sizeof field; ++i)
        EXPECT_EQ(field[i], 0) << i;
    EXPECT_EQ(PascalText(field), "Varnix Co., Ltd.");
}

// 34 bytes less the length byte leave 33 of the 40 characters.
TEST(PascalStrings, LongTextIsCutToTheField)
{
    TW_STR32 field;
    SetPascal(field, std::string(40, 'a'));
    EXPECT_EQ(field[0], 33);
    EXPECT_EQ(PascalText(field), std::string(33, 'a'));
}

TEST(PascalStrings, ALengthByteBeyondTheFieldNeverReadsPastIt)
{
    // A host's record with a length byte of 200 and no terminator anywhere.
    struct
    {
        // The bytes after the field are 'z' as well, so reading too far would find plausible text;
        // only the size reveals it.
        TW_STR32 field;
        char after[8];
    } record;
    std::memset(&record, 'z', sizeof record);
    record.field[0] = char(200);
    EXPECT_EQ(PascalText(record.field).size(), 33u);
}

TEST(Handles, BlockSizeZeroFillAndDispose)
{
    Handle h = NewHandleClear(20);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ((*h)[i], 0);
    HLock(h);
    std::memset(*h, 0x5a, 20);
    HUnlock(h);
    DisposeHandle(h);
    EXPECT_EQ(MemError(), noErr);
}

// Every misuse must be reported through MemError and leave the process running: a handle disposed
// twice, a pointer that never was a handle, a null handle and a negative size.
TEST(Handles, ForeignAndDisposedHandlesAreRecognised)
{
    Handle h = NewHandle(8);
    ASSERT_NE(h, nullptr);
    DisposeHandle(h);
    DisposeHandle(h); // twice: left alone
    EXPECT_EQ(MemError(), memWZErr);
    EXPECT_EQ(GetHandleSize(h), 0);
    char* block = nullptr;
    EXPECT_EQ(GetHandleSize(&block), 0);
    EXPECT_EQ(MemError(), memWZErr);
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    EXPECT_EQ(NewHandle(-1), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    Handle empty = NewHandle(0);
    ASSERT_NE(empty, nullptr);
    // An empty block still has an address, so callers can tell it from a failed allocation.
    EXPECT_NE(*empty, nullptr);
    EXPECT_EQ(GetHandleSize(empty), 0);
    DisposeHandle(empty);
}

// Handle i is made i bytes long, sizes 0 to 99, so a mix-up between blocks would show as a wrong
// size on the second thread.
TEST(Handles, AllocatedOnOneThreadDisposedOnAnother)
{
    std::vector<Handle> handles;
    std::thread maker([&] {
        for (int i = 0; i < 100; ++i)
            handles.push_back(NewHandle(i));
    });
    maker.join();
    std::thread disposer([&] {
        for (std::size_t i = 0; i < handles.size(); ++i) {
            EXPECT_EQ(GetHandleSize(handles[i]), Size(i));
            DisposeHandle(handles[i]);
            // Read on the disposing thread, right after the call it reports on.
            EXPECT_EQ(MemError(), noErr);
        }
    });
    disposer.join();
}

} // namespace
