/*
 * Checks a hanging platform that drops when a hero comes near, rests on the ground, rises back and
 * shows a chain up to the ceiling. Each test builds a stage with a floor, creates the anchor from
 * a spawn point with optional keys, places a hero and steps the stage until the anchor reaches a
 * given state. Speeds and waiting times are measured in frames at 60 per second. The chain tests
 * add a ceiling before the anchor, because the top of the chain is already set when the anchor has
 * been created.
 */
#include "objects/AnchorPlatform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixture/qzTrapBanks.h"
#include "objects/HeroStageFixture.h"
#include "qzHashString.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"
#include "support/qzLogCapture.h"

namespace anchor_platform_test {

constexpr float kNodeX = 10.0f, kNodeY = 0.0f;  // the anchor hangs at (9.2, 4.4)
constexpr float kFloorTop = -6.0f;

class AnchorPlatformTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kAnchorBank, fixture::AnchorRecipe());
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        // The box is centred 2 below the floor height and has a half height of 2, so its upper
        // face lies exactly at kFloorTop.
        AddStatic(qzVec3(10.0f, kFloorTop - 2.0f, 0.0f), qzVec3(40.0f, 2.0f, 1.0f));
    }
    // A static box of level collision, centred at centre.
    void AddStatic(const qzVec3& centre, const qzVec3& half) {
        auto* owner = new LevelObject("Box", m_env.get(), nullptr, centre);
        qzPhysicsComponent* box = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, half, centre, owner, 0.0f, 1, true);
        owner->AttachPhysics(box);
        owner->SetPosition(centre);
        qzEntity::AddChild(m_env->GetRootEntity(), owner);
    }
    // The spawn point refers to the storage of m_keys, so the list must be complete before its
    // address is taken and must not change while the point is in use. A second call replaces the
    // keys and the point of the first.
    AnchorPlatform* Anchor(const std::vector<std::pair<const char*, const char*>>& keys = {}) {
        m_keys.clear();
        for (const auto& [name, value] : keys) m_keys.push_back({qzHashString(name), value});
        m_point = std::make_unique<qzSpawnPoint>();
        m_point->m_properties = m_keys.data();
        m_point->m_propertyCount = uint32_t(m_keys.size());
        auto* anchor = new AnchorPlatform(m_env.get(), m_point.get(), qzVec3(kNodeX, kNodeY, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), anchor);
        return anchor;
    }
    // The first call adds the hero and later calls move that same one, so a test never has two
    // heroes that could trigger the anchor.
    player_test::TestPlayer* Hero(float x, float y = kFloorTop + 0.9f) {
        player_test::TestPlayer* hero = m_heroes.empty() ? AddHero(qzVec3(x, y, 0.0f)) : m_heroes[0].get();
        hero->SetPosition(qzVec3(x, y, 0.0f));
        return hero;
    }
    // Counts from 1, because a step is taken before the state is looked at. A result of -1 means
    // the state was not reached in max frames, so callers test for more than 0.
    int StepUntilState(const AnchorPlatform* anchor, int32_t state, int max) {
        for (int frame = 1; frame <= max; ++frame) {
            Step();
            if (anchor->GetState() == state) return frame;
        }
        return -1;
    }

    std::vector<qzLevelProperty> m_keys;
    std::unique_ptr<qzSpawnPoint> m_point;
};

TEST_F(AnchorPlatformTest, AHeroWithinRangeDropsItAtTwentyAndItRisesBackAtFour) {
    AnchorPlatform* anchor = Anchor();
    Hero(kNodeX + 9.5f);
    Step(10);
    EXPECT_EQ(anchor->GetState(), AnchorPlatform::kState_Resting) << "9 units off";
    EXPECT_NEAR(anchor->GetPosition().y, 4.4f, 1e-3f);
    Hero(kNodeX + 6.0f);
    ASSERT_GT(StepUntilState(anchor, AnchorPlatform::kState_Falling, 5), 0);
    EXPECT_EQ(Plays(AnchorPlatform::kSoundDrop), 1);
    // The frame in which the state changes is not measured. The six frames after this one take 0.1
    // s, which at 20 units/s is 2 units.
    Step();
    const float from = anchor->GetPosition().y;
    Step(6);
    EXPECT_NEAR(from - anchor->GetPosition().y, 2.0f, 0.01f) << "20 units/s";
    ASSERT_GT(StepUntilState(anchor, AnchorPlatform::kState_Landed, 60), 0);
    // The foot is 2.9 below the anchor's position. One frame of falling covers 0.33 units, so the
    // tolerance of 0.4 allows for landing up to a frame early or late.
    EXPECT_NEAR(anchor->GetPosition().y - 2.9f, kFloorTop, 0.4f) << "its foot on the floor";
    EXPECT_EQ(Plays(AnchorPlatform::kSoundLand), 1);
    const int waited = StepUntilState(anchor, AnchorPlatform::kState_Rising, 60);
    EXPECT_NEAR(waited, 30, 1) << "0.5 s on the ground";
    Step();
    const float low = anchor->GetPosition().y;
    // Thirty frames are 0.5 s, which at 4 units/s is again 2 units.
    Step(30);
    EXPECT_NEAR(anchor->GetPosition().y - low, 2.0f, 0.01f) << "4 units/s";
    ASSERT_GT(StepUntilState(anchor, AnchorPlatform::kState_Resting, 400), 0);
    Step();
    EXPECT_NEAR(anchor->GetPosition().y, 4.4f, 1e-3f) << "back where it hangs";
}

TEST_F(AnchorPlatformTest, WithDistanceYOnlyAHeroWellBelowTriggersIt) {
    AnchorPlatform* anchor = Anchor({{"DISTANCE_Y", "1"}});
    for (int i = 0; i < 10; ++i) {
        // The hero is put back before every step, so it stays level with the anchor even if it
        // would fall.
        Hero(kNodeX + 3.0f, 4.4f);
        Step();
    }
    EXPECT_EQ(anchor->GetState(), AnchorPlatform::kState_Resting) << "level with it";
    Hero(kNodeX + 3.0f, 4.4f - 3.5f);
    EXPECT_GT(StepUntilState(anchor, AnchorPlatform::kState_Falling, 5), 0) << "3.5 below";
}

TEST_F(AnchorPlatformTest, ACooldownKeepsItRestingAfterTheFirstDrop) {
    AnchorPlatform* anchor = Anchor({{"COOLDOWN", "2"}});
    Hero(kNodeX + 4.0f);
    ASSERT_GT(StepUntilState(anchor, AnchorPlatform::kState_Falling, 5), 0) << "the first trigger waits for nothing";
    ASSERT_GT(StepUntilState(anchor, AnchorPlatform::kState_Resting, 600), 0);
    // Counting starts at the frame in which the anchor came to rest, and 2 s are 120 frames. The
    // hero still stands below, so only the cooldown holds the anchor back.
    const int rest = StepUntilState(anchor, AnchorPlatform::kState_Falling, 300);
    EXPECT_NEAR(rest, 120, 1) << "2 s at rest with the hero below";
}

TEST_F(AnchorPlatformTest, TheChainShowsALinkPerTileUpToItsTop) {
    // A ceiling 3.2 above where the anchor hangs.
    AddStatic(qzVec3(10.0f, 4.4f + 3.2f + 1.0f, 0.0f), qzVec3(10.0f, 1.0f, 1.0f));
    AnchorPlatform* anchor = Anchor();
    EXPECT_NEAR(anchor->m_chainTop.y, 7.6f, 1e-3f);
    // The number of links is (0.1 + length) / 1.6 cut to a whole number: 3.3 / 1.6 gives 2.
    // Without the 0.1, a length a hair under 3.2 would show one link only.
    EXPECT_EQ(anchor->m_linkCount, 2u);
    EXPECT_TRUE(anchor->m_chainLinks[1]->m_visible);
    EXPECT_FALSE(anchor->m_chainLinks[2]->m_visible);
    EXPECT_NEAR(anchor->m_chainLinks[1]->m_localOffset.y - anchor->m_anim->m_localOffset.y, 1.6f, 1e-5f);
    Hero(kNodeX);
    ASSERT_GT(StepUntilState(anchor, AnchorPlatform::kState_Falling, 5), 0);
    // Twelve frames at 20 units/s add about 4 units to the 3.2 the chain starts with, enough for
    // at least one more link.
    Step(12);
    const float hang = 7.6f - anchor->GetPosition().y;
    EXPECT_GT(hang, 6.0f);
    EXPECT_EQ(anchor->m_linkCount, uint32_t((0.1f + hang) / 1.6f)) << "more links as it falls";
}

TEST_F(AnchorPlatformTest, TheChainReachesTheTopOfItsRoomNotOfTheCamerasOverrideBox) {
    // A ceiling 3.2 above the anchor, beyond the top of a low override box.
    AddStatic(qzVec3(10.0f, 4.4f + 3.2f + 1.0f, 0.0f), qzVec3(10.0f, 1.0f, 1.0f));
    qzBox low;
    low.Set(qzVec3(10.0f, 0.0f, 0.0f), 20.0f, 5.0f, 1.0f);
    m_env->m_camera->SetOverrideBounds(low);
    // The override box is active only while the anchor is created, since that is when the top of
    // the chain is found.
    m_env->m_camera->SetOverrideActive(true);
    AnchorPlatform* anchor = Anchor();
    m_env->m_camera->SetOverrideActive(false);
    EXPECT_NEAR(anchor->m_chainTop.y, 7.6f, 1e-3f);
    EXPECT_EQ(anchor->m_linkCount, 2u);
}

TEST_F(AnchorPlatformTest, AChainLongerThanItsLinksIsCutAtTwentyAndLogged) {
    // No ceiling in a room 160 units high.
    qzLogCapture::Start();
    AnchorPlatform* anchor = Anchor();
    const std::string log = qzLogCapture::Stop();
    // Twenty links of 1.6 units cover 32 units, far less than the room's height, so the count
    // stops at the limit.
    EXPECT_EQ(anchor->m_linkCount, AnchorPlatform::kMaxLinks);
    EXPECT_NE(log.find("anchor chain"), std::string::npos) << log;
    // Updates work out the count again and must respect the same limit.
    Step(3);
    EXPECT_EQ(anchor->m_linkCount, AnchorPlatform::kMaxLinks);
}

}  // namespace anchor_platform_test
