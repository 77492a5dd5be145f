// The sound settings, read from the program's settings file.
#include "platform/audio/sound_settings.h"

#include "platform/settings.h"

SoundSettings currentSoundSettings() {
    const Settings& s = appSettings();
    SoundSettings sound;
    sound.soundFont = s.soundFont;
    sound.output = s.soundOutput;
    sound.alertStyle = s.alertStyle;
    return sound;
}
