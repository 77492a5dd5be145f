// Stream sounds: blocks read ahead of the frames, heard in order, and pacing the frames.
#include <gtest/gtest.h>

#include "engine/core/timeline.h"
#include "engine/sound/sound_mixer.h"
#include "engine/sound/sound_output.h"
#include "engine/sound/sound_stream.h"
#include "tests/support/player_fixture.h"
#include "tests/support/sound_builder.h"

using namespace fixture;

namespace {

constexpr int kBlock = 441;  // 16-bit mono at 44.1 kHz, one block per 10 ms frame

// A device that takes only the frames a test gives it, holding them as queued until heard.
class HandFedOutput : public SoundOutput {
public:
    int32_t grant = 0;      // frames it will take on the next feed
    int32_t queued = 0;
    std::vector<int16_t> left;
    bool start() override { return true; }
    void pause() override {}
    void resume() override {}
    void stop() override {}
    int32_t framesWanted() override {
        int32_t n = grant;
        grant = 0;
        return n;
    }
    int32_t framesQueued() override { return queued; }
    void write(const int16_t* frames, int32_t count) override {
        for (int32_t i = 0; i < count; ++i) left.push_back(frames[2 * i]);
    }
};

// Frame 0 is empty; frames 1 to n each carry a block whose samples are all 100 x frame.
Bytes streamMovie(int blocks, uint8_t format = 0x0E) {
    MovieHeader header;
    header.rate = 100 << 8;
    MovieBuilder m(header);
    m.tag(kSoundStreamHead, streamHeadBody(format, kBlock)).showFrame();
    for (int f = 1; f <= blocks; ++f) {
        Writer block;
        for (int i = 0; i < kBlock; ++i) block.s16(100 * f);
        m.tag(kSoundStreamBlock, block.take()).showFrame();
    }
    return m.build();
}

struct Streaming {
    explicit Streaming(const Bytes& movie) : player(movie, false) {
        player.host.output = &output;
        startPlayer(player.get());
    }
    HandFedOutput output;  // outlives the player, which stops it
    MoviePlayer player;
};

TEST(StreamSound, BlocksAreHeardInTheOrderOfTheirFrames) {
    Streaming s(streamMovie(6));
    s.player.tick();  // frame 1 starts the stream
    Timeline& root = s.player.root();
    ASSERT_NE(root.streamChannel, nullptr);
    EXPECT_EQ(root.streamChannel->startSample, kBlock);
    for (int i = 0; i < 4; ++i) {
        s.output.grant = kBlock;
        s.player.tick();
        EXPECT_EQ(root.streamChannel->blocksTaken, i + 1);
    }
    ASSERT_EQ(s.output.left.size(), size_t(4 * kBlock));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.output.left[size_t(i * kBlock + 7)], 100 * (i + 1)) << i;
}

TEST(StreamSound, FramesWaitForTheBlocksToBeHeard) {
    Streaming s(streamMovie(6));
    SPlayer* p = s.player.get();
    s.player.tick();  // frame 1 starts the stream
    Timeline& root = s.player.root();
    ASSERT_EQ(root.currentFrame, 1);
    // The clock runs on, but the device takes nothing: the frame is not due.
    s.player.host.now += 200;
    EXPECT_EQ(postEvent(p, kEventTick, 0, 0), 0);
    EXPECT_EQ(root.currentFrame, 1);
    // Once a block's worth is heard, the next frame comes.
    s.output.grant = kBlock;
    postEvent(p, kEventTick, 0, 0);
    EXPECT_EQ(streamBlocksPlayed(*p, root), 2);
    EXPECT_EQ(root.currentFrame, 2);
    // Queued frames are not heard yet.
    s.output.grant = kBlock;
    s.output.queued = kBlock;
    postEvent(p, kEventTick, 0, 0);
    EXPECT_EQ(root.currentFrame, 2);
}

TEST(StreamSound, StoppingTheTimelineEndsItsChannel) {
    Streaming s(streamMovie(6));
    s.player.tick();
    ASSERT_NE(s.player->mixer.channels, nullptr);
    stop(s.player.root());
    EXPECT_EQ(s.player.root().streamChannel, nullptr);
    EXPECT_EQ(s.player->mixer.channels, nullptr);
}

TEST(StreamSound, WithoutAnOutputTheTimelineStillHoldsItsChannel) {
    MoviePlayer p(streamMovie(3));
    p.tick();
    EXPECT_NE(p.root().streamChannel, nullptr);
    EXPECT_EQ(p->mixer.channels, nullptr);
}

TEST(StreamSound, UndecodableFormatsAndCutHeadsAreNotHeard) {
    // MP3 passes the format test, so the timeline holds a channel, but none is mixed.
    Streaming mp3(streamMovie(3, 0x2E));
    mp3.player.tick();
    EXPECT_NE(mp3.player.root().streamChannel, nullptr);
    EXPECT_EQ(mp3.player->mixer.channels, nullptr);
    Streaming other(streamMovie(3, 0x6E));
    other.player.tick();
    EXPECT_EQ(other.player.root().streamChannel, nullptr);

    MovieBuilder m;
    m.tag(kSoundStreamHead, Bytes{0x0E}).showFrame();  // the header stops after one byte
    m.tag(kSoundStreamBlock, Bytes(100, 1)).showFrame().showFrame();
    MoviePlayer cut(m.build());
    cut.tick(2);
    EXPECT_EQ(cut.root().streamChannel, nullptr);
}

}  // namespace
