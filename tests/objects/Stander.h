#pragma once
// A hero's box for stage-object tests: a character of the heroes' filter that gravity pulls onto what is under
// it, owned by an entity of the player's type.
#include "stage/LevelObject.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace stage_object_test {

struct Stander : LevelObject {
    Stander(tqEnv* env, const qzVec3& at) : LevelObject("Stander", env, nullptr, at) {
        m_objectType = OBJECTTYPE_PLAYER;
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, at, qzVec3(0.4f, 0.8f, 0.0f), this, 1.0f, 0, false);
        body->SetFilter(0x8, 0x8ae7);
        body->m_carriable = 1;
        AttachPhysics(body);
    }
    qzPhysicsCharacter* body;
};

}  // namespace stage_object_test
