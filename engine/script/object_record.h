// The stored object record: an object's own primitive properties as bytes, kept by the host
// between runs. Entries: name (NUL-terminated), 32-bit tag, then the text (NUL-terminated)
// for strings or the 32-bit payload; a 32-bit count first; all little-endian.
#pragma once

#include <cstdint>

#include "engine/script/script_context.h"

// The record of an object's own properties with a name and a primitive value, in property-set
// order (a hostAlloc buffer); none when there is nothing to store or memory ran out.
uint8_t* buildObjectRecord(const AsObject& object, int32_t* length);

// Sets one property of object per entry of a record. A record that is damaged in any way (a
// tag that is not a primitive, a count or text running past the end, an empty name) sets
// nothing: false. True with the number of entries set in *count.
bool readObjectRecord(ActionInterpreter& context, const uint8_t* record, int32_t length,
                      AsObject& object, int32_t* count);
