// The state document read in pieces: white space and long strings slide the
// piece along instead of making it grow, and a read the system cuts short (no
// memory for a larger piece, a read error while the lines before an error are
// counted) fails with the system's text, never with a syntax error.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "ledger/state_json.h"
#include "ledger/storage.h"
#include "large_state.h"
#include "platform.h"
#include "state_json_pieces.h"
#include "test_dirs.h"

namespace morvo {
namespace {

using test::state_of;

// `what` put in place of the first `at` in the document.
std::string with(std::string doc, std::string_view at, const std::string& what) {
    doc.replace(doc.find(at), at.size(), what);
    return doc;
}

// A run of white space or a string many pieces long is let go or gathered as the
// piece slides: the piece never grows, and the result is the whole reader's.
// Only a number longer than a piece makes it grow.
TEST(StateStream, WhiteSpaceAndLongStringsNeverMakeThePieceGrow) {
    constexpr std::size_t piece = 4096;
    const std::string doc = state_to_json(state_of(3, 9));
    const std::string spaces(40 * piece, ' ');
    const std::string long_hex(40 * piece, 'a');
    std::string long_key(40 * piece, 'k');
    long_key[20 * piece] = '\xc3';  // a UTF-8 sequence across a piece boundary somewhere
    long_key[20 * piece + 1] = '\xa9';
    std::string escaped;
    for (std::size_t i = 0; i < 8 * piece; ++i) escaped += "\\u00e9\\n";
    struct Case {
        const char* name;
        std::string document;
        bool grows;
    };
    const Case cases[] = {
        {"white space before the document", spaces + doc, false},
        {"white space after it", doc + spaces, false},
        {"white space before a colon", with(doc, "\"salda\":", "\"salda\"" + spaces + ":"), false},
        {"white space after a colon", with(doc, "\"salda\":", "\"salda\":" + spaces), false},
        {"white space after a value", with(doc, "\"okno_pula\": 0", "\"okno_pula\": 0" + spaces), false},
        {"white space between numbers", with(doc, "\"poprzedni\": [", "\"poprzedni\": [" + spaces), false},
        {"white space and then trailing characters", doc + spaces + "x", false},
        {"white space cut short", doc.substr(0, doc.size() / 2) + spaces, false},
        {"a long byte string", with(doc, "\"pq_pub\": \"", "\"pq_pub\": \"" + long_hex), false},
        {"a long byte string of odd length", with(doc, "\"pq_pub\": \"", "\"pq_pub\": \"a" + long_hex), false},
        {"a long key", with(doc, "\"salda\": {", "\"salda\": {\"" + long_key + "\": 1,"), false},
        {"a long string of escapes", with(doc, "\"salda\": {", "\"salda\": {\"" + escaped + "\": 1,"), false},
        {"a long unknown string", with(doc, "{", "{\"x\": \"" + long_hex + "\","), false},
        {"a long string cut short", with(doc, "{", "{\"x\": \"" + long_hex), false},
        {"a number longer than a piece", with(doc, "{", "{\"x\": 1" + std::string(2 * piece, '0') + ","), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const BlocksKept kept : {BlocksKept::all, BlocksKept::last}) {
            test::StringStream stream(c.document, piece);
            EXPECT_EQ(state_from_json_stream(stream, kept), state_from_json(c.document, kept));
            EXPECT_EQ(stream.grows > 0, c.grows) << stream.grows << " growths";
        }
    }
}

class StateStreamFile : public test::InTempDir {
protected:
    void TearDown() override { platform::fault_injection = {}; }
};

// The stream's piece is allocated once and kept. A number longer than it needs a
// larger piece; when there is no memory for it, the load says so, and the next
// load with memory reads the file.
TEST_F(StateStreamFile, NoMemoryForALargerPieceIsReportedAsSuch) {
    const Stan stan = state_of(3, 9);
    const std::string doc = with(state_to_json(stan), "{", "{\"x\": 1" + std::string(std::size_t{5} << 20, '0') + ",");
    test::write_file("dane/stan.json", state_to_json(stan));
    ASSERT_TRUE(load_state(dane()).has_value());  // the stream's first piece is in place
    platform::fault_injection.allocate_buffer = 1;
    EXPECT_EQ(load_state(dane()), stan) << "a load that needs no larger piece allocates none";
    test::write_file("dane/stan.json", doc);
    const auto starved = load_state(dane());
    platform::fault_injection = {};
    ASSERT_FALSE(starved.has_value());
    EXPECT_EQ(starved.error(), platform::os_error_text(platform::out_of_memory_code()));
    EXPECT_EQ(load_state(dane()), stan);
}

// An error found after the stream let go of the bytes before it is placed by
// counting their lines again; when that read fails, the load fails with the
// system's error instead of a short count.
TEST_F(StateStreamFile, AReadErrorWhileCountingLinesIsReported) {
    std::string doc = state_to_json(state_of(400, 9));  // about 5 MB: many pieces
    doc[doc.size() - 100] = '?';
    test::write_file("dane/stan.json", doc);
    const auto refused = load_state(dane());
    ASSERT_FALSE(refused.has_value());
    ASSERT_EQ(refused, state_from_json(doc));
    // From the read of the error's piece on, every read fails.
    platform::fault_injection.during_read = [] { platform::fault_injection.read_at = EIO; };
    platform::fault_injection.during_read_after = doc.size() - 1000;
    const auto unread = load_state(dane());
    platform::fault_injection = {};
    ASSERT_FALSE(unread.has_value());
    EXPECT_EQ(unread.error(), platform::os_error_text(EIO));
}

}  // namespace
}  // namespace morvo
