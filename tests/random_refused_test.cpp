// A system that refuses random bytes (getrandom failing, here under a seccomp
// filter) stops morvo at libsodium's set-up with one error line and status 1:
// no abort, and no other source taken instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform.h"
#include "test_dirs.h"

namespace morvo {
namespace {

struct Outcome {
    int status = -1;  // the exit status, or -1 when killed
    std::string error;
};

// Runs the built morvo with one argument in the working directory; with
// `refuse`, every getrandom call fails with EIO.
Outcome morvo(const char* command, bool refuse) {
    int err[2];
    if (::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], 2);
        ::close(err[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        if (refuse) {
            sock_filter filter[] = {
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_getrandom, 0, 1),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            };
            const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
                ::_exit(120);
        }
        const std::string exe = MORVO_BINARY_DIR "/node/morvo";
        ::execl(exe.c_str(), exe.c_str(), command, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(err[1]);
    Outcome run;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) run.error.append(buffer, static_cast<std::size_t>(n));
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

#if defined(__x86_64__)
TEST(RandomRefused, MorvoStopsWithOneLine) {
    const test::TempWorkDir dir;
    ASSERT_EQ(morvo("init", false).status, 0);
    for (const char* command : {"status", "block"}) {
        SCOPED_TRACE(command);
        const Outcome refused = morvo(command, true);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.error, platform::os_error_text(EIO) + "\n");
    }
    EXPECT_EQ(morvo("status", false).status, 0);
}
#endif

}  // namespace
}  // namespace morvo
