#include "qzSpawnPoint.h"

#include "qzAssert.h"
#include "qzBox.h"

qzBox qzSpawnRecord::GetRect(const qzSpawnPoint* point) {
    QZ_ASSERT_TEXT(point->IsRectCheck(), "IsRectCheck()");
    const qzSpawnRecord& r = point->m_record;
    qzBox box;
    box.Set(qzVec3(r.m_rectX, r.m_rectY, 0.0f), r.m_halfX, r.m_halfY, 0.0f);
    return box;
}
