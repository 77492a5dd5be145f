// The actions grouped by what they work on; runAction dispatches to them by code.
#pragma once

#include <cstdint>

#include "engine/script/interpreter.h"

// Reads the next operand of the step's record at *at. A truncated operand ends the action
// list: the step's endList is set and false returned.
bool readOperand(ActionStep& s, uint32_t* at, uint8_t* out);
bool readOperand(ActionStep& s, uint32_t* at, uint16_t* out);
bool readOperand(ActionStep& s, uint32_t* at, const char** out);

// Pops count arguments (argument 0 popped first), clamped to the values on the stack. The
// array holds references and texts: free it with freeArguments. Up to inPlaceCount of them go
// into inPlace (the caller's array, returned then; its values are the caller's to drop).
AsValue* popArguments(ActionInterpreter& context, int32_t count, int32_t* argc,
                      AsValue* inPlace = nullptr, int32_t inPlaceCount = 0);
// Pops an argument count (see argumentCount), then that many arguments as popArguments does.
AsValue* popCountedArguments(ActionInterpreter& context, int32_t* argc);
void freeArguments(ActionInterpreter& context, AsValue* args, int32_t argc);
// The argument count of calls: an integer, or a fixed value rounded; anything else 0.
int32_t argumentCount(const AsValue& v);
// Text of a value for names and paths: a String object's text, otherwise toText.
char* valueText(ActionInterpreter& context, const AsValue& v);
// A value as the interpreter pushes what it reads from a variable: strings copied, clips
// whose instance is gone undefined, clip property entries read from clip.
AsValue readStoredValue(ActionInterpreter& context, const AsValue& stored, AsObject* clip);
// A clip named by a value: a clip itself, or a text path resolved from start.
AsObject* clipFromValue(ActionInterpreter& context, const AsValue& v, AsObject* start);

// A frame designation: "path:frame", a frame number (1-based) or a label of clip. On success
// *clip is the clip that moves and *index the 0-based frame (-1 for frame number 0).
bool resolveFrameDesignation(ActionInterpreter& context, const char* text, AsObject** clip,
                             int32_t* index);

// The constant at index of the queue's pool, as Push pushes it: a copy of its text, null past
// the pool's end, undefined without a pool or for an empty slot.
AsValue poolConstant(ActionInterpreter& context, const ActionQueue* queue, uint32_t index);

// Control flow and records.
void actionConstantPool(ActionStep& s);
void actionPush(ActionStep& s);
void actionStoreRegister(ActionStep& s);
void actionJump(ActionStep& s);
void actionIf(ActionStep& s);
void actionWaitForFrame(ActionStep& s);
void actionWaitForFrame2(ActionStep& s);
void actionSetTarget(ActionStep& s);
void actionSetTarget2(ActionStep& s);
void actionWith(ActionStep& s);
void actionCall(ActionStep& s);
void actionGetUrl(ActionStep& s);
void actionGetUrl2(ActionStep& s);

// Functions and calls.
void actionDefineFunction(ActionStep& s);
void actionCallFunction(ActionStep& s);
void actionCallMethod(ActionStep& s);
// A CallFunction of a user function whose body's decoded list is known, entered for the
// decoded loop to run the body straight: the function's frame is pushed as for any call and
// its entry's clip taken. No body (and nothing done) for any other call, or when the frame's
// parts would have to be allocated.
struct StraightEntry {
    const DecodedList* body = nullptr;
    uint32_t charged = 0;     // the work charged for the arguments, in units
    AsObject* kept = nullptr; // the activation object, when the function's kept one
};
StraightEntry enterStraightCall(ActionStep& s);
// The same for a CallMethod of a user function found on an object or its prototypes: the
// object is the frame's target.
StraightEntry enterStraightMethodCall(ActionStep& s);
// The same for a NewObject of a user function held by a variable, with at most a few
// arguments: the new object is pushed and is the frame's target.
StraightEntry enterStraightConstruction(ActionStep& s);
void actionNewObject(ActionStep& s);
void actionReturn(ActionStep& s);

// Variables, members, properties and new objects.
void actionGetVariable(ActionStep& s);
void actionSetVariable(ActionStep& s);
void actionDefineLocal(ActionStep& s, bool withValue);
void actionDelete(ActionStep& s);
void actionDelete2(ActionStep& s);
void actionGetMember(ActionStep& s);
void actionSetMember(ActionStep& s);
void actionGetProperty(ActionStep& s);
void actionSetProperty(ActionStep& s);
void actionInitArray(ActionStep& s);
void actionInitObject(ActionStep& s);

// Timelines, sprites and dragging.
void actionFrameStep(ActionStep& s, int32_t delta);
void actionGotoFrame(ActionStep& s);
void actionGoToLabel(ActionStep& s);
void actionGotoFrame2(ActionStep& s);
void actionCloneSprite(ActionStep& s);
void actionRemoveSprite(ActionStep& s);
void actionStartDrag(ActionStep& s);

// Array elements (SetMember and InitArray write them).
bool setArrayElement(ActionInterpreter& context, AsObject* array, int32_t index, AsValue value);
const AsValue* findArrayElement(const AsObject* array, int32_t index);
// A strict base-10 integer: optional sign, digits only.
bool parseStrictInteger(const char* text, int32_t* out);
// The 0-based index of a 1-based frame number that a script supplied; numbers from 0 down
// stay negative instead of wrapping.
inline int32_t frameIndexOfNumber(int32_t number) {
    return number > INT32_MIN ? number - 1 : INT32_MIN;
}
