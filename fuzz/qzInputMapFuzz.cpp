/*
 * Binds an accepted input map to a controller, then queries every action and looks up and changes
 * bindings by the first action's name. Refused bytes end the run before FixUp sees them.
 */
#include <cstring>
#include <vector>

#include "qzController.h"
#include "qzFuzzTargets.h"
#include "qzInputMap.h"

int qzFuzzInputMap(const uint8_t* data, size_t size) {
    // The reader hands out 4-byte aligned buffers.
    std::vector<uint32_t> words(size / 4 + 1);
    if (size > 0) memcpy(words.data(), data, size);
    if (qzInputMap::Check(words.data(), size)) return 0;
    qzInputMap* map = qzInputMap::FixUp(words.data(), size, "fuzz");
    qzController controller;
    controller.Reset();
    controller.BindActions(map);
    for (int32_t i = 0; i < map->m_count; ++i) {
        controller.GetActionValue(i);
        controller.GetActionDownTime(i);
        controller.WasActionReleased(i);
    }
    if (map->m_count > 0) {
        // A stored name may fill its whole field without a terminator; the extra zeroed byte ends
        // the string.
        char name[qzInputAction::kNameSize + 1] = {};
        memcpy(name, map->GetActions()[0].m_name, qzInputAction::kNameSize);
        controller.GetBinding(name, true, 1);
        controller.SetBinding(name, false, 2, 1);
        controller.SetBinding(name, true, 140, 0);
        controller.UsesBinding(false, 19);
    }
    // The map need not have this action, so a negative index passes; one at or past the count
    // fails.
    if (controller.GetActionIndex("start") >= map->m_count) qzFuzzFail("InputMap", "an action index past the table");
    return 0;
}
