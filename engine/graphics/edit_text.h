// Edit text fields: the live instances of DefineEditText, with their text, binding to a
// variable, layout, key and pen input, and drawing (glyph outlines or a device-text image).
#pragma once

#include <cstdint>

#include "engine/graphics/geometry.h"
#include "engine/graphics/glyph_build.h"

struct CharacterDef;
struct DecodedBitmap;
struct DisplayNode;
struct DisplayTree;
struct HostFont;
struct SPlayer;

enum : uint16_t {
    kEditHasFont = 0x0001,
    kEditHasMaxLength = 0x0002,
    kEditHasColour = 0x0004,
    kEditReadOnly = 0x0008,
    kEditPassword = 0x0010,
    kEditMultiline = 0x0020,
    kEditWordWrap = 0x0040,
    kEditHasText = 0x0080,
    kEditUseOutlines = 0x0100,
    kEditBorder = 0x0800,
    kEditNoSelect = 0x1000,
    kEditHasLayout = 0x2000,
};

// Keys a field understands.
enum : int32_t {
    kEditKeyLeft = 1,
    kEditKeyRight = 2,
    kEditKeyBackspace = 8,
    kEditKeyEnter = 13,
    kEditKeyUp = 14,
    kEditKeyDown = 15,
};

constexpr uint16_t kFirstImageId = 55505;   // generated bitmaps: 55505, 55507, ...
constexpr int32_t kMaxFieldText = 1 << 20;  // characters a field holds at most

struct EditTextField {
    EditTextField* prev = nullptr;       // the player's list of fields
    EditTextField* next = nullptr;
    DisplayNode* node = nullptr;
    SPlayer* player = nullptr;

    uint16_t* text = nullptr;            // UCS-2, NUL-terminated
    int32_t length = 0;
    int32_t capacity = 0;                // units text holds, terminator included
    const char* variableName = nullptr;  // in the movie buffer
    const char* initialText = nullptr;
    int32_t anchor = 0, cursor = 0;
    int32_t hScroll = 0, vScroll = 0;
    int32_t* lineStarts = nullptr;
    int32_t lineCount = 0, lineCapacity = 0;
    int32_t* charWidths = nullptr;       // twips, capacity entries

    uint16_t flags = 0;
    int32_t maxLength = 0;               // 0: unlimited
    uint8_t align = 0;
    int32_t leftMargin = 0, rightMargin = 0, indent = 0, leading = 0;
    int32_t height = 0;                  // twips
    const CharacterDef* font = nullptr;  // with glyphs, when drawn with outlines
    PackedRgba colour = 0xFF000000u;
    BoundsRect bounds;                   // of the definition, twips
    BoundsRect textArea;                 // bounds inset by 40 twips
    int32_t ascent = 0, lineHeight = 0;

    bool hasFocus = false;
    bool selecting = false;              // a pen drag runs
    int32_t lastClickTime = -1000;
    Point lastClickPos{-1, -1};

    HostFont* hostFont = nullptr;
    int32_t hostFontSize = 0;
    DecodedBitmap* image = nullptr;      // device text, shown by the generated characters
    int32_t imageWidth = 0, imageHeight = 0;
    uint16_t imageId = 0;                // the bitmap; the shape is imageId + 1
    bool storing = false;                // the field writes its variable: no echo
};

// What a frame change keeps of the focused field: it is given back to the field that is
// bound to the same variable at the same depth.
struct SavedTextInput {
    bool saved = false;
    char variable[128] = {};
    uint16_t depth = 0;
    int32_t anchor = 0, cursor = 0;
    bool selecting = false;
};

// The player's fields and the input state saved around a frame change.
struct EditTextList {
    EditTextField* head = nullptr;
    SavedTextInput savedInput;
};

// Sets the player's hooks: the display tree's field creation and release, the script's bound
// variable updates and the input seams.
void connectEditText(SPlayer& player);

bool createField(DisplayNode& node, bool bindNow);
void destroyField(DisplayNode& node);
// Binds every field to its variable (after a frame's display list was rebuilt).
void refreshEditTexts(SPlayer& player);
void bindVariable(EditTextField& field);

// Bytes (GB2312) become the text; anchor and cursor are clamped.
void setText(EditTextField& field, const char* bytes);
// The text as Latin-1 bytes (malloc'd, NUL-terminated), or none when memory ran out.
char* getText(const EditTextField& field);
void insertText(EditTextField& field, const uint16_t* characters, int32_t n);
void deleteSelection(EditTextField& field);
void backspace(EditTextField& field);

// One key while the field has the caret; true when the field handled it. The text typed
// reaches the variable. modifier moves by words and keeps the anchor.
bool keyInput(EditTextField& field, int32_t code, bool modifier);
// The pen pressed (down) or released at a point in field coordinates (twips), at a time in ms.
void penInput(EditTextField& field, Point local, bool down, int32_t timeMs);

// Layout: character widths, lines; world maps twips to pixels (no supersampling).
void layoutField(EditTextField& field, const FixedMatrix& pixelMatrix);
int32_t visibleLines(const EditTextField& field);
int32_t maxScroll(const EditTextField& field);
int32_t lineOf(const EditTextField& field, int32_t index);
int32_t lineEnd(const EditTextField& field, int32_t line);

// Adds the edges of an edit text node: glyph outlines, selection, caret and border, or the
// device-text image.
void buildEditTextEdges(GlyphBuild& b, DisplayNode& node, const FixedMatrix& world,
                        const ColorXform& cx);
