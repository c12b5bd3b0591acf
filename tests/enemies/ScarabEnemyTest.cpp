#include "enemies/ScarabEnemy.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzWorkshopBanks.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace scarab_enemy_test {

using enemy_fixture::Solid;

class ScarabEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        for (const auto& [path, bank] : fixture::WorkshopBanks()) m_folder->Write(path, fixture::WriteAnb(bank));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A beetle on a floor from x -10 to `right` (top 0), in a tall room: a thrown beetle falls a long way before it
    // leaves it.
    ScarabEnemy* Place(uint16_t type, float x, float right = 10.0f, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        LoadLevel({enemy_fixture::Node(type, x, 0.05f, std::move(keys))}, {Solid(-10, -2, right, 0)});
        m_env->m_currentBounds.Set(qzVec3(0.0f, -200.0f, 0.0f), 80.0f, 420.0f, 10.0f);
        Frames(2);
        std::vector<ScarabEnemy*> beetles = Objects<ScarabEnemy>(type);
        return beetles.empty() ? nullptr : beetles[0];
    }
    static HitInfo Hit(int32_t kind, float directionX = 1.0f) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }
};

TEST_F(ScarabEnemyTest, OnlyTheWalkingSpikedBeetleTurnsADownwardThrustAside) {
    ScarabEnemy* spiked = Place(OBJECTTYPE_SPIKEBEETLE_ENEMY, 0.0f);
    ASSERT_NE(spiked, nullptr);
    ASSERT_EQ(spiked->GetState(), ScarabEnemy::kStateWalk);
    EXPECT_TRUE(spiked->m_pAnim->IsAnb(fixture::kSpikedBeetleBank));
    const uint32_t plain = spiked->GetHitResponse(Hit(1));
    const struct {
        int32_t kind;
        uint32_t response;
    } rows[] = {{4, 0x06}, {27, 0x06}, {35, 0}, {1, plain}, {5, spiked->Enemy::GetHitResponse(Hit(5))}};
    for (const auto& row : rows) EXPECT_EQ(spiked->GetHitResponse(Hit(row.kind)), row.response) << row.kind;

    ScarabEnemy* scarab = Place(OBJECTTYPE_SCARAB_ENEMY, 0.0f);
    ASSERT_NE(scarab, nullptr);
    EXPECT_NE(scarab->GetHitResponse(Hit(4)), 0x06u) << "the plain scarab has no spikes";

    // Flipped, the spiked beetle's thrust guard is gone.
    spiked = Place(OBJECTTYPE_SPIKEBEETLE_ENEMY, 0.0f);
    spiked->RequestState(ScarabEnemy::kStateFlipped);
    Frames(1);
    ASSERT_EQ(spiked->GetState(), ScarabEnemy::kStateFlipped);
    EXPECT_NE(spiked->GetHitResponse(Hit(4)), 0x06u);
    EXPECT_FALSE(spiked->m_combat.m_pAttackShape && spiked->m_combat.m_pAttackShape->m_bActive) << "its spikes hurt no more";
}

// A finishing blow of kind 5, 26 or 34 turns the beetle toward the striker and throws it away on its back, each
// kind its own throw; a plain stun flips it with the kind-5 throw. It dies as it lands.
TEST_F(ScarabEnemyTest, AFlippingBlowThrowsItAwayFromTheStrikerUntilItLands) {
    const struct {
        int32_t kind;  // 0: a stun requested from outside
        float vx, vy, gravity;
    } rows[] = {{5, 4.0f, 12.0f, 0.0f}, {26, 4.0f, 19.0f, 0.0f}, {34, 13.0f, 14.0f, -48.0f}, {0, -4.0f, 12.0f, 0.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        ScarabEnemy* beetle = Place(OBJECTTYPE_SCARAB_ENEMY, 0.0f);
        ASSERT_NE(beetle, nullptr);
        if (row.kind != 0) {
            HitInfo blow = Hit(row.kind, 1.0f);  // from the left
            beetle->m_combat.ReceiveHit(0, blow);
        } else {
            beetle->RequestState(ScarabEnemy::kStateFlipped);  // facing right, it is thrown left
        }
        Frames(1);
        ASSERT_EQ(beetle->GetState(), ScarabEnemy::kStateFlipped);
        EXPECT_EQ(beetle->m_flipCause, row.kind);
        EXPECT_EQ(beetle->IsFacingLeft(), row.kind != 0) << "it turns toward the blow";
        const qzPhysicsCharacter* body = beetle->m_pBody->AsCharacter();
        EXPECT_NEAR(body->m_velocity.x, row.vx, 1e-3f);
        EXPECT_GT(body->m_velocity.y, row.vy - 2.0f);
        if (row.gravity != 0.0f) {
            EXPECT_FLOAT_EQ(body->m_gravity.y, row.gravity);
        }
        EXPECT_TRUE(beetle->m_pAnim->IsSequence("flipped"));
        EXPECT_TRUE(RunUntil([&] { return beetle->GetState() == Enemy::kStateDying; }, 240)) << "it lands and dies";
    }
}

// Thrown over open ground, it dies after 2.75 s in the air; with "CHALLENGE" only a landing or leaving the room
// ends its flight.
TEST_F(ScarabEnemyTest, AThrownBeetleDiesAfterItsFlightTimeUnlessItsNodeIsAChallenge) {
    for (const bool challenge : {false, true}) {
        SCOPED_TRACE(challenge);
        std::vector<fixture::LevelPropertyDesc> keys;
        if (challenge) keys.push_back({"CHALLENGE", ""});
        ScarabEnemy* beetle = Place(OBJECTTYPE_SCARAB_ENEMY, -9.5f, 10.0f, keys);  // at the floor's left end
        ASSERT_NE(beetle, nullptr);
        EXPECT_EQ(beetle->m_challenge, challenge);
        HitInfo blow = Hit(5, -1.0f);  // from the right: it turns right and is thrown left, off the floor
        beetle->m_combat.ReceiveHit(0, blow);
        Frames(2);
        ASSERT_EQ(beetle->GetState(), ScarabEnemy::kStateFlipped);
        Frames(int(2.6f * 60.0f));
        EXPECT_EQ(beetle->GetState(), ScarabEnemy::kStateFlipped) << "still flying";
        Frames(int(0.3f * 60.0f));
        const bool ended = !IsListed(beetle) || beetle->GetState() == Enemy::kStateDying;
        EXPECT_EQ(ended, !challenge);
    }
}

}  // namespace scarab_enemy_test
