// The pond king's chorus members and his ichor drops, on the king's test stage without a king.
#include <cmath>

#include "towns/DumbrilFixture.h"
#include "qzAnimComponent.h"

namespace dumbril_chorus_test {
// A quarter turn in radians. Both the hanging member and the rising drop are checked against it.
constexpr float kQuarter = 1.5707964f;

// The members here are made by hand, not taken from the king's chorus, so a test schedules the
// jump and counts it down itself, then steps frames and reads the state reached.
class DumbrilChorusTest : public DumbrilFixture {
protected:
    // A member whose room is the test room, parked on the water at x.
    DumbrilChorus* Member(float x, bool perched = false) {
        // The stage is built on first use, so a test can put several members on one stage; the
        // first test adds its second member to the stage the first one made.
        if (!m_env) Build();
        auto* member = new DumbrilChorus(m_env.get(), qzVec3(x, 4.0f, 0.0f), 1.0f, 11.0f);
        // The room must match the fixture's stage: centred on (20, 0) with half sizes 20 and 12,
        // its bottom is at -12, which is kRoomBottom. The room and the perch are set before
        // SetLines and before the member's first frame, so neither runs on unset bounds.
        member->m_room.Set(qzVec3(dumbril_test::kRoomCentreX, 0.0f, 0.0f), 20.0f, 12.0f, 10.0f);
        member->m_perched = perched ? 1 : 0;
        member->SetLines();
        qzEntity::AddChild(m_env->GetRootEntity(), member);
        // One frame lets the member enter its first state; callers read that state as soon as they
        // have the pointer.
        Step();
        return member;
    }
};

TEST_F(DumbrilChorusTest, AScheduledMemberLeapsOnItsTickAndHangsTurnedAwayFromTheCentre) {
    struct Case {
        float x;
        bool faceLeft;  // away from the centre (20)
    };
    for (const Case& c : {Case{10.0f, true}, Case{30.0f, false}}) {
        SCOPED_TRACE(c.x);
        DumbrilChorus* member = Member(c.x);
        ASSERT_EQ(member->GetState(), DumbrilChorus::kState_Parked);
        // The bottom at -12 plus 0.32 puts a parked member at -11.68, the height its leap is
        // measured from below.
        EXPECT_FLOAT_EQ(member->GetPosition().y, dumbril_test::kRoomBottom + 0.32f);
        // The delay is counted in calls of TickScheduledJump, not in frames: with 3, the first two
        // calls leave the member parked and the third launches it.
        member->ScheduleJump(3, c.x, qzVec3(0.0f, 40.0f, 0.0f), 4.0f, 0.0f, 0.2f);
        for (int tick = 1; tick <= 2; ++tick) {
            member->TickScheduledJump();
            Step();
            EXPECT_EQ(member->GetState(), DumbrilChorus::kState_Parked) << "tick " << tick;
        }
        member->TickScheduledJump();
        Step();
        ASSERT_EQ(member->GetState(), DumbrilChorus::kState_Leap) << "the third tick";
        ASSERT_TRUE(RunUntil([&] { return member->GetState() == DumbrilChorus::kState_Hold; }, 120));
        const float top = member->GetPosition().y;
        // A launch speed of 40 rises 40 * 40 / 128 = 12.5 units, so the member should hang near
        // -11.68 + 12.5 = 0.82. The half unit of slack covers motion taken in whole frames.
        EXPECT_NEAR(top, dumbril_test::kRoomBottom + 0.32f + 40.0f * 40.0f / 128.0f, 0.5f) << "the top of its arc";
        EXPECT_EQ(member->IsFacingLeft(), c.faceLeft);
        // The sign of the turn is left open, because the two cases face opposite ways.
        EXPECT_FLOAT_EQ(std::fabs(member->m_anim->m_rotation), kQuarter);
        int held = 0;
        // The cap of 60 frames keeps a member that never lets go from hanging the test; it would
        // then fail the check of the hold time, which is the 0.2 s passed to ScheduleJump.
        while (member->GetState() == DumbrilChorus::kState_Hold && held < 60) {
            EXPECT_FLOAT_EQ(member->GetPosition().y, top);
            Step();
            ++held;
        }
        EXPECT_NEAR(held * kStep, 0.2f, 2.0f * kStep);
        EXPECT_TRUE(RunUntil([&] { return member->GetState() == DumbrilChorus::kState_Parked; }, 120)) << "back in the pond";
    }
}

TEST_F(DumbrilChorusTest, ADelayOfZeroOrLessNeverLaunches) {
    DumbrilChorus* member = Member(12.0f);
    // Zero must not mean "now", and a negative delay must not count its way to a launch. One
    // member serves both cases, since it should never leave the parked state.
    for (const int32_t delay : {0, -1}) {
        member->ScheduleJump(delay, 12.0f, qzVec3(0.0f, 40.0f, 0.0f), 4.0f, 0.0f, 0.0f);
        for (int i = 0; i < 10; ++i) {
            member->TickScheduledJump();
            Step();
        }
        EXPECT_EQ(member->GetState(), DumbrilChorus::kState_Parked) << delay;
    }
}

TEST_F(DumbrilChorusTest, TheSplashShowsBothWaysButItsSoundOnlyOnLeavingOnce) {
    DumbrilChorus* member = Member(12.0f);
    member->ScheduleJump(1, 12.0f, qzVec3(0.0f, 30.0f, 0.0f), 4.0f, 0.0f, 0.0f);
    member->TickScheduledJump();
    int shown = 0;
    bool wasShown = false;
    // The member may still be parked in the first frames, before the leap has begun. Without the i
    // > 2 guard the loop could end there and count no splash.
    for (int i = 0; i < 120 && !(i > 2 && member->GetState() == DumbrilChorus::kState_Parked); ++i) {
        Step();
        // Only the change from hidden to visible is counted, so a splash that stays up for many
        // frames counts once.
        if (member->m_splash->m_visible && !wasShown) ++shown;
        wasShown = member->m_splash->m_visible;
        if (wasShown) {
            EXPECT_FLOAT_EQ(member->m_splash->m_position.y, member->m_surfaceLine);
        }
    }
    EXPECT_EQ(shown, 2) << "out of and back into the water";
    // Two splashes were shown but one sound played: the return to the water is silent.
    EXPECT_EQ(Plays(DumbrilChorus::kSoundSplashOut), 1);
    // A second leap while the first splash still sounds does not stack it.
    member->ScheduleJump(1, 12.0f, qzVec3(0.0f, 30.0f, 0.0f), 4.0f, 0.0f, 0.0f);
    member->TickScheduledJump();
    RunUntil([&] { return member->GetPosition().y > member->m_surfaceLine; }, 60);
    EXPECT_LE(Plays(DumbrilChorus::kSoundSplashOut), 2);
}

TEST_F(DumbrilChorusTest, APondWaitOfZeroGoesStraightBackToTheTree) {
    DumbrilChorus* member = Member(14.0f, true);
    const qzVec3 home = member->m_home;
    // The wait is zeroed and the member put on the water line before the state is requested, so
    // the pond wait begins with no time left and without a jump down from the tree.
    member->m_waitTime = 0.0f;
    member->SetPosition(qzVec3(14.0f, member->m_waterLine, 0.0f));
    member->RequestState(DumbrilChorus::kState_PondWait);
    Step(2);
    EXPECT_EQ(member->GetState(), DumbrilChorus::kState_ReturnToTree) << "no bob first";
    ASSERT_TRUE(RunUntil([&] { return member->GetState() == DumbrilChorus::kState_TreeIdle; }, 180));
    // The position is compared with the home saved at the start, with no slack beyond float
    // rounding: coming to rest merely near the perch would fail.
    EXPECT_FLOAT_EQ(member->GetPosition().x, home.x);
    EXPECT_FLOAT_EQ(member->GetPosition().y, home.y);
}

// ---- ichor drops ----

class IchorDropTest : public DumbrilFixture {
protected:
    // Makes a drop without the king and runs its first frame. The returned pointer is good only
    // while the drop lives; for heroes other than the alchemist it is removed on arrival, so such
    // tests must watch Drops() instead.
    IchorDrop* Spit(const qzVec3& from, const qzVec3& to, int32_t item, int32_t index = 0, float extra = 0.0f) {
        if (!m_env) Build();
        auto* drop = new IchorDrop(m_env.get(), from, to, item, index, extra);
        qzEntity::AddChild(m_env->GetRootEntity(), drop);
        Step();
        return drop;
    }
};

TEST_F(IchorDropTest, ADropAlwaysArrivesWithinItsCatchRadius) {
    struct Case {
        qzVec3 from, to;
        float extra;
    };
    // The flights differ on purpose: a short fall, a steeper one with an extra of -8, a long climb
    // to the left, and a level one across 20 units. Each must end in a catch, not fly past its
    // target.
    const Case cases[] = {{qzVec3(20.0f, -4.0f, 0.0f), qzVec3(21.1f, -7.0f, 0.0f), 0.0f},
                          {qzVec3(20.0f, -4.0f, 0.0f), qzVec3(21.0f, -7.5f, 0.0f), -8.0f},
                          {qzVec3(22.0f, -9.0f, 0.0f), qzVec3(14.0f, -3.0f, 0.0f), 0.0f},
                          {qzVec3(10.0f, 0.0f, 0.0f), qzVec3(30.0f, 0.0f, 0.0f), -2.0f}};
    // The stage has to exist before the hero is added, so it can't be left to Spit here.
    Build();
    // The alchemist's drops stay a while after arriving (their sparkle): where each arrived can be read.
    AddHero(qzVec3(26.0f, -8.0f, 0.0f))->m_playerType = PLAYERTYPE_PLAGUE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to.x);
        IchorDrop* drop = Spit(c.from, c.to, 47, 0, c.extra);
        ASSERT_TRUE(RunUntil([&] { return drop->GetState() == IchorDrop::kState_Received; }, 300));
        const float dx = drop->GetPosition().x - c.to.x, dy = drop->GetPosition().y - c.to.y;
        // Both sides are squared distances, so no root is needed.
        EXPECT_LT(dx * dx + dy * dy, IchorDrop::kCatchRadiusSq);
        EXPECT_FALSE(drop->m_anim->m_visible) << "the alchemist's drop gives way to its sparkle";
    }
}

TEST_F(IchorDropTest, RisingItIsTurnedFallingFlatAndStraightAtTheTop) {
    Build();
    IchorDrop* drop = Spit(qzVec3(20.0f, -4.0f, 0.0f), qzVec3(21.1f, -7.0f, 0.0f), 47);
    // The pose checks sit inside branches, so a flight that skipped a phase would pass unnoticed
    // without these flags.
    bool sawRising = false, sawTop = false, sawFalling = false;
    for (int i = 0; i < 300 && drop->GetState() == IchorDrop::kState_Flying; ++i) {
        const float vy = drop->m_velocity.y;  // the frame's pose follows the speed it starts with
        Step();
        // The step may have ended the flight; the pose of an arrived drop is not part of this
        // check.
        if (drop->GetState() != IchorDrop::kState_Flying) break;
        if (std::fabs(vy) < 1.0f) {
            sawTop = true;
            EXPECT_TRUE(drop->m_anim->IsSequence("ichorStraight"));
            EXPECT_EQ(drop->m_anim->m_rotation, 0.0f);
        } else if (drop->m_anim->IsSequence("ichorAngle") && drop->m_anim->m_rotation != 0.0f) {
            sawRising = true;
            EXPECT_FLOAT_EQ(drop->m_anim->m_rotation, -kQuarter);
        } else if (drop->m_anim->IsSequence("ichorAngle")) {
            sawFalling = true;
        }
    }
    EXPECT_TRUE(sawRising);
    EXPECT_TRUE(sawTop);
    EXPECT_TRUE(sawFalling);
}

TEST_F(IchorDropTest, OnlyARealDropWithAFirstPlayerGivesItsItem) {
    struct Case {
        const char* what;
        bool hero, decoy;
    };
    for (const Case& c : {Case{"real", true, false}, Case{"decoy", true, true}, Case{"no first player", false, false}}) {
        SCOPED_TRACE(c.what);
        // Every case starts on a fresh stage, and the heroes must go before the stage they stand
        // on.
        m_heroes.clear();
        DeleteStage();
        Build();
        Player* hero = c.hero ? AddHero(qzVec3(26.0f, -8.0f, 0.0f)) : nullptr;
        IchorDrop* drop = Spit(qzVec3(20.0f, -4.0f, 0.0f), qzVec3(21.1f, -7.0f, 0.0f), 48);
        // The flag is set after the drop's first frame, which is early enough because it decides
        // what happens on arrival.
        drop->m_decoy = c.decoy ? 1 : 0;
        // From here on the drop pointer must not be used; what is left to check is the hero and
        // the sounds.
        ASSERT_TRUE(RunUntil([&] { return Drops().empty(); }, 300)) << "the drop is removed on arrival";
        if (hero) {
            // The number counts only together with the pending flag, which shows that the request
            // is still waiting.
            const bool given = hero->m_stateMachine.m_requestedState == 41 && hero->m_stateMachine.m_requestPending;
            EXPECT_EQ(given, !c.decoy);
            EXPECT_EQ(hero->m_presentedItemArg, c.decoy ? 0 : 48);
        }
        EXPECT_EQ(Plays(IchorDrop::kSoundLand), c.decoy || !c.hero ? 0 : 1);
        // The sound log outlives the stage, so it is emptied to let the next case count from zero.
        m_sounds->Clear();
    }
}

TEST_F(IchorDropTest, ThePandemoniumDropCyclesItsColoursAndPalettesFollowTheItem) {
    Build();
    IchorDrop* plain = Spit(qzVec3(20.0f, -4.0f, 0.0f), qzVec3(21.1f, -7.0f, 0.0f), 47);
    IchorDrop* gift = Spit(qzVec3(20.0f, -4.0f, 0.0f), qzVec3(21.1f, -7.0f, 0.0f), IchorDrop::kPandemoniumItem);
    // Spit has already run a frame, so the row may have moved; the change is measured from here.
    // At one row per second, ten frames add 10 * kStep.
    const float start = gift->m_anim->m_sprite.m_paletteRow;
    Step(10);
    EXPECT_EQ(plain->m_anim->m_sprite.m_paletteRow, 0.0f);
    EXPECT_NEAR(gift->m_anim->m_sprite.m_paletteRow - start, 10.0f * kStep, 1e-4f);
    EXPECT_STREQ(IchorDrop::PaletteFor(23), "palettes/ichorDropPlagueBasic.png");
    EXPECT_STREQ(IchorDrop::PaletteFor(49), "palettes/ichorDropMoneySuck.png");
    EXPECT_STREQ(IchorDrop::PaletteFor(47), IchorDrop::kDefaultPalette);
    // Pins the size of the table: adding or removing a palette means changing this number too.
    EXPECT_EQ(sizeof(IchorDrop::kPalettes) / sizeof(IchorDrop::kPalettes[0]), 8u);
}
}  // namespace dumbril_chorus_test
