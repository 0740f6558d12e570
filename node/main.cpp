// morvo: the command-line node tool. Creates the chain and the key, writes blocks,
// locks seeds, and shows and sends like the wallet window.
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "morvo_version.h"
#include "node.h"
#include "ledger/secret_memory.h"
#include "ledger/standard_output.h"

namespace {

using namespace morvo::node;

constexpr const char* USAGE =
    "usage: morvo COMMAND\n"
    "\n"
    "Works on the data directory ./dane, shared with the wallet window.\n"
    "\n"
    "commands:\n"
    "  init                      create dane with a new key and the genesis block,\n"
    "                            or a new chain for the key already in dane\n"
    "  block [COUNT]             write COUNT blocks (default 1) taking the pending transfers\n"
    "  seed AMOUNT BLOCKS        lock AMOUNT MVO of the own balance as a seed for BLOCKS blocks\n"
    "  status                    show the wallet's figures for the own key\n"
    "  send RECIPIENT AMOUNT     queue a signed transfer of AMOUNT MVO to RECIPIENT\n"
    "  help [COMMAND]            show this text, or COMMAND's usage\n"
    "  --help, -h                show this text (morvo COMMAND --help: that command's usage)\n"
    "  --version, -V             show the version\n";

// An argument as it can be shown inside double quotes on one line: every control
// character (C0, DEL, and C1, U+0080 to U+009F, which is C2 80 to C2 9F in UTF-8)
// is written as \x escapes of its bytes, so none reaches the terminal.
std::string quoted(std::string_view arg) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\"";
    const auto escape = [&out](unsigned char byte) {
        out.append("\\x").push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    };
    for (std::size_t i = 0; i < arg.size(); ++i) {
        const char c = arg[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte == 0x7f) {
            escape(byte);
        } else if (byte == 0xc2 && i + 1 < arg.size() && (static_cast<unsigned char>(arg[i + 1]) & 0xe0) == 0x80) {
            escape(byte);
            escape(static_cast<unsigned char>(arg[++i]));
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

struct CommandShape {
    std::string_view name;
    std::vector<std::string_view> params;  // in order; the optional ones last
    std::size_t required;
    // What `morvo NAME --help` shows below the usage line; empty for the options
    // (--help, --version and their synonyms), which have no usage of their own.
    std::string_view about;
};

const std::vector<CommandShape>& commands() {
    static const std::vector<CommandShape> all = {
        {"init", {}, 0,
         "Creates ./dane with a new key and the genesis block, which grants 1000 MVO to\n"
         "the new address, and prints the address. When dane holds a key but no chain,\n"
         "makes a new chain for that key. Changes nothing when dane holds a chain.\n"},
        {"block", {"COUNT"}, 0,
         "Writes COUNT blocks (a positive whole number, 1 when left out). Each block takes\n"
         "in the pending transfers that check out and drops the others, with a line on\n"
         "standard error saying why; it pays 10 MVO into the open window's pot and\n"
         "returns the seeds that are due.\n"},
        {"seed", {"AMOUNT", "BLOCKS"}, 2,
         "Locks AMOUNT MVO of the own spendable balance in the granary as a seed, until\n"
         "the height BLOCKS (a positive whole number) above the current one.\n"
         "AMOUNT is in MVO with at most 8 decimals, such as 25 or 0.125.\n"},
        {"status", {}, 0, "Shows the wallet's figures for the own key, one \"name: value\" per line.\n"},
        {"send", {"RECIPIENT", "AMOUNT"}, 2,
         "Queues a transfer of AMOUNT MVO to the address RECIPIENT (64 hexadecimal\n"
         "characters), signed with Ed25519 and ML-DSA-65, as the wallet window's send\n"
         "button does. It enters the chain with the next morvo block.\n"},
        {"help", {"COMMAND"}, 0,
         "Shows the usage of COMMAND and what it does, as morvo COMMAND --help does;\n"
         "without COMMAND, the list of every command, as morvo --help does.\n"},
        {"--help", {}, 0, {}},
        {"-h", {}, 0, {}},
        {"--version", {}, 0, {}},
        {"-V", {}, 0, {}},
    };
    return all;
}

// "morvo seed AMOUNT BLOCKS": the command and its parameters, the optional ones in brackets.
std::string synopsis(const CommandShape& shape) {
    std::string text = "morvo ";
    text.append(shape.name);
    for (std::size_t i = 0; i < shape.params.size(); ++i) {
        const bool optional = i >= shape.required;
        text.append(optional ? " [" : " ").append(shape.params[i]);
        if (optional) text.push_back(']');
    }
    return text;
}

// What was wrong, on one line, and where to read the usage: the help of the command
// the mistake is in, or the list of commands; exit status 2.
int usage_error(const std::string& what, const CommandShape* shape = nullptr) {
    const std::string help =
        shape != nullptr && !shape->about.empty() ? "morvo " + std::string(shape->name) + " --help" : "morvo --help";
    morvo::write_standard_error("morvo: " + what + "\nTry \"" + help + "\".\n");
    return EXIT_USAGE;
}

// An argument that is an option: a dash and a letter, or two dashes. A dash and a
// digit is a value (a negative number), which the command's own check refuses.
bool is_option(std::string_view arg) {
    return arg.size() >= 2 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

bool is_help_option(std::string_view arg) { return arg == "--help" || arg == "-h"; }

const CommandShape* find_command(std::string_view name) {
    for (const CommandShape& c : commands())
        if (c.name == name) return &c;
    return nullptr;
}

// "usage: morvo block [COUNT]", a blank line and what the command does.
std::string command_usage(const CommandShape& shape) {
    return "usage: " + synopsis(shape) + "\n\n" + std::string(shape.about);
}

// The usage mistake in the number of arguments, or an empty text when they fit.
std::string argument_count_error(const CommandShape& shape, int argc, char** argv) {
    const std::size_t given = static_cast<std::size_t>(argc - 2);
    const std::string prefix = std::string(shape.name) + ": ";
    if (given > shape.params.size())
        return prefix + "unexpected argument " + quoted(argv[2 + shape.params.size()]);
    if (given < shape.required) {
        std::string missing;
        for (std::size_t i = given; i < shape.required; ++i) {
            if (!missing.empty()) missing += " and ";
            missing += shape.params[i];
        }
        return prefix + missing + (shape.required - given == 1 ? " is missing" : " are missing");
    }
    return {};
}

// The usage mistake of a count parameter that is not a positive whole number.
std::string not_a_count(const CommandShape& shape, std::string_view param, std::string_view arg) {
    return std::string(shape.name) + ": " + std::string(param) + " must be a positive whole number, not " + quoted(arg);
}

}  // namespace

// A memory failure anywhere ends in report_out_of_memory, which says what the
// command changed before it, instead of an abort.
int main(int argc, char** argv) try {
    // Before the key is loaded: other programs cannot read this one's memory, and
    // the key's pages are locked and left out of core dumps.
    morvo::protect_process();
    // A closed pipe on stdout is then a write error that is reported, with what
    // the command did, instead of a silent end by signal.
    morvo::ignore_broken_pipe();

    if (argc < 2) return usage_error("no command given");
    const std::string_view command = argv[1];
    const CommandShape* shape = find_command(command);
    if (shape == nullptr)
        return usage_error((is_option(command) ? "unknown option " : "unknown command ") + quoted(command));
    if (!shape->about.empty()) {
        // `morvo COMMAND --help` (or -h) anywhere among the arguments shows that command's usage.
        for (int i = 2; i < argc; ++i)
            if (is_help_option(argv[i])) return finish_with_output(command_usage(*shape), "");
    }
    for (int i = 2; i < argc; ++i)
        if (is_option(argv[i]) && !is_help_option(argv[i]))
            return usage_error(std::string(shape->name) + ": unknown option " + quoted(argv[i]), shape);
    if (const std::string wrong = argument_count_error(*shape, argc, argv); !wrong.empty())
        return usage_error(wrong, shape);

    if (command == "help") {
        if (argc == 2) return finish_with_output(USAGE, "");
        const CommandShape* asked = find_command(argv[2]);
        // Only commands have a usage of their own; the options are in the list.
        if (asked == nullptr || asked->about.empty()) return usage_error("help: unknown command " + quoted(argv[2]));
        return finish_with_output(command_usage(*asked), "");
    }
    if (command == "init") return run_init();
    if (command == "block") {
        std::uint64_t count = 1;
        if (argc == 3) {
            const auto parsed = parse_positive_count(argv[2]);
            if (!parsed) return usage_error(not_a_count(*shape, "COUNT", argv[2]), shape);
            count = *parsed;
        }
        return run_block(count);
    }
    if (command == "seed") {
        const auto blocks = parse_positive_count(argv[3]);
        if (!blocks) return usage_error(not_a_count(*shape, "BLOCKS", argv[3]), shape);
        return run_seed(argv[2], *blocks);
    }
    if (command == "status") return run_status();
    if (command == "send") return run_send(argv[2], argv[3]);
    if (command == "--version" || command == "-V") return finish_with_output("morvo " MORVO_VERSION "\n", "");
    return finish_with_output(USAGE, "");
} catch (const std::bad_alloc&) {
    return report_out_of_memory();
}
