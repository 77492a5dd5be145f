// Stream sounds: SoundStreamHead records the format, SoundStreamBlock starts the channel, which
// then reads the timeline's later blocks ahead of the frames.
#pragma once

#include <cstdint>

struct SPlayer;
struct Timeline;
struct SoundChannel;
struct StreamFormat;

// The format of a SoundStreamHead body (playback, format, samples per block).
StreamFormat readStreamFormat(const uint8_t* header, int32_t length);
// At a SoundStreamBlock whose tag the timeline's reader has open: makes the stream channel.
void startStreamChannel(SPlayer& player, Timeline& timeline);
// The timeline lets its stream go (it stopped, ended or rewound).
void endStreamChannel(SPlayer& player, Timeline& timeline);
// Blocks heard so far by the output's estimate; -1 while the timeline plays no stream.
int32_t streamBlocksPlayed(SPlayer& player, const Timeline& timeline);
// The next block's data for the channel's decoder; false when no block follows (yet).
bool nextStreamBlock(SoundChannel& channel);
