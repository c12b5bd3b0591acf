#pragma once
// The ball toy (BALL_TOY, 183) a scene throws in: built with a position; its physics body and bounces come with
// the stage objects, so for now it keeps the velocity it is given.
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"

class BallToy : public LevelObject {
public:
    BallToy(tqEnv* env, const qzVec3& position) : LevelObject("BallToy", env, nullptr, position) {
        m_objectType = OBJECTTYPE_BALL_TOY;
    }

    qzVec3 m_velocity;
};
