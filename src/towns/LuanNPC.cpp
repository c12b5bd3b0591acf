#include "towns/LuanNPC.h"

void LuanNPC::SetTargetPosition(float x, float y, float z) {
    m_target = qzVec3(x, y, z);
    m_move = true;
    m_roam = false;
}
