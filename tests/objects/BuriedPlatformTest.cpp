/*
 * Tests BuriedPlatform, which lies still until someone stands on it, trembles, rises with its
 * rider, then stops, sinks and blinks before it is removed. The tests build the platform directly
 * on a hand-made spawn point, put a Stander on it and step the stage until a state is reached.
 * Frame counts, the body's speed, sounds and effects are compared with times worked out at 60
 * frames a second. The rise ends at a ceiling or, without one, a little below the top of the
 * camera's view.
 */
#include "objects/BuriedPlatform.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "combat/AnimEffect.h"
#include "fixture/qzPlatformBanks.h"
#include "objects/StageObjectFixture.h"
#include "objects/Stander.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"

namespace buried_platform_test {

using stage_object_test::Stander;

constexpr float kNodeX = 10.0f, kNodeY = -6.0f;  // the body stands at (9.2, -6), its top at -5.2
constexpr float kBodyX = kNodeX - 0.8f;
constexpr float kTop = kNodeY + 0.8f;

class BuriedPlatformTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        ASSERT_TRUE(fixture::WritePlatformBanks(m_root));
        // The camera's view reaches 12 above its centre.
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        // Set after BuildStage, and again in the tests that build another stage, so that culling
        // does not remove the platform in the middle of a test.
        m_env->m_culling = 0;
    }
    void TearDown() override {
        // The session is a singleton that outlives the test, so the co-op flag is put back for the
        // tests that follow.
        SessionManager::Get()->m_multiplayer = 0;
        StageObjectFixture::TearDown();
    }
    BuriedPlatform* Platform(const std::vector<std::pair<const char*, const char*>>& keys = {}) {
        // The spawn point holds a raw pointer into m_keys, and the platform is handed a raw
        // pointer to the point, so both live in the fixture. A second call refills the keys and
        // frees the earlier point; tests that loop build a new stage before it.
        m_keys.clear();
        for (const auto& [name, value] : keys) m_keys.push_back({qzHashString(name), value});
        m_point = std::make_unique<qzSpawnPoint>();
        m_point->m_properties = m_keys.data();
        m_point->m_propertyCount = uint32_t(m_keys.size());
        auto* platform = new BuriedPlatform(m_env.get(), m_point.get(), qzVec3(kNodeX, kNodeY, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), platform);
        return platform;
    }
    Stander* StandOn() {
        auto* stander = new Stander(m_env.get(), qzVec3(kBodyX, kTop + 0.8f + 0.01f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), stander);
        return stander;
    }
    void AddCeiling(float bottom) {
        // The box is 2 high, so its centre lies 1 above the wanted bottom edge.
        const qzVec3 centre(kBodyX, bottom + 1.0f, 0.0f);
        auto* owner = new LevelObject("Ceiling", m_env.get(), nullptr, centre);
        qzPhysicsComponent* box = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(6.0f, 1.0f, 1.0f), centre,
                                                            owner, 0.0f, 1, true);
        owner->AttachPhysics(box);
        owner->SetPosition(centre);
        qzEntity::AddChild(m_env->GetRootEntity(), owner);
    }
    // Frames until the platform is in the state; -1 when it is not within max.
    int StepUntilState(const BuriedPlatform* platform, int32_t state, int max) {
        // The state is read after each step, so a state already held still costs one step and
        // returns 1.
        for (int frame = 1; frame <= max; ++frame) {
            Step();
            if (platform->GetState() == state) return frame;
        }
        return -1;
    }
    std::vector<AnimEffect*> Puffs() const {
        std::vector<AnimEffect*> puffs;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* effect = dynamic_cast<AnimEffect*>(child); effect && !child->IsDead()) puffs.push_back(effect);
        });
        return puffs;
    }

    std::vector<qzLevelProperty> m_keys;
    std::unique_ptr<qzSpawnPoint> m_point;
};

TEST_F(BuriedPlatformTest, AHeroLandingOnItMakesItTrembleThenRiseWithTheHeroUpToItsTopSpeed) {
    const struct {
        bool coop;
        int trembleFrames;
        float topSpeed;
    } rows[] = {{false, 18, 20.0f}, {true, 72, 15.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.coop ? "co-op" : "single");
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        // Drops the first pass's sounds, so that the one rise sound counted below belongs to this
        // pass.
        m_sounds->Clear();
        SessionManager::Get()->m_multiplayer = row.coop ? 1 : 0;
        // The hero is built first, as heroes are: the character step moves it before the platform at first.
        Stander* hero = StandOn();
        hero->SetPosition(qzVec3(kBodyX + 20.0f, kTop + 0.81f, 0.0f));
        BuriedPlatform* platform = Platform();
        Step(10);
        EXPECT_EQ(platform->GetState(), BuriedPlatform::kState_Buried) << "nobody on it";
        hero->SetPosition(qzVec3(kBodyX, kTop + 0.81f, 0.0f));
        ASSERT_GT(StepUntilState(platform, BuriedPlatform::kState_Trembling, 60), 0);
        const int trembled = StepUntilState(platform, BuriedPlatform::kState_Rising, 200);
        EXPECT_NEAR(trembled, row.trembleFrames, 1);
        EXPECT_EQ(Plays(BuriedPlatform::kSoundRise), 1);
        const std::vector<AnimEffect*> puffs = Puffs();
        ASSERT_EQ(puffs.size(), 1u) << "the uncover puff";
        EXPECT_NEAR(puffs[0]->GetPosition().x, kBodyX + 0.8f, 1e-4f);
        EXPECT_TRUE(puffs[0]->m_pAnim->IsSequence("uncover"));

        // Rising at the acceleration until the cap (0.67 s at 30, 15 at 22.5 in co-op), carrying the hero.
        Step(20);
        // After 20 frames, a third of a second, the speed is about 10, or 7.5 in co-op. The 25
        // frames that follow make 0.75 s in all, past the 0.67 s that either mode needs to reach
        // its cap.
        const float speed = platform->GetBody()->GetVelocity().y;
        EXPECT_GT(speed, 0.0f);
        EXPECT_LT(speed, row.topSpeed);
        Step(25);
        EXPECT_FLOAT_EQ(platform->GetBody()->GetVelocity().y, row.topSpeed);
        EXPECT_NEAR(hero->GetPosition().y - platform->GetPosition().y, 1.6f, 0.05f) << "riding it";
        EXPECT_GT(hero->GetPosition().y, kTop + 5.0f);
    }
}

TEST_F(BuriedPlatformTest, UnderACeilingItStopsThenSinksBlinkingAndIsGoneAfterOneAndAHalfSeconds) {
    // The ceiling's underside is at -3.2, two units above the top of the platform at rest.
    AddCeiling(kTop + 2.0f);
    BuriedPlatform* platform = Platform();
    StandOn();
    ASSERT_GT(StepUntilState(platform, BuriedPlatform::kState_Rising, 60), 0);
    ASSERT_GT(StepUntilState(platform, BuriedPlatform::kState_Gone, 60), 0);
    EXPECT_EQ(Plays(BuriedPlatform::kSoundStop), 1);
    EXPECT_LE(platform->GetPosition().y + 0.8f, kTop + 2.0f + 0.01f) << "stopped at the ceiling";
    // It collides with nothing and sinks at 1 unit/s, however fast it rose.
    Step();
    const float from = platform->GetPosition().y;
    int flips = 0;
    bool shown = platform->m_anim->m_visible != 0;
    // Sixty frames are one second: the platform sinks by 1 unit, and a flip every three frames
    // makes 20.
    for (int i = 0; i < 60; ++i) {
        Step();
        if ((platform->m_anim->m_visible != 0) != shown) ++flips, shown = !shown;
    }
    EXPECT_NEAR(from - platform->GetPosition().y, 1.0f, 0.02f);
    EXPECT_NEAR(flips, 20, 1) << "blinks every 0.05 s";
    // Kept for comparison: IsListed looks for the address, and the platform itself is not read
    // again. With the 61 frames above, 27 make 88 and 5 more make 93, on either side of the 90
    // frames in 1.5 s.
    const BuriedPlatform* address = platform;
    Step(27);
    EXPECT_TRUE(IsListed(address)) << "1.45 s after the stop";
    Step(5);
    EXPECT_FALSE(IsListed(address)) << "gone after 1.5 s";
}

TEST_F(BuriedPlatformTest, WithoutACeilingItStopsFourUnitsUnderTheViewsTop) {
    BuriedPlatform* platform = Platform();
    StandOn();
    ASSERT_GT(StepUntilState(platform, BuriedPlatform::kState_Rising, 60), 0);
    float highest = -1e9f;
    // The position is noted before each step, so highest comes from a frame in which the platform
    // was still rising. At the cap of 20 a frame moves it 0.33, which the 0.4 allowed past 8
    // covers.
    for (int i = 0; i < 120 && platform->GetState() == BuriedPlatform::kState_Rising; ++i) {
        highest = std::max(highest, platform->GetPosition().y);
        Step();
    }
    ASSERT_EQ(platform->GetState(), BuriedPlatform::kState_Gone);
    EXPECT_EQ(Plays(BuriedPlatform::kSoundStop), 1);
    // The view's top is at 12: the stop comes as the position passes 8.
    EXPECT_GT(platform->GetPosition().y, 8.0f);
    EXPECT_LT(highest, 8.0f + 0.4f);
}

TEST_F(BuriedPlatformTest, KeysSetItsTrembleAndRise) {
    const struct {
        const char* shakeTime;
        int trembleFrames;
    } rows[] = {{"-1", 1}, {"0.5", 30}};
    // A negative SHAKE_TIME leaves about one frame of trembling, while 0.5 s is 30 frames. The cap
    // of 5 is reached after 5/60 s, five frames, so twelve steps are enough for an exact match.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shakeTime);
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        BuriedPlatform* platform = Platform({{"SHAKE_TIME", row.shakeTime}, {"ACCEL_Y", "60"}, {"VELCAP", "5"}});
        StandOn();
        ASSERT_GT(StepUntilState(platform, BuriedPlatform::kState_Trembling, 60), 0);
        EXPECT_NEAR(StepUntilState(platform, BuriedPlatform::kState_Rising, 100), row.trembleFrames, 1);
        Step(12);
        EXPECT_FLOAT_EQ(platform->GetBody()->GetVelocity().y, 5.0f);
    }
}

}  // namespace buried_platform_test
