// The rules that turn a requested run configuration into the one a board can run: limits,
// per-channel lists filled out, and the channel sets each raw layout can carry.
#pragma once

#include "VEXA_NodraData.h"

namespace nodra {
namespace data {

// How one event's samples are laid out in a raw block.
enum class LayoutKind {
    Second, // big-endian 64-bit words, four samples per word, channels interleaved
    Packed12Groups, // "320": groups of eight channels, 24 twelve-bit samples per nine words
    U16Bits14, // "310", "305": one 16-bit word per sample, 14 bits used
    Words10, // "331": up to three 10-bit samples per 32-bit word
    U16, // "304", "360", "361", "362" and unpacked "300": one 16-bit word per sample
    Bytes8, // "301", "311": one byte per sample
    Packed12x5, // packed "300", "370": five 12-bit samples per 64-bit word
};

LayoutKind layoutKindOf(const RunConfig& config);
// Sample width the layout carries.
int layoutSampleBits(LayoutKind kind);
// Channels a first-generation event can name: eight mask bits of groups, or sixteen channels.
bool layoutUsesGroups(LayoutKind kind);

// Limits applied, vectors sized to the channel count, masks limited to existing channels.
RunConfig normalized(const RunConfig& requested);

inline uint64_t channelBits(int channels)
{
    return channels >= 64 ? ~0ULL : ((1ULL << channels) - 1);
}

} // namespace data
} // namespace nodra
