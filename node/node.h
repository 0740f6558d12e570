// The node tool's commands and the few helpers they share. Every command works on
// ./dane, like the wallet window, and returns the process exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/result.h"

namespace morvo::node {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_ERROR = 1;
inline constexpr int EXIT_USAGE = 2;

// The fixed reward of every block, paid into the open window's pot: 10 MVO.
inline constexpr std::uint64_t BLOCK_REWARD = 10 * 100000000ull;
// The devnet grant on the new address at init: 1000 MVO.
inline constexpr std::uint64_t GENESIS_GRANT = 1000 * 100000000ull;

int run_init();
int run_block(std::uint64_t count);
int run_seed(std::string_view amount_text, std::uint64_t blocks);
int run_status();
int run_send(std::string_view recipient_text, std::string_view amount_text);

// A positive decimal count of ASCII digits that fits in 64 bits, or nothing.
std::optional<std::uint64_t> parse_positive_count(std::string_view text);

// Prints an error text alone on stderr and gives EXIT_ERROR.
int report_error(std::string_view text);

// Reports on stderr that the result could not be shown, and what was done all
// the same (change_made, or nothing when the command changed nothing), and gives
// EXIT_ERROR. A user who sees no output must not think the command did nothing.
int report_output_failure(std::string_view error, std::string_view change_made);

// Writes a command's result to stdout: EXIT_OK, or the report above.
int finish_with_output(std::string_view text, std::string_view change_made);

// What the command has changed, noted right after each save: a text of static
// storage (note_change), or the blocks written so far (note_blocks_written).
// Once a change is noted nothing may abort the command, so that the user
// learns of it.
void note_change(const char* change_made) noexcept;
void note_blocks_written(std::uint64_t first, std::uint64_t last) noexcept;

// When memory runs out (main catches std::bad_alloc): "morvo: out of memory" on
// stderr with the change noted so far, or "nothing was changed", written without
// asking for memory; gives EXIT_ERROR.
int report_out_of_memory() noexcept;

}  // namespace morvo::node
