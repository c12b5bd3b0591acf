/*
 * Follows a jouster from noticing a player to its end: it backs up, charges, breaks at a wall and
 * leaves debris. Place loads a level with one jouster and some solids and lets it settle before a
 * test measures from its position. Players are added afterwards, because their places are taken
 * from the settled jouster. The last test skips the fight and calls OnKilled directly to compare
 * two kinds of death.
 */
#include "enemies/Jouster.h"

#include <gtest/gtest.h>

#include <vector>

#include "combat/Debris.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace jouster_test {

using enemy_fixture::Solid;

class JousterTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoJousterBank, fixture::WriteAnb(fixture::DemoJousterBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    Jouster* Place(std::vector<fixture::LevelPropertyDesc> keys = {},
                   const std::vector<fixture::LevelRectDesc>& solids = {Solid(-60, -2, 60, 0)}) {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_JOUSTER, 0.0f, 0.0f, std::move(keys))}, solids);
        Frames(30);  // settled on the floor
        // at(0) throws when the level has no jouster, so callers get a usable pointer without a
        // null check.
        return Objects<Jouster>(OBJECTTYPE_JOUSTER).at(0);
    }
    int DebrisCount() const {
        int count = 0;
        // Looks only at direct children of the root, so debris hung under another entity would not
        // be counted.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { count += dynamic_cast<Debris*>(child) ? 1 : 0; });
        return count;
    }
};

TEST_F(JousterTest, ChargeRangeKeepsSixteenForZeroAndIsHeldWithinOneToThirtyTwo) {
    struct Case {
        const char* value;
        float range;
    };
    // Zero means "not set" and keeps 16; it is not raised to 1 as 0.5 is.
    for (const Case& c : {Case{"0", 16.0f}, Case{"0.5", 1.0f}, Case{"40", 32.0f}, Case{"8", 8.0f}}) {
        EXPECT_FLOAT_EQ(Place({{"CHARGE_MAX_X", c.value}})->m_chargeRange, c.range) << c.value;
    }
}

TEST_F(JousterTest, OnlyAPlayerInFrontWithinRangeAndHeightStartsTheCharge) {
    struct Case {
        float dx, dy;
        bool charges;
    };
    // The limits themselves still charge: 1 and 16 ahead, 0.5 below and 5 above. The jouster faces
    // right, so -3 is behind it.
    const Case cases[] = {
        {-3.0f, 0.0f, false}, {0.9f, 0.0f, false}, {1.0f, 0.0f, true},  {16.0f, 0.0f, true}, {16.5f, 0.0f, false},
        {3.0f, -0.6f, false}, {3.0f, -0.5f, true}, {3.0f, 5.0f, true},  {3.0f, 5.1f, false},
    };
    for (const Case& c : cases) {
        // A fresh jouster for each case, since one that has begun to back up would spoil the next
        // row.
        Jouster* jouster = Place();
        const qzVec3 at = jouster->GetPosition();
        // A hero is placed raised onto its feet: put it exactly where the row says.
        const qzVec3 want(at.x + c.dx, at.y + c.dy, 0.0f);
        AddPlayer(want)->SetPosition(want);
        ASSERT_FLOAT_EQ(m_players.back()->GetPosition().y, want.y);
        Frames(2);
        EXPECT_EQ(jouster->GetState() == Jouster::kStateBackUp, c.charges) << c.dx << ", " << c.dy;
    }
}

TEST_F(JousterTest, ItBacksUpChargesIntoTheWallAndBreaksApart) {
    Jouster* jouster = Place({}, {Solid(-60, -2, 60, 0), Solid(20, 0, 22, 10)});
    const float start = jouster->GetPosition().x;
    AddPlayer(qzVec3(start + 5.0f, jouster->GetPosition().y, 0.0f));
    Frames(2);
    ASSERT_EQ(jouster->GetState(), Jouster::kStateBackUp);
    EXPECT_EQ(Plays(Jouster::kSoundBackUp), 1);
    // With the two frames above this makes 26, or 0.43 s, just past the 0.4 s of backing up.
    Frames(24);
    EXPECT_EQ(jouster->GetState(), Jouster::kStateCharge);
    EXPECT_NEAR(jouster->GetPosition().x, start - 0.8f, 0.1f) << "backed up at 2 for 0.4 s";
    // The count caps the wait at 120 frames, so a jouster that misses the wall fails the next
    // check instead of looping for good.
    int frames = 0;
    while (jouster->GetState() == Jouster::kStateCharge && frames++ < 120) Frames(1);
    ASSERT_EQ(jouster->GetState(), Enemy::kStateDying);
    EXPECT_NEAR(jouster->GetPosition().x, 20.0f - 1.2f, 0.3f) << "at the wall";
    EXPECT_EQ(Plays(Jouster::kSoundBreak), 1);
    EXPECT_EQ(DebrisCount(), 1);
    // 0.6333 s are 38 frames: after 36 it is still listed, after 39 it is gone.
    Frames(36);
    EXPECT_TRUE(IsListed(jouster)) << "its pieces stay for 0.6333 s";
    Frames(3);
    EXPECT_FALSE(IsListed(jouster));
    EXPECT_GE(Plays(Jouster::kSoundDeath), 1);
}

TEST_F(JousterTest, KilledByAttackKindTenItVanishesAtOnceWithoutPieces) {
    Jouster* jouster = Place();
    HitInfo hit;
    hit.desc.attackKind = 10;
    hit.desc.damage = 1.0f;
    jouster->OnKilled(hit);
    Frames(1);
    EXPECT_FALSE(IsListed(jouster));
    EXPECT_EQ(DebrisCount(), 0);
    EXPECT_EQ(Plays(Jouster::kSoundBreak), 0);
    Jouster* other = Place();
    HitInfo plain;
    plain.desc.attackKind = 1;
    plain.desc.damage = 1.0f;
    plain.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
    other->OnKilled(plain);
    // Read before a frame runs, so this is the speed OnKilled itself has set, not yet changed by
    // the physics.
    EXPECT_FLOAT_EQ(other->m_pBody->AsCharacter()->m_velocity.x, -2.0f) << "thrown along the hit";
    Frames(1);
    EXPECT_TRUE(IsListed(other));
    EXPECT_EQ(DebrisCount(), 1);
}

}  // namespace jouster_test
