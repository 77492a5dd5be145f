// Seeds for fuzz_input: movies with buttons, a draggable clip and a field, each followed by a
// few pointer and key events.
#include <array>

#include "fuzz/seeds/seeds.h"
#include "tests/support/action_builder.h"
#include "tests/support/button_builder.h"
#include "tests/support/movie_builder.h"
#include "tests/support/place_builder.h"
#include "tests/support/shape_builder.h"

using namespace fixture;

namespace {

// A filled square with its corner at the origin. Sizes are in twips, 20 to a pixel, so 300 makes
// 15 pixels.
Bytes square(uint16_t id, int32_t twips) {
    ShapeBuilder s;
    const int fill = s.solidFill(200, 40, 40);
    s.style(fill).rect(0, 0, twips, twips);
    return s.body(id, BoundsRect{0, twips, 0, twips});
}

Bytes traced(const char* text) {
    ActionBuilder a;
    a.pushString(text).trace();
    return a.doAction();
}

// The 1280 twip frame is 64 pixels each way, the size of the frame buffer in fuzz_input, so event
// coordinates are movie pixels.
Bytes inputMovie(uint8_t menuFlag) {
    MovieBuilder m(MovieHeader{false, 5, BoundsRect{0, 1280, 0, 1280}});
    m.tag(kDefineShape3, square(1, 300));
    // Each part shows shape 1 under one state bit of its own, so every state change swaps the
    // instance on show.
    const std::vector<ButtonPart> parts = {ButtonPart(1, 1, 1), ButtonPart(2, 1, 2),
                                           ButtonPart(4, 1, 3), ButtonPart(8, 1, 4)};
    std::vector<ButtonCondition> conditions;
    // One condition for each of the nine bits from 1 to 256, so whichever transition the events
    // cause has an action to run.
    for (int n = 0; n <= 8; ++n) conditions.push_back({uint16_t(1u << n), traced("t")});
    conditions.push_back({keyCondition('5'), traced("k")});
    m.tag(kDefineButton2, button2WithActions(2, parts, conditions, menuFlag));
    m.tag(kDefineButton, button1Body(3, parts, traced("b")));
    MovieBuilder inner;
    inner.tag(kPlaceObject2, placeObject2(Place(1).id(1))).showFrame();
    m.tag(kDefineSprite, spriteBody(4, inner));
    m.tag(kDefineEditText, editTextBody(5, BoundsRect{0, 600, 0, 200}, 0));
    // In pixels, the buttons start at (5, 5) and (35, 5), the clip at (5, 35) and the field at
    // (35, 35). An event at (10, 10) thus hits the first button, (40, 40) the field, and (60, 10)
    // neither button.
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2).matrix(translate(100, 100))));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(3).matrix(translate(700, 100))));
    m.tag(kPlaceObject2, placeObject2(Place(3).id(4).name("c").matrix(translate(100, 700))));
    m.tag(kPlaceObject2, placeObject2(Place(4).id(5).matrix(translate(700, 700))));
    ActionBuilder drag;
    // Start drag pops the target first, so the pushes run backwards: the limits 0, 0, 40, 40, then
    // the constrain and lock flags, then the clip's name.
    drag.pushInteger(0).pushInteger(0).pushInteger(40).pushInteger(40);
    drag.pushInteger(1).pushInteger(1).pushString("c").op(kActStartDrag);
    m.tag(kDoAction, drag.doAction());
    m.showFrame().showFrame();
    return m.build();
}

// kind (low bits: move, down, up, key down, key up; high bits: ticks first), x or key, y.
void event(Bytes& out, uint8_t kind, int16_t a, int16_t b) {
    // Low byte first, as s16 in fuzz_input reads it: -300 is 0xFED4 and goes out as D4 FE.
    out.push_back(kind);
    out.push_back(uint8_t(a));
    out.push_back(uint8_t(uint16_t(a) >> 8));
    out.push_back(uint8_t(b));
    out.push_back(uint8_t(uint16_t(b) >> 8));
}

Bytes withEvents(Bytes movie, const std::vector<std::array<int16_t, 3>>& events) {
    for (const auto& e : events) event(movie, uint8_t(e[0]), e[1], e[2]);
    // The count must come last and fit a byte, since the fuzzer finds the movie's end by stepping
    // back five bytes an event; a list may hold at most 255.
    movie.push_back(uint8_t(events.size()));
    return movie;
}

}  // namespace

// A kind of 0x20 is a move after one tick and 0x40 a move after two. Key codes stay below 64, so
// the fuzzer's mask leaves them as written: '5' is 53.
SeedList inputSeeds() {
    return {
        withEvents(inputMovie(0), {{0, 10, 10}, {1, 10, 10}, {0, 60, 10}, {2, 60, 10}, {0x20, 10, 10}}),
        withEvents(inputMovie(1), {{1, 2, 2}, {0, 10, 10}, {0, 40, 40}, {2, 40, 40}}),
        withEvents(inputMovie(0), {{3, 18, 0}, {4, 18, 0}, {3, 13, 0}, {4, 13, 0}, {3, 2, 0},
                                   {3, 15, 0}, {3, '5', 0}, {4, '5', 0}}),
        withEvents(inputMovie(0), {{1, 40, 40}, {3, '1', 0}, {0x40, 40, 40}, {0, 200, -300}}),
    };
}
