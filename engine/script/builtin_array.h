// Arrays as the built-in methods build them: a new array, its length, and elements added
// in index order.
#pragma once

#include <cstdint>

#include "engine/script/object.h"
#include "engine/script/script_context.h"

// A new empty array (length 0) whose __proto__ is Array.prototype; none when memory ran out.
AsObject* makeArray(ActionInterpreter& context);
// The array's length property (0 when it holds no number).
int32_t arrayLengthOf(const AsObject* array);
void setArrayLength(ActionInterpreter& context, AsObject* array, int32_t length);
// Adds an element after every present one (index above them all), taking the value over with
// its text and its object reference. False when memory ran out (the value is then dropped).
bool appendElement(ActionInterpreter& context, AsObject* array, int32_t index, AsValue value);
// The elements of an array (none for anything else).
ArrayElements* elementsOf(const AsObject* array);
// Orders the present elements by their texts in ascending byte order (no text last) and
// gives them the last indexes below the length, so holes move to the front.
void sortArrayElements(ActionInterpreter& context, AsObject* array);
