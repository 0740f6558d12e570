// The state document: byte-exact writing, the reading rules, and every error text
// with its line and column.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "ledger/state_json.h"
#include "state_json_pieces.h"

namespace morvo {
namespace {

// Reads in binary so that line ends stay as written. A file that cannot be opened gives an empty
// string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The checked-in canonical document, located under MORVO_SOURCE_DIR.
std::string canonical() { return read_file(std::string(MORVO_SOURCE_DIR) + "/tests/data/canonical_state.json"); }

// Comma-separated entries of a bytes32 array, without the brackets.
std::string entries(int count, const std::string& value) {
    std::string s;
    // For example, entries(3, "0") gives "0,0,0".
    for (int i = 0; i < count; ++i) s += (i ? "," : "") + value;
    return s;
}
// Z32 is a valid bytes32 body. ONES31 is one entry short, for the length errors.
const std::string Z32 = entries(32, "0");
const std::string ONES31 = entries(31, "1");

// A one-line state document: the required fields with empty or zero values, each
// replaced by the given text if named; other given keys are added at the end.
std::string state_with(const std::vector<std::pair<std::string, std::string>>& fields = {}) {
    // The six required fields. oczekujace may be absent, so it appears only when named.
    std::vector<std::pair<std::string, std::string>> all = {{"bloki", "[]"},     {"ziarna", "[]"}, {"salda", "{}"},
                                                            {"okno_pula", "0"}, {"udziały", "{}"}, {"okno_od", "0"}};
    // A named required field replaces its default in place, keeping the order; any other name is
    // appended after the six.
    for (const auto& [k, v] : fields) {
        auto it = std::find_if(all.begin(), all.end(), [&](const auto& f) { return f.first == k; });
        if (it != all.end()) it->second = v;
        else all.emplace_back(k, v);
    }
    std::string doc = "{";
    // A comma goes before every key but the first, since doc is longer than "{" once one field is
    // in. For example, state_with({{"okno_pula","5"}}) gives
    // {"bloki":[],"ziarna":[],"salda":{},"okno_pula":5,"udziały":{},"okno_od":0}.
    for (const auto& [k, v] : all) doc += (doc.size() > 1 ? ",\"" : "\"") + k + "\":" + v;
    return doc + "}";
}

Stan read_ok(const std::string& doc) {
    auto r = state_from_json(doc);
    EXPECT_TRUE(r.has_value()) << r.error();
    // On failure, an empty Stan is returned so that the test goes on and reports its other
    // mismatches too.
    return r.has_value() ? *r : Stan{};
}

// A read that keeps only the last block accepts what the full read accepts, with
// the same state but for the earlier blocks, and refuses the rest with its error.
void expect_last_block_read_agrees(std::string_view doc) {
    const auto full = state_from_json(doc);
    const auto last = state_from_json(doc, BlocksKept::last);
    ASSERT_EQ(last.has_value(), full.has_value()) << doc.substr(0, 300);
    if (!full) {
        EXPECT_EQ(last.error(), full.error());
        return;
    }
    // The full read's state, cut down below to what the last-block read should keep.
    Stan expected = *full;
    // Drops every block but the last; an empty list stays empty.
    if (!expected.bloki.empty()) expected.bloki.erase(expected.bloki.begin(), expected.bloki.end() - 1);
    EXPECT_EQ(*last, expected) << doc.substr(0, 300);
}

// ---- writing -----------------------------------------------------------------------

TEST(StateJsonWrite, CanonicalDocumentRoundTripsByteForByte) {
    const std::string doc = canonical();
    // canonical() is empty if the file is missing, and this assertion catches that before any
    // comparison.
    ASSERT_FALSE(doc.empty());
    const Stan stan = read_ok(doc);
    // The canonical file has three blocks, the last with two seed signatures and two transfers.
    ASSERT_EQ(stan.bloki.size(), 3u);
    EXPECT_EQ(stan.bloki[2].podpisy.size(), 2u);
    EXPECT_EQ(stan.bloki[2].przelewy.size(), 2u);
    // The largest u64 survives the read exactly.
    EXPECT_EQ(stan.bloki[2].nonce, UINT64_MAX);
    EXPECT_EQ(stan.bloki[1].przelewy[0].kwota, 250000000u);
    EXPECT_EQ(stan.bloki[1].przelewy[0].ed_podpis.size(), 64u);
    // A seed signature with an empty pq_podpis reads as an empty byte string.
    EXPECT_TRUE(stan.bloki[1].podpisy[0].pq_podpis.empty());
    EXPECT_EQ(stan.bloki[0].cel[3], 255);
    EXPECT_EQ(stan.ziarna.size(), 2u);
    EXPECT_TRUE(stan.ziarna[1].spalone && stan.ziarna[1].oddane);
    EXPECT_EQ(stan.ziarna[0].powrót, 101u);
    EXPECT_EQ(stan.salda.at("żółw"), 7u);
    // A key holding a quote, a backslash, a control character, a tab and DEL reads back unchanged.
    EXPECT_EQ(stan.salda.at("a\"b\\c\x01\t\x7f"), 3u);
    EXPECT_EQ(stan.udziały.size(), 2u);
    EXPECT_EQ(stan.oczekujace.size(), 1u);
    // Writing what was read gives the file again byte for byte, so the canonical file is itself in
    // the written layout.
    EXPECT_EQ(state_to_json(stan), doc);
}

TEST(StateJsonWrite, LayoutOfAOneBlockState) {
    Stan stan;
    stan.bloki.emplace_back();
    stan.bloki[0].wersja = 1;
    stan.bloki[0].poprzedni[31] = 200;
    Ziarno z;
    z.kwota = 5 * 100000000ull;
    z.oddane = true;
    stan.ziarna.push_back(z);
    // Two spaces of indent per level and one field or array entry per line, in the struct's field
    // order, as the lines below check.
    const std::string doc = state_to_json(stan);

    std::vector<std::string> lines;
    std::stringstream in(doc);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_EQ(lines[0], "{");
    EXPECT_EQ(lines[1], "  \"bloki\": [");
    EXPECT_EQ(lines[2], "    {");
    EXPECT_EQ(lines[3], "      \"wersja\": 1,");
    EXPECT_EQ(lines[4], "      \"wysokość\": 0,");
    EXPECT_EQ(lines[5], "      \"poprzedni\": [");
    for (int i = 6; i < 37; ++i) EXPECT_EQ(lines[i], "        0,") << i;
    EXPECT_EQ(lines[37], "        200");
    EXPECT_EQ(lines[38], "      ],");
    // An empty list is written as [] on its field's line, while each slot of sloty opens a bracket
    // of its own with one entry per line.
    EXPECT_NE(doc.find("\n      \"podpisy\": [],\n      \"sloty\": [\n        [\n          0,\n"), std::string::npos);
    EXPECT_NE(doc.find("\n      \"przelewy\": []\n    }\n  ],\n  \"ziarna\": [\n    {\n      \"id\": [\n"),
              std::string::npos);
    EXPECT_NE(doc.find("\n      \"kwota\": 500000000,\n      \"start\": 0,\n      \"powrót\": 0,\n"
                       "      \"spalone\": false,\n      \"oddane\": true\n    }\n  ],\n"),
              std::string::npos);
    // The document ends with the maps, the window fields and the pending list, and has no line
    // feed after the closing brace.
    EXPECT_TRUE(doc.ends_with("\n  \"salda\": {},\n  \"okno_pula\": 0,\n  \"udziały\": {},\n  \"okno_od\": 0,\n"
                              "  \"oczekujace\": []\n}"));
}

TEST(StateJsonWrite, MapKeysAreEscapedAndSortedByBytes) {
    Stan stan;
    std::string every_control;
    for (int c = 0; c < 0x20; ++c) every_control += static_cast<char>(c);
    stan.salda[every_control] = 1;
    // "/" and DEL are written as they are; only the quote and the backslash are escaped.
    stan.salda["\"\\/\x7f"] = 2;
    stan.salda["Ż"] = 3;  // 0xc5 0xbb sorts after ASCII
    stan.salda["z"] = 4;
    stan.salda["Z"] = 5;
    const std::string doc = state_to_json(stan);
    // Keys are ordered by their bytes: the control characters, then the quote, then Z before z,
    // and Ż, starting 0xc5, last.
    EXPECT_NE(doc.find("  \"salda\": {\n"
                       "    \"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
                       "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019"
                       "\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\": 1,\n"
                       "    \"\\\"\\\\/\x7f\": 2,\n"
                       "    \"Z\": 5,\n"
                       "    \"z\": 4,\n"
                       "    \"Ż\": 3\n"
                       "  },\n"),
              std::string::npos)
        << doc;
    // And they read back to the same keys.
    EXPECT_EQ(read_ok(doc), stan);
}

TEST(StateJsonWrite, ExtremeValuesAndByteStringsRoundTrip) {
    Stan stan;
    Blok b;
    // 255 and UINT64_MAX are the largest u8 and u64 values.
    b.wersja = 255;
    b.algorytm = 255;
    b.nonce = UINT64_MAX;
    for (int i = 0; i < 32; ++i) b.znalazca[i] = static_cast<std::uint8_t>(i * 8 + 7);
    for (auto& slot : b.sloty) slot.fill(255);
    Przelew p;
    // Lengths around 16 and 32, plus one of 1952. Byte i of each is i * 37 + n cut to 8 bits, so
    // neighbouring bytes differ.
    for (int n : {0, 1, 15, 16, 17, 31, 32, 33, 1952}) {
        p.pq_pub.assign(n, 0);
        for (int i = 0; i < n; ++i) p.pq_pub[i] = static_cast<std::uint8_t>(i * 37 + n);
        b.przelewy.push_back(p);
    }
    PodpisZiarna s;
    s.pq_podpis.assign(3309, 0xab);
    b.podpisy.push_back(s);
    stan.bloki.push_back(b);
    // The last transfer built, with 1952 key bytes, is also queued as pending.
    stan.oczekujace.push_back(p);
    const std::string doc = state_to_json(stan);
    // Byte strings of every tested length read back equal.
    EXPECT_EQ(read_ok(doc), stan);
    // The transfer with n = 0 writes its key as an empty string.
    EXPECT_NE(doc.find("\"pq_pub\": \"" + std::string("") + "\""), std::string::npos);  // empty byte string
}

// ---- reading -----------------------------------------------------------------------

// Every byte outside strings that is white space, dropped.
std::string compact(const std::string& doc) {
    // Drops only spaces and line feeds, the white space the written layout uses.
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const char c = doc[i];
        if (in_string) {
            out += c;
            // A backslash and the byte after it are copied together, so an escaped quote does not
            // end the string.
            if (c == '\\') out += doc[++i];
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
            out += c;
        } else if (c != ' ' && c != '\n') {
            out += c;
        }
    }
    return out;
}

TEST(StateJsonRead, WhiteSpaceDoesNotMatter) {
    const std::string doc = canonical();
    const Stan stan = read_ok(doc);
    // The same document with every space and line feed outside strings removed.
    const std::string tight = compact(doc);
    EXPECT_EQ(read_ok(tight), stan);
    // Line breaks as CR LF, indentation by tabs, spaces before commas.
    std::string loose;
    for (char c : doc) {
        // Each line feed becomes CR LF and a tab, and each comma gets a space and a tab before it.
        if (c == '\n') loose += "\r\n\t";
        else if (c == ',' ) loose += " \t,";
        else loose += c;
    }
    // Commas inside the one map key that holds none: safe. Keys with commas would break, none exist.
    EXPECT_EQ(read_ok(loose), stan);
    // Reading the compact form and writing it again gives the canonical text.
    EXPECT_EQ(state_to_json(read_ok(tight)), doc);
}

TEST(StateJsonRead, Bytes32InAnyShapeReadsTheSame) {
    // The usual one-entry-per-line layout and some irregular ones.
    std::string usual = "[", ragged = "[", flat = "[";
    for (int i = 0; i < 32; ++i) {
        const std::string v = std::to_string(i * 8);
        usual.append(i ? ",\n        " : "\n        ").append(v);
        // ragged puts " ," between entries and 0 to 4 spaces before each value.
        ragged.append(i ? " ," : "").append(i % 5, ' ').append(v);
        flat.append(i ? "," : "").append(v);
    }
    usual += "\n      ]";
    ragged += "\t]";
    flat += "]";
    Bytes32 expected;
    for (int i = 0; i < 32; ++i) expected[i] = static_cast<std::uint8_t>(i * 8);
    for (const std::string& arr : {usual, ragged, flat}) {
        // Each layout is used for both bytes32 fields of one seed, with the other seed fields
        // given.
        const Stan s = read_ok(state_with({{"ziarna", R"([{"id":)" + arr + R"(,"właściciel":)" + arr +
                                                          R"(,"kwota":1,"start":2,"powrót":3,"spalone":false,"oddane":true}])"}}));
        ASSERT_EQ(s.ziarna.size(), 1u) << arr;
        EXPECT_EQ(s.ziarna[0].id, expected) << arr;
        EXPECT_EQ(s.ziarna[0].właściciel, expected) << arr;
    }
}

TEST(StateJsonRead, OptionalListsMayBeAbsent) {
    // A block object without its przelewy list; every other field is zero or empty.
    const std::string blok = R"({"wersja":1,"wysokość":9,"poprzedni":[)" + Z32 + R"(],"czas":0,"cel":[)" + Z32 +
                             R"(],"nonce":0,"algorytm":0,"znalazca":[)" + Z32 +
                             R"(],"premia":0,"okno":0,"ziarno_kwota":0,"podpisy":[],"sloty":[)" +
                             entries(8, "[" + Z32 + "]") + "]}";
    const Stan s = read_ok(state_with({{"bloki", "[" + blok + "]"}}));
    ASSERT_EQ(s.bloki.size(), 1u);
    EXPECT_EQ(s.bloki[0].wysokość, 9u);
    EXPECT_TRUE(s.bloki[0].przelewy.empty());
    EXPECT_TRUE(s.oczekujace.empty());
    const std::string out = state_to_json(s);
    // The absent list is written back as an empty one, and so is the absent oczekujace.
    EXPECT_NE(out.find("\"przelewy\": []\n"), std::string::npos);
    EXPECT_TRUE(out.ends_with("\"oczekujace\": []\n}"));
}

TEST(StateJsonRead, RecordsAsArrays) {
    // Stan without its optional last field; Blok as an array without przelewy;
    // Przelew as an array holding everything.
    const std::string z = "[" + Z32 + "]";
    // A Blok array of 13 entries in field order, with wersja 1 and wysokość 9, leaving out the
    // optional przelewy at the end.
    const std::string blok = "[1,9," + z + ",0," + z + ",0,0," + z + ",0,0,0,[],[" + entries(8, z) + "]]";
    // A Przelew array of all 8 entries: amount 7, number 1, pq_pub "AB", an empty ed_podpis and
    // pq_podpis "ff".
    const std::string przelew = "[" + z + "," + z + ",7,1," + z + ",\"AB\",\"\",\"ff\"]";
    // A Stan array of its 6 required entries: the block list, empty seeds, salda {"k":1},
    // okno_pula 5, empty udziały and okno_od 6.
    const std::string doc = "[[" + blok + "],[],{\"k\":1},5,{},6]";
    Stan s = read_ok(doc);
    ASSERT_EQ(s.bloki.size(), 1u);
    EXPECT_EQ(s.bloki[0].wysokość, 9u);
    EXPECT_EQ(s.salda.at("k"), 1u);
    EXPECT_EQ(s.okno_pula, 5u);
    EXPECT_EQ(s.okno_od, 6u);
    // Seven entries: the same six with the pending list added.
    s = read_ok("[[],[],{},0,{},0,[" + przelew + "]]");
    ASSERT_EQ(s.oczekujace.size(), 1u);
    EXPECT_EQ(s.oczekujace[0].kwota, 7u);
    EXPECT_EQ(s.oczekujace[0].pq_pub, (Bytes{0xab}));
    EXPECT_TRUE(s.oczekujace[0].ed_podpis.empty());
    EXPECT_EQ(s.oczekujace[0].pq_podpis, (Bytes{0xff}));
}

TEST(StateJsonRead, KeepingTheLastBlockOnly) {
    // The last block as it stands, in any layout, with none of an earlier block's
    // fields: here the first block has a transfer and the last leaves out its
    // optional transfer list.
    const std::string z = "[" + Z32 + "]";
    const std::string przelew = "[" + z + "," + z + ",7,1," + z + ",\"AB\",\"\",\"ff\"]";
    // first has 14 entries, the last of them a transfer list; last has 13 and leaves that list
    // out.
    const std::string first = "[1,1," + z + ",0," + z + ",0,0," + z + ",0,0,0,[],[" + entries(8, z) + "],[" + przelew + "]]";
    const std::string last = "[1,2," + z + ",0," + z + ",0,0," + z + ",0,0,0,[],[" + entries(8, z) + "]]";
    const std::string two_blocks = state_with({{"bloki", "[" + first + "," + last + "]"}});
    // Only the final block, of height 2, is kept, and nothing of the first block's transfer is
    // carried into it.
    const auto read = state_from_json(two_blocks, BlocksKept::last);
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_EQ(read->bloki.size(), 1u);
    EXPECT_EQ(read->bloki[0].wysokość, 2u);
    EXPECT_TRUE(read->bloki[0].przelewy.empty());

    // Blocks read over one another: a longer transfer list and longer byte
    // strings before shorter ones, and an object that leaves out its list after
    // a block that had one.
    const std::string two = "[" + z + "," + z + ",8,2," + z + ",\"ABCDEF\",\"01\",\"ffee\"]";
    const std::string busy = "[1,2," + z + ",0," + z + ",0,0," + z + ",0,0,0,[],[" + entries(8, z) + "],[" + two +
                             "," + przelew + "]]";
    const std::string shorter = "[1,3," + z + ",0," + z + ",0,0," + z + ",0,0,0,[],[" + entries(8, z) + "],[" +
                                przelew + "]]";
    const std::string as_object = "{\"wersja\":1,\"wysokość\":4,\"poprzedni\":" + z + ",\"czas\":0,\"cel\":" + z +
                                  ",\"nonce\":0,\"algorytm\":0,\"znalazca\":" + z +
                                  ",\"premia\":0,\"okno\":0,\"ziarno_kwota\":0,\"podpisy\":[],\"sloty\":[" +
                                  entries(8, z) + "]}";
    // Each document is compared with the full read: the canonical file, its compact form, the two
    // blocks above, no blocks at all, blocks read over one another, the array form, and an unknown
    // key with the block that has a transfer last.
    const std::string docs[] = {canonical(), compact(canonical()), two_blocks, state_with(),
                                state_with({{"bloki", "[" + busy + "," + shorter + "]"}}),
                                state_with({{"bloki", "[" + busy + "," + as_object + "]"}}),
                                "[[" + last + "],[],{\"k\":1},5,{},6]",
                                state_with({{"nowe", "1"}, {"bloki", "[" + last + "," + first + "]"}})};
    for (const std::string& doc : docs) expect_last_block_read_agrees(doc);
}

TEST(StateJsonRead, UnknownKeysAreSkippedAndDropped) {
    // The unknown value holds a number beyond double range, every literal, a surrogate pair and
    // nested empty containers; none of it is an error or is kept.
    const Stan s = read_ok(state_with(
        {{"nowe", R"({"a":[1,-2.5e-3,1E400,true,false,null,"\u00e9\ud83d\ude00",{}],"b":{"c":[[]]}})"}}));
    // The output matches that of the same state without the key.
    EXPECT_EQ(state_to_json(s), state_to_json(read_ok(state_with())));
    EXPECT_EQ(state_to_json(s).find("nowe"), std::string::npos);
}

TEST(StateJsonRead, HexInCapitalsIsWrittenBackInLowercase) {
    const Stan s = read_ok(state_with({{"oczekujace", R"([{"nadawca":[)" + Z32 + R"(],"odbiorca":[)" + Z32 +
                                                          R"(],"kwota":1,"numer":0,"ed_pub":[)" + Z32 +
                                                          R"(],"pq_pub":"0aBcDeF1","ed_podpis":"","pq_podpis":"\u0041b"}])"}}));
    ASSERT_EQ(s.oczekujace.size(), 1u);
    EXPECT_EQ(s.oczekujace[0].pq_pub, (Bytes{0x0a, 0xbc, 0xde, 0xf1}));
    EXPECT_EQ(s.oczekujace[0].pq_podpis, (Bytes{0xab}));
    const std::string out = state_to_json(s);
    EXPECT_NE(out.find("\"pq_pub\": \"0abcdef1\""), std::string::npos);
    // An empty byte string is written as "".
    EXPECT_NE(out.find("\"ed_podpis\": \"\""), std::string::npos);
}

TEST(StateJsonRead, MapsKeepTheLastValueAndAnyKeyText) {
    // A repeated map key keeps its last value, so c is 3 and x is 0, with the zero kept, not
    // dropped. The empty key and one with an escaped line feed are accepted.
    const Stan s = read_ok(state_with({{"salda", R"({"c":1,"a":2,"c":3,"":4,"\u0041\n":5})"}, {"udziały", R"({"x":1,"x":0})"}}));
    EXPECT_EQ(s.salda, (TextMap{{"a", 2}, {"c", 3}, {"", 4}, {"A\n", 5}}));
    EXPECT_EQ(s.udziały, (TextMap{{"x", 0}}));
    // Keys are sorted by bytes: "" before "A\n" before "a" before "c".
    EXPECT_NE(state_to_json(s).find("  \"salda\": {\n    \"\": 4,\n    \"A\\n\": 5,\n    \"a\": 2,\n    \"c\": 3\n  },"),
              std::string::npos);
}

TEST(StateJsonRead, KnownKeysMayBeWrittenWithEscapes) {
    const Stan s = read_ok(R"({"bloki":[],"ziarna":[],"salda":{},"okno_pul\u0061":7,"udzia\u0142y":{"k":1},"okno_od":0})");
    EXPECT_EQ(s.okno_pula, 7u);
    EXPECT_EQ(s.udziały.at("k"), 1u);
}

TEST(StateJsonRead, NestingUpTo128LevelsIsAccepted) {
    // The state object is level 1, so 127 arrays inside it make 128 levels.
    read_ok(state_with({{"x", std::string(127, '[') + std::string(127, ']')}}));
}

// ---- errors ------------------------------------------------------------------------

struct ErrorCase {
    // The input, which need not be a complete document.
    std::string doc;
    std::string message;
};

// The position is that of the byte where the fault was found (1-based column of
// its line); at the end of the input, that of the last byte. Type, value and hex
// faults of a number, string or literal point at its last byte; of an array or
// object at its opening bracket. Missing fields and short arrays point at the
// closing bracket, a duplicate key at its closing quote.
const ErrorCase ERRORS[] = {
    {"",
     "EOF while parsing a value at line 1 column 0"},
    {"  \n ",
     "EOF while parsing a value at line 2 column 1"},
    {"{",
     "EOF while parsing an object at line 1 column 1"},
    {"{\n",
     "EOF while parsing an object at line 2 column 0"},
    {"{\"bloki\":[",
     "EOF while parsing a list at line 1 column 10"},
    {"{\"bloki",
     "EOF while parsing a string at line 1 column 7"},
    {"{\"bloki\"",
     "EOF while parsing an object at line 1 column 8"},
    {"{\"bloki\":",
     "EOF while parsing a value at line 1 column 9"},
    {"{\"bloki\":[],",
     "EOF while parsing a value at line 1 column 12"},
    {"{\"okno_pula\":-",
     "EOF while parsing a value at line 1 column 14"},
    {"{\"okno_pula\":nul",
     "EOF while parsing a value at line 1 column 16"},
    {"{\"bloki\":x",
     "expected value at line 1 column 10"},
    {"{\n  \"bloki\": [\n    x",
     "expected value at line 3 column 5"},
    {"{\"bloki\":[] \"ziarna\"",
     "expected `,` or `}` at line 1 column 13"},
    {"{\"bloki\":[{\"poprzedni\":[1 2",
     "expected `,` or `]` at line 1 column 27"},
    {"{\"x\":[1 2]}",
     "expected `,` or `]` at line 1 column 9"},
    {"{\"bloki\" []}",
     "expected `:` at line 1 column 10"},
    {"{bloki:[]}",
     "key must be a string at line 1 column 2"},
    {"{,}",
     "key must be a string at line 1 column 2"},
    {"{\"bloki\":[],}",
     "trailing comma at line 1 column 13"},
    {"{\"x\":[1,]}",
     "trailing comma at line 1 column 9"},
    {"{\"bloki\":[{\"poprzedni\":[" + Z32 + ",]",
     "trailing comma at line 1 column 89"},
    {"{\"okno_pula\":01}",
     "invalid number at line 1 column 15"},
    {"{\"okno_pula\":1.}",
     "invalid number at line 1 column 16"},
    {"{\"okno_pula\":-}",
     "invalid number at line 1 column 15"},
    {"{\"okno_pula\":1e}",
     "invalid number at line 1 column 16"},
    {"{\"okno_pula\":1e+x}",
     "invalid number at line 1 column 17"},
    {"{\"okno_pula\":1e400}",
     "number out of range at line 1 column 18"},
    {"{\"okno_pula\":-1.5e309}",
     "number out of range at line 1 column 21"},
    {("{\"okno_pula\":179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792.0}"),
     "number out of range at line 1 column 324"},
    {("{\"okno_pula\":179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497791.0}"),
     "invalid type: floating point `179769313486231580793728971405303415079934132710037826936173…`, expected u64 at line 1 column 324"},
    {"{\"x\":1e400,\"okno_pula\":trx}",
     "expected ident at line 1 column 26"},
    {"{\"salda\":{\"a\x01""\":1}}",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13"},
    {"{\"salda\":{\"a\n\":1}}",
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"{\"salda\":{\"a\\q\":1}}",
     "invalid escape at line 1 column 14"},
    {"{\"salda\":{\"\\u00Z0\":1}}",
     "invalid escape at line 1 column 16"},
    {"{\"salda\":{\"\\ud800x\":1}}",
     "unexpected end of hex escape at line 1 column 18"},
    {"{\"salda\":{\"\\ud800\\n\":1}}",
     "unexpected end of hex escape at line 1 column 19"},
    {"{\"salda\":{\"\\ud800\\u0041\":1}}",
     "lone leading surrogate in hex escape at line 1 column 23"},
    {"{\"salda\":{\"\\udc00\":1}}",
     "lone trailing surrogate in hex escape at line 1 column 17"},
    {"{\"salda\":{\"\\u12",
     "EOF while parsing a string at line 1 column 15"},
    {"{\"salda\":{\"a\xff""\":1}}",
     "invalid unicode code point at line 1 column 13"},
    {("{\"x\":" + std::string(127, '[') + std::string(127, ']') + "}"),
     "missing field `bloki` at line 1 column 260"},
    {("{\"x\":" + std::string(127, '[') + "["),
     "recursion limit exceeded at line 1 column 133"},
    {"{\"bloki\":[],\"ziarna\":[],\"salda\":{},\"okno_pula\":0,\"udzia\xc5""\x82""y\":{},\"okno_od\":0} x",
     "trailing characters at line 1 column 77"},
    {"{\"bloki\":[{\"poprzedni\":[" + Z32 + ", 7]",
     "trailing characters at line 1 column 90"},
    {"[[],[],{},0,{},0,[],[]]",
     "trailing characters at line 1 column 21"},
    {"{\"bloki\":[],\"ziarna\":[],\"salda\":{},\"okno_pula\":0,\"okno_od\":0}",
     "missing field `udzia\xc5""\x82""y` at line 1 column 61"},
    {"{\"ziarna\":[{\"kwota\":1\n}]}",
     "missing field `id` at line 2 column 1"},
    {"{\"bloki\":[],\"bloki\":[]}",
     "duplicate field `bloki` at line 1 column 19"},
    {"{\"salda\":{},\"x\":1,\"sal\\u0064a\" :{}}",
     "duplicate field `salda` at line 1 column 30"},
    {"[[],[],{}]",
     "invalid length 3, expected struct Stan with 7 elements at line 1 column 10"},
    {"{\"bloki\":[[1,2]]}",
     "invalid length 2, expected struct Blok with 14 elements at line 1 column 15"},
    {"{\"ziarna\":[[]]}",
     "invalid length 0, expected struct Ziarno with 7 elements at line 1 column 13"},
    {("{\"oczekujace\":[[[" + Z32 + "],[" + Z32 + "],1,2]]}"),
     "invalid length 4, expected struct Przelew with 8 elements at line 1 column 152"},
    {"{\"bloki\":[{\"podpisy\":[[]]}]}",
     "invalid length 0, expected struct PodpisZiarna with 5 elements at line 1 column 24"},
    {"{\"ziarna\":[{\"id\":[1,2,3]}]}",
     "invalid length 3, expected an array of length 32 at line 1 column 24"},
    {"{\"ziarna\":[{\"id\":[" + ONES31 + "]}]}",
     "invalid length 31, expected an array of length 32 at line 1 column 80"},
    {"{\"bloki\":[{\"sloty\":[[" + Z32 + "]]}]}",
     "invalid length 1, expected an array of length 8 at line 1 column 86"},
    {"\"x\"",
     "invalid type: string \"x\", expected struct Stan at line 1 column 3"},
    {"[",
     "EOF while parsing a list at line 1 column 1"},
    {"{\"bloki\":{}}",
     "invalid type: map, expected a sequence at line 1 column 10"},
    {"{\"salda\":[]}",
     "invalid type: sequence, expected a map at line 1 column 10"},
    {"{\"bloki\":[5]}",
     "invalid type: integer `5`, expected struct Blok at line 1 column 11"},
    {"{\"okno_pula\":\"5\"}",
     "invalid type: string \"5\", expected u64 at line 1 column 16"},
    {"{\"okno_pula\":true}",
     "invalid type: boolean `true`, expected u64 at line 1 column 17"},
    {"{\"okno_pula\":null}",
     "invalid type: null, expected u64 at line 1 column 17"},
    {"{\"okno_pula\":1.5}",
     "invalid type: floating point `1.5`, expected u64 at line 1 column 16"},
    {"{\"okno_pula\":1.0}",
     "invalid type: floating point `1.0`, expected u64 at line 1 column 16"},
    {"{\"okno_pula\":1e3}",
     "invalid type: floating point `1e3`, expected u64 at line 1 column 16"},
    {"{\"okno_pula\":-2.5E-400}",
     "invalid type: floating point `-2.5E-400`, expected u64 at line 1 column 22"},
    {"{\"ziarna\":[{\"spalone\":1}]}",
     "invalid type: integer `1`, expected a boolean at line 1 column 23"},
    {"{\"ziarna\":[{\"spalone\":\"true\"}]}",
     "invalid type: string \"true\", expected a boolean at line 1 column 28"},
    {"{\"bloki\":[{\"poprzedni\":\"00\"}]}",
     "invalid type: string \"00\", expected an array of length 32 at line 1 column 27"},
    {"{\"bloki\":[{\"sloty\":{}}]}",
     "invalid type: map, expected an array of length 8 at line 1 column 20"},
    {"{\"bloki\":[{\"podpisy\":{}}]}",
     "invalid type: map, expected a sequence at line 1 column 22"},
    {"{\"oczekujace\":[{\"pq_pub\":[]}]}",
     "invalid type: sequence, expected a string at line 1 column 26"},
    {"{\"oczekujace\":[{\"pq_pub\":12}]}",
     "invalid type: integer `12`, expected a string at line 1 column 27"},
    {"{\"salda\":{\"k\":\"a\\\"\\\\\\n\\t\\u0001b\"}}",
     "invalid type: string \"a\\\"\\\\\\n\\t\\u{1}b\", expected u64 at line 1 column 32"},
    {"{\"okno_pula\":false}",
     "invalid type: boolean `false`, expected u64 at line 1 column 18"},
    {"{\"okno_pula\":-1}",
     "invalid value: integer `-1`, expected u64 at line 1 column 15"},
    {"{\"okno_pula\":-0}",
     "invalid value: integer `-0`, expected u64 at line 1 column 15"},
    {"{\"okno_pula\":18446744073709551616}",
     "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 33"},
    {"{\"bloki\":[{\"wersja\":256}]}",
     "invalid value: integer `256`, expected u8 at line 1 column 23"},
    {"{\"bloki\":[{\"poprzedni\":[1,256",
     "invalid value: integer `256`, expected u8 at line 1 column 29"},
    {"{\"bloki\":[{\"poprzedni\":[1000",
     "invalid value: integer `1000`, expected u8 at line 1 column 28"},
    {"{\"bloki\":[{\"algorytm\":-7}]}",
     "invalid value: integer `-7`, expected u8 at line 1 column 24"},
    {"{\"oczekujace\":[{\"pq_pub\":\"abc\"}]}",
     "Odd number of digits at line 1 column 30"},
    {"{\"oczekujace\":[{\"pq_pub\":\"ab0g\"}]}",
     "Invalid character 'g' at position 3 at line 1 column 31"},
    {"{\"oczekujace\":[{\"pq_pub\":\"" + std::string(80, 'a') + "zz\"}]}",
     "Invalid character 'z' at position 80 at line 1 column 109"},
    {"{\"bloki\":[{\"podpisy\":[{\"pq_pub\":\"\\u0067a\"}]}]}",
     "Invalid character 'g' at position 0 at line 1 column 41"},
    {"{\"bloki\":[{\"podpisy\":[{\"pq_pub\":\"0 \"}]}]}",
     "Invalid character ' ' at position 1 at line 1 column 36"},
};

// Every case also goes through the last-block read, which must refuse it with the same text.
TEST(StateJsonRead, ErrorsNameTheFaultAndItsPlace) {
    for (const ErrorCase& c : ERRORS) {
        const auto r = state_from_json(c.doc);
        ASSERT_FALSE(r.has_value()) << c.doc;
        EXPECT_EQ(r.error(), c.message) << c.doc;
        expect_last_block_read_agrees(c.doc);
    }
}

// A string or number that an error text names is shown by its first 60
// characters (whole UTF-8 characters, escapes decoded) and "…" when it goes on,
// so that a huge value in a damaged file still makes a short line.
TEST(StateJsonRead, ErrorTextsShowAtMost60CharactersOfAValue) {
    struct Case {
        std::string value;  // of okno_pula, as written
        std::string found;  // what the text names
    };
    // Concatenates n copies of s.
    const auto repeat = [](std::string_view s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    const std::string a59(59, 'a'), a60(60, 'a');
    // 60 digits, exactly as many as are shown whole. With a 61st, the text cuts to 60 and adds
    // "…".
    const std::string digits60 = "1" + std::string(59, '0');
    const Case cases[] = {
        {"\"" + a60 + "\"", "invalid type: string \"" + a60 + "\", expected u64"},
        {"\"" + a60 + "b\"", "invalid type: string \"" + a60 + "…\", expected u64"},
        {"\"" + std::string(300000, 'x') + "\"", "invalid type: string \"" + std::string(60, 'x') + "…\", expected u64"},
        // A character of two, three or four bytes at the cut is shown whole or not at all.
        {"\"" + a59 + "ść\"", "invalid type: string \"" + a59 + "ś…\", expected u64"},
        {"\"" + a59 + "€€\"", "invalid type: string \"" + a59 + "€…\", expected u64"},
        {"\"" + a59 + "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\"",
         "invalid type: string \"" + a59 + "\xf0\x9f\x98\x80…\", expected u64"},
        // Escapes count as the characters they stand for.
        {"\"" + repeat("\\n", 61) + "\"", "invalid type: string \"" + repeat("\\n", 60) + "…\", expected u64"},
        {digits60, "invalid value: integer `" + digits60 + "`, expected u64"},
        {digits60 + "7", "invalid value: integer `" + digits60 + "…`, expected u64"},
        {"-" + std::string(100000, '9'), "invalid value: integer `-" + std::string(59, '9') + "…`, expected u64"},
        {"1." + std::string(100000, '0'), "invalid type: floating point `1." + std::string(58, '0') + "…`, expected u64"},
    };
    for (const Case& c : cases) {
        const std::string doc = "{\"okno_pula\":" + c.value + "}";
        const auto r = state_from_json(doc);
        ASSERT_FALSE(r.has_value());
        // The prefix {"okno_pula": is 13 bytes, so the value's last byte is at column 13 plus its
        // length; a one-byte value ends at column 14.
        EXPECT_EQ(r.error(), c.found + " at line 1 column " + std::to_string(13 + c.value.size()));
        // The node tool and the window read the file in pieces: the same text.
        test::StringStream pieces(doc, 4096);
        // 4096-byte pieces, so the longest values cross piece boundaries. The result, error and
        // all, must equal the whole-document read.
        EXPECT_EQ(state_from_json_stream(pieces), r);
    }
    // Where an integer is not wanted at all.
    const auto r = state_from_json(state_with({{"ziarna", "[{\"spalone\":" + std::string(70, '7') + "}]"}}));
    ASSERT_FALSE(r.has_value());
    // Only the start is compared, since the position depends on the rest of the document that
    // state_with builds.
    EXPECT_TRUE(r.error().starts_with("invalid type: integer `" + std::string(60, '7') + "…`, expected a boolean at"))
        << r.error();
}

// Faults inside a bytes32 array of the usual layout, in the middle of a large
// document: the array is first read by the quick path, which must give way to the
// general reader and its exact error. Line 400 holds "        253," (the sixth entry
// of block 1's `poprzedni`, lines 395 to 426; "      ]," closes it on line 427).
TEST(StateJsonRead, FaultsInsideAUsualBytes32Array) {
    std::vector<std::string> lines;
    {
        std::stringstream in(canonical());
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    ASSERT_EQ(lines[399], "        253,");
    ASSERT_EQ(lines[425], "        33");
    auto join = [](const std::vector<std::string>& ls) {
        std::string doc;
        // Line feeds go between lines only, none after the last.
        for (std::size_t i = 0; i < ls.size(); ++i) doc += (i ? "\n" : "") + ls[i];
        return doc;
    };
    auto with_line_400 = [&](const std::string& text) {
        auto ls = lines;
        ls[399] = text;
        return join(ls);
    };
    // Columns count from 1 after the 8-space indent. "256" ends at column 11 and "1000" at 12. In
    // "007" the fault is found at the second 0, column 10. A lone comma is at column 9.
    const ErrorCase cases[] = {
        {with_line_400("        256,"), "invalid value: integer `256`, expected u8 at line 400 column 11"},
        {with_line_400("        1000,"), "invalid value: integer `1000`, expected u8 at line 400 column 12"},
        {with_line_400("        -1,"), "invalid value: integer `-1`, expected u8 at line 400 column 10"},
        {with_line_400("        2.5,"), "invalid type: floating point `2.5`, expected u8 at line 400 column 11"},
        {with_line_400("        \"5\","), "invalid type: string \"5\", expected u8 at line 400 column 11"},
        {with_line_400("        007,"), "invalid number at line 400 column 10"},
        {with_line_400("        1 2,"), "expected `,` or `]` at line 400 column 11"},
        {with_line_400("        ,"), "expected value at line 400 column 9"},
        {with_line_400("        253,,"), "expected value at line 400 column 13"},
        {[&] {
             auto ls = lines;
             ls.erase(ls.begin() + 399);
             return join(ls);
         }(),
         "invalid length 31, expected an array of length 32 at line 426 column 7"},
        {[&] {
             auto ls = lines;
             ls.insert(ls.begin() + 399, lines[399]);
             return join(ls);
         }(),
         "trailing characters at line 427 column 9"},
        {[&] {
             auto ls = lines;
             ls[425] += ",";
             return join(ls);
         }(),
         "trailing comma at line 427 column 7"},
    };
    for (const ErrorCase& c : cases) {
        const auto r = state_from_json(c.doc);
        ASSERT_FALSE(r.has_value()) << c.message;
        EXPECT_EQ(r.error(), c.message);
        expect_last_block_read_agrees(c.doc);  // the fault lies in a block before the last
    }
    // The same lines with other white space, or every byte value, read fine.
    EXPECT_EQ(read_ok(with_line_400("\t253 ,")), read_ok(canonical()));
    Stan s = read_ok(canonical());
    // Block 1's eight slots get every byte value from 0 to 255, as 32 * k + i, and must round-trip
    // through the writer and the reader.
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 32; ++i) s.bloki[1].sloty[k][i] = static_cast<std::uint8_t>(32 * k + i);
    EXPECT_EQ(read_ok(state_to_json(s)), s);
}

TEST(StateJsonRead, ATruncatedDocumentFailsAtEveryLength) {
    // Every proper prefix of a valid document is refused, never read as a state.
    const std::string doc = canonical();
    // Every length below 2000, then every 97th, always short of the full document.
    for (std::size_t n = 0; n < doc.size(); n += (n < 2000 ? 1 : 97)) {
        const auto r = state_from_json(std::string_view(doc).substr(0, n));
        ASSERT_FALSE(r.has_value()) << n;
        // Each refusal names a place, wherever the cut falls.
        EXPECT_NE(r.error().find(" at line "), std::string::npos) << r.error();
        // The last-block read must refuse the same prefix with the same text.
        expect_last_block_read_agrees(std::string_view(doc).substr(0, n));
    }
}

}  // namespace
}  // namespace morvo
