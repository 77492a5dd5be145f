// Writes the bundled demo movie into the folder given on the command line: gradient, solid
// and bitmap fills, strokes, a sprite with a turning child that moves across the stage, a
// button that stops and plays the sprite, a title in a glyph font, a field bound to a frame
// counter and a line of Chinese in the device font; a looping two-channel song with two lines of lyrics;
// a download descriptor for it, and press.txt, input for kwatool that presses the button.
#include <cstdio>
#include <string>

#include "tests/support/action_builder.h"
#include "tests/support/button_builder.h"
#include "tests/support/image_builder.h"
#include "tests/support/movie_builder.h"
#include "tests/support/place_builder.h"
#include "tests/support/shape_builder.h"
#include "tests/support/text_builder.h"
#include "tests/support/sound_builder.h"

using namespace fixture;

namespace {

constexpr int kFrames = 8;

FixedMatrix scaleAt(int32_t scale, int32_t tx, int32_t ty) {
    FixedMatrix m;
    m.a = m.d = scale;
    m.tx = tx;
    m.ty = ty;
    return m;
}

// A rotation by a multiple of 45 degrees with translation (cos and sin in 16.16).
FixedMatrix turned(int step, int32_t tx, int32_t ty) {
    static const int32_t kCos[8] = {65536, 46341, 0, -46341, -65536, -46341, 0, 46341};
    int c = kCos[step & 7], s = kCos[(step + 6) & 7];
    FixedMatrix m{c, s, -s, c, tx, ty};
    return m;
}

Bytes backdrop() {
    ShapeBuilder b;
    // A vertical sky gradient: the gradient square (-16384..16384) turned and scaled to 320 px.
    FixedMatrix g{0, 12800, -12800, 0, 2400, 3200};
    int sky = b.linearGradient(g, {{0, 40, 70, 160, 255}, {160, 120, 170, 230, 255}, {255, 250, 230, 200, 255}});
    b.style(sky).rect(0, 0, 4800, 6400);
    return b.body(1, BoundsRect{0, 4800, 0, 6400});
}

// A circle of radius r around the origin in eight curves.
void circle(ShapeBuilder& b, int32_t r) {
    const int32_t k = r * 414 / 1000, d = r * 707 / 1000;  // r tan 22.5, r cos 45 degrees
    b.moveTo(r, 0);
    b.curveTo(r, k, d, d).curveTo(k, r, 0, r).curveTo(-k, r, -d, d).curveTo(-r, k, -r, 0);
    b.curveTo(-r, -k, -d, -d).curveTo(-k, -r, 0, -r).curveTo(k, -r, d, -d).curveTo(r, -k, r, 0);
}

Bytes sun() {
    ShapeBuilder b;
    FixedMatrix g{4000, 0, 0, 4000, 0, 0};
    int glow = b.radialGradient(g, {{0, 255, 250, 200, 255}, {150, 255, 200, 60, 255}, {255, 255, 140, 0, 0}});
    const int32_t r = 1200;
    b.style(glow);
    circle(b, r);
    return b.body(2, BoundsRect{-r, r, -r, r});
}

Bytes hills() {
    ShapeBuilder b(kDefineShape2);
    int grass = b.solidFill(60, 150, 70);
    int dark = b.solidFill(30, 100, 50);
    int edge = b.lineStyle(60, 20, 60, 30);
    b.style(grass, -1, edge).moveTo(0, 5200).curveTo(1200, 4200, 2400, 5000).curveTo(3600, 5800, 4800, 4800);
    b.lineTo(4800, 6400).lineTo(0, 6400).lineTo(0, 5200);
    b.style(dark, -1, 0).moveTo(0, 6000).curveTo(2000, 5300, 4800, 6100).lineTo(4800, 6400).lineTo(0, 6400).lineTo(0, 6000);
    return b.body(3, BoundsRect{0, 4800, 4200, 6400});
}

Bytes checkerBitmap() {
    const int n = 8;
    Bytes rows;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool light = ((x ^ y) & 1) != 0;
            // alpha, red, green, blue
            rows.insert(rows.end(), {255, uint8_t(light ? 250 : 200), uint8_t(light ? 240 : 40), uint8_t(light ? 220 : 60)});
        }
    return losslessBody(4, 5, n, n, 0, {}, rows);
}

Bytes framedPicture() {
    ShapeBuilder b;
    // Each bitmap pixel becomes 8 pixels (160 twips); the picture is 64 x 64 pixels.
    int picture = b.bitmapFill(4, scaleAt(160 << 16, -640, -640), 0x41);
    int frame = b.lineStyle(80, 90, 60, 30);
    b.style(picture, -1, frame).rect(-640, -640, 640, 640);
    return b.body(5, BoundsRect{-680, 680, -680, 680});
}

Bytes star() {
    ShapeBuilder b;
    int gold = b.solidFill(255, 210, 40, 230);
    int rim = b.lineStyle(40, 160, 90, 0);
    const int32_t pts[10][2] = {{0, -600}, {176, -243}, {571, -185}, {285, 93}, {353, 485},
                                {0, 300},  {-353, 485}, {-285, 93}, {-571, -185}, {-176, -243}};
    b.style(gold, -1, rim).moveTo(pts[0][0], pts[0][1]);
    for (int i = 1; i <= 10; ++i) b.lineTo(pts[i % 10][0], pts[i % 10][1]);
    return b.body(6, BoundsRect{-620, 620, -620, 620});
}

// Sprite 7: the star turning, with a translucent blue disc behind it.
Bytes spinner() {
    ShapeBuilder disc;
    int blue = disc.solidFill(40, 90, 230, 140);
    disc.style(blue);
    circle(disc, 500);
    MovieBuilder inner;
    inner.tag(kDefineShape3, disc.body(8, BoundsRect{-500, 500, -500, 500}));
    inner.tag(kPlaceObject2, placeObject2(Place(1).id(8).matrix(translate(250, 250))));
    inner.tag(kPlaceObject2, placeObject2(Place(2).id(6).matrix(turned(0, 0, 0))));
    inner.showFrame();
    for (int f = 1; f < kFrames; ++f) {
        inner.tag(kPlaceObject2, placeObject2(Place(2).move().matrix(turned(f, 0, 0))));
        inner.showFrame();
    }
    return spriteBody(7, inner, kFrames);
}

Bytes buttonFace(uint16_t id, uint8_t r, uint8_t g, uint8_t b) {
    ShapeBuilder face;
    int fill = face.solidFill(r, g, b);
    int rim = face.lineStyle(40, 80, 40, 0);
    face.style(fill, -1, rim).rect(0, 0, 1000, 600);
    return face.body(id, BoundsRect{-20, 1020, -20, 620});
}

// Button 12 at the top left: orange, yellow under the pointer, red while pressed. A release
// on it stops the spinner, the next one plays it again.
Bytes stopButton() {
    ActionBuilder toggle;
    toggle.getVariable("paused").ifTrue("resume");
    toggle.setTarget("spinner").op(kActStop).setTarget("");
    toggle.pushString("paused").pushBoolean(true).op(kActSetVariable).jump("end");
    toggle.label("resume");
    toggle.setTarget("spinner").op(kActPlay).setTarget("");
    toggle.pushString("paused").pushBoolean(false).op(kActSetVariable);
    toggle.label("end");
    return button2WithActions(12, {ButtonPart(1, 9, 1), ButtonPart(2, 10, 2), ButtonPart(4, 11, 3),
                                   ButtonPart(8, 9, 4)},
                              {{1u << 3, toggle.doAction()}});
}

// Block letters on a 5 x 7 grid for the title font: each set cell becomes a box contour.
const char* const kLetterRows[][7] = {
    {"11111", "00001", "00010", "00100", "01000", "10000", "11111"},  // Z
    {"11111", "00100", "00100", "00100", "00100", "00100", "11111"},  // I
    {"10001", "11001", "10101", "10011", "10001", "10001", "10001"},  // N
    {"11111", "00100", "00100", "00100", "00100", "00100", "00100"},  // T
    {"11110", "10001", "10001", "11110", "10100", "10010", "10001"},  // R
    {"01110", "10001", "10001", "11111", "10001", "10001", "10001"},  // A
};
const char kLetters[] = "ZINTRA";

Glyph blockLetter(int index) {
    Glyph g;
    g.code = uint16_t(kLetters[index]);
    g.advance = 6 * 128;
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
            if (kLetterRows[index][row][col] == '1') {
                const int32_t x = col * 128, y = -896 + row * 128;
                g.contours.push_back({{x, y}, {x + 128, y}, {x + 128, y + 128}, {x, y + 128}});
            }
    return g;
}

Bytes titleFont() {
    std::vector<Glyph> glyphs;
    for (int i = 0; i < 6; ++i) glyphs.push_back(blockLetter(i));
    return defineFont2(20, "Blocks", glyphs);
}

// "ZINTRA" in the block font, white with a dark shadow record first.
Bytes title() {
    TextRun shadow;
    shadow.fontId = 20;
    shadow.height = 480;
    shadow.hasColour = true;
    shadow.r = 20, shadow.g = 30, shadow.b = 60;
    shadow.hasX = shadow.hasY = true;
    shadow.x = 30;
    shadow.y = 30;
    for (int i = 0; i < 6; ++i) shadow.glyphs.push_back({uint32_t(i), 6 * 60});
    TextRun face = shadow;
    face.fontId = -1;
    face.r = 255, face.g = 255, face.b = 255;
    face.x = 0;
    face.y = 0;
    return defineText(21, BoundsRect{0, 2200, -480, 60}, FixedMatrix{}, {shadow, face});
}

// A dynamic field showing the variable "counter" in the device font.
Bytes counterField() {
    EditTextDefinition s;
    s.bounds = BoundsRect{0, 2400, 0, 400};
    s.flags = kEditReadOnly | kEditNoSelect;
    s.height = 240;
    s.hasColour = true;
    s.r = 255, s.g = 255, s.b = 200;
    s.variable = "counter";
    return defineEditText(22, s);
}

// A line of Chinese in the device font: "中文字幕 Kwa" in GB2312.
Bytes chineseField() {
    EditTextDefinition s;
    s.bounds = BoundsRect{0, 4400, 0, 440};
    s.flags = kEditReadOnly | kEditNoSelect;
    s.height = 280;
    s.variable = "caption";
    s.hasText = true;
    s.text = "\xD6\xD0\xCE\xC4\xD7\xD6\xC4\xBB \xB6\xAF\xBB\xAD Kwa";
    return defineEditText(23, s);
}

Bytes counterActions(int frame) {
    ActionBuilder a;
    a.pushString("counter").pushString("Frame " + std::to_string(frame + 1)).op(kActSetVariable);
    return a.doAction();
}

// Input for "kwatool render --input": the pointer comes over the button at frame 2, presses
// it at frame 3 and lets go at frame 4.
const char kPressInput[] =
    "# Presses the demo's button: the spinner stops turning.\n"
    "2 move 35 25\n"
    "3 down 35 25\n"
    "4 up 35 25\n";

// Two bars at 120 beats a minute (four seconds): a melody on channel 0 over a bass on
// channel 1, quarter notes of 96 ticks.
Bytes song() {
    std::vector<MidiNote> melody, bass;
    const int keys[] = {72, 76, 79, 76, 77, 81};  // C5 E5 G5 E5 F5 A5, then G5 held
    for (int i = 0; i < 6; ++i) melody.push_back(MidiNote{0, keys[i], 100, uint32_t(96 * i), 90});
    melody.push_back(MidiNote{0, 79, 100, 576, 186});
    bass.push_back(MidiNote{1, 48, 90, 0, 380});    // C3
    bass.push_back(MidiNote{1, 53, 90, 384, 188});  // F3
    bass.push_back(MidiNote{1, 55, 90, 576, 188});  // G3
    return midiFile({melody, bass});
}

// Two lines of lyrics, one per bar, in yellow and light cyan (packed RGB, red in the low byte).
Bytes lyrics() {
    return lyricsBody({{0, 20, 0x00FFFF, u"Sun over the hills"}, {20, 40, 0xFFFF80, u"Stars turn all night"}});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo FOLDER\n");
        return 1;
    }
    MovieHeader header;
    header.rate = 2 << 8;
    MovieBuilder movie(header);
    movie.tag(kSetBackgroundColor, Writer().rgb(0x20, 0x40, 0x80).take());
    // The song and its lyrics start in the first frame and are started over each time the
    // movie loops to it: eight frames at two a second last as long as the song.
    movie.tag(kDeviceMusic, deviceMusicBody(true, song()));
    movie.tag(kLyrics, lyrics());
    movie.tag(kDefineShape3, backdrop());
    movie.tag(kDefineShape3, sun());
    movie.tag(kDefineShape2, hills());
    movie.tag(kDefineBitsLossless, checkerBitmap());
    movie.tag(kDefineShape3, framedPicture());
    movie.tag(kDefineShape3, star());
    movie.tag(kDefineSprite, spinner());
    movie.tag(kDefineShape3, buttonFace(9, 240, 140, 40));
    movie.tag(kDefineShape3, buttonFace(10, 250, 220, 60));
    movie.tag(kDefineShape3, buttonFace(11, 220, 50, 40));
    movie.tag(kDefineButton2, stopButton());
    movie.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    movie.tag(kPlaceObject2, placeObject2(Place(2).id(2).matrix(translate(3600, 1200))));
    movie.tag(kPlaceObject2, placeObject2(Place(3).id(3)));
    movie.tag(kPlaceObject2, placeObject2(Place(4).id(5).matrix(turned(1, 1200, 2400))));
    movie.tag(kPlaceObject2, placeObject2(Place(5).id(7).name("spinner").matrix(translate(800, 4000))));
    movie.tag(kPlaceObject2, placeObject2(Place(6).id(12).matrix(translate(200, 200))));
    movie.tag(kDefineFont2, titleFont());
    movie.tag(kDefineText, title());
    movie.tag(kDefineEditText, counterField());
    movie.tag(kDefineEditText, chineseField());
    movie.tag(kDoAction, counterActions(0));
    movie.tag(kPlaceObject2, placeObject2(Place(7).id(21).matrix(translate(1300, 6150))));
    movie.tag(kPlaceObject2, placeObject2(Place(8).id(22).matrix(translate(2300, 150))));
    movie.tag(kPlaceObject2, placeObject2(Place(9).id(23).matrix(translate(1300, 560))));
    movie.showFrame();
    for (int f = 1; f < kFrames; ++f) {
        movie.tag(kDoAction, counterActions(f));
        movie.tag(kPlaceObject2, placeObject2(Place(5).move().matrix(translate(800 + 420 * f, 4000 - 150 * f))));
        movie.showFrame();
    }
    Bytes image = movie.build();
    // A download descriptor as a browser hands one over, for "kwatool import".
    const std::string descriptor =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<animation>\n"
        "  <title>Demo download</title>\n"
        "  <size>" + std::to_string(image.size()) + "</size>\n"
        "  <kwaurl>http://127.0.0.1/demo.movie</kwaurl>\n"
        "  <category>1</category>\n"
        "</animation>\n";
    const std::string folder = argv[1];
    if (!writeFile(folder + "/demo.movie", image) ||
        !writeFile(folder + "/demo.dd", Bytes(descriptor.begin(), descriptor.end())) ||
        !writeFile(folder + "/press.txt", Bytes(kPressInput, kPressInput + sizeof kPressInput - 1))) {
        std::fprintf(stderr, "make_demo: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
