/*
 * Checks how an actor moves its owner along x toward a target at 12 units per second, or 0.2 units
 * in a step of 1/60 second. The first tests use an entity without a controller, whose position
 * changes with the entity update alone. The fixture tests add a character controller in a physics
 * world: the entity update hands over a step and the world update carries it out, so both must run
 * each frame, in that order.
 */
#include "qzActorComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "qzEntity.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"

namespace {
constexpr float kDt = 1.0f / 60.0f;
constexpr uint32_t kLevel = 0x1;

// An actor on a bare entity that it places directly.
struct FreeActor {
    qzEntity entity{nullptr, nullptr};
    qzActorComponent* actor;

    explicit FreeActor(float x, bool facingLeft = false) {
        entity.m_transform.m_position = qzVec3(x, 1.0f, 2.0f);
        if (facingLeft) entity.FlipFacing();
        actor = new qzActorComponent(&entity, nullptr);
        entity.AddComponent(actor, true);
    }

    // Updates until the actor arrives; answers the number of updates, or -1 past the limit.
    int WalkUntilArrived(int limit) {
        // The update comes before the check, so an actor that had already arrived answers 1, not
        // 0.
        for (int i = 1; i <= limit; ++i) {
            entity.Update(kDt);
            if (actor->HasArrived()) return i;
        }
        return -1;
    }
};
}  // namespace

TEST(qzActorComponent, StartsIdleWhereItsOwnerStands) {
    FreeActor a(3.0f);
    EXPECT_TRUE(a.actor->HasArrived());
    EXPECT_EQ(a.actor->m_start, qzVec3(3.0f, 1.0f, 2.0f));
    EXPECT_EQ(a.actor->m_target, a.actor->m_start);
    a.entity.Update(kDt);
    EXPECT_EQ(a.entity.GetPosition(), qzVec3(3.0f, 1.0f, 2.0f)) << "an idle actor moved";
    EXPECT_DEATH(a.actor->Play("walk"), "m_anim");
}

TEST(qzActorComponent, MoveToTurnsTowardTheTargetAndWalksThatWay) {
    struct Case {
        bool facingLeft;
        float target;
        float scaleX;
        float velocityX;
    };
    const Case cases[] = {
        {true, 5.0f, 1.0f, 12.0f},     // turns right
        {false, 5.0f, 1.0f, 12.0f},    // already facing it
        {false, -5.0f, -1.0f, -12.0f}, // turns left
        {true, -5.0f, -1.0f, -12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "facing left " << c.facingLeft << ", target " << c.target);
        FreeActor a(0.0f, c.facingLeft);
        a.actor->m_velocity = qzVec3(0.0f, 7.0f, 3.0f);
        a.actor->MoveTo(c.target, 4.0f, 0.0f);
        EXPECT_EQ(a.entity.m_transform.m_scale.x, c.scaleX);
        EXPECT_EQ(a.actor->m_velocity, qzVec3(c.velocityX, 0.0f, 3.0f)) << "z is kept, y cleared";
        EXPECT_FALSE(a.actor->HasArrived());
        EXPECT_EQ(a.actor->m_start, qzVec3(0.0f, 1.0f, 2.0f));
    }
}

TEST(qzActorComponent, WalksAtItsSpeedAndStopsExactlyOnTheTarget) {
    FreeActor a(0.0f, true);
    // The 9 is a height that the walk must ignore: the actor ends at y = 1, where it started.
    a.actor->MoveTo(5.0f, 9.0f, 0.0f);
    a.entity.Update(kDt);
    EXPECT_FLOAT_EQ(a.entity.GetPosition().x, 0.2f) << "12 units per second";
    const int updates = a.WalkUntilArrived(100);
    // Five units take 25 steps of 0.2 and one is done, leaving 24. Rounding may leave the sum just
    // short of 5, which costs one more update.
    EXPECT_TRUE(updates == 24 || updates == 25) << updates;
    EXPECT_EQ(a.entity.GetPosition(), qzVec3(5.0f, 1.0f, 2.0f)) << "walks horizontally and lands on x = 5";
    a.entity.Update(kDt);
    EXPECT_EQ(a.entity.GetPosition().x, 5.0f) << "moved after arriving";

    // A speed scale stretches the walk; a zero step changes nothing.
    a.actor->m_speedScale = 0.5f;
    a.actor->MoveTo(2.0f, 0.0f, 0.0f);
    a.entity.Update(0.0f);
    EXPECT_EQ(a.entity.GetPosition().x, 5.0f);
    a.entity.Update(kDt);
    // Half speed gives 12 * 0.5 / 60 = 0.1 units per step; the 2.9 units still to go need about 29
    // updates.
    EXPECT_FLOAT_EQ(a.entity.GetPosition().x, 4.9f);
    EXPECT_LT(a.WalkUntilArrived(100), 60);
    EXPECT_EQ(a.entity.GetPosition().x, 2.0f);
}

TEST(qzActorComponent, WithoutStopAtTargetItWalksPastAndNeverArrives) {
    FreeActor a(0.0f);
    a.actor->m_stopAtTarget = 0;
    a.actor->MoveTo(5.0f, 0.0f, 0.0f);
    // Sixty steps of 0.2 cover 12 units and pass x = 5 around the 25th; -1 means HasArrived stayed
    // false after every one of them.
    EXPECT_EQ(a.WalkUntilArrived(60), -1);
    EXPECT_NEAR(a.entity.GetPosition().x, 12.0f, 1e-3f);
}

namespace {
// A level of static boxes and an entity whose body is a gravity-free character controller driven by an
// actor: the actor's gravity is the only one.
class ActorScene : public ::testing::Test {
protected:
    qzPhysicsWorld world{qzVec3(0.0f, -32.0f, 0.0f)};
    // Members are destroyed in reverse order, so the blocks go before the world they were made in.
    std::vector<std::unique_ptr<qzPhysicsComponent>> level;
    qzEntity entity{nullptr, nullptr};
    qzPhysicsCharacter* character = nullptr;
    qzActorComponent* actor = nullptr;

    void SetUp() override {
        Block(-20.0f, 20.0f, -1.0f, 0.0f);
        // The position is that of the lower edge and the next vector holds half extents, so the
        // body is 0.8 wide and 1.6 high. The 0.0f keeps the world's -32 from adding to the actor's
        // own gravity.
        character = qzPhysicsUtils::CreateCharacter(&world, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(0.4f, 0.8f, 0.0f),
                                                    &entity, 0.0f, 0, true);
        character->SetFilter(0x1000, kLevel);
        entity.AttachPhysics(character);
        actor = new qzActorComponent(&entity, nullptr);
        entity.AddComponent(actor, true);
        actor->m_controller = character;
        // Settle from the placement gap onto the ground.
        character->SetVelocity(0.0f, -1.0f, 0.0f);
        Run(5);
    }

    void Block(float left, float right, float bottom, float top) {
        const qzVec3 half(0.5f * (right - left), 0.5f * (top - bottom), 0.0f);
        level.emplace_back(qzPhysicsUtils::CreateBox(&world, half, qzVec3(left + half.x, bottom + half.y, 0.0f),
                                                     nullptr, 1.0f, kLevel, true));
    }

    // 0.8 is the half height given in SetUp; the two must change together.
    float Bottom() const { return character->GetPosition().y - 0.8f; }

    // Entity first (the actor hands its step to the controller), then the physics step that makes it.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            entity.Update(kDt);
            world.Update(kDt);
        }
    }
};
}  // namespace

TEST_F(ActorScene, WalksThroughTheControllerAndStaysWhereItArrived) {
    actor->MoveTo(5.0f, 0.0f, 0.0f);
    Run(1);
    EXPECT_NEAR(character->GetPosition().x, 0.2f, 1e-4f);
    EXPECT_EQ(character->GetVelocity().x, 0.0f) << "the walk went into the controller's lasting velocity";
    // One of the 25 frames for 5 units has run, so about 24 remain. The limit of 30 ends the loop
    // if the actor never arrives.
    for (int i = 0; i < 30 && !actor->HasArrived(); ++i) {
        Run(1);
        EXPECT_TRUE(character->IsGrounded()) << "frame " << i;
    }
    EXPECT_TRUE(actor->HasArrived());
    EXPECT_NEAR(character->GetPosition().x, 5.0f, 1e-4f);
    EXPECT_NEAR(Bottom(), 0.0f, 0.01f);
    Run(30);
    EXPECT_NEAR(character->GetPosition().x, 5.0f, 1e-4f) << "the body kept moving after the actor arrived";
    EXPECT_EQ(entity.m_transform.m_position.x, character->GetPosition().x);
}

TEST_F(ActorScene, AWallStopsTheWalkAndTheActorKeepsTrying) {
    Block(3.0f, 4.0f, 0.0f, 2.0f);
    actor->MoveTo(5.0f, 0.0f, 0.0f);
    // A free walk would arrive after 25 frames, so 60 leave ample time to show that the wall
    // holds.
    Run(60);
    EXPECT_FALSE(actor->HasArrived());
    EXPECT_NEAR(character->GetPosition().x, 3.0f - 0.4f, 0.01f) << "walked through the wall";
    EXPECT_NEAR(Bottom(), 0.0f, 0.01f);
}

TEST_F(ActorScene, AJumpReachesATargetOnALedge) {
    Block(6.0f, 12.0f, 0.0f, 1.0f);
    actor->MoveTo(9.0f, 1.0f, 0.0f);
    // Must follow MoveTo, which clears the y velocity. The jump peaks after about 19 frames,
    // crosses the ledge's edge well above its top and comes down to y = 1 after about 34 frames,
    // near x = 6.8. The walk then goes on to 9.
    actor->m_velocity.y = 20.0f;
    float highest = 0.0f;
    for (int i = 0; i < 90 && !actor->HasArrived(); ++i) {
        Run(1);
        highest = std::max(highest, Bottom());
    }
    ASSERT_TRUE(actor->HasArrived());
    EXPECT_NEAR(highest, 20.0f * 20.0f / 128.0f, 0.1f) << "apex of 20 units per second under -64";
    EXPECT_TRUE(character->IsGrounded());
    EXPECT_NEAR(character->GetPosition().x, 9.0f, 1e-4f);
    EXPECT_NEAR(Bottom(), 1.0f, 0.01f) << "not standing on the ledge";
    // Standing leaves one frame of gravity in the velocity, -64 / 60 or about -1.07; a larger fall
    // speed would mean that it was still adding up.
    EXPECT_NEAR(actor->m_velocity.y, -64.0f * kDt, 1e-4f) << "the fall went on after landing";
}

TEST_F(ActorScene, AControllerOfAnotherTypeMovesNothing) {
    // A plain box component, not a qzPhysicsCharacter. The character stays attached to the entity,
    // so both bodies are checked for movement.
    std::unique_ptr<qzPhysicsComponent> box(
        qzPhysicsUtils::CreateBox(&world, qzVec3(0.5f, 0.5f, 0.0f), qzVec3(-5.0f, 0.0f, 0.0f), nullptr, 0.0f, 0, false));
    actor->m_controller = box.get();
    const qzVec3 start = character->GetPosition(), boxStart = box->GetPosition();
    actor->MoveTo(5.0f, 0.0f, 0.0f);
    Run(10);
    EXPECT_EQ(character->GetPosition(), start);
    EXPECT_EQ(box->GetPosition(), boxStart);
}
