#pragma once
// Built by the object factory for SCREEN_WRAP_AREA (299): an area whose edges lead to a partner edge. (Its
// placement and wrapping come with the stage objects; the global list and the combat queries are here,
// answering "no area" while the list is empty.)
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzList.h"
#include "qzVec3.h"

struct qzBox;
struct qzOrientedBox;

class ScreenWrapArea : public LevelObject {
public:
    ScreenWrapArea(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("ScreenWrapArea", env, spawnPoint, position, scale) {}

    static const qzList<ScreenWrapArea>& GetList() { return s_list; }
    static uint32_t GetCount() { return s_list.GetSize(); }

    // The summed partner offset of the areas the box overlaps (x 0 when y is not); false when none.
    static bool GetWrapOffset(const qzBox& box, bool marked, bool free, qzVec3& outOffset);
    static bool GetWrapOffsetOriented(const qzOrientedBox& box, bool marked, bool free, qzVec3& outOffset);
    // Moves an entity that left through an edge to the partner edge, after each physics step.
    static void WrapEntity(qzEntity* entity) { (void)entity; }

private:
    static qzList<ScreenWrapArea> s_list;
};
