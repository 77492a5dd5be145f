// The movie's device music: a whole MIDI or AMR file played by the surface's sound object.
#pragma once

#include <cstdint>

struct SPlayer;
struct CharacterDef;
struct DeviceSound;

// Player side of the device music.
struct DeviceMusic {
    DeviceSound* object = nullptr;  // the host's sound object in use, or none
    uint32_t resumable = 0;         // flags filled by the object; bit 0: can resume
    bool playing = false;
    uint16_t characterId = 0;
};

enum : int32_t {
    kSoundMidi = 1,
    kSoundWav = 4,
    kSoundAmr = 5,
    kSoundMp3 = 7,
    kSoundUnknown = 255,
};

// The file type recognised from the first bytes of a sound file.
int32_t soundFileType(const uint8_t* data, int32_t length);

// Plays a tag-201 or format-15 sound character; music in use is stopped first.
bool playDeviceMusic(SPlayer& player, const CharacterDef& character, const uint8_t* data,
                     int32_t length, bool loop);
void stopDeviceMusic(SPlayer& player);
void pauseDeviceMusic(SPlayer& player);
void resumeDeviceMusic(SPlayer& player);
// A notification word of the sound object (postEvent kind 2560); 0 for kind 5, else 1.
int32_t deviceMusicEvent(SPlayer& player, DeviceSound* object, uint32_t word);
