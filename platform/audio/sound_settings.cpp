// The sound settings: defaults until the program's settings file says otherwise.
#include "platform/audio/sound_settings.h"

SoundSettings currentSoundSettings() { return SoundSettings{}; }
