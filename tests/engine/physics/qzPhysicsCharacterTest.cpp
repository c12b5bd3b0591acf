/*
 * Drives character boxes through small levels of static blocks and checks where the world updates
 * leave them: falling, landing, stepping up, jumping, riding and being pushed. A typical test
 * builds its blocks and characters, lets them settle for a few frames, sets a velocity and runs
 * the world. Gravity is -32 and a step lasts 1/60 second, from which most expected numbers follow.
 * Characters are local to each test, so they are destroyed before the fixture's blocks and world.
 */
#include "qzPhysicsCharacter.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <memory>
#include <vector>

#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"

namespace qz_physics_character_test {

namespace {
constexpr float kDt = 1.0f / 60.0f;
constexpr uint32_t kLevel = 0x1;
constexpr uint32_t kCharacterBox = 0x1000;

// A level of static boxes with a character standing on the ground (top at y = 0).
class CharacterScene : public ::testing::Test {
protected:
    qzPhysicsWorld world{qzVec3(0.0f, -32.0f, 0.0f)};
    // Declared after world so that the blocks are destroyed before it.
    std::vector<std::unique_ptr<qzPhysicsComponent>> level;

    qzPhysicsComponent* Block(float left, float right, float bottom, float top, uint32_t category = kLevel) {
        // Turns edges into half size and centre: Block(2, 6, 0, 3) gives half (2, 1.5) and centre
        // (4, 1.5).
        const qzVec3 half(0.5f * (right - left), 0.5f * (top - bottom), 0.0f);
        level.emplace_back(qzPhysicsUtils::CreateBox(&world, half, qzVec3(left + half.x, bottom + half.y, 0.0f),
                                                     nullptr, 1.0f, category, true));
        return level.back().get();
    }

    // Takes the height of the lower edge, while GetPosition answers the centre. The default mask
    // admits just the level; a test whose characters should meet adds kCharacterBox to it.
    std::unique_ptr<qzPhysicsCharacter> Character(float x, float bottom, float hx = 0.4f, float hy = 0.8f,
                                                  uint32_t mask = kLevel) {
        std::unique_ptr<qzPhysicsCharacter> c(qzPhysicsUtils::CreateCharacter(
            &world, qzVec3(x, bottom, 0.0f), qzVec3(hx, hy, 0.0f), nullptr, 1.0f, 0, true));
        c->SetFilter(kCharacterBox, mask);
        return c;
    }

    // Holds for the default half height of 0.8 and for no other.
    static float Bottom(qzPhysicsCharacter& c) { return c.GetPosition().y - 0.8f; }

    void Run(int frames) {
        for (int i = 0; i < frames; ++i) world.Update(kDt);
    }
};

TEST_F(CharacterScene, OneFallingStepMovesByTheHalfStepVelocity) {
    auto c = Character(0.0f, 10.0f);
    const float y = c->GetPosition().y;
    // One step of gravity takes the velocity from 0 to -32 / 60 = -0.53333. The move uses the mean
    // of the two, -0.26667, times 1/60, which is -0.0044444. GetStepDelta answers it before the
    // step runs.
    EXPECT_NEAR(c->GetStepDelta().y, -0.0044444f, 1e-6f);
    Run(1);
    EXPECT_NEAR(c->m_move.y, -0.0044444f, 1e-6f);
    EXPECT_NEAR(c->GetVelocity().y, -0.53333f, 1e-5f);
    EXPECT_NEAR(c->GetPosition().y - y, -0.0044444f, 1e-5f);
    EXPECT_NEAR(c->m_moved.y, -0.0044444f, 1e-5f);
    EXPECT_FALSE(c->IsGrounded());
}

TEST_F(CharacterScene, LandsAndStaysGrounded) {
    Block(-10.0f, 10.0f, -1.0f, 0.0f);
    auto c = Character(0.0f, 0.5f);
    Run(60);
    EXPECT_TRUE(c->IsGrounded());
    EXPECT_EQ(c->GetVelocity().y, 0.0f);
    EXPECT_NEAR(Bottom(*c), 0.0f, 0.01f);
    const float y = c->GetPosition().y;
    Run(30);
    EXPECT_TRUE(c->IsGrounded());
    EXPECT_NEAR(c->GetPosition().y, y, 1e-4f);
}

TEST_F(CharacterScene, ClimbsALowStepAndIsBlockedByAHighOne) {
    struct Case {
        float step;
        bool climbs;
    };
    for (const Case& k : {Case{0.15f, true}, Case{0.25f, false}}) {
        SCOPED_TRACE(k.step);
        // The character of the previous pass is already gone here, so the old blocks can be
        // dropped and the next step height starts from an empty level.
        level.clear();
        Block(-10.0f, 2.0f, -1.0f, 0.0f);
        Block(2.0f, 10.0f, -1.0f, k.step);
        auto c = Character(0.0f, 0.0f);
        Run(5);
        ASSERT_TRUE(c->IsGrounded());
        c->SetVelocity(3.0f, 0.0f, 0.0f);
        // Sixty frames at 3 units per second cover 3 units, enough to pass x = 2.5 if the step is
        // climbed. If it is not, the right edge stops at x = 2.
        Run(60);
        if (k.climbs) {
            EXPECT_GT(c->GetPosition().x, 2.5f);
            EXPECT_NEAR(Bottom(*c), k.step, 0.01f);
            EXPECT_TRUE(c->IsGrounded());
        } else {
            EXPECT_NEAR(c->GetPosition().x + 0.4f, 2.0f, 0.01f);
            EXPECT_NEAR(Bottom(*c), 0.0f, 0.01f);
            EXPECT_TRUE(c->IsTouchingX(1.0f));
        }
    }
}

TEST_F(CharacterScene, JumpReachesItsHeight) {
    Block(-10.0f, 10.0f, -1.0f, 0.0f);
    auto c = Character(0.0f, 0.0f);
    Run(5);
    ASSERT_TRUE(c->IsGrounded());
    const float start = c->GetPosition().y;
    // v0 = 16 under g = -32 rises 16^2 / 64 = 4.
    c->SetVelocity(0.0f, 16.0f, 0.0f);
    float peak = start;
    // The peak comes after 16 / 32 = 0.5 seconds, or 30 frames, and the landing after about 60, so
    // 90 frames cover both.
    for (int i = 0; i < 90; ++i) {
        world.Update(kDt);
        peak = std::max(peak, c->GetPosition().y);
    }
    // The tolerance is this tight because half-step velocities land on the true parabola at each
    // frame. Moving by the end velocity of each step would lose about 0.13 units of height by
    // frame 30.
    EXPECT_NEAR(peak - start, 4.0f, 0.002f);
    EXPECT_LE(peak - start, 4.0f + 1e-4f);
    EXPECT_TRUE(c->IsGrounded());
}

TEST_F(CharacterScene, CeilingStopsTheRise) {
    Block(-10.0f, 10.0f, -1.0f, 0.0f);
    Block(-10.0f, 10.0f, 2.0f, 3.0f);
    auto c = Character(0.0f, 0.0f);
    c->m_carriable = 1;
    Run(5);
    c->SetVelocity(0.0f, 16.0f, 0.0f);
    float peak = 0.0f;
    bool hitCeiling = false;
    for (int i = 0; i < 30; ++i) {
        world.Update(kDt);
        // Tracks the top edge, which starts near 1.6 and has just 0.4 units of room, where a free
        // jump would rise 4.
        peak = std::max(peak, c->GetPosition().y + 0.8f);
        // Remembered across frames, since the character falls away from the ceiling again before
        // the loop ends.
        hitCeiling = hitCeiling || c->IsTouchingY(1.0f);
    }
    EXPECT_TRUE(hitCeiling);
    EXPECT_LE(peak, 2.0f);
    EXPECT_GT(peak, 1.99f);
}

TEST_F(CharacterScene, WalkingOffALedgeFallsFromIt) {
    Block(-10.0f, 1.0f, -1.0f, 0.0f);
    Block(1.0f, 10.0f, -3.0f, -2.0f);
    auto c = Character(0.5f, 0.0f);
    Run(5);
    // At 0.1 units per frame the trailing edge passes the ledge at x = 1 after about 9 frames,
    // when the centre is at 1.4.
    c->SetVelocity(6.0f, 0.0f, 0.0f);
    bool leftGround = false;
    for (int i = 0; i < 30 && !leftGround; ++i) {
        world.Update(kDt);
        leftGround = !c->IsGrounded();
    }
    ASSERT_TRUE(leftGround);
    // The drop is deeper than the snap-down: only the own move lowered the character.
    EXPECT_GT(Bottom(*c), -0.05f);
    // The walk goes on during the fall and ends near x = 7.5, still above the lower block, which
    // reaches to 10.
    Run(60);
    EXPECT_NEAR(Bottom(*c), -2.0f, 0.01f);
}

TEST_F(CharacterScene, PassFromBelowPlatformLetsARisingCharacterThroughAndHoldsAFallingOne) {
    Block(-10.0f, 10.0f, -1.0f, 0.0f);
    // Category 0x2 makes this a platform that can be passed from below; a kLevel block here would
    // act as a ceiling. The jump lifts the lower edge to about 4, well above the top at 2.2, so
    // the character comes down onto it.
    Block(-2.0f, 2.0f, 2.0f, 2.2f, 0x2);
    auto c = Character(0.0f, 0.0f, 0.4f, 0.8f, kLevel | 0x2);
    Run(5);
    c->SetVelocity(0.0f, 16.0f, 0.0f);
    Run(120);
    EXPECT_NEAR(Bottom(*c), 2.2f, 0.01f);
    EXPECT_TRUE(c->IsGrounded());
}

TEST_F(CharacterScene, CarrierCarriesARiderOnItsTop) {
    // A mask of 0 and no gravity leave the carrier moving by its velocity alone. The rider's mask
    // admits characters but not the level, so the carrier is the only thing that can hold it up.
    auto carrier = Character(0.0f, 0.0f, 1.0f, 0.25f, 0);
    carrier->m_gravity = qzVec3();
    carrier->m_carrier = 1;
    auto rider = Character(0.0f, 1.0f, 0.4f, 0.8f, kCharacterBox);
    rider->m_carriable = 1;
    const float carrierTop = carrier->GetPosition().y + 0.25f;
    Run(30);
    ASSERT_TRUE(rider->IsGrounded());
    EXPECT_NEAR(Bottom(*rider), carrierTop, 0.01f);
    const float riderX = rider->GetPosition().x;
    const float carrierX = carrier->GetPosition().x;
    carrier->SetVelocity(6.0f, 0.0f, 0.0f);
    Run(30);
    EXPECT_NEAR(carrier->GetPosition().x - carrierX, 3.0f, 1e-4f);
    // The rider has no sideways velocity of its own, so all 3 units (6 per second for half a
    // second) come from the carrier.
    EXPECT_NEAR(rider->GetPosition().x - riderX, 3.0f, 1e-3f);
    EXPECT_TRUE(rider->IsGrounded());
}

TEST_F(CharacterScene, CarrierPushesASideRiderByWhatIsLeftOfItsMove) {
    Block(-10.0f, 10.0f, -1.0f, 0.0f);
    struct Case {
        float gap;
        float push;  // the core gap closes to Box2D's target separation (0.005) before the push starts
    };
    // The carrier moves 6 / 60 = 0.1 units in the frame and spends part of it closing the gap down
    // to 0.005. With a gap of 0.055 that takes 0.05 and leaves a push of 0.05; with 0.08 it takes
    // 0.075 and leaves 0.025.
    for (const Case& k : {Case{0.005f, 0.1f}, Case{0.055f, 0.05f}, Case{0.08f, 0.025f}}) {
        SCOPED_TRACE(k.gap);
        auto carrier = Character(0.0f, 0.0f, 0.5f, 1.0f, 0);
        carrier->m_gravity = qzVec3();
        carrier->m_carrier = 1;
        auto rider = Character(0.0f, 0.0f, 0.4f, 0.3f, kLevel | kCharacterBox);
        rider->m_carriable = 1;
        rider->SetPosition(qzVec3(0.5f + 0.4f + k.gap, rider->GetPosition().y, 0.0f));
        Run(3);
        ASSERT_TRUE(rider->IsGrounded());
        const float before = rider->GetPosition().x;
        carrier->SetVelocity(6.0f, 0.0f, 0.0f);
        world.Update(kDt);
        EXPECT_NEAR(rider->m_push.x, k.push, 0.002f);
        EXPECT_NEAR(rider->GetPosition().x - before, k.push, 0.002f);
        EXPECT_TRUE(rider->IsTouchingSide(true));
    }
}

TEST_F(CharacterScene, ExtraVelocityAndPendingMoveLastOneStep) {
    Block(-10.0f, 10.0f, -1.0f, 0.0f);
    auto c = Character(0.0f, 0.0f);
    Run(5);
    const float x = c->GetPosition().x;
    c->SetExtraVelocity(6.0f, 0.0f, 0.0f);
    c->m_pendingMove = qzVec3(3.0f, 0.0f, 0.0f);
    // Both values are rates: 6 / 60 = 0.1 and 3 / 60 = 0.05 add up to 0.15. Asking for the delta
    // does not use them up, as the step that follows still moves by the full amount.
    EXPECT_NEAR(c->GetStepDelta().x, 0.15f, 1e-6f);
    Run(1);
    EXPECT_NEAR(c->GetPosition().x - x, 0.15f, 1e-5f);
    // A second step adds nothing, because the first one consumed both values.
    Run(1);
    EXPECT_NEAR(c->GetPosition().x - x, 0.15f, 1e-5f);
    EXPECT_EQ(c->m_pendingMove, qzVec3());
}

TEST_F(CharacterScene, ManagerMovesByPriorityAndCharactersLeaveIt) {
    auto late = std::make_unique<qzPhysicsCharacter>(&world, 5);
    auto early = std::make_unique<qzPhysicsCharacter>(&world, 1);
    EXPECT_EQ(world.GetCharacterManager().GetList(5).GetFirst(), late.get());
    EXPECT_EQ(world.GetCharacterManager().GetList(1).GetFirst(), early.get());
    EXPECT_TRUE(early->IsManaged());
    early->RemoveFromManager();
    EXPECT_FALSE(early->IsManaged());
    // Destroying a character that is still managed must take it out of its list, or the list would
    // keep a dangling pointer.
    late.reset();
    EXPECT_TRUE(world.GetCharacterManager().GetList(5).IsEmpty());
    EXPECT_DEATH(world.GetCharacterManager().Add(early.get(), 8), "character && priority < kMaxPriority");
    early.reset();

    // Two boxes 0.2 apart both move 0.5 to the right in one frame. When the one behind moves first it stops
    // against the other; when the one ahead moves first, both travel the whole way.
    struct Case {
        uint32_t behindPriority, aheadPriority;
        bool behindMadeFirst;
        float behindMoved;
    };
    // The lower priority number moves first, so in {1, 5} the box behind closes the 0.2 gap and
    // stops, while in {5, 1} the way is already free. With equal priorities the box made first
    // moves first.
    const Case cases[] = {{1, 5, true, 0.2f}, {5, 1, true, 0.5f}, {1, 5, false, 0.2f}, {5, 1, false, 0.5f},
                          {3, 3, true, 0.2f}, {3, 3, false, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "behind " << c.behindPriority << ", ahead " << c.aheadPriority
                                          << (c.behindMadeFirst ? ", behind made first" : ""));
        auto make = [&](float x, uint32_t priority) {
            std::unique_ptr<qzPhysicsCharacter> box(qzPhysicsUtils::CreateCharacter(
                &world, qzVec3(x, 0.0f, 0.0f), qzVec3(0.4f, 0.4f, 0.0f), nullptr, 0.0f, priority, true));
            // The boxes collide with each other and nothing else; being free of gravity, they need
            // no floor.
            box->SetFilter(kCharacterBox, kCharacterBox);
            box->SetVelocity(30.0f, 0.0f, 0.0f);
            return box;
        };
        std::unique_ptr<qzPhysicsCharacter> behind, ahead;
        if (c.behindMadeFirst) behind = make(0.0f, c.behindPriority);
        ahead = make(1.0f, c.aheadPriority);
        if (!c.behindMadeFirst) behind = make(0.0f, c.behindPriority);
        Run(1);
        EXPECT_NEAR(ahead->GetPosition().x, 1.5f, 1e-3f);
        EXPECT_NEAR(behind->GetPosition().x, c.behindMoved, 0.01f);
    }
}

TEST(qzPhysicsCharacter, IsTypeAnswersForTheComponentToo) {
    // Type queries need no world, so nullptr will do here.
    qzPhysicsCharacter c(nullptr, 0);
    EXPECT_TRUE(c.IsType(qzPhysicsCharacter::StaticTypeId()));
    EXPECT_TRUE(c.IsType(qzPhysicsComponent::StaticTypeId()));
    EXPECT_FALSE(c.IsType(0));
    qzPhysicsComponent plain;
    EXPECT_FALSE(plain.IsType(qzPhysicsCharacter::StaticTypeId()));
}
}  // namespace

}  // namespace qz_physics_character_test

namespace qz_physics_character_test {

// A character pressing into a wall as it lands on the floor beside it stands on the floor and touches the wall,
// whichever of the two the world lists first.
TEST_F(CharacterScene, LandingAgainstAWallWhilePushingIntoItStands) {
    for (bool wallFirst : {true, false}) {
        SCOPED_TRACE(wallFirst ? "wall first" : "floor first");
        level.clear();
        // Creating the wall before or after the floor sets the order in which the world lists
        // them, and the result must not depend on it.
        if (wallFirst) Block(2.0f, 6.0f, 0.0f, 3.0f);
        Block(-10.0f, 10.0f, -1.0f, 0.0f);
        if (!wallFirst) Block(2.0f, 6.0f, 0.0f, 3.0f);
        auto c = Character(1.0f, 2.0f);
        for (int i = 0; i < 90; ++i) {
            // Renews the push into the wall each frame but hands back the current y velocity, so
            // that the fall keeps building up. The right edge meets the wall after about 12 frames
            // and the floor follows after about 21, so the character lands while already pressed
            // against the wall.
            c->SetVelocity(3.0f, c->GetVelocity().y, 0.0f);
            Run(1);
        }
        EXPECT_NEAR(c->GetPosition().x + 0.4f, 2.0f, 0.01f) << "against the wall";
        EXPECT_NEAR(Bottom(*c), 0.0f, 0.01f) << "on the floor";
        EXPECT_TRUE(c->IsGrounded());
        EXPECT_TRUE(c->IsTouchingX(1.0f));
        EXPECT_EQ(c->GetVelocity().y, 0.0f) << "landed";
    }
}

}  // namespace qz_physics_character_test
