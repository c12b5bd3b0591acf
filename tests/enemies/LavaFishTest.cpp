/*
 * Runs a LavaFish frame by frame in small levels and checks its states, positions, hit answers and
 * sounds. The waking and leaping tests get the fish from a level node, then add a hero to set it
 * off. The hooked and flopping tests add a fish straight to the root entity and request the state
 * under test, which takes effect as frames run. Every test loads its level before it adds heroes,
 * lines or pools to it.
 */
#include "enemies/LavaFish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzClimberBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "objects/HookComponent.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace lava_fish_test {

using enemy_fixture::Solid;

class LavaFishTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        for (const auto& [path, bank] : fixture::ClimberBanks()) m_folder->Write(path, fixture::WriteAnb(bank));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // A fish whose node is at the origin (it rests 3.7 below it), banks of ground from x 4 to 20 (top 0).
    LavaFish* Place() {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_LAVA_FISH, 0.0f, 0.0f)}, {Solid(4, -6, 20, 0)});
        // The lookup waits for one frame; a missing fish comes back as null, which the tests
        // assert on before using it.
        Frames(1);
        std::vector<LavaFish*> found = OfClass<LavaFish>("LavaFish");
        return found.empty() ? nullptr : found[0];
    }
    // A fishing line of the stage objects' kind holding a hook at `at`.
    qzPhysicsComponent* AddHook(const qzVec3& at) {
        auto* line = new LevelObject("Line", m_env.get(), nullptr, at);
        line->m_objectType = OBJECTTYPE_FISHING_LINE;
        qzPhysicsComponent* hook = qzPhysicsUtils::CreateSensorBox(m_env->m_physicsWorld, at, qzVec3(0.2f, 0.2f, 0.0f), line);
        hook->SetFilter(HookComponent::kHookCategory, 0);
        line->AddComponent(hook, true);
        qzEntity::AddChild(m_env->GetRootEntity(), line);
        // Kept so a test can kill the line, which is what frees the fish; the caller gets the hook
        // because Attach takes that component.
        m_line = line;
        return hook;
    }
    static HitInfo Hit(int32_t kind) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        return hit;
    }
    LevelObject* m_line = nullptr;
};

TEST_F(LavaFishTest, OnlyAHeroAboveItWithinItsBoxWakesIt) {
    const struct {
        float x, y;
        bool leaps;
    } rows[] = {{-5.0f, -7.0f, false}, {-5.0f, -4.0f, true}, {9.0f, 0.5f, false}, {-7.5f, 0.5f, true},
                {2.0f, 9.0f, true}, {2.0f, 10.5f, false}};
    // The box is 8 by 15 about its rest, 3.7 under the node; a hero's centre stands 1.6 over where it is put.
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.x << ", " << row.y);
        LavaFish* fish = Place();
        ASSERT_NE(fish, nullptr);
        EXPECT_NEAR(fish->GetPosition().y, -3.7f, 1e-4f);
        EXPECT_EQ(fish->m_combat.GetDefenseMask(), 0u) << "hidden, nothing reaches it";
        // Added after the checks at rest, so nothing could have woken the fish before them.
        AddPlayer(qzVec3(row.x, row.y, 0.0f));
        const bool leapt = RunUntil([&] { return fish->GetState() == LavaFish::kStateLeap; }, 90);
        EXPECT_EQ(leapt, row.leaps);
    }
}

TEST_F(LavaFishTest, ItLeapsToTheApexHangsAndFallsBackIn) {
    LavaFish* fish = Place();
    ASSERT_NE(fish, nullptr);
    // Traced before the hero arrives, so that the leap itself is recorded.
    enemy_fixture::StateTrace& trace = Trace(fish);
    AddPlayer(qzVec3(2.0f, 3.0f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return fish->GetState() == LavaFish::kStateHang; }, 120));
    // Six tiles of 1.6 make 9.6, which puts the apex at 5.9.
    EXPECT_NEAR(fish->GetPosition().y, -3.7f + 9.6f, 1e-3f) << "the apex: six tiles above its rest";
    EXPECT_EQ(fish->m_combat.GetDefenseMask(), 2u);
    ASSERT_TRUE(RunUntil([&] { return fish->GetState() == LavaFish::kStateHidden; }, 180));
    EXPECT_EQ(trace.From(LavaFish::kStateLeap),
              (std::vector<int32_t>{LavaFish::kStateLeap, LavaFish::kStateHang, LavaFish::kStateFall, LavaFish::kStateHidden}));
    EXPECT_EQ(Plays(LavaFish::kSoundLeap), 1);
    EXPECT_EQ(Plays(LavaFish::kSoundSplash), 1);
    EXPECT_GT(fish->m_transform.m_scale.y, 0.0f) << "upright again in the lava";
    // The entry after the hang is the fall, so the two times differ by the length of the hang: 0.9
    // s, or 54 frames, give or take one and a half.
    const size_t hang = std::find(trace.states.begin(), trace.states.end(), int32_t(LavaFish::kStateHang)) - trace.states.begin();
    EXPECT_NEAR(trace.times[hang + 1] - trace.times[hang], 0.9f, 1.5f / 60.0f);
}

TEST_F(LavaFishTest, AFishFlungFromTheLineCannotBeHurtForItsFirstSecond) {
    LoadLevel({}, {Solid(-20, -2, 20, 0)});
    qzPhysicsComponent* hook = AddHook(qzVec3(0.0f, 8.0f, 0.0f));
    auto* fish = new LavaFish(m_env.get(), nullptr, qzVec3(0.0f, 8.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), fish);
    // The hook is attached before the state is requested, so the fish already hangs from something
    // when the hooked state begins.
    fish->m_pHook->Attach(hook, nullptr, -1.0f);
    fish->RequestState(LavaFish::kStateHooked);
    Frames(3);
    ASSERT_EQ(fish->GetState(), LavaFish::kStateHooked);
    EXPECT_EQ(fish->m_cullMode, 0);
    EXPECT_EQ(fish->GetHitResponse(Hit(1)), 0x41u) << "hanging, its shapes are off, not its answers";
    m_line->Kill();
    ASSERT_TRUE(RunUntil([&] { return fish->GetState() == LavaFish::kStateFlop; }, 5));
    const qzPhysicsCharacter* body = fish->m_pBody->AsCharacter();
    EXPECT_GT(body->m_velocity.x, 4.0f) << "thrown to the side the line faced";
    EXPECT_GT(body->m_velocity.y, 25.0f);
    EXPECT_EQ(fish->m_cullMode, 3);
    int unhurt = 0;
    // Counts the frames in which an ordinary hit gets no answer; the limit of 120 ends the loop if
    // the fish stays unhurt for good.
    while (fish->GetHitResponse(Hit(1)) == 0 && unhurt < 120) {
        Frames(1);
        ++unhurt;
    }
    EXPECT_NEAR(unhurt / 60.0f, 1.0f, 2.5f / 60.0f);
    EXPECT_EQ(fish->GetHitResponse(Hit(4)), 0x41u) << "flopping, a down-thrust reaches it";
}

TEST_F(LavaFishTest, AFloppingFishDiesAfterTwelveSecondsOnLandOrAtOnceInLiquid) {
    LoadLevel({}, {Solid(-20, -2, 20, 0)});
    auto* fish = new LavaFish(m_env.get(), nullptr, qzVec3(-10.0f, 6.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), fish);
    fish->RequestState(LavaFish::kStateFlop);
    AddPlayer(qzVec3(10.0f, 1.0f, 0.0f));
    qzEntityRef ref(fish);
    enemy_fixture::StateTrace& trace = Trace(fish);
    // The reference is asked first, so a fish already removed is never read. 13 seconds of frames
    // leave one to spare over the expected 12.
    ASSERT_TRUE(RunUntil([&] { return !ref.Get() || fish->GetState() == LavaFish::kStateDying; }, 13 * 60));
    ASSERT_NE(ref.Get(), nullptr);
    EXPECT_NEAR(trace.times.back(), 12.0f, 2.5f / 60.0f);
    EXPECT_GT(fish->GetPosition().x, -10.0f) << "its flops went toward the hero";
    EXPECT_GT(fish->GetEnemyPosition().y, -0.5f) << "on the ground, never through it";

    // Water under its flops: it dies in the update after the detector finds it.
    LoadLevel({}, {Solid(-20, -2, 20, 0)});
    auto* pool = new LevelObject("Pool", m_env.get(), nullptr, qzVec3(0.0f, 1.0f, 0.0f));
    pool->AddComponent(qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(3.0f, 1.0f, 1.0f), qzVec3(0.0f, 1.0f, 0.0f),
                                                 pool, 0.0f, 0x100, true),
                       true);
    qzEntity::AddChild(m_env->GetRootEntity(), pool);
    auto* wet = new LavaFish(m_env.get(), nullptr, qzVec3(0.0f, 6.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), wet);
    wet->RequestState(LavaFish::kStateFlop);
    qzEntityRef wetRef(wet);
    // The fish drops straight onto the pool, and 60 frames are far short of the 12 seconds on
    // land, so that timer cannot be the cause of death.
    EXPECT_TRUE(RunUntil([&] { return !wetRef.Get() || wet->GetState() == LavaFish::kStateDying; }, 60));
}

}  // namespace lava_fish_test
