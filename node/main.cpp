// morvo: the command-line node tool. Creates the chain and the key, writes blocks,
// locks seeds, and shows and sends like the wallet window.
#include <cstdio>
#include <string_view>

#include "morvo_version.h"
#include "node.h"

namespace {

constexpr const char* USAGE =
    "usage: morvo COMMAND\n"
    "\n"
    "Works on the data directory ./dane, shared with the wallet window.\n"
    "\n"
    "commands:\n"
    "  init                      create dane with a new key and the genesis block\n"
    "  block [COUNT]             write COUNT blocks (default 1) taking the pending transfers\n"
    "  seed AMOUNT BLOCKS        lock AMOUNT MVO of the own balance as a seed for BLOCKS blocks\n"
    "  status                    show the wallet's figures for the own key\n"
    "  send RECIPIENT AMOUNT     queue a signed transfer of AMOUNT MVO to RECIPIENT\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n";

int usage_error() {
    std::fputs(USAGE, stderr);
    return morvo::node::EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace morvo::node;
    if (argc < 2) return usage_error();
    const std::string_view command = argv[1];
    const int extra = argc - 2;

    if (command == "--help" || command == "-h" || command == "help") {
        if (extra != 0) return usage_error();
        std::fputs(USAGE, stdout);
        return EXIT_OK;
    }
    if (command == "--version") {
        if (extra != 0) return usage_error();
        std::fputs("morvo " MORVO_VERSION "\n", stdout);
        return EXIT_OK;
    }
    if (command == "init" && extra == 0) return run_init();
    if (command == "block" && extra <= 1) {
        std::uint64_t count = 1;
        if (extra == 1) {
            const auto parsed = parse_positive_count(argv[2]);
            if (!parsed) return usage_error();
            count = *parsed;
        }
        return run_block(count);
    }
    if (command == "seed" && extra == 2) return run_seed(argv[2], argv[3]);
    if (command == "status" && extra == 0) return run_status();
    if (command == "send" && extra == 2) return run_send(argv[2], argv[3]);
    return usage_error();
}
