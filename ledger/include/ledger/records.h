// The records of the ledger state, as the node tool and the wallet share them in
// stan.json. Plain values that own everything inside them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace morvo {

using Bytes32 = std::array<std::uint8_t, 32>;
using Bytes = std::vector<std::uint8_t>;
// Text keys compare as unsigned bytes (std::char_traits<char>), so iteration
// order is the ascending byte order the document is written in.
using TextMap = std::map<std::string, std::uint64_t>;

struct PodpisZiarna {
    Bytes32 ziarno{};
    Bytes32 ed_pub{};
    Bytes pq_pub;
    Bytes ed_podpis;
    Bytes pq_podpis;
    bool operator==(const PodpisZiarna&) const = default;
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

}  // namespace morvo
