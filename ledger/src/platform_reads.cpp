// Whole-file reads of small secret files, built on the platform's own open and
// read calls, the same on every system.
#include <algorithm>

#include "platform.h"
#include "platform_shared.h"

namespace morvo::platform {

Result<WipedBytes> read_whole_file(const std::filesystem::path& file) {
    auto opened = open_for_reading(file);
    if (!opened) return fail(std::move(opened).error());
    const ScopedFile handle(*opened);
    auto identity = open_file_identity(handle.get());
    // One byte more than the length, so the end of the file is seen without growing.
    WipedBytes content(identity ? static_cast<std::size_t>(identity->size) + 1 : 4096);
    std::size_t length = 0;
    for (;;) {
        if (length == content.size()) {
            // A file that grew meanwhile: a larger buffer, and the old one goes wiped.
            WipedBytes bigger(content.size() * 2);
            std::copy_n(content.data(), length, bigger.span().data());
            content = std::move(bigger);
        }
        auto got = read_at(handle.get(), length, reinterpret_cast<char*>(content.span().data()) + length,
                           content.size() - length);
        if (!got) return fail(std::move(got).error());
        if (*got == 0) break;
        length += *got;
    }
    WipedBytes whole(length);
    std::copy_n(content.data(), length, whole.span().data());
    return whole;
}

}  // namespace morvo::platform
