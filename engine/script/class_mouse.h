// The Mouse class: hide and show, which the phone's player leaves without behaviour.
#pragma once

#include "engine/script/script_context.h"

bool registerMouseClass(ActionInterpreter& context);
