// The key map: 21 slots searched from the last to the first; empty slots hold 0 and 0.
#include "shell/key_map.h"

#include <Qt>

namespace {

struct KeySlot {
    int qtKey;
    int32_t code;
};

constexpr KeySlot kKeyMap[21] = {
    {Qt::Key_Left, 1},  {Qt::Key_Right, 2}, {Qt::Key_Up, 14}, {Qt::Key_Down, 15},
    {Qt::Key_Return, 13}, {Qt::Key_F3, 8},
    {Qt::Key_0, 48}, {Qt::Key_1, 49}, {Qt::Key_2, 50}, {Qt::Key_3, 51}, {Qt::Key_4, 52},
    {Qt::Key_5, 53}, {Qt::Key_6, 54}, {Qt::Key_7, 55}, {Qt::Key_8, 56}, {Qt::Key_9, 57},
};

}  // namespace

int32_t engineKeyCode(int qtKey) {
    if (qtKey == 0) return 0;
    for (int i = 20; i >= 0; --i)
        if (kKeyMap[i].qtKey == qtKey) return kKeyMap[i].code;
    return 0;
}
