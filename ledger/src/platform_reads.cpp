// Whole-file reads built on the platform's own open, read and identity calls, the
// same on every system.
#include <algorithm>
#include <cstring>

#include "platform.h"
#include "platform_shared.h"

namespace morvo::platform {

namespace {

// Closes the file when the read is done, however it ends.
struct Closer {
    FileHandle file;
    ~Closer() { close_file(file); }
};

}  // namespace

Result<FileIdentity> read_whole_file_into(const std::filesystem::path& file, ReadBuffer& buffer) {
    buffer.size_ = 0;
    auto opened = open_for_reading(file);
    if (!opened) return fail(std::move(opened).error());
    const Closer closer{*opened};

    auto before = open_file_identity(*opened);
    if (!before) return before;
    // One byte more than the length, so a file that grew meanwhile is seen.
    if (!buffer.reserve(static_cast<std::size_t>(before->size) + 1)) return os_failure(out_of_memory_code());
    std::size_t length = 0;
    for (;;) {
        std::size_t want = buffer.capacity_ - length;
        if (fault_injection.during_read != nullptr) {
            if (length == fault_injection.during_read_after) fault_injection.during_read();
            else if (length < fault_injection.during_read_after)
                want = std::min(want, fault_injection.during_read_after - length);
        }
        if (want == 0) return fail(FILE_CHANGED_WHILE_READ);  // more bytes than the size said
        auto got = read_some(*opened, buffer.data_ + length, want);
        if (!got) return fail(std::move(got).error());
        if (*got == 0) break;
        length += *got;
    }
    auto after = open_file_identity(*opened);
    if (!after) return after;
    if (length != before->size || *after != *before) return fail(FILE_CHANGED_WHILE_READ);
    buffer.size_ = length;
    return *after;
}

bool file_holds(const std::filesystem::path& file, std::string_view expected) {
    auto opened = open_for_reading(file);
    if (!opened) return false;
    const Closer closer{*opened};
    char piece[1 << 16];
    std::size_t offset = 0;
    for (;;) {
        auto got = read_some(*opened, piece, sizeof piece);
        if (!got) return false;
        if (*got == 0) return offset == expected.size();
        if (*got > expected.size() - offset || std::memcmp(piece, expected.data() + offset, *got) != 0) return false;
        offset += *got;
    }
}

}  // namespace morvo::platform
