#include "enemies/ScienceBarrel.h"

#include <gtest/gtest.h>

#include <vector>

#include "combat/Debris.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzTowerLabBanks.h"
#include "player/Player.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace science_barrel_test {

using enemy_fixture::Solid;

class ScienceBarrelTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kScienceBarrelBank, fixture::ScienceBarrelBank());
    }
    // A barrel on a node at x 0 (it stands 2.4 left of it), with the named points given; its point's value A
    // is set first when asked.
    ScienceBarrel* Place(std::vector<fixture::LevelPropertyDesc> keys, std::vector<fixture::LevelNodeDesc> named = {},
                         float valueA = 0.0f) {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_SCIENCE_BARREL, 0.0f, 1.0f, keys)}, {Solid(-60, -4, 60, -2)}, named);
        for (const qzListNode<qzSpawnPoint>* node = m_env->m_pSpawnManager->GetPoints().GetHead(); node; node = node->next) {
            if (node->owner->m_objectType == OBJECTTYPE_SCIENCE_BARREL) node->owner->m_objectValues[0] = valueA;
        }
        Frames(1);
        std::vector<ScienceBarrel*> barrels = Objects<ScienceBarrel>(OBJECTTYPE_SCIENCE_BARREL);
        return barrels.empty() ? nullptr : barrels[0];
    }
    static HitInfo Blast(int32_t kind) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        return hit;
    }
    size_t CoverPieces() const {
        size_t count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { count += dynamic_cast<Debris*>(child) ? 1 : 0; });
        return count;
    }
    static qzSpawnPoint* PointOf(ScienceBarrel* barrel) { return barrel->m_spawnPoint; }
};

// Only explosions reach the cover (its defence team is 4 alone), never kind 2; three hits break it, the second
// showing the deeper cracks; the point remembers, and a barrel made again on it is open with no cover or debris.
TEST_F(ScienceBarrelTest, ThreeExplosionHitsBreakTheCoverForGood) {
    ScienceBarrel* barrel = Place({});
    ASSERT_NE(barrel, nullptr);
    EXPECT_EQ(barrel->m_combatCore.GetDefenseMask(), 4u);
    HitInfo kindTwo = Blast(2);
    EXPECT_EQ(barrel->m_combatCore.ReceiveHit(0, kindTwo), 0u);
    const char* looks[] = {"coverDamage1", "coverDamage2"};
    for (const char* look : looks) {
        HitInfo blast = Blast(1);
        barrel->m_combatCore.ReceiveHit(0, blast);
        Frames(8);
        EXPECT_TRUE(barrel->m_pCoverAnim->IsSequence(look)) << look;
        EXPECT_FALSE(barrel->IsOpen());
    }
    HitInfo last = Blast(1);
    barrel->m_combatCore.ReceiveHit(0, last);
    EXPECT_TRUE(barrel->IsOpen());
    EXPECT_FALSE(barrel->m_pCoverAnim->m_visible);
    EXPECT_FLOAT_EQ(PointOf(barrel)->m_objectValues[0], 1.0f);
    HitInfo more = Blast(1);
    EXPECT_EQ(barrel->m_combatCore.ReceiveHit(0, more), 0u) << "an open barrel takes no more hits";

    barrel = Place({}, {}, 1.0f);
    ASSERT_NE(barrel, nullptr);
    EXPECT_TRUE(barrel->IsOpen());
    EXPECT_FALSE(barrel->m_pCoverAnim->m_visible);
    EXPECT_EQ(CoverPieces(), 0u);
}

// "dir" beats "out"; a target no more than 4.8 to the side is above or below.
TEST_F(ScienceBarrelTest, ItsTargetSetsItsOrientation) {
    const struct {
        std::vector<fixture::LevelPropertyDesc> keys;
        float pointX, pointY;
        uint8_t orientation;
        bool facingLeft;
    } rows[] = {
        {{}, 0.0f, 0.0f, ScienceBarrel::kUp, false},
        {{{"dir", "left"}}, 0.0f, 0.0f, ScienceBarrel::kLeft, true},
        {{{"dir", "right"}}, 0.0f, 0.0f, ScienceBarrel::kRight, false},
        {{{"dir", "down"}}, 0.0f, 0.0f, ScienceBarrel::kDown, false},
        {{{"out", "exit"}, {"dir", "down"}}, 30.0f, 0.0f, ScienceBarrel::kDown, false},
        {{{"out", "exit"}}, 30.0f, 0.0f, ScienceBarrel::kRight, false},
        // The barrel stands at -2.4: 2.4 is exactly 4.8 to its side.
        {{{"out", "exit"}}, 2.4f, -10.0f, ScienceBarrel::kDown, false},
        {{{"out", "exit"}}, 2.5f, -10.0f, ScienceBarrel::kRight, false},
        {{{"dir", "sideways"}}, 0.0f, 0.0f, ScienceBarrel::kUp, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.pointX << " " << int(row.orientation));
        ScienceBarrel* barrel =
            Place(row.keys, {enemy_fixture::Node(0, row.pointX, row.pointY + 0.8f, {}, "exit")});
        ASSERT_NE(barrel, nullptr);
        EXPECT_EQ(barrel->m_orientation, row.orientation);
        EXPECT_EQ(barrel->IsFacingLeft(), row.facingLeft);
    }
}

// The open barrel takes the first hero standing on it in state 0, winds up and at the launch's "shoot" frame
// sends the hero off; a hero in another state is left alone.
TEST_F(ScienceBarrelTest, TheOpenBarrelTakesAnIdleFirstHeroAndLaunchesIt) {
    for (const bool idle : {true, false}) {
        SCOPED_TRACE(idle);
        ScienceBarrel* barrel = Place({{"dir", "up"}}, {}, 1.0f);
        ASSERT_NE(barrel, nullptr);
        const qzVec3 at = barrel->GetPosition();
        const float top = at.y + barrel->m_pBarrelBody->GetHalfExtents().y;
        // The hero (placed by its feet; the stage does not run it) stands on it, pressing down on its top.
        enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(at.x + 0.6f, top + 0.01f, 0.0f));
        hero->m_stateMachine.m_state = idle ? Player::kStateIdle : Player::kStateRun;
        for (int i = 0; i < 3; ++i) {
            hero->GetBody()->m_velocity.y = -1.0f;
            Frames(1);
        }
        if (!idle) {
            EXPECT_NE(hero->m_stateMachine.m_requestedState, ScienceBarrel::kHeroHeldState);
            EXPECT_FLOAT_EQ(barrel->m_launchDelay, 0.0f);
            continue;
        }
        ASSERT_EQ(hero->m_stateMachine.m_requestedState, ScienceBarrel::kHeroHeldState);
        EXPECT_NEAR(hero->GetPosition().x, at.x - 0.05f, 1e-4f);
        EXPECT_FLOAT_EQ(hero->m_walkTarget.y, barrel->m_target.y);
        hero->m_stateMachine.m_state = ScienceBarrel::kHeroHeldState;
        ASSERT_TRUE(RunUntil([&] { return barrel->m_pAnim->IsSequence("launchIntro"); }, 60));
        ASSERT_TRUE(RunUntil([&] { return barrel->m_pAnim->IsSequence("launch"); }, 60));
        ASSERT_TRUE(RunUntil([&] { return barrel->m_hasShot; }, 60));
        EXPECT_EQ(hero->m_stateMachine.m_requestedState, ScienceBarrel::kHeroLaunchedState);
        ASSERT_TRUE(RunUntil([&] { return barrel->m_pAnim->IsSequence("openIdle"); }, 60));
        EXPECT_FALSE(barrel->m_hasShot);
    }
}

}  // namespace science_barrel_test
