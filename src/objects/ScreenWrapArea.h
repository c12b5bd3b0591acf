#pragma once
// The areas whose edges lead to a partner edge. (Their placement and wrapping come with the stage objects; the
// global list and the combat queries are here, answering "no area" while the list is empty.)
#include <cstdint>

#include "qzList.h"
#include "qzVec3.h"

struct qzBox;
struct qzOrientedBox;

class ScreenWrapArea {
public:
    static const qzList<ScreenWrapArea>& GetList() { return s_list; }
    static uint32_t GetCount() { return s_list.GetSize(); }

    // The summed partner offset of the areas the box overlaps (x 0 when y is not); false when none.
    static bool GetWrapOffset(const qzBox& box, bool marked, bool free, qzVec3& outOffset);
    static bool GetWrapOffsetOriented(const qzOrientedBox& box, bool marked, bool free, qzVec3& outOffset);

private:
    static qzList<ScreenWrapArea> s_list;
};
