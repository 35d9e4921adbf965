#include "engine/bulk/text_gather.h"

#include <algorithm>
#include <cstring>

#include "platform/decimal.h"
#include "platform/huge_pages.h"

namespace zerith {

namespace {

// A text this short moves as one fixed block where both sides have room for
// it (no call); the texts after it write over the bytes past its end.
constexpr size_t SHORT = 16;

void copy_text(char* to, const char* from, size_t length, bool block) {
    if (length <= SHORT && block)
        std::memcpy(to, from, SHORT);
    else
        std::memcpy(to, from, length);
}

// Texts whose offsets and bytes stay in the cache: one pass, each text
// copied as soon as its length is known. The bytes' room is the rows' share
// of the source's (exactly theirs when they reorder all its rows) and grows
// when they take more.
GatheredTexts gather_in_one_pass(std::span<const size_t> offsets, std::string_view chars,
                                 std::span<const size_t> rows) {
    GatheredTexts out;
    reserve_large(out.offsets, rows.size() + 1);
    out.offsets.push_back(0);
    size_t room = static_cast<size_t>(static_cast<u128>(chars.size()) * rows.size() / (offsets.size() - 1));
    size_t done = 0, to = 0;
    while (done < rows.size()) {
        out.chars.resize_and_overwrite(room, [&](char* buffer, size_t bytes) {
            for (; done < rows.size(); ++done) {
                const size_t from = offsets[rows[done]], length = offsets[rows[done] + 1] - from;
                if (to + length > bytes) {
                    room = std::max(bytes * 2, to + length);
                    break;
                }
                copy_text(buffer + to, chars.data() + from, length,
                          from + SHORT <= chars.size() && to + SHORT <= bytes);
                to += length;
                out.offsets.push_back(to);
            }
            return to;
        });
    }
    // A share that overestimated by much gives the spare room back.
    if (out.chars.capacity() - to > to / 4 + 4096) out.chars.shrink_to_fit();
    return out;
}

// A text is two dependent reads, where it starts and then its bytes, each
// fetched this many rows ahead.
constexpr size_t PREFETCH_AHEAD = 48;

// Texts larger than the cache: where each starts and how long it is first,
// then each copied to its place in a buffer of the full size, fetched ahead
// in both passes (in one pass, fetching a text's bytes ahead waits on its
// offset).
GatheredTexts gather_in_two_passes(std::span<const size_t> offsets, std::string_view chars,
                                   std::span<const size_t> rows) {
    GatheredTexts out;
    std::vector<size_t> starts;
    reserve_large(starts, rows.size());
    reserve_large(out.offsets, rows.size() + 1);
    out.offsets.push_back(0);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i + PREFETCH_AHEAD < rows.size()) __builtin_prefetch(&offsets[rows[i + PREFETCH_AHEAD]]);
        starts.push_back(offsets[rows[i]]);
        out.offsets.push_back(out.offsets.back() + offsets[rows[i] + 1] - starts.back());
    }
    out.chars.resize_and_overwrite(out.offsets.back(), [&](char* buffer, size_t bytes) {
        advise_huge_pages(buffer, bytes);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i + PREFETCH_AHEAD < rows.size()) __builtin_prefetch(chars.data() + starts[i + PREFETCH_AHEAD]);
            const size_t to = out.offsets[i], from = starts[i];
            copy_text(buffer + to, chars.data() + from, out.offsets[i + 1] - to,
                      from + SHORT <= chars.size() && to + SHORT <= bytes);
        }
        return bytes;
    });
    return out;
}

}  // namespace

GatheredTexts gather_texts(std::span<const size_t> offsets, std::string_view chars, std::span<const size_t> rows) {
    constexpr size_t IN_CACHE = size_t{2} << 20;  // bytes
    if (rows.empty()) return GatheredTexts{{0}, {}};
    if (offsets.size_bytes() + chars.size() <= IN_CACHE) return gather_in_one_pass(offsets, chars, rows);
    return gather_in_two_passes(offsets, chars, rows);
}

}  // namespace zerith
