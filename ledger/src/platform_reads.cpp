// Whole-file reads of small secret files, built on the platform's own open and
// read calls, the same on every system.
#include <cstring>

#include "platform.h"
#include "platform_shared.h"

namespace morvo::platform {

Result<std::string> read_whole_file(const std::filesystem::path& file) {
    auto opened = open_for_reading(file);
    if (!opened) return fail(std::move(opened).error());
    const ScopedFile handle(*opened);
    auto identity = open_file_identity(handle.get());
    // One byte more than the length, so the end of the file is seen without growing.
    std::string content(identity ? static_cast<std::size_t>(identity->size) + 1 : 4096, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == content.size()) {
            // A file that grew meanwhile: a larger buffer, the old one wiped, since
            // the file may hold a secret.
            std::string bigger(content.size() * 2, '\0');
            std::memcpy(bigger.data(), content.data(), content.size());
            wipe(content.data(), content.size());
            content.swap(bigger);
        }
        auto got = read_at(handle.get(), length, content.data() + length, content.size() - length);
        if (!got) {
            wipe(content.data(), content.size());
            return fail(std::move(got).error());
        }
        if (*got == 0) break;
        length += *got;
    }
    content.resize(length);
    return content;
}

}  // namespace morvo::platform
