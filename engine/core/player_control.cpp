// Pausing, resuming, stopping and restarting a player.
#include "engine/core/lyrics.h"
#include "engine/core/player.h"

// Switches a player between running and stopped through the stopped flag, which makes postEvent
// ignore ticks and input. Pausing holds the sound output and remembers whether level 0 was
// playing, so resuming can go on from there; stopping ends the sounds, and restarting rewinds
// level 0. Resuming and restarting do nothing unless the player is stopped.
int32_t pausePlayer(SPlayer* player) {
    if (!player) return 0;
    SPlayer& p = *player;
    Timeline& root = p.level0.root;
    p.savedPlaying = root.playing;
    pauseDeviceMusic(p);
    pauseOutput(p.mixer);
    if (LyricsOverlay* lyrics = activeLyrics(p)) pauseClock(*lyrics, p);
    stop(root);
    p.stopped = true;
    return 1;
}

int32_t resumePlayer(SPlayer* player) {
    if (!player) return 0;
    SPlayer& p = *player;
    if (!p.stopped) return 1;
    p.stopped = false;
    Timeline& root = p.level0.root;
    if (activeLyrics(p) && !(p.deviceSound.resumable & 1)) {
        // Music that cannot resume would leave the lyrics behind: play from the start.
        stopAll(p.mixer);
        rewind(root);
        play(root);
        runActions(p.script);
        restartTimer(p);
    } else {
        resumeDeviceMusic(p);
        resumeOutput(p.mixer);
        play(root);
        // Puts back the flag saved by the pause, so a movie that had already halted its own root
        // timeline does not start running.
        root.playing = p.savedPlaying;
    }
    return 1;
}

int32_t stopPlayer(SPlayer* player) {
    if (!player) return 0;
    SPlayer& p = *player;
    p.stopped = true;
    stop(p.level0.root);
    stopDeviceMusic(p);
    stopAll(p.mixer);
    return 1;
}

int32_t restartPlayer(SPlayer* player) {
    if (!player) return 0;
    SPlayer& p = *player;
    if (!p.stopped) return 1;
    p.stopped = false;
    stopAll(p.mixer);
    rewind(p.level0.root);
    play(p.level0.root);
    runActions(p.script);
    restartTimer(p);
    return 1;
}
