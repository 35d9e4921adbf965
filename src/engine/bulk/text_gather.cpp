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
void gather_in_one_pass(std::span<const size_t> offsets, std::string_view chars, std::span<const size_t> rows,
                        std::vector<size_t>& to_offsets, std::string& to_chars) {
    reserve_large(to_offsets, rows.size() + 1);
    to_offsets.push_back(0);
    size_t room = static_cast<size_t>(static_cast<u128>(chars.size()) * rows.size() / (offsets.size() - 1));
    size_t done = 0, to = 0;
    while (done < rows.size()) {
        to_chars.resize_and_overwrite(room, [&](char* buffer, size_t bytes) {
            for (; done < rows.size(); ++done) {
                const size_t from = offsets[rows[done]], length = offsets[rows[done] + 1] - from;
                if (to + length > bytes) {
                    room = std::max(bytes * 2, to + length);
                    break;
                }
                copy_text(buffer + to, chars.data() + from, length,
                          from + SHORT <= chars.size() && to + SHORT <= bytes);
                to += length;
                to_offsets.push_back(to);
            }
            return to;
        });
    }
    // A share that overestimated by much gives the spare room back.
    if (to_chars.capacity() - to > to / 4 + 4096) to_chars.shrink_to_fit();
}

// A text is two dependent reads, where it starts and then its bytes, each
// fetched this many rows ahead.
constexpr size_t PREFETCH_AHEAD = 48;

// Texts larger than the cache: where each starts and how long it is first,
// then each copied to its place in a buffer of the full size, fetched ahead
// in both passes (in one pass, fetching a text's bytes ahead waits on its
// offset).
void gather_in_two_passes(std::span<const size_t> offsets, std::string_view chars, std::span<const size_t> rows,
                          std::vector<size_t>& to_offsets, std::string& to_chars) {
    std::vector<size_t> starts;
    reserve_large(starts, rows.size());
    reserve_large(to_offsets, rows.size() + 1);
    to_offsets.push_back(0);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i + PREFETCH_AHEAD < rows.size()) __builtin_prefetch(&offsets[rows[i + PREFETCH_AHEAD]]);
        starts.push_back(offsets[rows[i]]);
        to_offsets.push_back(to_offsets.back() + offsets[rows[i] + 1] - starts.back());
    }
    to_chars.resize_and_overwrite(to_offsets.back(), [&](char* buffer, size_t bytes) {
        advise_huge_pages(buffer, bytes);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i + PREFETCH_AHEAD < rows.size()) __builtin_prefetch(chars.data() + starts[i + PREFETCH_AHEAD]);
            const size_t to = to_offsets[i], from = starts[i];
            copy_text(buffer + to, chars.data() + from, to_offsets[i + 1] - to,
                      from + SHORT <= chars.size() && to + SHORT <= bytes);
        }
        return bytes;
    });
}

}  // namespace

void gather_texts(std::span<const size_t> offsets, std::string_view chars, std::span<const size_t> rows,
                  std::vector<size_t>& to_offsets, std::string& to_chars) {
    constexpr size_t IN_CACHE = size_t{2} << 20;  // bytes
    if (rows.empty())
        to_offsets.push_back(0);
    else if (offsets.size_bytes() + chars.size() <= IN_CACHE)
        gather_in_one_pass(offsets, chars, rows, to_offsets, to_chars);
    else
        gather_in_two_passes(offsets, chars, rows, to_offsets, to_chars);
}

}  // namespace zerith
