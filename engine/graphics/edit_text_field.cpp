// Edit text fields: creation from the definition, the text buffer, binding to a variable,
// key and pen input, and the hooks through which the tree, scripts and input reach them.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/dictionary.h"
#include "engine/core/display_tree.h"
#include "engine/core/host_services.h"
#include "engine/core/player.h"
#include "engine/core/tag_reader.h"
#include "engine/core/timeline.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/edit_text.h"
#include "engine/graphics/font_glyphs.h"
#include "engine/script/path.h"
#include "engine/script/values.h"

namespace {

// Runs an edit text field from its definition to its release and keeps its text in step with a
// script variable. The display tree, scripts and input reach it through the hooks set by
// connectEditText, which find the field on its node or check it against the player's list. Keys
// change the UCS-2 buffer, may store the text into the variable, then lay out the field and scroll
// to the caret. Script assignments come back through hookBoundField, and the storing flag keeps
// the field from reacting to its own. Across a frame change, destroyField saves the focus and
// selection and bindVariable restores them to the matching field.
void noMemory(EditTextField& f) {
    if (f.player) reportError(f.player, kOutOfMemory, kErrorEditText);
}

// Makes room for units entries, terminator included, in both text and charWidths. Growth doubles
// up to the field limit: with capacity 16, a request for 17 gives 32.
bool ensureCapacity(EditTextField& f, int32_t units) {
    if (units <= f.capacity) return true;
    int32_t want = std::max(units, std::min(f.capacity * 2, kMaxFieldText + 1));
    auto* text = static_cast<uint16_t*>(hostRealloc(f.text, size_t(want) * sizeof(uint16_t)));
    if (!text) return noMemory(f), false;
    f.text = text;
    auto* widths = static_cast<int32_t*>(hostRealloc(f.charWidths, size_t(want) * sizeof(int32_t)));
    if (!widths) return noMemory(f), false;
    f.charWidths = widths;
    // Raised only once both arrays have grown. If the widths fail, the text block is merely larger
    // than capacity says, and the field stays usable.
    f.capacity = want;
    return true;
}

void clampSelection(EditTextField& f) {
    f.anchor = std::clamp(f.anchor, 0, f.length);
    f.cursor = std::clamp(f.cursor, 0, f.length);
}

void redraw(EditTextField& f) {
    if (f.node) markDirty(*f.node);
}

// Reads the definition after the id and bounds.
void readDefinition(EditTextField& f, const CharacterDef& def) {
    TagReader r;
    initReader(r, def.body, def.bodyLength);
    f.flags = readU16(r);
    f.bounds = def.bounds;
    // Without a font in the definition, font 1 is looked up with a height of 360 twips, which is
    // 18 pixels.
    int32_t fontId = 1;
    f.height = 360;
    if (f.flags & kEditHasFont) {
        fontId = readU16(r);
        f.height = readU16(r);
    }
    if (f.flags & kEditHasColour) f.colour = readRgbPacked(r, true);
    if (f.flags & kEditHasMaxLength) f.maxLength = readU16(r);
    if (f.flags & kEditHasLayout) {
        f.align = readU8(r);
        f.leftMargin = readU16(r);
        f.rightMargin = readU16(r);
        f.indent = readU16(r);
        f.leading = readS16(r);
    }
    f.variableName = readStringInPlace(r);
    if (f.flags & kEditHasText) f.initialText = readStringInPlace(r);
    if (r.overrun) {
        // A definition cut short keeps what was read before the cut.
        if (!f.variableName) f.variableName = "";
    }
    const CharacterDef* font = def.owner ? findCharacter(*def.owner, uint16_t(fontId)) : nullptr;
    if (!font || font->kind != kFontKind) {
        font = nullptr;
        f.height = 360;  // the device font stands in
    }
    // f.font is set only for outline drawing with a font that has glyphs. insertText relies on
    // this: with no font here, it accepts characters without looking for a glyph.
    if ((f.flags & kEditUseOutlines) && font && font->kind == kFontKind && glyphCount(*font) > 0)
        f.font = font;
    f.textArea = BoundsRect{def.bounds.xmin + 40, def.bounds.xmax - 40, def.bounds.ymin + 40,
                            def.bounds.ymax - 40};
    // Bounds narrower than 80 twips would turn the inset area inside out. From 0 to 60, the inset
    // gives 40 to 20, and xmax is raised to 40 for a width of zero.
    if (f.textArea.xmax < f.textArea.xmin) f.textArea.xmax = f.textArea.xmin;
    if (f.textArea.ymax < f.textArea.ymin) f.textArea.ymax = f.textArea.ymin;
}

ActionInterpreter& scriptOf(EditTextField& f) { return f.player->script; }

AsObject* clipOf(const EditTextField& f) {
    return f.node && f.node->timeline ? f.node->timeline->scriptObject : nullptr;
}

bool hasVariable(const EditTextField& f) { return f.variableName && *f.variableName; }

// Stores the whole text into the bound variable as a string.
void storeText(EditTextField& f) {
    AsObject* clip = clipOf(f);
    if (!hasVariable(f) || !clip || !f.player) return;
    char* text = getText(f);
    if (!text) return;
    // Setting the variable may call hookBoundField for this same field. The flag makes it return,
    // so the text being edited is not replaced halfway.
    f.storing = true;
    setBoundVariable(scriptOf(f), clip, f.variableName, makeStringOwned(text), &f);
    f.storing = false;
}

void setTextFromValue(EditTextField& f, const AsValue& v) {
    if (v.tag == kTagString) {
        setText(f, v.text ? v.text : "");
        return;
    }
    char* text = toText(v, f.player ? scriptOf(f).version : 5);
    setText(f, text ? text : "");
    freeText(text);
}

// Compares pointers without reading through field, so it can be asked about a field that may
// already be released.
bool isLive(SPlayer& p, const EditTextField* field) {
    for (EditTextField* f = p.editTexts.head; f; f = f->next)
        if (f == field) return true;
    return false;
}

// Gives the saved focus and selection to the field with the same variable at the same depth. It
// must run after the text is set, since the selection is clamped to the new length.
void restoreSavedInput(EditTextField& f) {
    SavedTextInput& s = f.player->editTexts.savedInput;
    if (!s.saved || !hasVariable(f) || !f.node || f.node->depth != s.depth ||
        std::strcmp(s.variable, f.variableName) != 0)
        return;
    // Cleared on the first match, so only one field can take the saved input.
    s.saved = false;
    SPlayer& p = *f.player;
    p.focusedText = f.node;
    p.textInput.field = f.node;
    p.textInput.hasKeyboard = !(f.flags & kEditNoSelect);
    f.hasFocus = true;
    f.anchor = s.anchor;
    f.cursor = s.cursor;
    f.selecting = s.selecting;
    clampSelection(f);
    redraw(f);
}

bool wordBreak(uint16_t c) { return c == ' ' || c == '-' || c == 13 || c == 10; }

// ---- hooks ----

EditTextField* fieldOf(const DisplayNode& node) { return node.editText; }

bool hookCreate(void*, DisplayNode& node, bool takeText) { return createField(node, takeText); }
void hookFree(void*, DisplayNode& node) { destroyField(node); }

// Binds the direct children only; fields deeper in the tree are not visited from here.
void hookRebuilt(void*, DisplayNode& owner) {
    for (DisplayNode* c = owner.firstChild; c; c = c->next)
        if (c->editText) bindVariable(*c->editText);
}

void hookBoundField(void* owner, EditTextField* field, const AsValue& value) {
    SPlayer* p = static_cast<SPlayer*>(owner);
    // The list is searched before field->storing is read, because the script may still hold a
    // field that is gone.
    if (!p || !isLive(*p, field) || field->storing) return;
    setTextFromValue(*field, value);
}

bool hookSelecting(void*, const DisplayNode& node) {
    const EditTextField* f = fieldOf(node);
    return f && f->selecting;
}

void hookSetCaret(void*, DisplayNode& node, bool has) {
    EditTextField* f = fieldOf(node);
    if (!f) return;
    f->hasFocus = has;
    // Losing the caret ends a drag but leaves anchor and cursor where they are.
    if (!has) f->selecting = false;
    redraw(*f);
}

void hookPen(void*, DisplayNode& node, Point pixel, bool down) {
    EditTextField* f = fieldOf(node);
    if (!f || !f->player) return;
    // node.world maps to samples, not pixels, so the pen position is scaled up before the inverse
    // is applied: by 2 in quality mode 1 and by 4 in mode 2. The shift is done unsigned because
    // the pen may be at negative coordinates.
    const int32_t shift = f->player->display.qualityMode == 1 ? 1 : f->player->display.qualityMode == 2 ? 2 : 0;
    const Point device{int32_t(uint32_t(pixel.x) << shift), int32_t(uint32_t(pixel.y) << shift)};
    const FixedMatrix inverse = matrixInvert(node.world);
    penInput(*f, transformPoint(inverse, device), down, clockMs(f->player));
}

// The variable's value read as text ("" when it is missing); none without a variable.
char* variableText(EditTextField& f) {
    AsObject* clip = clipOf(f);
    if (!hasVariable(f) || !clip) return nullptr;
    AsValue v;
    char* text = nullptr;
    if (getVariableByPath(scriptOf(f), clip, f.variableName, v)) {
        // The result is a copy in every case, so the value read can be freed and the caller owns
        // the text.
        text = v.tag == kTagString ? copyText(v.text ? v.text : "") : toText(v, scriptOf(f).version);
        freeValueText(v);
    }
    return text ? text : copyText("");
}

// The field stores its edits at once, so the text is compared with the variable as it was
// before the key: typing that changes the text calls the variable's "_changed" frame.
const char* hookKey(void*, DisplayNode& node, int32_t code) {
    EditTextField* f = fieldOf(node);
    if (!f) return nullptr;
    // Taken before keyInput, which may overwrite the variable. Without a variable it is null: the
    // key still acts on the field, but no name is returned.
    char* before = variableText(*f);
    keyInput(*f, code, false);
    if (!before) return nullptr;
    char* mine = getText(*f);
    const bool differs = !mine || std::strcmp(before, mine) != 0;
    freeText(before);
    std::free(mine);
    return differs ? f->variableName : nullptr;
}

// The bitmap and its shape are registered under imageId and imageId + 1, and both leave the
// movie's dictionary here. The movie is found through f.node, so the node and its character must
// still be there.
void releaseImageCharacters(EditTextField& f) {
    if (f.imageId && f.node && f.node->character && f.node->character->owner) {
        LoadedMovie& movie = *f.node->character->owner;
        freeCharacter(movie, f.imageId);
        freeCharacter(movie, uint16_t(f.imageId + 1));
    }
    f.imageId = 0;
    dropBitmap(f.image);
    f.image = nullptr;
}

}  // namespace

void connectEditText(SPlayer& p) {
    p.display.hooks.createEditText = hookCreate;
    p.display.hooks.freeEditText = hookFree;
    p.display.hooks.rebuiltChildren = hookRebuilt;
    p.script.objects.updateBoundField = hookBoundField;
    // hookBoundField casts its owner back to SPlayer, so this must be the player itself.
    p.script.objects.hookOwner = &p;
    TextInputHooks& in = p.input.text;
    in.selecting = hookSelecting;
    in.setCaret = hookSetCaret;
    in.pen = hookPen;
    in.key = hookKey;
}

bool createField(DisplayNode& node, bool bindNow) {
    if (!node.character || node.character->kind != kEditTextKind || !node.tree) return false;
    auto* f = new (std::nothrow) EditTextField;
    if (!f) return false;
    f->node = &node;
    f->player = node.tree->player;
    readDefinition(*f, *node.character);
    if (!ensureCapacity(*f, 16)) {
        destroyField(node);
        delete f;
        return false;
    }
    f->text[0] = 0;
    node.editText = f;
    // The field joins the player's list before it is bound, since isLive refuses updates for a
    // field that is not on it. Without a player it stays unlisted.
    if (f->player) {
        EditTextList& list = f->player->editTexts;
        f->next = list.head;
        if (list.head) list.head->prev = f;
        list.head = f;
    }
    // When bindNow is false, the binding is left to hookRebuilt or refreshEditTexts.
    if (bindNow) bindVariable(*f);
    return true;
}

void destroyField(DisplayNode& node) {
    EditTextField* f = node.editText;
    if (!f) return;
    // Cleared first, so a second call for the same node finds nothing to release.
    node.editText = nullptr;
    if (f->player) {
        SPlayer& p = *f->player;
        // Only a focused field with a variable is saved, because the variable's name and the depth
        // are what restoreSavedInput matches on.
        if (f->hasFocus && hasVariable(*f)) {
            SavedTextInput& s = p.editTexts.savedInput;
            s.saved = true;
            std::strncpy(s.variable, f->variableName, sizeof s.variable - 1);
            // strncpy writes no terminator when the name fills the space it is given.
            s.variable[sizeof s.variable - 1] = 0;
            s.depth = node.depth;
            s.anchor = f->anchor;
            s.cursor = f->cursor;
            s.selecting = f->selecting;
        }
        if (f->prev) f->prev->next = f->next;
        else if (p.editTexts.head == f) p.editTexts.head = f->next;
        if (f->next) f->next->prev = f->prev;
        if (f->hostFont) deleteFont(&p, f->hostFont);
    }
    releaseImageCharacters(*f);
    hostFree(f->text);
    hostFree(f->charWidths);
    hostFree(f->lineStarts);
    delete f;
}

void refreshEditTexts(SPlayer& p) {
    for (EditTextField* f = p.editTexts.head; f; f = f->next) bindVariable(*f);
    // Input that no field claimed is dropped, so it cannot jump to an unrelated field bound later.
    p.editTexts.savedInput.saved = false;
}

// An existing variable supplies the text; otherwise the variable is created from the initial text.
// Both ways pass the field to setBoundVariable, which ties later assignments to it, and finish by
// restoring any saved input.
void bindVariable(EditTextField& f) {
    AsObject* clip = clipOf(f);
    if (!hasVariable(f) || !clip || !f.player) {
        // Without a variable the initial text is set only while the field is empty, so rebinding
        // does not overwrite typed text.
        if (!hasVariable(f) && f.length == 0) setText(f, f.initialText ? f.initialText : "");
        return;
    }
    AsValue v;
    // A variable that holds a clip has no text to show and is handled like a missing one.
    if (getVariableByPath(scriptOf(f), clip, f.variableName, v) && v.tag != kTagClip) {
        setTextFromValue(f, v);
        freeValueText(v);
        // Assignments from now on update the field.
        AsValue again = makeUndefined();
        // Read a second time because v was freed above. Storing the value back leaves it unchanged
        // but passes the field along.
        if (getVariableByPath(scriptOf(f), clip, f.variableName, again)) {
            f.storing = true;
            setBoundVariable(scriptOf(f), clip, f.variableName, again, &f);
            f.storing = false;
        }
    } else {
        if (isObjectTag(v.tag)) v = makeUndefined();
        freeValueText(v);
        AsValue initial = f.initialText ? makeStringOwned(copyText(f.initialText)) : makeUndefined();
        f.storing = true;
        setBoundVariable(scriptOf(f), clip, f.variableName, initial, &f);
        f.storing = false;
        setText(f, f.initialText ? f.initialText : "");
    }
    restoreSavedInput(f);
}

void setText(EditTextField& f, const char* bytes) {
    // The limit applies to bytes, before conversion. A two-byte GB2312 character becomes one unit,
    // so n + 1 units are enough.
    const size_t n = std::min(std::strlen(bytes ? bytes : ""), size_t(kMaxFieldText));
    if (!ensureCapacity(f, int32_t(n) + 1)) return;
    uint16_t* fresh = static_cast<uint16_t*>(hostAlloc((n + 1) * sizeof(uint16_t)));
    if (!fresh) return noMemory(f);
    const int32_t units = gb2312ToUcs(reinterpret_cast<const uint8_t*>(bytes), int32_t(n), fresh, nullptr);
    // Binding runs every frame: an unchanged text is not drawn again.
    const bool same = units == f.length && std::memcmp(fresh, f.text, size_t(units) * sizeof(uint16_t)) == 0;
    if (!same) {
        // One entry more than units is copied, so that the terminator goes along.
        std::memcpy(f.text, fresh, (size_t(units) + 1) * sizeof(uint16_t));
        f.length = units;
        // A shorter text may leave anchor or cursor past its end.
        clampSelection(f);
        redraw(f);
    }
    hostFree(fresh);
}

char* getText(const EditTextField& f) {
    auto* bytes = static_cast<char*>(std::malloc(size_t(f.length) * 2 + 1));
    if (!bytes) return nullptr;
    const int32_t n = ucsToLatin1(f.text, f.length, reinterpret_cast<uint8_t*>(bytes));
    bytes[n] = 0;
    return bytes;
}

void deleteSelection(EditTextField& f) {
    const int32_t from = std::min(f.anchor, f.cursor), to = std::max(f.anchor, f.cursor);
    if (from == to) return;
    // The + 1 moves the terminator together with the tail. Neither the variable nor the layout is
    // touched here; keyInput sees to both.
    std::memmove(f.text + from, f.text + to, size_t(f.length - to + 1) * sizeof(uint16_t));
    f.length -= to - from;
    f.anchor = f.cursor = from;
}

// Replaces the selection with at most 64 characters per call, cut to the room left. Line breaks
// skip the glyph test, as a font need not have glyphs for them.
void insertText(EditTextField& f, const uint16_t* characters, int32_t n) {
    if (!characters || n <= 0) return;
    uint16_t accepted[64];
    int32_t count = 0;
    for (int32_t i = 0; i < n && count < 64; ++i) {
        uint16_t c = characters[i];
        if (f.font && c != 13 && c != 10 && glyphForCode(*f.font, c) < 0) {
            // A letter the font lacks is tried in the other case.
            uint16_t other = c >= 'A' && c <= 'Z' ? uint16_t(c + 32) : c >= 'a' && c <= 'z' ? uint16_t(c - 32) : c;
            if (other == c || glyphForCode(*f.font, other) < 0) continue;
            c = other;
        }
        accepted[count++] = c;
    }
    // Done before the room is worked out, so replaced characters make space. A full field with
    // maxLength 10 and 3 characters selected drops to length 7 and can take 3 more.
    deleteSelection(f);
    int32_t room = kMaxFieldText - f.length;
    if (f.maxLength > 0) room = std::min(room, f.maxLength - f.length);
    count = std::min(count, room);
    // room may be zero or negative when the text already reaches past maxLength; then nothing is
    // inserted.
    if (count < 1 || !ensureCapacity(f, f.length + count + 1)) return;
    std::memmove(f.text + f.cursor + count, f.text + f.cursor, size_t(f.length - f.cursor + 1) * sizeof(uint16_t));
    std::memcpy(f.text + f.cursor, accepted, size_t(count) * sizeof(uint16_t));
    f.length += count;
    f.cursor += count;
    f.anchor = f.cursor;
}

void backspace(EditTextField& f) {
    if (f.anchor != f.cursor) return deleteSelection(f);
    if (f.cursor == 0) return;
    // Selects the one character before the caret and lets deleteSelection remove it.
    f.anchor = f.cursor - 1;
    deleteSelection(f);
}

namespace {

// The first step is taken without a test, which gets the caret off the break it stands at. In "ab
// cd", going left from 5 stops at 3, after the space, and going right from 0 stops at 2, before
// it.
int32_t wordStep(const EditTextField& f, int32_t from, int32_t step) {
    int32_t i = from + step;
    while (i > 0 && i < f.length && !wordBreak(f.text[step < 0 ? i - 1 : i])) i += step;
    return std::clamp(i, 0, f.length);
}

void moveVertically(EditTextField& f, int32_t lines) {
    const int32_t line = lineOf(f, f.cursor);
    const int32_t target = line + lines;
    if (target < 0 || target >= f.lineCount) return;
    const int32_t column = f.cursor - f.lineStarts[line];
    // The column counts characters, not width, and is cut to the target line. It is not
    // remembered, so passing through a short line loses it.
    f.cursor = std::min(f.lineStarts[target] + column, lineEnd(f, target));
}

int32_t widthBetween(const EditTextField& f, int32_t from, int32_t to) {
    int64_t w = 0;
    for (int32_t i = std::max(from, 0); i < to && i < f.length; ++i) w += f.charWidths[i];
    return int32_t(std::min<int64_t>(w, INT32_MAX));
}

// Scrolls by whole lines and, without word wrap, by whole characters. It reads lineStarts and
// charWidths, so the layout must match the text when it is called.
void keepCursorVisible(EditTextField& f) {
    if (f.lineCount <= 0) return;
    const int32_t line = lineOf(f, f.cursor);
    const int32_t visible = visibleLines(f);
    if (line < f.vScroll) f.vScroll = line;
    else if (line >= f.vScroll + visible) f.vScroll = line - visible + 1;
    if (f.flags & kEditWordWrap) return;
    const int32_t start = f.lineStarts[line];
    const int32_t column = f.cursor - start;
    const int32_t areaWidth = std::max(1, f.textArea.xmax - f.textArea.xmin);
    if (column > f.hScroll) {
        // Drops characters on the left until the caret fits. With an area of 2000, widths of 200,
        // column 30 and hScroll 10, the 4000 in between is too wide, and hScroll ends at 20.
        int64_t width = widthBetween(f, start + f.hScroll, f.cursor);
        while (f.hScroll < column && width > areaWidth) width -= f.charWidths[start + f.hScroll++];
    } else {
        // A caret at or before the first shown column becomes that column, then the view backs up
        // by about a quarter of the area so that some text shows before it. With an area of 2000
        // and widths of 200, column 5 ends with hScroll 2.
        f.hScroll = column;
        int64_t width = 0;
        while (f.hScroll > 0 && width < areaWidth / 4) width += f.charWidths[start + --f.hScroll];
    }
}

}  // namespace

bool keyInput(EditTextField& f, int32_t code, bool modifier) {
    const bool readOnly = f.flags & kEditReadOnly;
    bool edited = false;
    switch (code) {
    case kEditKeyLeft:
    case kEditKeyRight: {
        const int32_t step = code == kEditKeyLeft ? -1 : 1;
        // With the modifier the anchor stays, so the selection grows or shrinks word by word.
        // Without it, anchor and caret meet and the selection ends.
        f.cursor = modifier ? wordStep(f, f.cursor, step) : std::clamp(f.cursor + step, 0, f.length);
        if (!modifier) f.anchor = f.cursor;
        break;
    }
    case kEditKeyBackspace:
        if (readOnly) break;
        backspace(f);
        edited = true;
        break;
    case kEditKeyEnter:
        if (!(f.flags & kEditMultiline) || readOnly) break;
        {
            const uint16_t cr = 13;
            insertText(f, &cr, 1);
        }
        break;
    case kEditKeyUp:
    case kEditKeyDown:
        moveVertically(f, code == kEditKeyUp ? -1 : 1);
        f.anchor = f.cursor;
        break;
    default:
        // Codes below 32 are control keys, and codes above 0xFFFF do not fit one UCS-2 unit.
        if (readOnly || code < 32 || code > 0xFFFF) break;
        {
            const uint16_t c = uint16_t(code);
            insertText(f, &c, 1);
            edited = true;
        }
        break;
    }
    if (edited) storeText(f);
    // Must come before keepCursorVisible, which would otherwise scroll by the line starts and
    // widths of the text before the key.
    if (f.node && f.player) layoutField(f, f.node->world);
    keepCursorVisible(f);
    redraw(f);
    return true;
}

// A press sets anchor and caret. Further calls with down set move only the caret, which extends
// the selection, until a release clears selecting.
void penInput(EditTextField& f, Point local, bool down, int32_t timeMs) {
    if (!f.hasFocus || (f.flags & kEditNoSelect)) return;
    if (!down) {
        f.selecting = false;
        return;
    }
    // A second press within 500 ms at exactly the same point selects the word around the caret
    // that the first press placed.
    if (!f.selecting && timeMs - f.lastClickTime < 500 && local.x == f.lastClickPos.x &&
        local.y == f.lastClickPos.y) {
        int32_t from = f.cursor, to = f.cursor;
        while (from > 0 && !wordBreak(f.text[from - 1])) --from;
        while (to < f.length && !wordBreak(f.text[to])) ++to;
        f.anchor = from;
        f.cursor = to;
        // Reset so that a third quick press counts as a new single click.
        f.lastClickTime = -1000;
        redraw(f);
        return;
    }
    if (!f.selecting) {
        f.lastClickTime = timeMs;
        f.lastClickPos = local;
    }
    if (f.lineCount > 0 && f.lineHeight > 0) {
        const int32_t visible = visibleLines(f);
        int32_t row = (local.y - f.textArea.ymin) / f.lineHeight;
        if (f.selecting) {
            // Dragging outside the area scrolls by one line or one character per call, so the
            // speed follows how often the pen is reported.
            if (local.y < f.textArea.ymin && f.vScroll > 0) --f.vScroll;
            if (local.y > f.textArea.ymax && f.vScroll < maxScroll(f)) ++f.vScroll;
            if (!(f.flags & kEditWordWrap)) {
                if (local.x > f.textArea.xmax && f.cursor < lineEnd(f, lineOf(f, f.cursor))) ++f.hScroll;
                if (local.x < f.textArea.xmin && f.hScroll > 0) --f.hScroll;
            }
        }
        row = std::clamp(row, 0, visible - 1);
        const int32_t line = std::min(row + f.vScroll, f.lineCount - 1);
        const int32_t start = f.lineStarts[line];
        const int32_t end = lineEnd(f, line);
        int64_t x = f.textArea.xmin + f.leftMargin;
        // On a line shorter than hScroll this starts past the end. The loop is then skipped, and
        // the clamp below puts the caret at the line's end.
        int32_t i = start + f.hScroll;
        for (; i < end; ++i) {
            // The caret goes to the nearer side of a character. With the line at x = 40 and widths
            // of 200, a press at 130 lands before the first character and one at 150 after it.
            if (x + f.charWidths[i] / 2 > local.x) break;
            x += f.charWidths[i];
        }
        f.cursor = std::clamp(i, start, end);
    }
    if (!f.selecting) {
        f.anchor = f.cursor;
        f.selecting = true;
    }
    redraw(f);
}
