// Checks a font file the way stb_truetype will read it (font_check.h). Each lookup
// below takes the same steps as stb_truetype's own code, with the same integer
// widths, so that it reads the same bytes; every read is bounded by the table it
// belongs to, and a read outside refuses the font.
#include "font_check.h"

#include <cstdint>
#include <vector>

namespace morvo {
namespace {

// Composite glyphs built of composite glyphs: fonts nest them two or three deep;
// stb_truetype follows any depth, a loop for ever.
constexpr int MOST_DEPTH = 8;
// Points one glyph may make, its components' included.
constexpr std::uint64_t MOST_POINTS = 100'000;
// A glyph's box may reach this many line heights from its origin.
constexpr std::int64_t MOST_LINES_OUT = 4;

struct Area {
    std::uint64_t begin = 0, end = 0;
};

class FontReader {
public:
    explicit FontReader(std::span<const unsigned char> file) : file_(file) {}

    [[nodiscard]] bool ok() const { return ok_; }
    void refuse() { ok_ = false; }

    std::uint32_t u8(Area a, std::uint64_t at) { return inside(a, at, 1) ? file_[at] : 0; }
    std::uint32_t u16(Area a, std::uint64_t at) {
        return inside(a, at, 2) ? std::uint32_t{file_[at]} << 8 | file_[at + 1] : 0;
    }
    std::int32_t s16(Area a, std::uint64_t at) { return static_cast<std::int16_t>(u16(a, at)); }
    std::uint32_t u32(Area a, std::uint64_t at) {
        if (!inside(a, at, 4)) return 0;
        return std::uint32_t{file_[at]} << 24 | std::uint32_t{file_[at + 1]} << 16 |
               std::uint32_t{file_[at + 2]} << 8 | file_[at + 3];
    }

private:
    bool inside(Area a, std::uint64_t at, std::uint64_t n) {
        if (at < a.begin || at + n > a.end || a.end > file_.size()) ok_ = false;
        return ok_;
    }

    std::span<const unsigned char> file_;
    bool ok_ = true;
};

class FontCheck {
public:
    explicit FontCheck(std::span<const unsigned char> file) : r_(file), all_{0, file.size()} {}

    bool run(const ImWchar* ranges) {
        if (all_.end < 12 || all_.end > MOST_FONT_BYTES) return false;
        // TrueType outlines only: OpenType's CFF outlines, collections and anything
        // else are refused.
        const std::uint32_t version = r_.u32(all_, 0);
        if (version != 0x00010000 && version != 0x74727565 /* "true" */) return false;
        if (!tables()) return false;
        if (!cmap()) return false;
        for (const ImWchar* range = ranges; range[0] != 0; range += 2) {
            for (std::uint32_t c = range[0]; c <= range[1]; ++c) {
                const std::int64_t glyph = glyph_index(c);
                if (!r_.ok()) return false;
                if (glyph == 0) continue;
                if (glyph < 0 || glyph >= num_glyphs_) return false;
                std::uint64_t points = 0;
                if (!metrics(static_cast<std::uint32_t>(glyph)) || !outline(static_cast<std::uint32_t>(glyph), 0, points))
                    return false;
            }
        }
        return r_.ok();
    }

private:
    // The first table of the tag, as stb_truetype finds it; nothing when it is absent
    // or does not lie inside the file.
    bool table(const char* tag, Area& area) {
        const std::uint32_t count = r_.u16(all_, 4);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t entry = 12 + 16 * std::uint64_t{i};
            bool same = true;
            for (int k = 0; k < 4; ++k) same = same && r_.u8(all_, entry + k) == static_cast<unsigned char>(tag[k]);
            if (!same) continue;
            const std::uint64_t offset = r_.u32(all_, entry + 8), length = r_.u32(all_, entry + 12);
            if (offset == 0 || offset + length > all_.end) return false;
            area = {offset, offset + length};
            return r_.ok();
        }
        return false;
    }

    bool tables() {
        const std::uint64_t count = r_.u16(all_, 4);
        if (12 + 16 * count > all_.end) return false;
        if (!table("cmap", cmap_) || !table("loca", loca_) || !table("head", head_) || !table("glyf", glyf_) ||
            !table("hhea", hhea_) || !table("hmtx", hmtx_) || !table("maxp", maxp_))
            return false;
        if (head_.end - head_.begin < 54 || hhea_.end - hhea_.begin < 36 || maxp_.end - maxp_.begin < 6) return false;
        loca_format_ = r_.u16(head_, head_.begin + 50);
        if (loca_format_ > 1) return false;
        num_glyphs_ = r_.u16(maxp_, maxp_.begin + 4);
        // The line height every size is scaled by: ascent less descent.
        line_ = std::int64_t{r_.s16(hhea_, hhea_.begin + 4)} - r_.s16(hhea_, hhea_.begin + 6);
        long_metrics_ = r_.u16(hhea_, hhea_.begin + 34);
        return r_.ok() && line_ > 0 && long_metrics_ > 0;
    }

    // The Unicode subtable stb_truetype picks: the last Microsoft Unicode or Unicode
    // platform record.
    bool cmap() {
        const std::uint32_t count = r_.u16(cmap_, cmap_.begin + 2);
        std::uint64_t subtable = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t record = cmap_.begin + 4 + 8 * std::uint64_t{i};
            const std::uint32_t platform = r_.u16(cmap_, record), encoding = r_.u16(cmap_, record + 2);
            if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0)
                subtable = cmap_.begin + r_.u32(cmap_, record + 4);
        }
        if (!r_.ok() || subtable == 0 || subtable >= cmap_.end) return false;
        map_ = {subtable, cmap_.end};
        format_ = r_.u16(map_, subtable);
        return r_.ok() && (format_ == 0 || format_ == 4 || format_ == 6 || format_ == 12 || format_ == 13);
    }

    std::int64_t glyph_index(std::uint32_t c) {
        const std::uint64_t m = map_.begin;
        if (format_ == 0) {
            const std::int32_t bytes = static_cast<std::int32_t>(r_.u16(map_, m + 2));
            if (static_cast<std::int64_t>(c) < bytes - 6) return r_.u8(map_, m + 6 + c);
            return 0;
        }
        if (format_ == 6) {
            const std::uint32_t first = r_.u16(map_, m + 6), count = r_.u16(map_, m + 8);
            if (c >= first && c < first + count) return r_.u16(map_, m + 10 + (c - first) * 2);
            return 0;
        }
        if (format_ == 4) return format_4(c);
        return format_12(c);
    }

    std::int64_t format_4(std::uint32_t c) {
        const std::uint64_t m = map_.begin;
        const std::uint16_t segcount = static_cast<std::uint16_t>(r_.u16(map_, m + 6) >> 1);
        std::uint16_t search_range = static_cast<std::uint16_t>(r_.u16(map_, m + 8) >> 1);
        std::uint16_t entry_selector = static_cast<std::uint16_t>(r_.u16(map_, m + 10));
        const std::uint16_t range_shift = static_cast<std::uint16_t>(r_.u16(map_, m + 12) >> 1);
        const std::uint32_t end_count = static_cast<std::uint32_t>(m + 14);
        std::uint32_t search = end_count;
        if (c > 0xffff) return 0;
        if (c >= r_.u16(map_, std::uint64_t{search} + range_shift * 2u)) search += range_shift * 2u;
        search -= 2;
        while (entry_selector) {
            search_range = static_cast<std::uint16_t>(search_range >> 1);
            const std::uint32_t end = r_.u16(map_, std::uint64_t{search} + search_range * 2u);
            if (c > end) search += search_range * 2u;
            --entry_selector;
            // From here on every step reads the same two bytes and moves nowhere.
            if (search_range == 0) break;
        }
        search += 2;
        const std::uint16_t item = static_cast<std::uint16_t>((search - end_count) >> 1);
        const std::uint32_t start = r_.u16(map_, m + 14 + segcount * 2u + 2 + 2u * item);
        const std::uint32_t last = r_.u16(map_, std::uint64_t{end_count} + 2u * item);
        if (c < start || c > last) return 0;
        const std::uint32_t offset = r_.u16(map_, m + 14 + segcount * 6u + 2 + 2u * item);
        if (offset == 0)
            return static_cast<std::uint16_t>(c + static_cast<std::uint32_t>(r_.s16(map_, m + 14 + segcount * 4u + 2 + 2u * item)));
        return r_.u16(map_, offset + (c - start) * 2u + m + 14 + segcount * 6u + 2 + 2u * item);
    }

    std::int64_t format_12(std::uint32_t c) {
        const std::uint64_t m = map_.begin;
        const std::uint32_t groups = r_.u32(map_, m + 12);
        if (m + 16 + 12 * std::uint64_t{groups} > map_.end) {
            r_.refuse();
            return 0;
        }
        std::int32_t low = 0, high = static_cast<std::int32_t>(groups);
        while (low < high) {
            const std::int32_t mid = low + ((high - low) >> 1);
            const std::uint64_t group = m + 16 + 12 * std::uint64_t(mid);
            const std::uint32_t start_char = r_.u32(map_, group), end_char = r_.u32(map_, group + 4);
            if (c < start_char) {
                high = mid;
            } else if (c > end_char) {
                low = mid + 1;
            } else {
                const std::uint32_t start_glyph = r_.u32(map_, group + 8);
                // stb_truetype returns it as an int.
                return static_cast<std::int32_t>(format_ == 12 ? start_glyph + c - start_char : start_glyph);
            }
        }
        return 0;
    }

    // The advance and left side bearing.
    bool metrics(std::uint32_t glyph) {
        if (glyph < long_metrics_) {
            r_.u32(hmtx_, hmtx_.begin + 4 * std::uint64_t{glyph});
        } else {
            r_.u16(hmtx_, hmtx_.begin + 4 * std::uint64_t{long_metrics_ - 1});
            r_.u16(hmtx_, hmtx_.begin + 4 * std::uint64_t{long_metrics_} + 2 * std::uint64_t{glyph - long_metrics_});
        }
        return r_.ok();
    }

    bool outline(std::uint32_t glyph, int depth, std::uint64_t& points) {
        std::uint64_t first, next;
        if (loca_format_ == 0) {
            first = r_.u16(loca_, loca_.begin + 2 * std::uint64_t{glyph}) * 2u;
            next = r_.u16(loca_, loca_.begin + 2 * std::uint64_t{glyph} + 2) * 2u;
        } else {
            first = r_.u32(loca_, loca_.begin + 4 * std::uint64_t{glyph});
            next = r_.u32(loca_, loca_.begin + 4 * std::uint64_t{glyph} + 4);
        }
        if (!r_.ok()) return false;
        if (first == next) return true;  // no outline: a space
        if (first > next || glyf_.begin + next > glyf_.end) return false;
        const Area g{glyf_.begin + first, glyf_.begin + next};
        const std::int32_t contours = r_.s16(g, g.begin);
        const std::int64_t box[4] = {r_.s16(g, g.begin + 2), r_.s16(g, g.begin + 4), r_.s16(g, g.begin + 6),
                                     r_.s16(g, g.begin + 8)};
        if (!r_.ok() || box[0] > box[2] || box[1] > box[3]) return false;
        for (const std::int64_t edge : box)
            if (edge > MOST_LINES_OUT * line_ || -edge > MOST_LINES_OUT * line_) return false;
        if (contours > 0) return simple(g, static_cast<std::uint32_t>(contours), points);
        if (contours < 0) return composite(g, depth, points);
        return true;
    }

    bool simple(Area g, std::uint32_t contours, std::uint64_t& points) {
        const std::uint64_t ends = g.begin + 10;
        // Each contour must end after the one before, as stb_truetype's walk over the
        // points assumes.
        std::int64_t last_end = -1, last_start = 0;
        for (std::uint32_t j = 0; j < contours; ++j) {
            const std::int64_t end = r_.u16(g, ends + 2 * std::uint64_t{j});
            if (end <= last_end) return false;
            last_start = last_end + 1;
            last_end = end;
        }
        const std::uint32_t instructions = r_.u16(g, ends + 2 * std::uint64_t{contours});
        std::uint64_t p = ends + 2 * std::uint64_t{contours} + 2 + instructions;
        const std::uint32_t n = 1 + static_cast<std::uint32_t>(last_end);
        points += n + 2 * std::uint64_t{contours};
        if (!r_.ok() || points > MOST_POINTS) return false;
        // Flags, with their repeat counts, then the x and the y coordinates: one or two
        // bytes each, or none, as the flags say.
        std::vector<std::uint8_t> flags(n);
        std::uint32_t flag = 0, repeat = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (repeat == 0) {
                flag = r_.u8(g, p++);
                if (flag & 8) repeat = r_.u8(g, p++);
            } else {
                --repeat;
            }
            flags[i] = static_cast<std::uint8_t>(flag);
        }
        // A contour that starts off the curve has its next point read as well, which
        // for a last contour of one point lies past the points.
        if (last_start == last_end && !(flags[n - 1] & 1)) return false;
        for (std::uint32_t i = 0; i < n; ++i) p += (flags[i] & 2) ? 1 : (flags[i] & 16) ? 0 : 2;
        for (std::uint32_t i = 0; i < n; ++i) p += (flags[i] & 4) ? 1 : (flags[i] & 32) ? 0 : 2;
        if (p > g.begin) r_.u8(g, p - 1);  // the last coordinate byte read
        return r_.ok();
    }

    bool composite(Area g, int depth, std::uint64_t& points) {
        if (depth >= MOST_DEPTH) return false;
        std::uint64_t p = g.begin + 10;
        for (;;) {
            const std::uint32_t flags = r_.u16(g, p);
            const std::int32_t component = r_.s16(g, p + 2);
            p += 4;
            // Components placed by matching points, not by offsets, stop stb_truetype
            // on an assertion.
            if (!r_.ok() || !(flags & 2)) return false;
            p += (flags & 1) ? 4 : 2;
            if (flags & (1 << 3)) p += 2;
            else if (flags & (1 << 6)) p += 4;
            else if (flags & (1 << 7)) p += 8;
            if (p > g.begin) r_.u8(g, p - 1);
            if (!r_.ok() || component < 0 || component >= num_glyphs_) return false;
            if (!outline(static_cast<std::uint32_t>(component), depth + 1, points)) return false;
            if (!(flags & (1 << 5))) return true;
        }
    }

    FontReader r_;
    Area all_, cmap_, loca_, head_, glyf_, hhea_, hmtx_, maxp_, map_;
    std::uint32_t loca_format_ = 0, format_ = 0, long_metrics_ = 0;
    std::int64_t num_glyphs_ = 0, line_ = 0;
};

}  // namespace

bool font_loads_whole(std::span<const unsigned char> file, const ImWchar* glyph_ranges) {
    return FontCheck(file).run(glyph_ranges);
}

}  // namespace morvo
