// The shadow kid: its facing rule, the placed sepia kid's flight, the target tests and the fall out of the view.
#include "enemies/ShadowKid.h"

#include <gtest/gtest.h>

#include <cmath>

#include "enemies/EnemyFixture.h"
#include "fixture/qzTowerHubBanks.h"
#include "media/PaletteAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "tables/ObjectType.h"

namespace shadow_kid_test {
using enemy_fixture::Solid;

// Kids come about in two ways: Make builds one at any point without a node, and Place lets the
// stage create one from a keyed node over a wide floor, with one frame already run when it is
// returned.
class ShadowKidTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kShadowKidBank, fixture::WriteAnb(fixture::ShadowKidRecipe()));
    }
    ShadowKid* Make(const qzVec3& at, float facingX) {
        auto* kid = new ShadowKid(m_env.get(), nullptr, at, qzVec3(facingX, 1.0f, 1.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), kid);
        return kid;
    }
    // A placed kid standing on the floor at x, with the node's keys.
    ShadowKid* Place(std::vector<fixture::LevelPropertyDesc> keys, float y = 0.8f) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_SHADOW_KID, 0.0f, y, std::move(keys));
        node.spawnKind = 3;
        LoadLevel({node}, {Solid(-40, -2, 40, 0)});
        Frames(1);
        const std::vector<ShadowKid*> kids = Objects<ShadowKid>(OBJECTTYPE_SHADOW_KID);
        return kids.size() == 1 ? kids[0] : nullptr;
    }
};

TEST_F(ShadowKidTest, APositiveFacingXFacesLeftAndALaunchMovesTheWayItFaces) {
    const struct {
        float facingX;
        bool left;
    } rows[] = {{-1.0f, false}, {1.0f, true}, {0.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.facingX);
        ShadowKid* kid = Make(qzVec3(0.0f, 5.0f, 0.0f), row.facingX);
        EXPECT_EQ(kid->IsFacingLeft(), row.left);
        kid->Launch(2.0f);
        const qzVec3 v = kid->GetBody()->GetVelocity();
        // A left-facing kid may get a sideways speed of exactly 0, but a right-facing one must get
        // more than 0. The launch is checked by ranges rather than exact values: with scale 2, at
        // most 8 sideways and 16 to 24 upwards.
        EXPECT_EQ(v.x <= 0.0f, row.left) << v.x;
        EXPECT_LE(std::fabs(v.x), 8.0f) << "the scale leaves x alone";
        EXPECT_GE(v.y, 16.0f);
        EXPECT_LE(v.y, 24.0f);
        const float x = kid->GetPosition().x;
        Frames(5);
        // The second condition covers that zero speed, where a left-facing kid would stay at the
        // same x.
        EXPECT_EQ(kid->GetPosition().x < x, row.left && v.x < 0.0f);
        EXPECT_EQ(kid->GetState(), ShadowKid::kStateLaunched);
    }
}

TEST_F(ShadowKidTest, AFloatingSepiaKidHangsUntilAPlayerComesNearThenFleesAndDrops) {
    ShadowKid* kid = Place({{"SEPIA", "1"}, {"FLOAT", "1"}}, 4.0f);
    ASSERT_NE(kid, nullptr);
    enemy_fixture::FixturePlayer* player = AddPlayer(qzVec3(-20.0f, 0.8f, 0.0f));
    const float hangY = kid->GetPosition().y;
    Frames(30);
    EXPECT_FLOAT_EQ(kid->GetPosition().y, hangY) << "gravity 0";
    EXPECT_EQ(kid->GetState(), ShadowKid::kStateIdle);
    EXPECT_EQ(kid->m_combat.GetAttackMask(), 0u) << "harmless until it runs";
    HitInfo slash;
    EXPECT_EQ(kid->GetHitResponse(slash), 0u);
    // An offset of -6 and -3 puts the player at a squared distance of 45, close enough to wake the
    // kid, whereas the starting place some 20 units away left it hanging for half a second.
    player->SetPosition(kid->GetPosition() + qzVec3(-6.0f, -3.0f, 0.0f));
    Frames(1);
    EXPECT_TRUE(kid->IsFacingRight()) << "away from the player";
    EXPECT_EQ(kid->m_combat.GetAttackMask(), 1u) << "its touch now hurts players";
    // The turn and the live attack show after one frame; the return of gravity, the jump and the
    // cleared collision mask are checked two frames later.
    Frames(2);
    EXPECT_FLOAT_EQ(kid->GetBody()->m_gravity.y, ShadowKid::kGravity);
    EXPECT_EQ(kid->GetState(), ShadowKid::kStateJump);
    EXPECT_EQ(kid->GetBody()->GetMaskBits(), 0u) << "in the air: collision off";
    EXPECT_TRUE(RunUntil([&] { return Objects<ShadowKid>(OBJECTTYPE_SHADOW_KID).empty(); }, 90))
        << "it falls through the floor and out of the view";
}

TEST_F(ShadowKidTest, APlacedKidThatIsNotSepiaStaysIdle) {
    ShadowKid* kid = Place({});
    ASSERT_NE(kid, nullptr);
    // One unit is far nearer than the distance that wakes the floating sepia kid, so a second of
    // idling shows that nearness alone does nothing without the SEPIA key.
    AddPlayer(kid->GetPosition() + qzVec3(1.0f, 0.0f, 0.0f));
    Frames(60);
    EXPECT_EQ(kid->GetState(), ShadowKid::kStateIdle);
    EXPECT_EQ(kid->m_combat.GetAttackMask(), 0u);
    const auto* shimmer = kid->FindComponent<PaletteAnimComponent>();
    ASSERT_NE(shimmer, nullptr);
    EXPECT_EQ(shimmer->m_replacedEntry, 8) << "the shimmer recolours colour slot 8";
}

// Falling, the kid vanishes within a squared distance of 6.4 of its target; running, within 25.6.
TEST_F(ShadowKidTest, TheTargetTestsCompareSquaredDistances) {
    // The rows sit just either side of each limit and would expose a plain distance: a squared 7.0
    // is a distance of about 2.65, which is below 6.4 and would make the kid vanish if distances
    // were compared unsquared.
    const struct {
        int32_t state;
        float distanceSq;
        bool vanishes;
    } rows[] = {{ShadowKid::kStateFall, 6.0f, true},
                {ShadowKid::kStateFall, 7.0f, false},
                {ShadowKid::kStateRun, 25.0f, true},
                {ShadowKid::kStateRun, 26.5f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.state << " at " << row.distanceSq);
        // Reloading clears a kid that survived the row before, which would spoil the emptiness
        // check at the end.
        LoadLevel({}, {Solid(-40, -2, 40, 0)});
        const float y = row.state == ShadowKid::kStateFall ? 10.0f : 0.0f;
        ShadowKid* kid = Make(qzVec3(0.0f, y, 0.0f), 1.0f);
        Frames(1);
        kid->m_target = kid->GetPosition() + qzVec3(std::sqrt(row.distanceSq), 0.0f, 0.0f);
        kid->RequestState(row.state);
        Frames(1);
        EXPECT_EQ(Objects<ShadowKid>(OBJECTTYPE_SHADOW_KID).empty(), row.vanishes);
    }
}

TEST_F(ShadowKidTest, WithoutATargetAWallMakesItJumpThroughTheFloorAndOutOfTheView) {
    LoadLevel({}, {Solid(-40, -2, 40, 0), Solid(4, 0, 6, 10)});
    // A facing x of -1 points the kid right, toward the wall that starts at x 4.
    ShadowKid* kid = Make(qzVec3(0.0f, 0.0f, 0.0f), -1.0f);
    Frames(10);
    ASSERT_TRUE(kid->GetBody()->IsGrounded());
    enemy_fixture::StateTrace& trace = Trace(kid);
    kid->RequestState(ShadowKid::kStateRun);
    ASSERT_TRUE(RunUntil([&] { return kid->GetState() == ShadowKid::kStateJump; }, 120));
    EXPECT_EQ(kid->GetBody()->GetMaskBits(), 0u) << "collision off";
    EXPECT_TRUE(RunUntil([&] { return Objects<ShadowKid>(OBJECTTYPE_SHADOW_KID).empty(); }, 600));
    // The exact list also rules out a second run after the jump: with collision off, the floor
    // cannot stop the fall.
    EXPECT_EQ(trace.states, (std::vector<int32_t>{ShadowKid::kStateIdle, ShadowKid::kStateRun, ShadowKid::kStateJump, ShadowKid::kStateFall}));
}

}  // namespace shadow_kid_test
