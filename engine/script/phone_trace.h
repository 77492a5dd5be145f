// Lines that tell an author what a movie asked of the phone and what it was answered.
#pragma once

#include "engine/script/script_context.h"

// Hands the host a line such as: FSCommand2("GetDateMonth") = 3
void tracePhoneCallOf(ActionInterpreter& context, const char* door, int argc, const AsValue* args,
                      const AsValue& result);
