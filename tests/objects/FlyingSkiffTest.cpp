#include "objects/FlyingSkiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "combat/Debris.h"
#include "fixture/qzTrapBanks.h"
#include "objects/EndlessSpawner.h"
#include "objects/HeroStageFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace flying_skiff_test {

constexpr float kNodeX = 10.0f, kNodeY = 0.0f;  // the camera's view top is at 12

class FlyingSkiffTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kFlyingSkiffBank, fixture::FlyingSkiffRecipe());
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
    }
    FlyingSkiff* Skiff(const std::vector<std::pair<const char*, const char*>>& keys = {}, float y = kNodeY) {
        m_points.push_back(std::make_unique<Point>());
        Point& p = *m_points.back();
        for (const auto& [name, value] : keys) p.keys.push_back({qzHashString(name), value});
        p.point.m_properties = p.keys.data();
        p.point.m_propertyCount = uint32_t(p.keys.size());
        auto* skiff = new FlyingSkiff(m_env.get(), &p.point, qzVec3(kNodeX, y, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), skiff);
        return skiff;
    }
    static uint32_t Hit(FlyingSkiff* skiff, qzEntity* source, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.flags = flags;
        hit.desc.source = source;
        return skiff->m_combat.ReceiveHit(0, hit);
    }
    int CountDebris(int32_t type) const {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            const Debris* debris = dynamic_cast<Debris*>(child);
            if (debris && debris->m_type == type) ++n;
        });
        return n;
    }
    bool Alive(const FlyingSkiff* skiff) const {
        bool found = false;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { found = found || child == skiff; });
        return found;
    }

    struct Point {
        std::vector<qzLevelProperty> keys;
        qzSpawnPoint point;
    };
    std::vector<std::unique_ptr<Point>> m_points;
};

TEST_F(FlyingSkiffTest, PatrolSwingsItsWidthInItsPeriodAndAZeroPeriodHoldsThatAxis) {
    struct Row {
        const char* timeX;
        const char* timeY;
        float width;   // of the x swing, left end to right end
        float height;  // of the y swing
    } rows[] = {
        {"4", "4", 8.0f, 3.2f},   // PATROL_X 5 tiles, PATROL_Y 2 tiles
        {"0", "4", 0.0f, 3.2f},   // no x patrol
        {"4", "0", 8.0f, 0.0f},   // no y patrol
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("TIME_X ") + row.timeX + " TIME_Y " + row.timeY);
        FlyingSkiff* skiff = Skiff({{"BEHAVIOR", "PATROL"}, {"PATROL_X", "5"}, {"PATROL_Y", "2"},
                                    {"TIME_X", row.timeX}, {"TIME_Y", row.timeY}});
        Step();
        const qzVec3 centre = skiff->m_patrolCentre;
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (int frame = 0; frame < 240; ++frame) {
            Step();
            const qzVec3 at = skiff->GetPosition();
            ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y));
            minX = std::min(minX, at.x), maxX = std::max(maxX, at.x);
            minY = std::min(minY, at.y), maxY = std::max(maxY, at.y);
        }
        EXPECT_NEAR(maxX - minX, row.width, 0.15f);
        EXPECT_NEAR(maxY - minY, row.height, 0.15f);
        EXPECT_NEAR((maxX + minX) / 2.0f, centre.x, 0.15f);
        // A full period later it is back at the loop's left end.
        EXPECT_NEAR(skiff->GetPosition().x, skiff->PatrolTarget(0.0f).x, 0.15f);
        skiff->Kill();
        Step();
    }
}

TEST_F(FlyingSkiffTest, MoveFliesAtItsGivenSpeedOrEightWithoutOne) {
    const std::pair<std::vector<std::pair<const char*, const char*>>, float> rows[] = {
        {{{"BEHAVIOR", "MOVE"}, {"VEL_X", "3"}}, 3.0f},
        {{{"BEHAVIOR", "MOVE"}}, 8.0f},
        {{}, 0.0f},
    };
    for (const auto& [keys, speed] : rows) {
        SCOPED_TRACE(speed);
        FlyingSkiff* skiff = Skiff(keys);
        Step(2);
        const float from = skiff->GetPosition().x;
        Step(60);
        EXPECT_NEAR(skiff->GetPosition().x - from, speed, 0.1f);
        skiff->Kill();
        Step();
    }
}

TEST_F(FlyingSkiffTest, OnlyACannonballOrASpecialHitWellBelowTheViewTopWrecksIt) {
    qzEntity cannonball(m_env.get(), nullptr);
    cannonball.m_objectType = OBJECTTYPE_CANNONBALL;
    qzEntity sword(m_env.get(), nullptr);
    struct Row {
        const char* name;
        float y;
        qzEntity* source;
        uint32_t flags;
        bool noHit;
        uint32_t response;
    } rows[] = {
        {"cannonball", 0.0f, &cannonball, 0, false, 1},
        {"special hit", 0.0f, &sword, 0x10, false, 1},
        {"sword", 0.0f, &sword, 0, false, 0},
        {"cannonball near the view top", 9.0f, &cannonball, 0, false, 0},
        {"cannonball on a boss's skiff", 0.0f, &cannonball, 0, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlyingSkiff* skiff = Skiff({}, row.y);
        skiff->m_noHit = row.noHit;
        Step();
        EXPECT_EQ(skiff->GetHitResponse([&] {
            HitInfo hit;
            hit.desc.source = row.source;
            hit.desc.flags = row.flags;
            return hit;
        }()),
                  row.response);
        skiff->Kill();
        Step();
    }
}

TEST_F(FlyingSkiffTest, AWreckLeavesTenPiecesLowersItsSpawnerAndRemovesTheSkiff) {
    auto* spawner = new EndlessSpawner(m_env.get(), nullptr, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0.0f,
                                       OBJECTTYPE_FLYING_SKIFF, 3, 10.0f, 0.0f, 0);
    qzEntity::AddChild(m_env->GetRootEntity(), spawner);
    FlyingSkiff* skiff = Skiff();
    skiff->m_spawner.Set(spawner);
    spawner->m_liveCount = 2;
    Step();
    qzEntity cannonball(m_env.get(), nullptr);
    cannonball.m_objectType = OBJECTTYPE_CANNONBALL;
    Hit(skiff, &cannonball);
    EXPECT_EQ(skiff->m_combat.m_health, 1.0f) << "it takes no damage";
    Step(2);
    EXPECT_EQ(CountDebris(35), 10);
    EXPECT_EQ(spawner->m_liveCount, 1);
    EXPECT_EQ(Plays(FlyingSkiff::kSoundWreck), 1);
    Step(2);
    EXPECT_FALSE(Alive(skiff));
    EXPECT_EQ(spawner->m_liveCount, 1) << "lowered once";
}

TEST_F(FlyingSkiffTest, EverySkiffDrawsWithTheStencilTest) {
    for (const auto& keys : {std::vector<std::pair<const char*, const char*>>{},
                             {{"STENCIL", "1"}}, {{"BEHIND_HUD", "1"}}}) {
        FlyingSkiff* skiff = Skiff(keys);
        EXPECT_EQ(skiff->m_anim->m_sprite.m_stencilMask, 1);
    }
}

}  // namespace flying_skiff_test
