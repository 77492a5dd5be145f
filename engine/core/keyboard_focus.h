// The list of focusable instances and tab order, shared by key handling and the focus moves.
#pragma once

struct SPlayer;
struct DisplayNode;

// Every button and every edit text that is not read only, parents before children, with its
// bounds; false (reported as out of memory) when the list could not grow.
bool collectFocusables(SPlayer& player);
// The focus moves to the next focusable instance in reading order, wrapping to the first.
void tabFocus(SPlayer& player);
// Whether every ancestor of the instance is visible.
bool ancestorsShown(const DisplayNode& node);
