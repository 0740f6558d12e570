// The records of the ledger state, as the node tool and the wallet share them in
// stan.json. Plain values that own everything inside them. Below each record,
// its fields as the document holds them: the reader and the writer of the
// document (state_json.h) take the keys, their order and the members from there.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace morvo {

using Bytes32 = std::array<std::uint8_t, 32>;
using Bytes = std::vector<std::uint8_t>;
// Text keys compare as unsigned bytes (std::char_traits<char>), so iteration
// order is the ascending byte order the document is written in.
using TextMap = std::map<std::string, std::uint64_t>;

// One field of a record in the document: its key and the member that holds it.
template <class Record, class Member>
struct Field {
    std::string_view key;
    Member Record::*member;
};
template <class Record, class Member>
Field(std::string_view, Member Record::*) -> Field<Record, Member>;

// A record in the document: its name in error texts, its fields in the order
// they are written, and whether the last of them may be left out on reading.
template <class Record>
struct RecordFields;

struct PodpisZiarna {
    Bytes32 ziarno{};
    Bytes32 ed_pub{};
    Bytes pq_pub;
    Bytes ed_podpis;
    Bytes pq_podpis;
    bool operator==(const PodpisZiarna&) const = default;
};

template <>
struct RecordFields<PodpisZiarna> {
    static constexpr std::string_view name = "PodpisZiarna";
    static constexpr bool last_optional = false;
    static constexpr std::tuple fields{
        Field{"ziarno", &PodpisZiarna::ziarno},
        Field{"ed_pub", &PodpisZiarna::ed_pub},
        Field{"pq_pub", &PodpisZiarna::pq_pub},
        Field{"ed_podpis", &PodpisZiarna::ed_podpis},
        Field{"pq_podpis", &PodpisZiarna::pq_podpis},
    };
};

struct Przelew {
    Bytes32 nadawca{};
    Bytes32 odbiorca{};
    std::uint64_t kwota = 0;
    std::uint64_t numer = 0;
    Bytes32 ed_pub{};
    Bytes pq_pub;
    Bytes ed_podpis;
    Bytes pq_podpis;
    bool operator==(const Przelew&) const = default;
};

template <>
struct RecordFields<Przelew> {
    static constexpr std::string_view name = "Przelew";
    static constexpr bool last_optional = false;
    static constexpr std::tuple fields{
        Field{"nadawca", &Przelew::nadawca},
        Field{"odbiorca", &Przelew::odbiorca},
        Field{"kwota", &Przelew::kwota},
        Field{"numer", &Przelew::numer},
        Field{"ed_pub", &Przelew::ed_pub},
        Field{"pq_pub", &Przelew::pq_pub},
        Field{"ed_podpis", &Przelew::ed_podpis},
        Field{"pq_podpis", &Przelew::pq_podpis},
    };
};

struct Blok {
    std::uint8_t wersja = 0;
    std::uint64_t wysokość = 0;
    Bytes32 poprzedni{};
    std::uint64_t czas = 0;
    Bytes32 cel{};
    std::uint64_t nonce = 0;
    std::uint8_t algorytm = 0;
    Bytes32 znalazca{};
    std::uint64_t premia = 0;
    std::uint64_t okno = 0;
    std::uint64_t ziarno_kwota = 0;
    std::vector<PodpisZiarna> podpisy;
    std::array<Bytes32, 8> sloty{};
    std::vector<Przelew> przelewy;
    bool operator==(const Blok&) const = default;
};

template <>
struct RecordFields<Blok> {
    static constexpr std::string_view name = "Blok";
    static constexpr bool last_optional = true;
    static constexpr std::tuple fields{
        Field{"wersja", &Blok::wersja},
        Field{"wysokość", &Blok::wysokość},
        Field{"poprzedni", &Blok::poprzedni},
        Field{"czas", &Blok::czas},
        Field{"cel", &Blok::cel},
        Field{"nonce", &Blok::nonce},
        Field{"algorytm", &Blok::algorytm},
        Field{"znalazca", &Blok::znalazca},
        Field{"premia", &Blok::premia},
        Field{"okno", &Blok::okno},
        Field{"ziarno_kwota", &Blok::ziarno_kwota},
        Field{"podpisy", &Blok::podpisy},
        Field{"sloty", &Blok::sloty},
        Field{"przelewy", &Blok::przelewy},
    };
};

struct Ziarno {
    Bytes32 id{};
    Bytes32 właściciel{};
    std::uint64_t kwota = 0;
    std::uint64_t start = 0;
    std::uint64_t powrót = 0;
    bool spalone = false;
    bool oddane = false;
    bool operator==(const Ziarno&) const = default;
};

template <>
struct RecordFields<Ziarno> {
    static constexpr std::string_view name = "Ziarno";
    static constexpr bool last_optional = false;
    static constexpr std::tuple fields{
        Field{"id", &Ziarno::id},
        Field{"właściciel", &Ziarno::właściciel},
        Field{"kwota", &Ziarno::kwota},
        Field{"start", &Ziarno::start},
        Field{"powrót", &Ziarno::powrót},
        Field{"spalone", &Ziarno::spalone},
        Field{"oddane", &Ziarno::oddane},
    };
};

struct Stan {
    std::vector<Blok> bloki;
    std::vector<Ziarno> ziarna;
    TextMap salda;
    std::uint64_t okno_pula = 0;
    TextMap udziały;
    std::uint64_t okno_od = 0;
    std::vector<Przelew> oczekujace;
    bool operator==(const Stan&) const = default;
};

template <>
struct RecordFields<Stan> {
    static constexpr std::string_view name = "Stan";
    static constexpr bool last_optional = true;
    static constexpr std::tuple fields{
        Field{"bloki", &Stan::bloki},
        Field{"ziarna", &Stan::ziarna},
        Field{"salda", &Stan::salda},
        Field{"okno_pula", &Stan::okno_pula},
        Field{"udziały", &Stan::udziały},
        Field{"okno_od", &Stan::okno_od},
        Field{"oczekujace", &Stan::oczekujace},
    };
};

}  // namespace morvo
