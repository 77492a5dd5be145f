// What the sound stand-ins read from the program's settings.
#pragma once

#include <string>

struct SoundSettings {
    std::string soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";  // General MIDI font
    bool output = true;       // the mixer's PCM output; off: event and stream sounds are silent
    int alertStyle = 0;       // the phone's alert style; 5 and 6 are silent
};

// The settings of this process.
SoundSettings currentSoundSettings();
