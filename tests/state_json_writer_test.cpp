// The writer never writes past the room its sink gives: each room handed out
// here is a fresh heap block of exactly the size asked for, so that a write
// beyond it is a heap overflow that AddressSanitizer reports. The records
// include one with a field more than any the document knows.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ledger/state_json.h"
#include "state_json_writer.h"

namespace morvo {

// A transfer with one more field, at the deepest indentation a record reaches.
struct WiderPrzelew {
    Bytes32 nadawca{};
    std::uint64_t kwota = 0;
    Bytes pq_podpis;
    TextMap extra;
    Bytes32 one_more{};
};

template <>
struct RecordFields<WiderPrzelew> {
    static constexpr std::string_view name = "WiderPrzelew";
    static constexpr bool last_optional = false;
    static constexpr std::tuple fields{
        Field{"nadawca", &WiderPrzelew::nadawca},
        Field{"kwota", &WiderPrzelew::kwota},
        Field{"pq_podpis", &WiderPrzelew::pq_podpis},
        Field{"extra", &WiderPrzelew::extra},
        Field{"one_more", &WiderPrzelew::one_more},
    };
};

struct WiderBlok {
    std::vector<WiderPrzelew> przelewy;
};

template <>
struct RecordFields<WiderBlok> {
    static constexpr std::string_view name = "WiderBlok";
    static constexpr bool last_optional = false;
    static constexpr std::tuple fields{Field{"przelewy", &WiderBlok::przelewy}};
};

namespace {

// Hands out exactly the room asked for (at least one byte), each time in a new
// heap block, and keeps what was written.
class TightSink final : public json::Sink {
public:
    std::pair<char*, char*> next_room(char* end, std::size_t n) override {
        if (block_) out.append(block_.get(), static_cast<std::size_t>(end - block_.get()));
        const std::size_t size = std::max<std::size_t>(n, 1);
        block_ = std::make_unique<char[]>(size);
        ++rooms;
        return {block_.get(), block_.get() + size};
    }
    std::string out;
    int rooms = 0;

private:
    std::unique_ptr<char[]> block_;
};

// Hands out one large buffer.
class RoomySink final : public json::Sink {
public:
    std::pair<char*, char*> next_room(char* end, std::size_t) override {
        if (end != nullptr) out.assign(buffer_.data(), static_cast<std::size_t>(end - buffer_.data()));
        return {buffer_.data(), buffer_.data() + buffer_.size()};
    }
    std::string out;

private:
    std::vector<char> buffer_ = std::vector<char>(1 << 20);
};

template <class R>
void write_record(json::Sink& sink, const R& r, int indent) {
    json::Writer writer(sink);
    writer.record(r, indent);
    writer.finish();
}

TEST(StateJsonWriter, WritesOnlyIntoTheRoomItAskedFor) {
    WiderPrzelew p;
    p.nadawca.fill(255);
    p.kwota = 18446744073709551615u;
    p.pq_podpis.assign(5000, 0xab);  // longer than one room
    p.extra = {{"quote \" and \\ and \x01", 7}, {std::string(3000, 'x'), 1}};
    p.one_more.fill(7);
    const WiderBlok block{{p, p}};

    for (const int indent : {0, 8, 40}) {  // 40: deeper than a 16-byte line start
        SCOPED_TRACE(indent);
        TightSink tight;
        RoomySink roomy;
        write_record(tight, block, indent);
        write_record(roomy, block, indent);
        EXPECT_GT(tight.rooms, 100);
        EXPECT_EQ(tight.out, roomy.out);
        EXPECT_NE(roomy.out.find("\"one_more\": [\n"), std::string::npos);
        EXPECT_NE(roomy.out.find("\"quote \\\" and \\\\ and \\u0001\": 7"), std::string::npos);
        std::string hex;
        for (int i = 0; i < 5000; ++i) hex += "ab";
        EXPECT_NE(roomy.out.find("\"pq_podpis\": \"" + hex + "\""), std::string::npos);
    }
}

TEST(StateJsonWriter, TheWholeDocumentThroughTightRoomIsTheDocument) {
    std::ifstream in(std::string(MORVO_SOURCE_DIR) + "/tests/data/canonical_state.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const auto stan = state_from_json(text.str());
    ASSERT_TRUE(stan.has_value()) << stan.error();
    TightSink tight;
    json::Writer(tight).document(*stan);
    EXPECT_EQ(tight.out, text.str());
    EXPECT_EQ(state_to_json(*stan), text.str());
}

}  // namespace
}  // namespace morvo
