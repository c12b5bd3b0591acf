/*
 * Checks that a follower copies its target's x and y according to a set of flag bits, and does
 * nothing while disabled.
 */
#include "combat/FollowPositionComponent.h"

#include <gtest/gtest.h>

#include <memory>

#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"

TEST(FollowPositionComponentTest, FlagsPickWhichCoordinatesAreTaken) {
    struct Case {
        uint8_t flags;
        bool enabled;
        float x, y;
    };
    // The rider starts at (1, 2), the target stands at (5, 7).
    const Case cases[] = {
        {0, true, 1.0f, 2.0f}, {1, true, 5.0f, 2.0f}, {2, true, 1.0f, 7.0f}, {3, true, 5.0f, 7.0f},
        {4, true, 1.0f, 0.0f}, {5, true, 5.0f, 0.0f}, {6, true, 1.0f, 0.0f}, {3, false, 1.0f, 2.0f},
    };
    // Bit 1 takes x and bit 2 takes y. Bit 4 sets y to 0 and wins over bit 2, so flags 6 give (1,
    // 0) and not (1, 7).
    for (const Case& c : cases) {
        // The world is declared before the bodies so that it is destroyed after them. It is not
        // stepped, so gravity cannot move the rider and a changed position comes from Update
        // alone.
        qzPhysicsWorld world(qzVec3(0.0f, -32.0f, 0.0f));
        const qzVec3 half(0.5f, 0.5f, 0.5f);
        std::unique_ptr<qzPhysicsComponent> rider(
            qzPhysicsUtils::CreateBox(&world, half, qzVec3(1.0f, 2.0f, 0.0f), nullptr, 0.0f, 1, false));
        std::unique_ptr<qzPhysicsComponent> target(
            qzPhysicsUtils::CreateBox(&world, half, qzVec3(5.0f, 7.0f, 0.0f), nullptr, 0.0f, 1, false));
        FollowPositionComponent follow;
        follow.m_enabled = c.enabled;
        follow.m_followFlags = c.flags;
        follow.m_pPhysics = rider.get();
        follow.m_pTargetPhysics = target.get();
        follow.Update(1.0f / 60.0f);
        const qzVec3 at = rider->GetPosition();
        EXPECT_FLOAT_EQ(at.x, c.x) << "flags " << int(c.flags) << (c.enabled ? "" : " disabled");
        EXPECT_FLOAT_EQ(at.y, c.y) << "flags " << int(c.flags) << (c.enabled ? "" : " disabled");
    }
}
