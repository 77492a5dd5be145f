// Bitmap characters of the dictionary: decoding on first use, the movie's shared JPEG tables.
#pragma once

#include <cstdint>

struct CharacterDef;
struct DecodedBitmap;
struct LoadedMovie;
struct SPlayer;

// The decoded bitmap of a bitmap character, decoding its tag on first use (again with force).
// A bitmap whose data was bad is decoded once and stays empty (fills of it paint opaque red).
// None when the entry is not a bitmap or memory runs out. The entry holds one use of it.
DecodedBitmap* decodeBitmap(SPlayer* player, CharacterDef& entry, bool force = false);
// Drops the entry's use of its decoded bitmap (fills still using it keep it alive).
void releaseBitmap(CharacterDef& entry);

// An image placeholder's generated bitmap: 32-bit, width x height pixels, cleared to 0; made
// again (old pixels freed) when force is set or the size differs. None on bad size or memory.
DecodedBitmap* generatedBitmap(SPlayer* player, CharacterDef& entry, int32_t width,
                               int32_t height, bool force);

// The movie's shared JPEG decoder with the tables of its JPEGTables tag, made on first use;
// none when the movie has no such tag or memory runs out.
struct JpegDecoder* movieJpegTables(SPlayer* player, LoadedMovie& movie);
