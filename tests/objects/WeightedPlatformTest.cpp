/*
 * Drops riders onto a weighted platform in a small built stage and checks what the load does to
 * its level, speed, offset, tiles and sounds. Build writes the banks, makes a level with one
 * platform node and steps once; Drop then puts bodies above the platform, and further steps let
 * them land. Riders and their owners live in two vectors of the fixture, and the riders must go
 * first because they point at their owners. The last test skips the physics and hands contacts to
 * the platform directly.
 */
#include "objects/WeightedPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "enemies/SkullObject.h"
#include "fixture/qzMachineBanks.h"
#include "fixture/qzSkeletonBanks.h"
#include "hud/TiledRectAnim.h"
#include "objects/StageObjectFixture.h"
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace weighted_platform_test {

constexpr uint16_t kAtOnce = 3;
constexpr uint32_t kRiderCategory = 0x10;

class WeightedPlatformTest : public StageObjectFixture {
protected:
    // The riders were made in the physics world of m_env, so both vectors are emptied before the
    // base fixture takes its stage down.
    void TearDown() override {
        m_riders.clear();
        m_owners.clear();
        StageObjectFixture::TearDown();
    }
    // A platform 6 tiles wide and 2 high whose node lies at world (10, 10).
    WeightedPlatform* Build(std::vector<fixture::LevelPropertyDesc> keys = {}) {
        for (const auto& bank : fixture::MachineBanks()) WriteBank(bank.first.c_str(), bank.second);
        WriteBank(fixture::kSkeletonBank, fixture::SkeletonBank());
        WriteBank(fixture::kSkeletonHeavyBank, fixture::SkeletonHeavyBank());
        fixture::LevelDesc level;
        fixture::LevelNodeDesc node = Node(OBJECTTYPE_WEIGHTED_PLATFORM, 100.0f, -100.0f, std::move(keys), kAtOnce);
        // At 16 a tile, 96 x 32 makes 6 x 2 tiles; at 0.1 world units each, the half extents come
        // out as 4.8 and 1.6.
        node.scaleX = 96.0f;
        node.scaleY = 32.0f;
        level.spawnNodes = {node};
        BuildStage(level, qzVec3(10.0f, 10.0f, 0.0f));
        m_env->m_culling = 0;
        Step();
        const auto platforms = Objects<WeightedPlatform>(OBJECTTYPE_WEIGHTED_PLATFORM);
        return platforms.size() == 1 ? platforms[0] : nullptr;
    }
    // A falling box owned by an entity of the given object type, dropped onto the platform at x + dx.
    qzPhysicsCharacter* Drop(WeightedPlatform* platform, uint32_t objectType, float dx, qzEntity* owner = nullptr) {
        // Without an owner from the caller a LevelObject is made and kept in m_owners, because the
        // rider stores just a raw pointer to it.
        if (!owner) {
            m_owners.push_back(std::make_unique<LevelObject>("Rider", m_env.get(), nullptr, qzVec3()));
            owner = m_owners.back().get();
        }
        owner->m_objectType = objectType;
        // With a half height of 1.6 the rider is placed 1.9 above the platform's centre, 0.3 over
        // its top edge.
        const qzVec3 top = platform->m_pBody->GetPosition() + qzVec3(dx, platform->m_halfExtents.y + 0.3f, 0.0f);
        qzPhysicsCharacter* rider =
            qzPhysicsUtils::CreateCharacter(m_env->m_physicsWorld, top, qzVec3(0.4f, 0.4f, 0.5f), nullptr, 0.0f, 0, true);
        rider->m_pOwnerEntity = owner;
        rider->SetFilter(kRiderCategory, WeightedPlatform::kCategory);
        rider->SetAcceleration(qzVec3(0.0f, -32.0f, 0.0f));
        m_riders.emplace_back(rider);
        return rider;
    }
    static void StepOff(qzPhysicsCharacter* rider) { rider->SetFilter(kRiderCategory, 0); }

    // Declared before m_riders, so member destruction, which runs in reverse, also frees the
    // riders before their owners.
    std::vector<std::unique_ptr<LevelObject>> m_owners;
    std::vector<std::unique_ptr<qzPhysicsCharacter>> m_riders;
};

TEST_F(WeightedPlatformTest, TilesFollowTheSizeAndTheTopRowShowsTheLoad) {
    WeightedPlatform* platform = Build();
    ASSERT_NE(platform, nullptr);
    EXPECT_FLOAT_EQ(platform->m_halfExtents.x, 4.8f);
    EXPECT_FLOAT_EQ(platform->m_halfExtents.y, 1.6f);
    EXPECT_EQ(platform->m_pTiles->GetColumns(), 6u);
    EXPECT_EQ(platform->m_pTiles->GetRows(), 1u) << "one row less than the body's two";
    const float* vertices = platform->m_pTiles->GetVertices();
    ASSERT_NE(vertices, nullptr);
    // Copied as a number now, because the vertices are fetched again after the load has changed
    // the tile.
    const float u0 = vertices[3];
    Drop(platform, OBJECTTYPE_PLAYER, 0.0f);
    Step(30);
    EXPECT_EQ(platform->m_weightLevel, 1);
    EXPECT_NE(platform->m_pTiles->GetVertices()[3], u0) << "the top-left tile shows its next frame";
}

TEST_F(WeightedPlatformTest, OnePlayerHoldsASecondBodySinksItAndUnloadedItRisesBackToZero) {
    WeightedPlatform* platform = Build();
    ASSERT_NE(platform, nullptr);
    const float zeroY = platform->GetPosition().y;
    Drop(platform, OBJECTTYPE_PLAYER, -2.0f);
    Step(30);
    EXPECT_EQ(platform->m_weightLevel, 1);
    EXPECT_EQ(Plays(WeightedPlatform::kSoundLevel1), 1);
    EXPECT_FLOAT_EQ(platform->m_offset, 0.0f) << "one rider does not sink it";
    EXPECT_FLOAT_EQ(platform->GetPosition().y, zeroY);

    qzPhysicsCharacter* second = Drop(platform, 0, 2.0f);
    // Landing takes a few frames; from then on the speed grows by 7.5 x dt until it reaches 4 after 0.533 s.
    int frames = 0;
    while (platform->m_weightLevel != 2 && frames < 60) {
        Step();
        ++frames;
    }
    ASSERT_EQ(platform->m_weightLevel, 2);
    EXPECT_EQ(Plays(WeightedPlatform::kSoundLevel2), 1);
    // The loop left after the first update at level 2, so these make 31. At 0.125 an update that
    // is 3.875, just short of the limit, and the 32nd update reaches 4.
    Step(30);
    EXPECT_GT(platform->m_speed, -4.0f) << "after 31 updates the speed is 7.75 x 0.5167";
    Step(3);
    EXPECT_FLOAT_EQ(platform->m_speed, -4.0f);
    Step(10);
    EXPECT_FLOAT_EQ(platform->m_speed, -4.0f) << "and stays at the limit";
    EXPECT_LT(platform->GetPosition().y, zeroY - 1.0f);

    for (auto& rider : m_riders) StepOff(rider.get());
    (void)second;
    // Clearing the log here makes the counts below cover the way back alone, not the landings.
    m_sounds->Clear();
    Step(240);
    EXPECT_EQ(platform->m_offset, 0.0f) << "exactly at its zero level";
    EXPECT_NEAR(platform->GetPosition().y, zeroY, 1e-3f);
    EXPECT_EQ(Plays(WeightedPlatform::kSoundStop), 1);
    EXPECT_EQ(platform->m_weightLevel, 0);
    EXPECT_EQ(Plays(WeightedPlatform::kSoundLevel0), 1);
}

TEST_F(WeightedPlatformTest, PickupsBombsAndLightSkullsAddNoWeightHeavyAndUnbreakableSkullsDo) {
    struct Case {
        uint32_t type;
        int32_t skullKind;  // -1: not a skull
        int32_t level;      // with one enemy beside it
    };
    // One body of type 0 stands there first and gives level 1, so a row with level 1 means that
    // the second body added nothing, and 2 means that it counted. The last row is the control,
    // with an ordinary second body.
    const Case cases[] = {{OBJECTTYPE_PICKUP, -1, 1},
                          {OBJECTTYPE_TREASURE_PICKUP, -1, 1},
                          {OBJECTTYPE_MONEY_BAG, -1, 1},
                          {OBJECTTYPE_PLAGUE_OSTREL_BOMB, -1, 1},
                          {OBJECTTYPE_SKULL_OBJECT, SkullObject::kKindPlain, 1},
                          {OBJECTTYPE_SKULL_OBJECT, SkullObject::kKindHeavy, 2},
                          {OBJECTTYPE_SKELETON_HEAD, SkullObject::kKindUnbreakable, 2},
                          {0, -1, 2}};
    for (const Case& c : cases) {
        // The bodies of the previous row belong to the stage that Build is about to replace, so
        // they go first, riders before owners.
        m_riders.clear();
        m_owners.clear();
        WeightedPlatform* platform = Build();
        ASSERT_NE(platform, nullptr);
        Drop(platform, 0, -2.0f);
        qzEntity* owner = nullptr;
        // The weight of a skull depends on its kind, which a LevelObject made by Drop is not
        // given, so these rows bring a SkullObject as owner.
        if (c.skullKind >= 0) {
            m_owners.push_back(std::make_unique<SkullObject>(m_env.get(), nullptr, qzVec3(), 0, 0, c.skullKind));
            owner = m_owners.back().get();
        }
        Drop(platform, c.type, 2.0f, owner);
        Step(30);
        EXPECT_EQ(platform->m_weightLevel, c.level) << "type " << c.type << " kind " << c.skullKind;
    }
}

TEST_F(WeightedPlatformTest, OffsetTwoWaitsLowUntilAPlayerLandsThenRisesAtThePositiveSpeedsSize) {
    WeightedPlatform* platform = Build({{"OFFSET", "2"}, {"SPEED", "2"}});
    ASSERT_NE(platform, nullptr);
    // Two tiles of 1.6 below the zero level: 2 x 1.6 = 3.2.
    EXPECT_FLOAT_EQ(platform->m_offset, -3.2f);
    EXPECT_FLOAT_EQ(platform->m_maxSpeed, 2.0f);
    const float lowY = platform->GetPosition().y;
    qzPhysicsCharacter* box = Drop(platform, 0, -2.0f);
    Step(60);
    EXPECT_FLOAT_EQ(platform->m_offset, -3.2f) << "a lone box does not wake it";
    EXPECT_EQ(platform->m_weightLevel, 0) << "one rider below the zero level shows empty";
    // The box leaves before the player comes, so it is the player that wakes the platform and not
    // the presence of two riders.
    StepOff(box);
    Drop(platform, OBJECTTYPE_PLAYER, 2.0f);
    float fastest = 0.0f;
    for (int i = 0; i < 240; ++i) {
        Step();
        fastest = std::max(fastest, platform->m_speed);
    }
    EXPECT_FLOAT_EQ(fastest, 2.0f);
    EXPECT_EQ(platform->m_offset, 0.0f);
    EXPECT_NEAR(platform->GetPosition().y, lowY + 3.2f, 1e-3f);
}

TEST_F(WeightedPlatformTest, ASeventeenthRiderInOneStepIsNotCounted) {
    WeightedPlatform* platform = Build();
    ASSERT_NE(platform, nullptr);
    std::vector<std::unique_ptr<qzPhysicsComponent>> bodies;
    qzContactInfo info;
    info.m_normal = qzVec3(0.0f, -1.0f, 0.0f);
    for (int i = 0; i < 17; ++i) {
        bodies.push_back(std::make_unique<qzPhysicsComponent>());
        info.m_pOther = bodies.back().get();
        // The contacts are handed over without a step between them, so all 17 fall into one frame.
        // The list holds 16: bodies 0 to 15 are taken and the last one is dropped.
        platform->OnContactBegin(info);
    }
    EXPECT_EQ(platform->m_riderCount, 16);
    info.m_pOther = bodies[0].get();
    platform->OnContactBegin(info);
    EXPECT_EQ(platform->m_riderCount, 16) << "a listed body is not listed again";
    // The bodies die at the end of this test body, earlier than the platform, so its list is
    // emptied before they go.
    platform->m_riderCount = 0;
}

}  // namespace weighted_platform_test
