// Standard output on Windows: lines end in CR LF, and a write that fails gives
// the system's own message for its code.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ledger/standard_output.h"
#include "platform.h"
#include "test_dirs.h"

namespace morvo {
namespace {

// Puts a handle in place of the process's standard output for the life of the
// object, and closes it afterwards.
class StandardOutputAs {
public:
    explicit StandardOutputAs(HANDLE h) : saved_(::GetStdHandle(STD_OUTPUT_HANDLE)), h_(h) {
        ::SetStdHandle(STD_OUTPUT_HANDLE, h_);
    }
    StandardOutputAs(const StandardOutputAs&) = delete;
    StandardOutputAs& operator=(const StandardOutputAs&) = delete;
    ~StandardOutputAs() {
        ::SetStdHandle(STD_OUTPUT_HANDLE, saved_);
        ::CloseHandle(h_);
    }

private:
    HANDLE saved_;
    HANDLE h_;
};

HANDLE open_file(const char* name, DWORD access, DWORD disposition) {
    return ::CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

class StandardOutputWindowsTest : public test::InTempDir {};

TEST_F(StandardOutputWindowsTest, LinesEndInCrLf) {
    {
        HANDLE file = open_file("out.txt", GENERIC_WRITE, CREATE_ALWAYS);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        StandardOutputAs output(file);
        ASSERT_TRUE(write_standard_output("block 1: 0 transfers\n  paid\n").has_value());
        ASSERT_TRUE(write_standard_output("no line end").has_value());
    }
    EXPECT_EQ(test::read_file("out.txt"), "block 1: 0 transfers\r\n  paid\r\nno line end");
}

// The system's message for the code of the failed write (its words differ
// between Windows and Wine: "Access is denied." and "Access denied.").
TEST_F(StandardOutputWindowsTest, AFailedWriteGivesTheSystemsMessage) {
    test::write_file("read-only.txt", "");
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
    ::CloseHandle(read_end);
    const struct {
        const char* name;
        HANDLE handle;
        int code;
    } cases[] = {
        {"a file opened for reading", open_file("read-only.txt", GENERIC_READ, OPEN_EXISTING),
         ERROR_ACCESS_DENIED},
        {"a pipe that nobody reads", write_end, ERROR_NO_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.handle, INVALID_HANDLE_VALUE);
        StandardOutputAs output(c.handle);
        const auto written = write_standard_output("address\n");
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error(), platform::os_error_text(c.code));
    }
}

}  // namespace
}  // namespace morvo
