#include "towns/HoopKidNPC.h"

#include "objects/HoopToy.h"
#include "stage/tqEnv.h"

HoopKidNPC::HoopKidNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale,
                       int32_t layerIndex)
    : LevelObject("HoopKidNPC", env, spawnPoint, position, scale, 0.0f, layerIndex) {
    m_cullMode = 2;
    const bool faceLeft = scale.x < 0.0f;
    auto* toy = new HoopToy(env, nullptr, position + qzVec3(faceLeft ? -kToyAhead : kToyAhead, 0.0f, 0.0f), faceLeft);
    qzEntity::AddChild(env->GetRootEntity(), toy);
    qzEntityRef::Set(&m_toy, toy);
}

HoopToy* HoopKidNPC::GetToy() const { return static_cast<HoopToy*>(m_toy.Get()); }
