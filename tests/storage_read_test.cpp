// Loading stan.json while a program that ignores the lock changes it: the
// reader gets the whole state or an error text, never a crash or a mixture.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "ledger/state_json.h"
#include "ledger/storage.h"
#include "large_state.h"
#include "platform.h"
#include "state_json_pieces.h"
#include "test_dirs.h"

namespace morvo {
namespace {

using test::write_file;

constexpr const char* NO_CHAIN = "no chain yet. Run: morvo init";

using test::state_of;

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

// A writer that ignores the lock shortens the file, grows it and writes one of
// two documents back in place, in steps that run between the reader's reads
// (each step just before the read at its offset). A read must never fault (a
// mapped file would, once shortened) and gives one of the two states whole, or
// an error; a read that met a shortened file is refused.
struct WriterStep {
    std::uint64_t at;
    std::function<void()> act;
};
std::vector<WriterStep> writer_steps;
std::size_t next_writer_step = 0;

void run_writer_step() {
    writer_steps[next_writer_step++].act();
    if (next_writer_step == writer_steps.size()) return;
    platform::fault_injection.during_read = run_writer_step;
    platform::fault_injection.during_read_after = writer_steps[next_writer_step].at;
}

TEST_F(StorageReadTest, AReaderSurvivesAWriterThatIgnoresTheLock) {
    static const Stan a = state_of(150, 1111), b = state_of(150, 2222);
    static const std::string docs[2] = {state_to_json(a), state_to_json(b)};
    const std::size_t size = docs[0].size();
    ASSERT_EQ(docs[1].size(), size);
    static const auto truncate = [](std::size_t length) {
        return [length] { ASSERT_EQ(::truncate("dane/stan.json", static_cast<off_t>(length)), 0); };
    };
    // Bytes [from, to) of a document, written in place.
    static const auto write = [](const std::string& doc, std::size_t from, std::size_t to) {
        return [&doc, from, to] {
            const int fd = ::open("dane/stan.json", O_WRONLY);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::pwrite(fd, doc.data() + from, to - from, static_cast<off_t>(from)),
                      static_cast<ssize_t>(to - from));
            ::close(fd);
        };
    };
    const auto both = [](std::function<void()> first, std::function<void()> second) {
        return [first, second] {
            first();
            second();
        };
    };
    constexpr std::size_t K64 = 65536;
    enum Outcome { REFUSED, WHOLE_OR_REFUSED };
    struct Case {
        const char* name;
        std::vector<WriterStep> steps;
        Outcome outcome;
    };
    const Case cases[] = {
        {"cut short and left so", {{K64, truncate(7919)}}, REFUSED},
        {"cut to nothing and written back up to the next read", {{K64, both(truncate(0), write(docs[1], 0, K64))}},
         REFUSED},
        {"cut to nothing, then written back a piece ahead of each read",
         {{K64, both(truncate(0), write(docs[1], 0, 2 * K64))},
          {2 * K64, write(docs[1], 2 * K64, 3 * K64)},
          {3 * K64, write(docs[1], 3 * K64, size)}},
         WHOLE_OR_REFUSED},
        {"cut short and written back whole, the other document", {{K64, both(truncate(7919), write(docs[1], 0, size))}},
         WHOLE_OR_REFUSED},
        {"cut short and written back whole, the same document", {{3 * K64, both(truncate(0), write(docs[0], 0, size))}},
         WHOLE_OR_REFUSED},
        {"grown, then cut back to its size", {{K64, truncate(size + 100)}, {size / 2, truncate(size)}},
         WHOLE_OR_REFUSED},
        {"three rounds during one read",
         {{K64, both(truncate(1000), write(docs[1], 0, size))},
          {size / 2, both(truncate(5000), write(docs[0], 0, size))},
          {size - 10, truncate(size / 3)}},
         REFUSED},
        {"a round near the end", {{size - 1, both(truncate(size - 1), write(docs[1], 0, size))}}, WHOLE_OR_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("dane/stan.json", docs[0]);
        writer_steps = c.steps;
        next_writer_step = 0;
        platform::fault_injection.during_read = run_writer_step;
        platform::fault_injection.during_read_after = writer_steps[0].at;
        auto loaded = load_state(dane());
        platform::fault_injection = {};
        EXPECT_EQ(next_writer_step, writer_steps.size()) << "the read ended before the writer's last step";
        if (loaded) {
            EXPECT_EQ(c.outcome, WHOLE_OR_REFUSED) << "a read of a shortened file gave a state";
            EXPECT_TRUE(*loaded == a || *loaded == b) << "a state mixed from two documents";
        } else {
            EXPECT_EQ(loaded.error(), NO_CHAIN);
        }
        // Once the writer is done, the file reads normally again.
        write_file("dane/stan.json", docs[1]);
        auto again = load_state(dane());
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_TRUE(*again == b);
    }
}

// The stream reader gives exactly what the whole-document reader gives, value or
// error text with its position, however small the pieces: entries longer than a
// piece make it grow, errors after the bytes it let go are placed by the lines
// counted again.
TEST(StateJsonStream, AgreesWithTheWholeDocumentReader) {
    const std::string doc = state_to_json(state_of(40, 5));  // about 500 KB
    Stan big_block = state_of(20, 5);
    for (int i = 0; i < 30; ++i) big_block.bloki[10].przelewy.push_back(big_block.bloki[i % 20].przelewy[0]);
    const std::string big = state_to_json(big_block);
    std::string late_fault = doc;
    late_fault[late_fault.size() - 200] = '?';
    const std::string documents[] = {
        doc,
        big,
        doc.substr(0, doc.size() - 1),                                            // cut short
        doc + " x",                                                               // trailing characters
        doc.substr(0, doc.size() / 2) + "\x01" + doc.substr(doc.size() / 2 + 1),  // control byte mid-way
        late_fault,                                                               // a fault on a late line
        doc.substr(0, doc.size() / 3) + "\xc3" + doc.substr(doc.size() / 3 + 1),  // not UTF-8
        "   ",
    };
    for (const std::string& d : documents) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{97}, std::size_t{4096}, std::size_t{3} << 20}) {
            for (const BlocksKept kept : {BlocksKept::all, BlocksKept::last}) {
                SCOPED_TRACE(testing::Message() << "document of " << d.size() << " bytes, pieces of " << piece
                                                << (kept == BlocksKept::all ? ", all blocks" : ", last block"));
                test::StringStream stream(d, piece);
                std::vector<std::uint64_t> heights;
                const auto read = state_from_json_stream(stream, kept, [&](const Blok& b) { heights.push_back(b.wysokość); });
                const auto whole = state_from_json(d);
                EXPECT_EQ(read, state_from_json(d, kept));
                // Every block handed out once, in order, however often the read began again.
                if (whole) {
                    ASSERT_EQ(heights.size(), whole->bloki.size());
                    for (std::size_t h = 0; h < heights.size(); ++h) EXPECT_EQ(heights[h], whole->bloki[h].wysokość);
                }
                if (piece == 97 && d.size() > 1000) {
                    EXPECT_GT(stream.slides, 100);
                }
            }
        }
    }
}

// load_state on files larger than one piece of its stream: the state of the
// whole document, or its exact error; bytes that are not UTF-8 anywhere in the
// file give "no chain yet", even after an earlier fault.
TEST_F(StorageReadTest, ALargeFileLoadsAsTheWholeDocumentWould) {
    const Stan stan = state_of(1500, 9);  // about 18 MB
    const std::string doc = state_to_json(stan);
    ASSERT_GT(doc.size(), std::size_t{16} << 20);
    const std::string broken = doc.substr(0, doc.size() - 40) + "]]]]]]]]]]" + doc.substr(doc.size() - 30);
    const std::string early_fault_then_not_text = "{" + doc.substr(0, doc.size() - 2) + "\xff}";
    struct Case {
        const std::string* bytes;
        Result<Stan> expected;
    };
    const Case cases[] = {
        {&doc, stan},
        {&broken, state_from_json(broken)},
        {&early_fault_then_not_text, fail(NO_CHAIN)},
    };
    ASSERT_FALSE(cases[1].expected.has_value());
    for (const Case& c : cases) {
        write_file("dane/stan.json", *c.bytes);
        EXPECT_EQ(load_state(dane()), c.expected);
    }
    write_file("dane/stan.json", doc);
    const auto last = load_state(dane(), BlocksKept::last);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->bloki.size(), 1u);
    EXPECT_EQ(last->bloki[0], stan.bloki.back());
}

// A long chain changed in one pass gives the file that loading it whole,
// changing it and saving it gives; every block is seen once, in order.
TEST_F(StorageReadTest, ARewriteInOnePassIsTheSaveOfTheChangedState) {
    const Stan stan = state_of(1500, 9);  // about 18 MB: more than one piece to read and to write
    const auto change = [](Stan& s) -> Result<void> {
        s.salda["00ff"] += 1;
        for (int i = 0; i < 2; ++i) {
            Blok b = s.bloki.back();
            ++b.wysokość;
            s.bloki.push_back(std::move(b));
        }
        s.oczekujace.clear();
        return {};
    };
    Stan expected = stan;
    ASSERT_TRUE(change(expected).has_value());

    write_file("dane/stan.json", state_to_json(stan));
    std::size_t seen = 0;
    bool in_order = true;
    const auto rewritten = rewrite_state(
        dane(), [&](const Blok& b) { in_order &= b.wysokość == seen++; }, change);
    ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
    EXPECT_EQ(seen, stan.bloki.size());
    EXPECT_TRUE(in_order);
    EXPECT_EQ(test::read_file("dane/stan.json"), state_to_json(expected));
    EXPECT_FALSE(std::filesystem::exists("dane/stan.json.tmp"));

    // A change that fails, a document that fails to load, or a write that fails
    // leaves stan.json as it was.
    const std::string before = test::read_file("dane/stan.json");
    const auto refused = rewrite_state(dane(), {}, [](Stan&) -> Result<void> { return fail("refused"); });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "refused");
    EXPECT_EQ(test::read_file("dane/stan.json"), before);
    platform::fault_injection.write = EIO;
    const auto unwritten = rewrite_state(dane(), {}, change);
    platform::fault_injection = {};
    ASSERT_FALSE(unwritten.has_value());
    EXPECT_EQ(unwritten.error(), "Input/output error (os error 5)");
    EXPECT_EQ(test::read_file("dane/stan.json"), before);
    write_file("dane/stan.json", before.substr(0, before.size() / 2));
    const auto cut = rewrite_state(dane(), {}, change);
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error(), load_state(dane()).error());
    EXPECT_EQ(test::read_file("dane/stan.json"), before.substr(0, before.size() / 2));
}

// The rewrite starts the device on each piece it wrote, and on none after a
// write failed.
TEST_F(StorageReadTest, ARewriteStartsNoWritebackAfterAFailedWrite) {
    test::write_file("dane/stan.json", state_to_json(state_of(400, 9)));  // about 5 MB: several pieces
    static int writebacks;
    platform::fault_injection.during_writeback = [] { ++writebacks; };
    const auto unchanged = [](Stan&) -> Result<void> { return {}; };
    writebacks = 0;
    ASSERT_TRUE(rewrite_state(dane(), {}, unchanged).has_value());
    EXPECT_GT(writebacks, 1);
    writebacks = 0;
    platform::fault_injection.write = EIO;
    EXPECT_FALSE(rewrite_state(dane(), {}, unchanged).has_value());
    EXPECT_EQ(writebacks, 0);
}

}  // namespace
}  // namespace morvo
