// Running the built `morvo` program from tests: in a given working directory,
// with its stdout, stderr and exit status captured, or started and killed.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvo::test {

// The path of the morvo program, given to the test driver as its first argument.
inline std::string& morvo_exe() {
    static std::string path;
    return path;
}

// Whether the morvo under test is the Windows program, started under Wine by the
// wrapper given as its path: MORVO_TOOL_SYSTEM=windows, which scripts/test-windows
// sets. Its lines end in CR LF, which the runs below check and turn into LF; the
// checks of Unix conditions that Wine does not pass on to it are left out.
inline bool windows_tool() {
    static const bool windows = [] {
        const char* system = std::getenv("MORVO_TOOL_SYSTEM");
        return system != nullptr && std::string_view(system) == "windows";
    }();
    return windows;
}

// The tool's output with LF line ends: for the Windows tool every LF must follow
// a CR, and the CR is dropped.
inline std::string lf_lines(const std::string& text, std::string_view stream) {
    if (!windows_tool()) return text;
    std::string lines;
    for (const char c : text) {
        if (c == '\n') {
            if (lines.empty() || lines.back() != '\r')
                ADD_FAILURE() << stream << " has a line ending in LF alone: " << testing::PrintToString(text);
            else
                lines.pop_back();
        }
        lines.push_back(c);
    }
    return lines;
}

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

inline std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts morvo with args in cwd, its output going to the two files, or stdout to
// stdout_fd when that is given. Only async-signal-safe calls happen between fork
// and exec, so threads may call it.
inline pid_t start_morvo(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                         const std::filesystem::path& out_file, const std::filesystem::path& err_file,
                         int stdout_fd = -1) {
    std::vector<std::string> all = {morvo_exe()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string dir = cwd.string(), out = out_file.string(), err = err_file.string();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(120);
        const int o = stdout_fd >= 0 ? ::dup(stdout_fd) : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(121);
        ::close(o);
        ::close(e);
        ::execv(argv[0], argv.data());
        ::_exit(122);
    }
    return pid;
}

inline int wait_status(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Runs morvo to its end. tag keeps the output files of parallel runs apart.
inline RunResult run_morvo(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                           const std::string& tag = "run") {
    const auto out_file = cwd / (".out-" + tag), err_file = cwd / (".err-" + tag);
    RunResult r;
    r.status = wait_status(start_morvo(cwd, args, out_file, err_file));
    r.out = lf_lines(slurp(out_file), "stdout");
    r.err = lf_lines(slurp(err_file), "stderr");
    return r;
}

// Runs morvo like run_morvo, but kills it (status 128 + SIGKILL) when it has not
// ended within the given time.
inline RunResult run_morvo_for_at_most(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                                       std::chrono::milliseconds limit, const std::string& tag = "run") {
    const auto out_file = cwd / (".out-" + tag), err_file = cwd / (".err-" + tag);
    const pid_t pid = start_morvo(cwd, args, out_file, err_file);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Whether it has ended, leaving it to be reaped below.
    const auto ended = [pid] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
    };
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        ::usleep(5000);
    }
    RunResult r;
    r.status = wait_status(pid);
    r.out = lf_lines(slurp(out_file), "stdout");
    r.err = lf_lines(slurp(err_file), "stderr");
    return r;
}

// Runs morvo to its end with its stdout going to the given file, such as
// /dev/full; out stays empty.
inline RunResult run_morvo_with_stdout(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                                       const std::filesystem::path& stdout_file, const std::string& tag = "run") {
    const auto err_file = cwd / (".err-" + tag);
    RunResult r;
    r.status = wait_status(start_morvo(cwd, args, stdout_file, err_file));
    r.err = lf_lines(slurp(err_file), "stderr");
    return r;
}

// Runs morvo to its end with its stdout a pipe that nobody reads any more.
inline RunResult run_morvo_into_closed_pipe(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                                            const std::string& tag = "run") {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    ::close(ends[0]);
    const auto err_file = cwd / (".err-" + tag);
    RunResult r;
    const pid_t pid = start_morvo(cwd, args, {}, err_file, ends[1]);
    ::close(ends[1]);
    r.status = wait_status(pid);
    r.err = lf_lines(slurp(err_file), "stderr");
    return r;
}

// The main of a node-tool test driver: `DRIVER PATH_TO_MORVO [gtest flags]`.
inline int run_node_tool_tests(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH_TO_MORVO [gtest flags]\n", argv[0]);
        return 2;
    }
    morvo_exe() = std::filesystem::absolute(argv[1]).string();
    return RUN_ALL_TESTS();
}

}  // namespace morvo::test
