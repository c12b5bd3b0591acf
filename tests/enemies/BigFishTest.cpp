#include "enemies/BigFish.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace big_fish_test {

class BigFishTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoBigFishBank, fixture::WriteAnb(fixture::DemoBigFishBank()));
    }
    // A pool from x 0 to 20 (surface y 0, bottom y -10) with shores of ground on both sides at y 0, and a fish.
    BigFish* Place(float x, float y, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_BIG_FISH, x, y + 0.8f, std::move(keys));
        fixture::LevelDesc desc;
        desc.spawnNodes = {node};
        desc.layers = {{"water", 0x100, 0x2, {enemy_fixture::Solid(0, -10, 20, 0)}},
                       {"collision_hard1", 0x1, 0x2,
                        {enemy_fixture::Solid(-30, -12, 0, 0), enemy_fixture::Solid(20, -12, 50, 0),
                         enemy_fixture::Solid(-30, -14, 50, -10)}}};
        m_players.clear();
        BuildStage(desc, qzVec3(10, 0, 0));
        m_env->m_culling = 0;
        m_env->m_currentBounds.Set(qzVec3(10, 0, 0), 40, 20, 10);  // the camera room: its bottom at y -20
        Frames(1);
        return Objects<BigFish>(OBJECTTYPE_BIG_FISH).at(0);
    }
    static qzPhysicsCharacter* Body(BigFish* fish) { return fish->m_pBody->AsCharacter(); }
};

TEST_F(BigFishTest, AnOrdinaryHitGlancesOffAndLeavesItAtLeastAQuarterSpeed) {
    BigFish* fish = Place(10, -5);
    struct Row {
        int32_t kind;
        uint32_t response;
    };
    for (const Row& row : {Row{1, 0xA}, Row{4, 0xA}, Row{6, 0x1}, Row{28, 0x1}, Row{31, 0xB}, Row{29, 0x0}}) {
        HitInfo hit;
        hit.desc.attackKind = row.kind;
        EXPECT_EQ(fish->GetHitResponse(hit), row.response) << "kind " << row.kind;
    }
    struct Push {
        float vx, vy, dx, dy;
        float outX, outY;
    };
    const Push pushes[] = {
        {10, 4, -1, 1, -7.5f, 2.0f},  // turned along the hit
        {1, 0, 1, 0, 1.25f, 0.0f},    // 0.75 raised to 1.25
        {1, 0, -1, 0, -1.25f, 0.0f},  // with its sign
        {0, 6, 0, -1, 1.25f, -3.0f},  // a still fish hit straight down goes right
    };
    for (const Push& push : pushes) {
        Body(fish)->m_velocity = qzVec3(push.vx, push.vy, 0);
        HitInfo hit;
        hit.desc.direction = qzVec3(push.dx, push.dy, 0);
        fish->OnBlocked(hit);
        EXPECT_FLOAT_EQ(Body(fish)->m_velocity.x, push.outX) << push.vx << " " << push.dx;
        EXPECT_FLOAT_EQ(Body(fish)->m_velocity.y, push.outY) << push.vx << " " << push.dx;
    }
    EXPECT_FLOAT_EQ(fish->m_combat.m_health, BigFish::kHealth);
}

TEST_F(BigFishTest, ItCannotLeaveItsWaterSidewaysOrSinkBelowItsBottom) {
    // With no player about it thrusts along its facing and steers down.
    BigFish* fish = Place(15, -6);
    float maxX = -99, minY = 99;
    for (int i = 0; i < 180; ++i) {
        Frames(1);
        maxX = std::fmax(maxX, fish->GetPosition().x);
        minY = std::fmin(minY, fish->GetPosition().y);
    }
    EXPECT_LE(maxX, 20.0f - 1.2f + 0.5f) << "the right limit: the pool's edge less its half width";
    EXPECT_GE(minY, -10.0f + 0.8f - 0.5f) << "the floor: the pool's bottom plus its half height";
    EXPECT_EQ(fish->GetState(), BigFish::kStateSwim);
    EXPECT_GT(maxX, 20.0f - 1.2f - 0.5f) << "it reached the edge";
}

TEST_F(BigFishTest, APlayerOnTheShoreInFrontMakesItLeapAtMostOnceASecondAfterSplashDown) {
    BigFish* fish = Place(14, -0.5f);
    AddPlayer(qzVec3(21, 1, 0));
    std::vector<float> waits;  // from each splash-down to the next leap
    float splashDown = -1.0f, time = 0.0f;
    int previous = fish->GetState();
    for (int i = 0; i < 480; ++i) {
        Frames(1);
        time += 1.0f / 60.0f;
        const int state = fish->GetState();
        if (state == BigFish::kStateLeap && previous != BigFish::kStateLeap && splashDown >= 0.0f) {
            waits.push_back(time - splashDown);
        }
        if (state == BigFish::kStateSwim && previous == BigFish::kStateLeap) {
            splashDown = time;
            // Back at the surface at once, still facing the shore: only the cooldown holds the next leap back.
            Body(fish)->m_velocity = Body(fish)->m_gravity = qzVec3();
            fish->SetPosition(qzVec3(fish->GetPosition().x, -0.2f, 0));
        }
        previous = state;
    }
    ASSERT_GE(waits.size(), 2u) << "it leaps again after splashing down";
    for (const float wait : waits) EXPECT_GE(wait, 1.0f);
}

TEST_F(BigFishTest, StrandedOnLandItFlopsForFiveSecondsAndDies) {
    BigFish* fish = Place(26, 0.8f, {{"USE_COLLISION", "1"}});  // without it the fish would fall through the shore
    // Out of water at once it leaps, lands and flops.
    float flopAt = 0.0f, dyingAt = 0.0f;
    for (int i = 0; i < 480 && dyingAt == 0.0f; ++i) {
        Frames(1);
        if (flopAt == 0.0f && fish->GetState() == BigFish::kStateFlop) flopAt = float(i + 1) / 60.0f;
        if (fish->GetState() == Enemy::kStateDying) dyingAt = float(i + 1) / 60.0f;
    }
    ASSERT_GT(flopAt, 0.0f);
    ASSERT_GT(dyingAt, 0.0f);
    EXPECT_NEAR(dyingAt - flopAt, 5.0f, 2.5f / 60.0f);
}

}  // namespace big_fish_test
