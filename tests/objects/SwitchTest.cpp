/*
 * Strikes a lever through its combat component and steps frames to see what follows. A hit only
 * sets the stage's one countdown; the lever's state machine then reads on or off from that
 * countdown in later frames, so checks on the state need a step after the hit while checks on the
 * countdown do not.
 */
#include "objects/Switch.h"

#include <gtest/gtest.h>

#include <string>

#include "objects/SwitchStageFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace switch_test {

class SwitchTest : public SwitchStageFixture {
protected:
    // Null unless exactly one lever came into being, so callers assert the result before using it.
    Switch* BuildLever(std::vector<fixture::LevelPropertyDesc> keys = {}) {
        BuildSwitchStage({WorldNode(OBJECTTYPE_SWITCH, 10.0f, 10.0f, std::move(keys))});
        const auto levers = Objects<Switch>(OBJECTTYPE_SWITCH);
        return levers.size() == 1 ? levers[0] : nullptr;
    }
    static uint32_t Hit(Switch* lever, int32_t attackKind = 1) {
        HitInfo hit = Strike(attackKind);
        return lever->m_combat.ReceiveHit(0, hit);
    }
};

TEST_F(SwitchTest, TimeOnSetsTheCountdownAndAnUnparsableValueSwitchesNothingOn) {
    struct Case {
        const char* timeOn;  // null: the key is missing
        float expected;
    };
    // With "soon" the hit still counts and sounds, but it sets 0 s, so three frames later the
    // lever is still off.
    for (const Case& c : {Case{nullptr, 5.0f}, Case{"2.5", 2.5f}, Case{"soon", 0.0f}}) {
        std::vector<fixture::LevelPropertyDesc> keys;
        if (c.timeOn) keys.push_back({"TIME_ON", c.timeOn});
        Switch* lever = BuildLever(keys);
        ASSERT_NE(lever, nullptr);
        m_sounds->Clear();
        EXPECT_EQ(Hit(lever) & 1u, 1u);
        EXPECT_FLOAT_EQ(Countdown().m_remaining, c.expected) << (c.timeOn ? c.timeOn : "missing");
        EXPECT_FLOAT_EQ(Countdown().m_pauseAt, c.expected);
        EXPECT_EQ(Plays(Switch::kSoundStart), 1) << "a hit on a stopped countdown sounds";
        Step(3);
        EXPECT_EQ(lever->m_stateMachine.GetState(), c.expected > 0.0f ? Switch::kStateOn : Switch::kStateOff);
        EXPECT_TRUE(lever->m_combat.m_health > 0.0f) << "the lever never dies";
    }
}

TEST_F(SwitchTest, AHitWhileTheCountdownRunsRefillsItSilently) {
    Switch* lever = BuildLever({{"TIME_ON", "2"}});
    ASSERT_NE(lever, nullptr);
    Countdown().Start(0.5f);  // another lever's shorter time
    m_sounds->Clear();
    // The hit replaces the 0.5 s left with the lever's own 2 s; the two are not added up to 2.5.
    Hit(lever);
    EXPECT_FLOAT_EQ(Countdown().m_remaining, 2.0f);
    EXPECT_EQ(Plays(Switch::kSoundStart), 0);
}

TEST_F(SwitchTest, TheLeverFollowsTheCountdownThroughItsChangeOverSequences) {
    Switch* lever = BuildLever({{"TIME_ON", "1"}});
    ASSERT_NE(lever, nullptr);
    Step();
    EXPECT_TRUE(lever->m_pAnim->IsSequence("off"));
    Hit(lever);
    EXPECT_EQ(lever->m_stateMachine.GetState(), Switch::kStateOff) << "the hit itself changes no state";
    Step(2);
    EXPECT_EQ(lever->m_stateMachine.GetState(), Switch::kStateOn);
    EXPECT_TRUE(lever->m_pAnim->IsSequence("switchOn"));
    Step(30);
    EXPECT_TRUE(lever->m_pAnim->IsSequence("on"));
    EXPECT_EQ(lever->m_pAnim->GetLoopsLeft(), -1);
    // 72 frames since the hit are 1.2 s, so the countdown ended about 0.2 s ago and the
    // change-over may be still playing or already done; both sequences pass.
    Step(40);  // past 1 s
    EXPECT_EQ(lever->m_stateMachine.GetState(), Switch::kStateOff);
    EXPECT_TRUE(lever->m_pAnim->IsSequence("switchOff") || lever->m_pAnim->IsSequence("off"));
}

TEST_F(SwitchTest, ALeverBuiltDuringACountdownStartsOnWithoutItsChangeOver) {
    BuildSwitchStage({});
    Countdown().Start(3.0f);
    // Built by hand because a lever from a level node would exist before the countdown could be
    // started. Without a spawn point it has no keys.
    auto* lever = new Switch(m_env.get(), nullptr, qzVec3(10.0f, 10.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), lever);
    Step();
    EXPECT_EQ(lever->m_stateMachine.GetState(), Switch::kStateOn);
    EXPECT_TRUE(lever->m_pAnim->IsSequence("on"));
    EXPECT_EQ(lever->m_pAnim->GetLoopsLeft(), -1);
}

TEST_F(SwitchTest, HitResponsesByAttackKind) {
    Switch* lever = BuildLever();
    ASSERT_NE(lever, nullptr);
    struct Case {
        int32_t kind;
        uint32_t response;
    };
    // Only asks for the response, so no hit lands between the cases. Kinds 28 and 29 get 0; the
    // others carry bit 0, the bit that marks a hit taken in the first test.
    for (const Case& c : {Case{5, 0x141u}, Case{27, 0x40001u}, Case{28, 0u}, Case{29, 0u}, Case{1, 0x41u}}) {
        EXPECT_EQ(lever->GetHitResponse(Strike(c.kind)), c.response) << "kind " << c.kind;
    }
}

}  // namespace switch_test
