// A document handed to the stream reader in pieces of a chosen size, for the
// tests and the fuzz target that hold the stream reader against the reader of
// the whole document.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "state_json_stream.h"

namespace morvo::test {

// Serves a document through a buffer that starts at the piece size. start fills it from the
// beginning; slide moves the bytes from keep onward to the front and tops the buffer up; grow
// doubles it. slides and grows count those calls for the tests.
class StringStream final : public DocumentStream {
public:
    // A piece size of 0 is raised to 1, so each fill takes at least one byte while any remain.
    StringStream(std::string_view doc, std::size_t piece) : doc_(doc), buffer_(std::max<std::size_t>(piece, 1), '\0') {}

    std::string_view start() override {
        have_ = taken_ = 0;
        return fill();
    }
    std::string_view slide(const char* keep) override {
        const auto from = static_cast<std::size_t>(keep - buffer_.data());
        std::memmove(buffer_.data(), keep, have_ - from);
        have_ -= from;
        ++slides;
        return fill();
    }
    bool finished() const override { return taken_ == doc_.size(); }
    std::size_t size_hint() const override { return doc_.size(); }
    // Counts the line feeds before offset. line_start is the offset just past the last of them, or
    // 0 if there are none.
    Result<LinesBefore> lines_before(std::size_t offset) override {
        LinesBefore lines;
        for (std::size_t i = 0; i < offset; ++i) {
            if (doc_[i] == '\n') {
                ++lines.line_feeds;
                lines.line_start = i + 1;
            }
        }
        return lines;
    }
    Result<bool> grow() override {
        // Refuses once the buffer is larger than the whole document, since a larger buffer could
        // hold no more of it.
        if (buffer_.size() > doc_.size()) return false;
        buffer_.resize(2 * buffer_.size());
        ++grows;
        return true;
    }

    int slides = 0;
    int grows = 0;

private:
    std::string_view fill() {
        const std::size_t n = std::min(buffer_.size() - have_, doc_.size() - taken_);
        std::memcpy(buffer_.data() + have_, doc_.data() + taken_, n);
        have_ += n;
        taken_ += n;
        return {buffer_.data(), have_};
    }

    std::string_view doc_;
    std::string buffer_;
    std::size_t have_ = 0, taken_ = 0;
};

}  // namespace morvo::test
