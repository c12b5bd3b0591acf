/*
 * Pins down how the boomerang changes direction at each bounce and how that direction becomes
 * speed. Some tests call Rebound directly with chosen contacts, with no updates between, so the
 * direction and the bounce count can be checked exactly. Others let it fly in a walled room and
 * read the physics body, whose velocity is the direction times 16. The remaining checks cover
 * disarming, after which walls no longer matter, and what its own attack carries.
 */
#include "bosses/KestrinBoomerang.h"

#include <gtest/gtest.h>

#include <vector>

#include "bosses/BossFixture.h"
#include "fixture/qzKestrinBanks.h"
#include "combat/CombatShape.h"
#include "qzPhysicsComponent.h"

namespace kestrin_boomerang_test {

using Boomerang = KestrinBoomerang;

// A room: floor top at y 0, ceiling bottom at y 24, walls' inner faces at x -16 and x 16.
constexpr float kFloor = 0.0f, kCeiling = 24.0f, kLeftWall = -16.0f, kRightWall = 16.0f;

class KestrinBoomerangTest : public BossFixture {
protected:
    // The walls and the ceiling are thick solids that overlap at the corners, leaving no gap for a
    // boomerang to slip through.
    void SetUp() override {
        BossFixture::SetUp();
        WriteBank(fixture::kKestrinBank, fixture::KestrinRecipe());
        LoadLevel({}, {enemy_fixture::Solid(-60, -4, 60, kFloor), enemy_fixture::Solid(-60, kCeiling, 60, kCeiling + 4),
                       enemy_fixture::Solid(-60, -4, kLeftWall, kCeiling + 4),
                       enemy_fixture::Solid(kRightWall, -4, 60, kCeiling + 4)});
    }
    Boomerang* Throw(const qzVec3& at, const qzVec3& direction, bool steep) {
        auto* boomerang = new Boomerang(m_env.get(), at, direction, steep);
        qzEntity::AddChildFront(m_env->GetRootEntity(), boomerang);
        return boomerang;
    }
};

// Each row throws a new boomerang, so its bounce count starts from zero, and then feeds it
// contacts one at a time. The count matters because the same contact gives different results early
// and late in a flight.
TEST_F(KestrinBoomerangTest, EachBounceReshapesTheFlightByItsCountAndTheThrow) {
    constexpr uint8_t kWallR = kTouching_Right, kWallL = kTouching_Left, kUp = kTouching_Up, kDown = kTouching_Down;
    struct Step {
        uint8_t touching;
        float x, y;  // the direction after the step
    };
    // In the flat row the first wall turns y -0.1 into 1.1. Floor and ceiling then only flip y
    // until the fourth bounce, where x drops to 0.5; the fifth gives 1.0 and the sixth 0.5 again.
    // In the steep row the floor turns -0.9 into 0.45, and the walls then set the climb to 1.0,
    // 0.5 and 1.0. In the level row a floor or ceiling met with y 0 is no bounce, so the wall
    // after them still counts as the first.
    const struct {
        const char* what;
        qzVec3 dir;
        bool steep;
        std::vector<Step> steps;
    } rows[] = {
        {"a flat throw climbs off its first wall, then its speed alternates from the fourth bounce",
         qzVec3(1.5f, -0.1f, 0.0f), false,
         {{kWallR, -1.5f, 1.1f}, {kUp, -1.5f, -1.1f}, {kDown, -1.5f, 1.1f}, {kUp, -0.5f, -1.1f}, {kDown, -1.0f, 1.1f},
          {kUp, -0.5f, -1.1f}, {kWallL, 0.5f, -1.1f}}},
        {"a steep throw rebounds half as steep off the floor, then its climb alternates at the walls",
         qzVec3(1.0f, -0.9f, 0.0f), true,
         {{kDown, 1.0f, 0.45f}, {kWallR, -1.0f, 1.0f}, {kWallL, 1.0f, 0.5f}, {kWallR, -1.0f, 1.0f}, {kUp, -1.0f, -1.0f}}},
        {"a level throw climbs straight up off its first wall", qzVec3(1.0f, 0.0f, 0.0f), false,
         {{kDown, 1.0f, 0.0f}, {kUp, 1.0f, 0.0f}, {kWallR, -1.0f, 1.0f}}},
        {"a side it does not move toward is no wall", qzVec3(1.5f, -0.1f, 0.0f), false, {{kWallL, 1.5f, -0.1f}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Boomerang* boomerang = Throw(qzVec3(0.0f, 8.0f, 0.0f), row.dir, row.steep);
        for (size_t i = 0; i < row.steps.size(); ++i) {
            boomerang->Rebound(row.steps[i].touching, false, false);
            EXPECT_FLOAT_EQ(boomerang->m_dir.x, row.steps[i].x) << "step " << i;
            EXPECT_FLOAT_EQ(boomerang->m_dir.y, row.steps[i].y) << "step " << i;
        }
        boomerang->Kill();
    }
}

TEST_F(KestrinBoomerangTest, TheViewBandsTurnItLikeAFloorAndASideAndAFloorInOneUpdateBothCount) {
    Boomerang* boomerang = Throw(qzVec3(0.0f, 8.0f, 0.0f), qzVec3(1.0f, -0.9f, 0.0f), true);
    // The second argument is the top band and the third the bottom one. The throw is descending,
    // so the top band leaves it alone.
    boomerang->Rebound(0, true, false);
    EXPECT_FLOAT_EQ(boomerang->m_dir.y, -0.9f) << "the top band only turns it when it climbs";
    boomerang->Rebound(0, false, true);
    EXPECT_FLOAT_EQ(boomerang->m_dir.y, 0.45f);
    // The side runs first, so a flat throw's floor rule sees its third bounce and halves the speed.
    boomerang->m_steep = false;
    // Starting from two bounces, the side flips x to -1 and makes the count three. The floor then
    // sees three, cuts x to -0.5 and flips y to 1, ending at four. Were the floor handled first,
    // it would see two and leave x at full size.
    boomerang->m_bounces = 2;
    boomerang->m_dir = qzVec3(1.0f, -1.0f, 0.0f);
    boomerang->Rebound(kTouching_Right | kTouching_Down, false, false);
    EXPECT_FLOAT_EQ(boomerang->m_dir.x, -0.5f);
    EXPECT_FLOAT_EQ(boomerang->m_dir.y, 1.0f);
    EXPECT_EQ(boomerang->m_bounces, 4);
}

TEST_F(KestrinBoomerangTest, AFlatThrowFliesAtTwentyFourAndClimbsOffTheWallItMeets) {
    // Centres the view on the room, whose height runs from 0 to 24.
    PlaceCamera(qzVec3(0.0f, 12.0f, 0.0f));
    Boomerang* boomerang = Throw(qzVec3(6.0f, 8.0f, 0.0f), qzVec3(1.5f, -0.1f, 0.0f), false);
    Frames(2);
    // 1.5 times 16 is 24, and -0.1 times 16 is -1.6.
    EXPECT_FLOAT_EQ(boomerang->m_pBody->GetLinearVelocity().x, 24.0f);
    EXPECT_FLOAT_EQ(boomerang->m_pBody->GetLinearVelocity().y, -1.6f);
    ASSERT_TRUE(RunUntil([&] { return boomerang->m_bounces > 0; }, 60));
    EXPECT_FLOAT_EQ(boomerang->m_dir.y, 1.1f);
    // The direction changes in the update that meets the wall; the body's velocity is read one
    // update later, when it must follow: -1.5 and 1.1 give -24 and 17.6.
    Frames(1);
    EXPECT_FLOAT_EQ(boomerang->m_pBody->GetLinearVelocity().x, -24.0f);
    EXPECT_FLOAT_EQ(boomerang->m_pBody->GetLinearVelocity().y, 17.6f);
    EXPECT_LT(boomerang->GetPosition().x, kRightWall);
}

TEST_F(KestrinBoomerangTest, ADisarmedBoomerangStopsHurtingAndFliesStraightThroughTheWall) {
    PlaceCamera(qzVec3(0.0f, 12.0f, 0.0f));
    Boomerang* boomerang = Throw(qzVec3(6.0f, 8.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f), false);
    Frames(2);
    boomerang->Disarm();
    Frames(1);
    EXPECT_EQ(boomerang->GetState(), Boomerang::kStateDisarmed);
    EXPECT_EQ(boomerang->m_combat.m_pAttackShape->m_bActive, 0);
    // Eighty updates at 16 units a second cover about 21 units, which from x 6 ends well inside
    // the right wall's solid.
    Frames(80);
    EXPECT_GT(boomerang->GetPosition().x, kRightWall + 4.0f) << "nothing stops it";
    EXPECT_FLOAT_EQ(boomerang->m_pBody->GetLinearVelocity().x, 16.0f);
    // Passing into the wall must not count as a bounce either.
    EXPECT_EQ(boomerang->m_bounces, 0);
}

TEST_F(KestrinBoomerangTest, ItHurtsHeroesAndNoAttackHurtsIt) {
    Boomerang* boomerang = Throw(qzVec3(0.0f, 8.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f), false);
    HitInfo sword;
    sword.desc.damage = 5.0f;
    sword.desc.attackKind = 2;
    // Response 0 means the sword hit has no effect on it.
    EXPECT_EQ(boomerang->GetHitResponse(sword), 0u);
    const HitDesc& attack = boomerang->m_combat.GetAttackHitInfo().desc;
    EXPECT_FLOAT_EQ(attack.damage, 1.0f);
    EXPECT_FLOAT_EQ(attack.force, 10.0f);
    EXPECT_FLOAT_EQ(attack.rehitTime, 0.5f);
    EXPECT_EQ(boomerang->m_combat.GetAttackMask(), 13u);
}

}  // namespace kestrin_boomerang_test
