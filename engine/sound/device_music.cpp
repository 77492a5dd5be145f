// Device music: the file type, handing the file to the host's sound object, its notifications.
#include "engine/sound/device_music.h"

#include <cstring>

#include "engine/core/dictionary.h"
#include "engine/core/lyrics.h"
#include "engine/core/player.h"

// Recognises a sound file by its leading bytes, hands it to the host's sound object and reacts to
// what that object reports. The player's deviceSound record ties this together: playDeviceMusic
// fills it, pause and resume toggle its playing flag, and stopDeviceMusic clears it. The other
// calls do nothing to the host while no object is held. The signatures are tested before the MP3
// scan because that scan covers the whole data, where a matching byte pair could turn up in
// another type.
int32_t soundFileType(const uint8_t* data, int32_t length) {
    if (!data || length <= 0) return kSoundUnknown;
    if (length >= 4 && std::memcmp(data, "MThd", 4) == 0) return kSoundMidi;
    if (length >= 4 && std::memcmp(data, "RIFF", 4) == 0) return kSoundWav;
    if (length >= 5 && std::memcmp(data, "#!AMR", 5) == 0) return kSoundAmr;
    for (int32_t i = 0; i + 1 < length; ++i)
        if (data[i] == 0xFF && (data[i + 1] & 0xF0) == 0xF0) return kSoundMp3;
    return kSoundUnknown;
}

bool playDeviceMusic(SPlayer& p, const CharacterDef& character, const uint8_t* data,
                     int32_t length, bool loop) {
    int32_t type = soundFileType(data, length);
    // The old music is stopped before the new is tried, so a failed start leaves none playing.
    if (p.deviceSound.object) stopDeviceMusic(p);
    uint32_t resumable = 0;
    DeviceSound* object = playDeviceSound(&p, data, length, type, loop, &resumable);
    if (!object) return false;
    p.deviceSound.object = object;
    p.deviceSound.resumable = resumable;
    p.deviceSound.characterId = character.id;
    p.deviceSound.playing = true;
    return true;
}

void stopDeviceMusic(SPlayer& p) {
    if (p.deviceSound.object) stopDeviceSound(&p, p.deviceSound.object);
    // Clearing the record makes later notifications from the old object fail the comparison in
    // deviceMusicEvent.
    p.deviceSound = DeviceMusic{};
}

void pauseDeviceMusic(SPlayer& p) {
    if (!p.deviceSound.object) return;
    pauseDeviceSound(&p, p.deviceSound.object);
    // The object is kept for resuming; the cleared flag also stops a kind 2 notification from
    // restarting it.
    p.deviceSound.playing = false;
}

void resumeDeviceMusic(SPlayer& p) {
    if (!p.deviceSound.object) return;
    resumeDeviceSound(&p, p.deviceSound.object);  // the object reports "resumed" back
    p.deviceSound.playing = true;
}

int32_t deviceMusicEvent(SPlayer& p, DeviceSound* object, uint32_t word) {
    if (!object || object != p.deviceSound.object) return 0;
    // The kind, 1 to 5, is in the high half: 0x00020102 is kind 2. Ignored words return 0.
    if (word < 0x10000 || word > 0x5FFFF) return 0;
    uint32_t kind = word >> 16;
    if (kind != 5 && (word & 0xFFFF) != 0x102) return 0;
    LyricsOverlay* lyrics = activeLyrics(p);
    switch (kind) {
    case 1:
        startDeviceSound(&p, object);
        if (lyrics) startClock(*lyrics, p);
        break;
    case 2: {
        const CharacterDef* music = findCharacter(p.level0, kDeviceSoundId);
        if (music && music->kind == kDeviceSoundKind && (music->deviceSound.flags & 1) &&
            p.deviceSound.playing)
            restartDeviceSound(&p, object);
        break;
    }
    case 3:
        if (lyrics) resetClock(*lyrics);
        break;
    case 4:
        if (lyrics) resumeClock(*lyrics, p);
        break;
    case 5:
        stopDeviceMusic(p);
        return 0;
    }
    return 1;
}
