/*
 * Checks a bounce pad that can be pressed by a hit or by a body standing on it and that throws a
 * landing hero upwards. Build creates the pad from a level node, so its keys are read the way a
 * level supplies them. A hit leads to the struck state, which ends with its animation, while
 * standing leads to the pressed state, which lasts as long as the weight does. The bounce is read
 * from the hero, where the pad leaves its speed and duration.
 */
#include "objects/SpinPad.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture/qzPropBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/Stander.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"

namespace spin_pad_test {

using stage_object_test::Stander;

class SpinPadTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        m_folder->Write(fixture::kSpinPadBank, fixture::WriteAnb(fixture::SpinPadRecipe()));
    }
    // A pad at the origin, from a level node with the given keys.
    SpinPad* Build(std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelDesc level;
        level.spawnNodes = {Node(OBJECTTYPE_SPIN_PAD, 0.0f, 0.0f, std::move(keys))};
        BuildStage(level);
        Step();
        const std::vector<SpinPad*> pads = Objects<SpinPad>(OBJECTTYPE_SPIN_PAD);
        return pads.size() == 1 ? pads[0] : nullptr;
    }
    // The pad's surface, from which the tests place whatever is to land on it.
    static float PadTop(const SpinPad* pad) { return pad->GetBody()->GetPosition().y + fixture::kSpinPadHalfHeight; }
    static HitInfo Strike(int32_t kind) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        return hit;
    }
};

TEST_F(SpinPadTest, BounceHeightSetsTheLaunchSpeedAndOnlyAPositiveNumberCounts) {
    struct Row {
        const char* value;  // null: no key
        float speed;
    };
    // The valid rows fit 6.5 times the height plus 9.5: 2 gives 22.5, 5 gives 42 and 10 gives
    // 74.5. Zero, negative and unreadable values give the same 42 as a missing key.
    const Row rows[] = {{nullptr, 42.0f}, {"5", 42.0f}, {"2", 22.5f}, {"10", 74.5f},
                        {"0", 42.0f},     {"-3", 42.0f}, {"high", 42.0f}};
    for (const Row& row : rows) {
        std::vector<fixture::LevelPropertyDesc> keys;
        if (row.value) keys.push_back({"bounceHeight", row.value});
        SpinPad* pad = Build(keys);
        ASSERT_NE(pad, nullptr);
        const std::string name = row.value ? row.value : "absent";
        EXPECT_FLOAT_EQ(pad->m_bounceSpeed, row.speed) << "bounceHeight " << name;
        // The decay is the same in every row, so the height changes the speed alone.
        EXPECT_FLOAT_EQ(pad->m_bounceDecay, 0.46666667f);
    }
}

TEST_F(SpinPadTest, ItIsASolidPlatformOfTheSpinPadCategoryAtRest) {
    SpinPad* pad = Build();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->m_objectType, uint32_t(OBJECTTYPE_SPIN_PAD));
    // Two bits together, 0x20000 and 0x4.
    EXPECT_EQ(pad->GetBody()->GetCategoryBits(), 0x20004u);
    EXPECT_EQ(pad->GetBody()->GetMaskBits(), 0u);
    EXPECT_NEAR(pad->GetBody()->GetPosition().x, -0.8f, 0.001f) << "the body stands 0.8 left of the node";
    EXPECT_EQ(pad->GetState(), SpinPad::kState_Rest);
    EXPECT_TRUE(pad->GetAnim()->IsSequence("idle"));
}

TEST_F(SpinPadTest, AttackKinds4And28DoNotPressItAndOtherHitsPressItAtDoubleSpeedOnce) {
    SpinPad* pad = Build();
    ASSERT_NE(pad, nullptr);
    for (int32_t kind : {4, 28}) {
        HitInfo hit = Strike(kind);
        pad->m_combat.ReceiveHit(0, hit);
        Step();
        EXPECT_EQ(pad->GetState(), SpinPad::kState_Rest) << "attack kind " << kind;
    }
    HitInfo hit = Strike(1);
    pad->m_combat.ReceiveHit(0, hit);
    Step();
    ASSERT_EQ(pad->GetState(), SpinPad::kState_Struck);
    EXPECT_TRUE(pad->GetAnim()->IsSequence("depress"));
    EXPECT_FLOAT_EQ(pad->GetAnim()->GetSpeed(), 2.0f);
    EXPECT_FLOAT_EQ(pad->m_combat.m_health, 1.0f) << "the damage never lands";
    Step();
    const float played = pad->GetAnim()->GetSequenceTime();
    HitInfo again = Strike(1);
    // A different id makes this a separate attack and not the first one reported twice.
    again.attackId = 99;
    pad->m_combat.ReceiveHit(0, again);
    Step();
    // A restarted press would have put the time back near 0, below the value read before the hit.
    EXPECT_GT(pad->GetAnim()->GetSequenceTime(), played) << "a second hit does not restart the press";
    // Three frames of 0.1 s at double speed: back at rest after 0.15 s.
    int frames = 0;
    while (pad->GetState() == SpinPad::kState_Struck && frames < 60) Step(), ++frames;
    EXPECT_EQ(pad->GetState(), SpinPad::kState_Rest);
    // 0.15 s at 60 frames a second are 9 frames.
    EXPECT_LE(frames, 9);
}

TEST_F(SpinPadTest, AStandingHeroKeepsItPressedAndItRestsTheUpdateAfterTheHeroLeaves) {
    SpinPad* pad = Build();
    ASSERT_NE(pad, nullptr);
    auto* stander = new Stander(m_env.get(), qzVec3(-0.8f, PadTop(pad) + 0.05f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), stander);
    Step(5);
    ASSERT_EQ(pad->GetState(), SpinPad::kState_Pressed);
    Step(60);
    EXPECT_EQ(pad->GetState(), SpinPad::kState_Pressed) << "held down long after the press played out";
    // The animation has ended, so it is the weight and not the animation that keeps the pad in
    // this state.
    EXPECT_FALSE(pad->GetAnim()->IsPlaying());
    stander->SetPosition(qzVec3(20.0f, 20.0f, 0.0f));
    // Without gravity the body stays where it was put and cannot fall back into the scene.
    stander->body->m_gravity = qzVec3();
    Step(2);
    EXPECT_EQ(pad->GetState(), SpinPad::kState_Rest);
    EXPECT_TRUE(pad->GetAnim()->IsSequence("idle"));
}

TEST_F(SpinPadTest, AHeroLandingOnItBouncesWithThePadsSpeedAndDecayUnlessDying) {
    SpinPad* pad = Build({{"bounceHeight", "2"}});
    ASSERT_NE(pad, nullptr);
    for (bool dying : {false, true}) {
        player_test::TestPlayer* hero = AddHero(qzVec3(-0.8f, PadTop(pad) + 1.5f, 0.0f));
        // Set before the landing, because the pad looks at the hero at the moment of contact.
        if (dying) hero->m_stateFlags |= kStateFlagDying;
        // A downward start makes the hero reach the pad within the 60 frames allowed.
        hero->GetBody()->SetVelocity(0.0f, -10.0f, 0.0f);
        int frames = 0;
        while (!hero->GetBody()->IsGrounded() && frames < 60) Step(), ++frames;
        ASSERT_TRUE(hero->GetBody()->IsGrounded()) << "landed on the pad";
        if (dying) {
            EXPECT_EQ(hero->m_externalVelocity.m_startVelocity.y, 0.0f) << "a dying hero does not bounce";
            continue;
        }
        EXPECT_FLOAT_EQ(hero->m_externalVelocity.m_startVelocity.y, 22.5f);
        EXPECT_FLOAT_EQ(hero->m_externalVelocity.m_duration.y, 0.46666667f);
        EXPECT_EQ(hero->m_stateMachine.m_requestedState, Player::kStateBounce);
        // The first hero is switched off and moved away, so the pad is free for the dying one in
        // the next pass.
        hero->Deactivate();
        hero->SetPosition(qzVec3(30.0f, 30.0f, 0.0f));
    }
}

}  // namespace spin_pad_test
