// The state document in memory: written once to count its bytes, then into a
// string of exactly that length, by the same writer both times.
#include <string>

#include "ledger/state_json.h"
#include "platform.h"
#include "state_json_writer.h"

namespace morvo {
namespace {

// Counts the bytes it is given and keeps none: the room it hands out is the
// same small buffer each time.
class CountingSink final : public json::Sink {
public:
    std::pair<char*, char*> next_room(char* end, std::size_t) override {
        if (end != nullptr) count_ += static_cast<std::size_t>(end - scratch_);
        return {scratch_, scratch_ + sizeof scratch_};
    }
    std::size_t count() const { return count_; }

private:
    char scratch_[2 * json::MAX_ROOM];
    std::size_t count_ = 0;
};

// Room in one buffer of fixed length. Should the writer ask for more than is
// left, the rest goes nowhere and the sink says it overflowed.
class FixedSink final : public json::Sink {
public:
    FixedSink(char* buffer, std::size_t capacity) : buffer_(buffer), written_(buffer), end_(buffer + capacity) {}
    std::pair<char*, char*> next_room(char* end, std::size_t n) override {
        if (!overflowed_) {
            if (end != nullptr) written_ = end;
            if (static_cast<std::size_t>(end_ - written_) >= n) return {written_, end_};
            overflowed_ = true;
        }
        return {scratch_, scratch_ + sizeof scratch_};
    }
    std::size_t size() const { return static_cast<std::size_t>(written_ - buffer_); }
    bool overflowed() const { return overflowed_; }

private:
    char* buffer_;
    char* written_;
    char* end_;
    bool overflowed_ = false;
    char scratch_[2 * json::MAX_ROOM];
};

}  // namespace

std::string state_to_json(const Stan& stan) {
    CountingSink counter;
    json::Writer(counter).document(stan);
    std::string out;
    // The count comes from the same writer over the same state, so the first
    // buffer fits; should it not, a larger one is tried.
    for (std::size_t capacity = counter.count();; capacity = 2 * capacity + 1) {
        bool fitted = false;
        const auto write = [&](char* buffer, std::size_t n) {
            // A long chain's document is hundreds of megabytes of fresh memory.
            platform::advise_huge_pages(buffer, n);
            FixedSink sink(buffer, n);
            json::Writer(sink).document(stan);
            fitted = !sink.overflowed();
            return sink.size();
        };
#if defined(__cpp_lib_string_resize_and_overwrite)
        out.resize_and_overwrite(capacity, write);
#else
        out.resize(capacity);
        out.resize(write(out.data(), capacity));
#endif
        if (fitted) return out;
    }
}

}  // namespace morvo
