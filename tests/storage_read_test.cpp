// Loading stan.json while a program that ignores the lock changes it: the
// reader gets the whole state or an error text, never a crash or a mixture.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <thread>

#include "ledger/state_json.h"
#include "ledger/storage.h"
#include "platform.h"
#include "state_json_window.h"
#include "test_dirs.h"

namespace morvo {
namespace {

using test::write_file;

constexpr const char* NO_CHAIN = "no chain yet. Run: morvo init";

// A state of `blocks` blocks, each with one signed transfer, so the document is
// large enough (about 12 KB a block) for a read to take many system calls.
Stan state_of(std::size_t blocks, std::uint64_t saldo) {
    Stan stan;
    for (std::size_t h = 0; h < blocks; ++h) {
        Blok b;
        b.wysokość = h;
        b.poprzedni[h % 32] = static_cast<std::uint8_t>(h);
        Przelew p;
        p.kwota = h;
        p.pq_pub.assign(1952, static_cast<std::uint8_t>(h));
        p.pq_podpis.assign(3309, static_cast<std::uint8_t>(h * 7));
        b.przelewy.push_back(std::move(p));
        stan.bloki.push_back(std::move(b));
    }
    stan.salda["00ff"] = saldo;
    return stan;
}

class StorageReadTest : public test::InTempDir {
protected:
    void TearDown() override { platform::fault_injection = {}; }
};

// A hook run between two reads changes the file in place; every change is noticed.
TEST_F(StorageReadTest, AFileChangedDuringTheReadGivesNoState) {
    static const std::string document = state_to_json(state_of(20, 1111));
    static const std::string other = state_to_json(state_of(20, 2222));  // same size, other bytes
    ASSERT_EQ(document.size(), other.size());
    struct Case {
        const char* name;
        void (*change)();
    };
    static const auto in_place = [](const std::string& bytes, off_t length) {
        const int fd = ::open("dane/stan.json", O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, length), 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    };
    const Case cases[] = {
        {"emptied", [] { in_place("", 0); }},
        {"cut to half", [] { in_place("", static_cast<off_t>(document.size() / 2)); }},
        {"grown", [] { in_place(document + "  ", static_cast<off_t>(document.size() + 2)); }},
        {"rewritten, same size", [] { in_place(other, static_cast<off_t>(other.size())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("dane/stan.json", document);
        platform::fault_injection.during_read = c.change;
        platform::fault_injection.during_read_after = 4096;
        auto loaded = load_state(dane());
        platform::fault_injection = {};
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), NO_CHAIN);
        // Once the writer is done, the file reads normally again.
        write_file("dane/stan.json", document);
        ASSERT_TRUE(load_state(dane()).has_value());
    }
}

// A writer thread that ignores the lock keeps shortening the file and writing
// one of two documents back in place. A read must never fault (a mapped file
// would, once shortened) and gives one of the two states whole, or an error.
TEST_F(StorageReadTest, AReaderSurvivesAWriterThatIgnoresTheLock) {
    const Stan a = state_of(150, 1111), b = state_of(150, 2222);
    const std::string docs[2] = {state_to_json(a), state_to_json(b)};
    write_file("dane/stan.json", docs[0]);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const int fd = ::open("dane/stan.json", O_WRONLY);
        if (fd < 0) return;
        for (unsigned round = 0; !stop; ++round) {
            const std::string& doc = docs[round % 2];
            if (::ftruncate(fd, static_cast<off_t>((round * 7919) % doc.size())) != 0) break;
            for (std::size_t at = 0; at < doc.size() && !stop; at += 65536) {
                const std::size_t n = std::min<std::size_t>(65536, doc.size() - at);
                if (::pwrite(fd, doc.data() + at, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n)) break;
            }
            // A pause with the file whole, so some reads find it so.
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 == 0 ? 5 : 0));
        }
        ::close(fd);
    });

    int whole = 0, refused = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int i = 0; i < 400 && std::chrono::steady_clock::now() < until; ++i) {
        auto loaded = load_state(dane());
        if (loaded) {
            ++whole;
            EXPECT_TRUE(*loaded == a || *loaded == b) << "a state mixed from two documents";
        } else {
            ++refused;
            EXPECT_FALSE(loaded.error().empty());
        }
    }
    stop = true;
    writer.join();
    EXPECT_GT(refused, 0) << "the writer never caught a read";
    EXPECT_GT(whole, 0) << "no read found the file whole";
}

// The read buffer is kept: a second read of a file no larger does not map anew,
// and a larger file gets a larger buffer with the whole content.
TEST_F(StorageReadTest, TheReadBufferIsReusedAndGrows) {
    const std::string small = state_to_json(state_of(2, 1));
    const std::string large = state_to_json(state_of(400, 1));  // several MB: huge pages
    platform::ReadBuffer buffer;
    write_file("dane/stan.json", large);
    ASSERT_TRUE(platform::read_whole_file_into(dane() / "stan.json", buffer).has_value());
    EXPECT_EQ(buffer.text(), large);
    const char* first = buffer.text().data();
    const std::size_t capacity = buffer.capacity();
    write_file("dane/stan.json", small);
    auto read = platform::read_whole_file_into(dane() / "stan.json", buffer);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(buffer.text(), small);
    EXPECT_EQ(buffer.text().data(), first);
    EXPECT_EQ(buffer.capacity(), capacity);
    EXPECT_EQ(read->size, small.size());

    // A failed read leaves no bytes behind.
    ASSERT_TRUE(std::filesystem::remove("dane/stan.json"));
    EXPECT_FALSE(platform::read_whole_file_into(dane() / "stan.json", buffer).has_value());
    EXPECT_TRUE(buffer.text().empty());
}

// What the identity of stan.json notices: a rename over it, an edit in place
// (the times move), and nothing at all when nothing happened.
TEST_F(StorageReadTest, AVersionIsRecognisedOnlyWhileTheFileIsTheSame) {
    platform::fault_injection.settle_ns = 50'000'000;
    const std::string document = state_to_json(state_of(3, 1111));
    write_file("dane/stan.json", document);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    StateFileVersion version;
    ASSERT_TRUE(load_state(dane(), version).has_value());
    EXPECT_TRUE(version.settled);
    EXPECT_EQ(version.identity.size, document.size());
    EXPECT_TRUE(state_file_is(dane(), version));
    EXPECT_TRUE(state_file_is(dane(), version));

    // Changed just before the read: not settled, so never recognised, even unchanged.
    write_file("dane/stan.json", document);
    StateFileVersion fresh;
    ASSERT_TRUE(load_state(dane(), fresh).has_value());
    EXPECT_FALSE(fresh.settled);
    EXPECT_FALSE(state_file_is(dane(), fresh));
    EXPECT_FALSE(state_file_is(dane(), version));

    // A missing file is never the same version.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    ASSERT_TRUE(load_state(dane(), version).has_value());
    ASSERT_TRUE(state_file_is(dane(), version));
    ASSERT_TRUE(std::filesystem::remove("dane/stan.json"));
    EXPECT_FALSE(state_file_is(dane(), version));
}

// A document handed out through a window of fixed size, as load_state does
// with a large file.
class StringWindow final : public DocumentWindow {
public:
    StringWindow(std::string_view doc, std::size_t capacity) : doc_(doc), buffer_(capacity, '\0') {}
    std::string_view fill() {
        const std::size_t n = std::min(buffer_.size() - have_, doc_.size() - taken_);
        std::memcpy(buffer_.data() + have_, doc_.data() + taken_, n);
        have_ += n;
        taken_ += n;
        return {buffer_.data(), have_};
    }
    std::string_view slide(const char* keep) override {
        const auto from = static_cast<std::size_t>(keep - buffer_.data());
        std::memmove(buffer_.data(), keep, have_ - from);
        have_ -= from;
        ++slides;
        return fill();
    }
    bool finished() const override { return taken_ == doc_.size(); }
    int slides = 0;

private:
    std::string_view doc_;
    std::string buffer_;
    std::size_t have_ = 0, taken_ = 0;
};

// Through a window the reader gives exactly what it gives on the whole document,
// and nothing where the whole document has a fault or an entry outgrows the window.
TEST(StateJsonWindow, AgreesWithTheWholeDocumentReader) {
    const std::size_t capacity = 3 << 20;  // 1 MiB beyond what the reader keeps in hand
    const std::string doc = state_to_json(state_of(700, 5));  // about 8 MB
    StringWindow window(doc, capacity);
    const auto read = state_from_json_window(window.fill(), window, doc.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, *state_from_json(doc));
    EXPECT_GT(window.slides, 3);
    StringWindow again(doc, capacity);
    const auto last = state_from_json_window(again.fill(), again, doc.size(), BlocksKept::last);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, *state_from_json(doc, BlocksKept::last));
    EXPECT_EQ(last->bloki.size(), 1u);

    Stan big_block = state_of(300, 5);
    for (int i = 0; i < 400; ++i) big_block.bloki[150].przelewy.push_back(big_block.bloki[i % 100].przelewy[0]);
    const std::string faults[] = {
        doc.substr(0, doc.size() - 1),             // cut short
        doc + " x",                                // trailing characters
        doc.substr(0, doc.size() / 2) + "\x01" + doc.substr(doc.size() / 2 + 1),  // control byte mid-way
        state_to_json(big_block),                  // one block of 4 MB: more than the window holds
    };
    for (const std::string& f : faults) {
        StringWindow w(f, capacity);
        EXPECT_FALSE(state_from_json_window(w.fill(), w, f.size()).has_value());
    }
    // The whole reader reads the large block fine; load_state falls back to it.
    EXPECT_TRUE(state_from_json(faults[3]).has_value());
}

// load_state on a settled file larger than its window, sound and faulty.
TEST_F(StorageReadTest, ALargeSettledFileLoadsAsTheWholeDocumentWould) {
    platform::fault_injection.settle_ns = 50'000'000;
    const Stan stan = state_of(1500, 9);  // about 18 MB
    const std::string doc = state_to_json(stan);
    ASSERT_GT(doc.size(), std::size_t{16} << 20);
    const std::string broken = doc.substr(0, doc.size() - 40) + "]]]]]]]]]]" + doc.substr(doc.size() - 30);
    struct Case {
        const std::string* bytes;
        Result<Stan> expected;
    };
    const Case cases[] = {{&doc, stan}, {&broken, state_from_json(broken)}};
    ASSERT_FALSE(cases[1].expected.has_value());
    for (const Case& c : cases) {
        write_file("dane/stan.json", *c.bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        StateFileVersion version;
        const auto loaded = load_state(dane(), version);
        EXPECT_EQ(loaded, c.expected);
        if (loaded) {
            EXPECT_TRUE(state_file_is(dane(), version));
        }
    }
}

}  // namespace
}  // namespace morvo
