// The bytes32 kernels: the portable one and the wide ones read the same inputs to
// the same bytes, and each either reads an array exactly as a plain reading of
// it does or declines it.
#include "json/bytes32.h"

#include "bytes32_reference.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace morvo {
namespace {

using test::Kernel;
using test::kernels;
using test::plain;

// The array as the writer lays it out, with `indent` spaces before each entry.
std::string usual(const std::array<std::uint8_t, 32>& b, int indent) {
    std::string s;
    for (int i = 0; i < 32; ++i) s.append("\n").append(indent, ' ').append(std::to_string(b[i])).append(i < 31 ? "," : "");
    return s.append("\n").append(indent - 2, ' ').append("]");
}

void check(const std::string& text, bool must_accept) {
    const std::string padded = text + ",\n" + std::string(800, ' ');  // what follows in a document
    const auto expected = plain(padded);
    for (const Kernel& k : kernels()) {
        SCOPED_TRACE(k.name);
        std::array<std::uint8_t, 32> out{};
        const char* after = k.run(padded.data(), padded.data() + padded.size(), out.data());
        if (must_accept) {
            ASSERT_NE(after, nullptr);
        }
        if (after == nullptr) continue;
        ASSERT_TRUE(expected.has_value()) << "accepted what is no bytes32 array";
        EXPECT_EQ(static_cast<std::size_t>(after - padded.data()), expected->first);
        EXPECT_EQ(out, expected->second);
    }
}

TEST(JsonBytes32, UsualArraysAtEveryWidth) {
    std::mt19937 rng(7);
    // Up to 15 bytes of white space before each entry (a line feed and 14 spaces);
    // 16 is left to the general reader.
    for (int indent : {2, 8, 10, 14, 15}) {
        for (int round = 0; round < 50; ++round) {
            std::array<std::uint8_t, 32> b;
            for (auto& x : b) x = static_cast<std::uint8_t>(round < 3 ? round * 127 : rng());
            SCOPED_TRACE(indent);
            check(usual(b, indent), indent < 15);
        }
    }
    check(std::string("0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,255]"), true);
    check(std::string(" 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,255]"), false);
}

// Faults the kernels must decline (the general reader names them), and shapes
// they may decline; in no case a wrong byte.
TEST(JsonBytes32, DeclinesAnythingElse) {
    std::array<std::uint8_t, 32> b;
    for (int i = 0; i < 32; ++i) b[i] = static_cast<std::uint8_t>(i * 8 + 3);
    const std::string good = usual(b, 8);
    const std::string cases[] = {
        "",
        std::string(40, ' '),
        good.substr(0, good.size() - 1),                  // no "]"
        "\n        256" + good.substr(good.find(',')),   // above 255
        "\n        03" + good.substr(good.find(',')),    // leading zero
        "\n        1234" + good.substr(good.find(',')),  // four digits
        "\n        -1" + good.substr(good.find(',')),
        "\n        1.0" + good.substr(good.find(',')),
        "\n        \"1\"" + good.substr(good.find(',')),
        "\n         3" + good.substr(good.find(',')),    // one space more before the first
        "\n       3" + good.substr(good.find(',')),      // one space less
        "\n        3 ," + good.substr(good.find(',') + 1),  // space before the comma
        "\n        3,," + good.substr(good.find(',') + 1),  // empty entry
        "\n        3,\n       ,4" + good.substr(good.find(',') + 1),
        "\n        x" + good.substr(good.find(',')),
        good.substr(0, good.rfind(',')) + "]",            // 31 entries
        good.substr(0, good.size() - 1) + ", 5]",         // 33 entries
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        check(c, false);
    }
    // One byte changed anywhere, to each kind of byte that could confuse a scan.
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (char to : {' ', '\t', '0', '9', ',', ']', 'a', '\n'}) {
            std::string changed = good;
            changed[at] = to;
            SCOPED_TRACE(testing::PrintToString(changed));
            check(changed, false);
        }
    }
}

// Too little input in hand: declined without reading past the end.
TEST(JsonBytes32, NeedsTheWholeArrayInHand) {
    std::array<std::uint8_t, 32> b{};
    const std::string good = usual(b, 8);
    for (const Kernel& k : kernels()) {
        std::array<std::uint8_t, 32> out{};
        EXPECT_EQ(k.run(good.data(), good.data() + good.size(), out.data()), nullptr) << k.name;
    }
}

}  // namespace
}  // namespace morvo
