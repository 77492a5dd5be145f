// KwaSound over the ring-tone player and SDL's dummy audio driver: the temporary file, the
// reports to the owner, looping, muting.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/audio/device_sound_output.h"
#include "platform/audio/kwa_sound.h"
#include "platform/audio/music_temp_file.h"
#include "tests/support/sound_builder.h"

using namespace fixture;

namespace {

// Plays short MIDI songs through KwaSound and checks its flags, its temporary file and the words
// it posts to its owner. This owner stores the words in order under a mutex, so a post from a
// playback thread can meet a waiting test, and tests can compare the whole list to show that
// nothing else was posted. An object is opened before it is started, and stopping or destroying it
// removes its file.
class RecordingOwner : public KwaSoundOwner {
public:
    void postSoundNotification(uint32_t word) override {
        std::lock_guard lock(mutex_);
        words_.push_back(word);
        cv_.notify_all();
    }
    std::vector<uint32_t> words() {
        std::lock_guard lock(mutex_);
        return words_;
    }
    // Waits (at most a generous while, so a broken player fails instead of hanging) for a word.
    bool waitFor(uint32_t word) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so a word posted earlier counts. Words are
        // never removed, so waiting twice for the same word returns at once the second time.
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] {
            for (uint32_t w : words_)
                if (w == word) return true;
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<uint32_t> words_;
};

// A tenth of a second of one note.
Bytes shortSong() { return midiFile({{MidiNote{0, 72, 100, 0, 19}}}); }

bool exists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

TEST(KwaSound, OpensIntoAPrivateTemporaryFileRemovedOnStop) {
    RecordingOwner owner;
    KwaSound sound(&owner);
    const Bytes song = shortSong();
    uint32_t resumable = 0;
    ASSERT_TRUE(sound.open(song.data(), int32_t(song.size()), 1, false, &resumable));
    EXPECT_EQ(resumable, 1u);
    EXPECT_EQ(owner.words(), std::vector<uint32_t>{kSoundOpened});
    // The playing flag is already set by open(), before start() is called.
    EXPECT_EQ(sound.flags() & (kSoundPlaying | kSoundNoMusic), kSoundPlaying);

    // A copy is kept because the path is needed after stop() to check that the file is gone.
    const std::string path = sound.filePath();
    ASSERT_TRUE(exists(path));
    EXPECT_EQ(path.substr(path.size() - 4), ".mid");
    // Searching backwards from position 0 can match only at the start, so this tests that the path
    // begins with the folder.
    EXPECT_EQ(path.rfind(musicTempFolder() + "/", 0), 0u);
    struct stat folder;
    ASSERT_EQ(stat(musicTempFolder().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    const uint8_t* data = nullptr;
    int32_t length = 0;
    const char* extension = nullptr;
    ASSERT_TRUE(sound.musicData(&data, &length, &extension));
    // The same pointer comes back, not a copy, so the caller's bytes must stay alive while the
    // sound may still hand them out.
    EXPECT_EQ(data, song.data());
    EXPECT_STREQ(extension, ".mid");

    EXPECT_EQ(sound.start(), 1);
    EXPECT_EQ(sound.stop(), 1);
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(sound.flags() & kSoundStoppedOrPaused);
}

TEST(KwaSound, ClosingTheObjectRemovesItsFile) {
    std::string path;
    {
        KwaSound sound(nullptr);
        const Bytes song = shortSong();
        ASSERT_TRUE(sound.open(song.data(), int32_t(song.size()), 1, false, nullptr));
        path = sound.filePath();
        // The object is destroyed without stop(), so its destructor has to remove the file by
        // itself.
        sound.start();
    }
    EXPECT_FALSE(exists(path));
}

TEST(KwaSound, RefusesOtherTypesAndBadFilesLeavingNoFile) {
    RecordingOwner owner;
    KwaSound sound(&owner);
    const Bytes song = shortSong();
    const Bytes cut(song.begin(), song.begin() + 20);
    const Bytes amr = {'#', '!', 'A', 'M', 'R', '\n', 0x3C};  // a frame header without its data
    EXPECT_FALSE(sound.open(song.data(), int32_t(song.size()), 4, false, nullptr));  // WAV
    EXPECT_FALSE(sound.open(song.data(), int32_t(song.size()), 7, false, nullptr));  // MP3
    EXPECT_FALSE(sound.open(cut.data(), int32_t(cut.size()), 1, false, nullptr));
    EXPECT_FALSE(sound.open(amr.data(), int32_t(amr.size()), 5, false, nullptr));
    // A failed open() posts nothing, not even kSoundOpened.
    EXPECT_TRUE(owner.words().empty());
    EXPECT_TRUE(sound.flags() & kSoundNoMusic);
    EXPECT_EQ(sound.start(), 0);
    // Nothing is left in the private folder.
    const std::string folder = musicTempFolder();
    // rmdir() succeeds only on an empty folder, which makes it the check. The folder is then made
    // again with the same owner-only mode, because later tests open files in it.
    EXPECT_EQ(rmdir(folder.c_str()), 0);
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
}

TEST(KwaSound, LoopingMusicReportsItsEndAndOneShotMusicDoesNot) {
    RecordingOwner owner;
    KwaSound looping(&owner);
    const Bytes song = shortSong();
    ASSERT_TRUE(looping.open(song.data(), int32_t(song.size()), 1, true, nullptr));
    ASSERT_EQ(looping.start(), 1);
    ASSERT_TRUE(owner.waitFor(kSoundFinished));
    EXPECT_FALSE(looping.flags() & kSoundPlaying);  // the report clears it
    // The music does not repeat by itself: the object reports the end, and its owner has to call
    // restart() to play it again.
    EXPECT_EQ(looping.restart(), 1);
    EXPECT_TRUE(looping.flags() & kSoundPlaying);

    // The end of a one-shot music posts nothing, nor does the end of paused music.
    RecordingOwner quiet;
    KwaSound once(&quiet);
    ASSERT_TRUE(once.open(song.data(), int32_t(song.size()), 1, false, nullptr));
    // The end is signalled by hand, so the test need not wait for the song to finish.
    once.endOfPlayback();
    KwaSound paused(&quiet);
    ASSERT_TRUE(paused.open(song.data(), int32_t(song.size()), 1, true, nullptr));
    EXPECT_EQ(paused.start(), 1);  // two objects play at once on the one device
    paused.pause();
    paused.endOfPlayback();
    // Each of the two open() calls posts one word; a reported end would add a third.
    EXPECT_EQ(quiet.words(), (std::vector<uint32_t>{kSoundOpened, kSoundOpened}));
}

TEST(KwaSound, MutingAndVolumeReachTheDevice) {
    KwaSound sound(nullptr);
    const Bytes song = shortSong();
    ASSERT_TRUE(sound.open(song.data(), int32_t(song.size()), 1, false, nullptr));
    sound.setVolume(7);
    EXPECT_EQ(sound.deviceVolume(), 7);
    sound.setMuted(true);
    EXPECT_EQ(sound.deviceVolume(), 0);
    sound.setVolume(3);  // ignored while muted
    sound.setMuted(false);
    // Muting sends 0 to the device but keeps the 7, and the 3 was dropped, so unmuting brings back
    // 7.
    EXPECT_EQ(sound.deviceVolume(), 7);
    sound.setVolume(25);
    // Values above the top of the range are clamped: 25 becomes 10.
    EXPECT_EQ(sound.volume(), 10);

    SoundSettings silent;
    silent.alertStyle = 5;
    // The settings mute the object from construction, before anything is opened.
    KwaSound quiet(nullptr, silent);
    EXPECT_TRUE(quiet.muted());
}

}  // namespace

namespace {

TEST(DeviceSoundOutput, FeedsTheSharedDeviceAlongsideTheMusic) {
    // A music stream and the mixer's stream are open on the one device together.
    KwaSound music(nullptr);
    const Bytes song = shortSong();
    ASSERT_TRUE(music.open(song.data(), int32_t(song.size()), 1, true, nullptr));
    ASSERT_EQ(music.start(), 1);
    DeviceSoundOutput output;
    ASSERT_TRUE(output.start());
    const int32_t wanted = output.framesWanted();
    EXPECT_EQ(wanted, 4410);
    // A frame is two samples, so 4410 frames need 8820 values.
    std::vector<int16_t> frames(2 * size_t(wanted), 100);
    output.write(frames.data(), wanted);
    // The device may already have taken some of the frames, so only an upper limit can be checked.
    EXPECT_LE(output.framesQueued(), wanted);

    SoundSettings off;
    off.output = false;
    DeviceSoundOutput silent(off);
    EXPECT_FALSE(silent.start());
}

}  // namespace
