// Standard output on Windows: lines end in CR LF, a write that fails gives the
// system's own message for its code, and a console gets every letter whatever
// its code page.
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

// Text written to a console, on stdout or stderr, reads back from the console's
// screen as the same letters, also where the console's code page (852, as in a
// Polish Windows) has no such letters or other bytes for them.
TEST_F(StandardOutputWindowsTest, AConsoleShowsEveryLetter) {
    // A console of the test's own, as a command prompt's would be.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << platform::os_error_text(static_cast<int>(::GetLastError()));
    ::SetConsoleOutputCP(852);
    const std::wstring expected = L"Zażółć gęślą jaźń, Ωμέγα, Жёлтый";
    const std::string text = "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144, "
                             "\u03a9\u03bc\u03ad\u03b3\u03b1, \u0416\u0451\u043b\u0442\u044b\u0439\n";
    for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        SCOPED_TRACE(stream == STD_OUTPUT_HANDLE ? "stdout" : "stderr");
        HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(screen, INVALID_HANDLE_VALUE);
        CONSOLE_SCREEN_BUFFER_INFO before{};
        if (!::GetConsoleScreenBufferInfo(screen, &before)) {
            ::CloseHandle(screen);
            ::FreeConsole();
            // Wine without a display makes consoles without a screen to read back;
            // scripts/windows/window_test.sh runs this test on one.
            GTEST_SKIP() << "this console has no screen to read back";
        }
        const HANDLE saved = ::GetStdHandle(stream);
        ::SetStdHandle(stream, screen);
        if (stream == STD_OUTPUT_HANDLE) {
            EXPECT_TRUE(write_standard_output(text).has_value());
        } else {
            write_standard_error(text);
        }
        ::SetStdHandle(stream, saved);
        std::wstring shown(expected.size(), L'\0');
        DWORD read = 0;
        ASSERT_TRUE(::ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()),
                                                  before.dwCursorPosition, &read));
        shown.resize(read);
        EXPECT_TRUE(shown == expected) << "the console shows other letters";
        ::CloseHandle(screen);
    }
    ::FreeConsole();
}

}  // namespace
}  // namespace morvo
