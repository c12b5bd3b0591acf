/*
 * Exercises a hoop that is thrown, bounces, rolls and can be struck, together with the kid who
 * kicks it along. The fixture builds a floor between two walls, so the hoop's motion can be
 * followed step by step through its body's velocity. Strike sends a hit straight into the hoop's
 * combat part and returns the response, which lets the tests check velocity, sound and the juggle
 * timers without an attacker's animation. The later tests create the kid, which makes its own
 * hoop, and drive it by moving it or setting its timers.
 */
#include "objects/HoopToy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fixture/qzTownPropBanks.h"
#include "objects/HeroStageFixture.h"
#include "towns/HoopKidNPC.h"
#include "qzPhysicsCharacter.h"

namespace hoop_toy_test {

constexpr float kFloorTop = -6.0f;
constexpr float kWallLeft = 0.0f, kWallRight = 30.0f;  // inner faces

class HoopToyTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // The old watch is destroyed before the new one is constructed. Assigning the result of
        // make_unique directly would have both alive for a moment.
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(64);
        WriteBank(fixture::kHoopToyBank, fixture::HoopToyRecipe());
        WriteBank(fixture::kHoopKidBank, fixture::HoopKidRecipe());
        WriteBank("effects/flipSpak.anb", fixture::DemoSparkBank({"flip"}));  // the strikes spark
        BuildStage(fixture::LevelDesc{}, qzVec3(15.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        // Boxes are given by centre and half size. The floor's centre at -8 plus its half height
        // of 2 puts the top at -6, and the walls' centres at -1 and 31 with a half width of 1 put
        // their inner faces at 0 and 30.
        AddStaticBox(qzVec3(15.0f, kFloorTop - 2.0f, 0.0f), qzVec3(60.0f, 2.0f, 1.0f));
        AddStaticBox(qzVec3(kWallLeft - 1.0f, kFloorTop + 10.0f, 0.0f), qzVec3(1.0f, 10.0f, 1.0f));
        AddStaticBox(qzVec3(kWallRight + 1.0f, kFloorTop + 10.0f, 0.0f), qzVec3(1.0f, 10.0f, 1.0f));
    }
    HoopToy* Toy(const qzVec3& at, bool faceLeft = false, qzSpawnPoint* node = nullptr) {
        auto* toy = new HoopToy(m_env.get(), node, at, faceLeft);
        qzEntity::AddChild(m_env->GetRootEntity(), toy);
        return toy;
    }
    // The direction follows from fromX: a hit from the left (negative) points right, one from the
    // right points left. The origin is set on the same side, so the result agrees whichever of the
    // two the hoop reads.
    static uint32_t Strike(HoopToy* toy, int32_t kind, uint32_t flags = 0, float fromX = -1.0f, qzEntity* source = nullptr) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.flags = flags;
        hit.desc.direction = qzVec3(fromX < 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
        hit.desc.source = source;
        hit.origin = toy->GetPosition() + qzVec3(fromX, 0.0f, 0.0f);
        return toy->m_combat.ReceiveHit(0, hit);
    }
    qzSpawnPoint* KidPoint() { return MakeKeyedPoint({{"animResource", fixture::kHoopKidBank}}); }
    static qzVec3 V(const HoopToy* toy) { return toy->GetBody()->GetVelocity(); }
    bool Unlocked42() const {
        return std::count(Unlocked().begin(), Unlocked().end(), HoopToy::kAchievementJuggle) > 0;
    }
};

TEST_F(HoopToyTest, ThrownByTheKidItBouncesTwiceAtTwoThirdsThenRollsAtFourUntilAWallTurnsIt) {
    HoopToy* toy = Toy(qzVec3(20.0f, kFloorTop, 0.0f));
    EXPECT_EQ(toy->m_cullMode, 2);
    EXPECT_EQ(toy->m_objectType, 0u) << "no type of its own";
    EXPECT_EQ(V(toy).x, 2.0f);
    EXPECT_EQ(V(toy).y, 18.0f);
    std::vector<float> landings, bounces;
    // Holds the vertical velocity of the step before. A bounce is recognised by it changing from
    // negative to positive within one step.
    float last = V(toy).y;
    bool turned = false;
    for (int frame = 0; frame < 600 && !turned; ++frame) {
        Step();
        const qzVec3 v = V(toy);
        if (last < 0.0f && v.y > 0.0f) {
            landings.push_back(last);
            bounces.push_back(v.y);
        }
        last = v.y;
        // The rolling speed is checked after the second bounce, once the hoop is on the ground.
        // The absolute value is compared because the step in which the wall turns the hoop passes
        // through here too.
        if (bounces.size() == 2 && toy->GetBody()->IsGrounded()) {
            ASSERT_EQ(std::fabs(v.x), HoopToy::kRollSpeed) << frame;
            turned = v.x < 0.0f;
        }
    }
    ASSERT_EQ(bounces.size(), 2u);
    // The rebound is worked out from the speed of the step before landing: a landing at -18 would
    // leave at 18 / 1.5 = 12.
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(bounces[i], -landings[i] / 1.5f, 1e-3f) << "bounce " << i;
    EXPECT_TRUE(turned) << "the right wall sends it back at 4";
    for (int frame = 0; frame < 60; ++frame) {
        Step();
        ASSERT_EQ(V(toy).y, 0.0f) << "it rolls on, no more bounces";
    }
}

TEST_F(HoopToyTest, HitsSendItByKindAndAStrongSwingKnocksItThroughTheFloorForGood) {
    HoopToy* toy = Toy(qzVec3(15.0f, kFloorTop, 0.0f), true);
    EXPECT_LT(toy->m_transform.m_scale.x, 0.0f) << "faces left";
    EXPECT_EQ(V(toy).x, -2.0f);
    Step(90);
    // Rows with the same kind mirror the horizontal velocity by side. Kind 1 is refused and must
    // leave the motion alone. The row with bit 10 has to stay last, because after it the hoop is
    // knocked away and takes no more hits.
    const struct {
        int32_t kind;
        uint32_t flags;
        float fromX;
        uint32_t response;
        qzVec3 velocity;
        int32_t sound;
    } cases[] = {
        {4, 0, -1.0f, 0x21, {10.0f, 12.0f, 0.0f}, HoopToy::kSoundHit},
        {4, 0, 1.0f, 0x21, {-10.0f, 12.0f, 0.0f}, HoopToy::kSoundHit},
        {5, 0, -1.0f, 0x101, {10.0f, 18.0f, 0.0f}, HoopToy::kSoundHit},
        {5, 0, 1.0f, 0x101, {-10.0f, 18.0f, 0.0f}, HoopToy::kSoundHit},
        {1, 0, -1.0f, 0, {}, -1},
        {5, 1u << 10, 1.0f, 0x101, {-42.0f, 42.0f, 0.0f}, HoopToy::kSoundStrongHit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flags " << c.flags << " from " << c.fromX);
        // Set to 2 before each strike so that the reset to 0 can be seen. After an accepted hit
        // the hoop may bounce twice again.
        toy->m_bounceCount = 2;
        const int before = c.sound >= 0 ? Plays(c.sound) : 0;
        const qzVec3 was = V(toy);
        // Just the low nine bits of the response are compared.
        EXPECT_EQ(Strike(toy, c.kind, c.flags, c.fromX) & 0x1ffu, c.response);
        if (!c.response) {
            EXPECT_EQ(V(toy), was);
            continue;
        }
        EXPECT_EQ(V(toy), c.velocity);
        // The stored velocity must change along with the body's. The next bounce is computed from
        // the earlier speed, so a stale value would give a wrong rebound.
        EXPECT_EQ(toy->m_lastVelocity, c.velocity);
        EXPECT_EQ(toy->m_bounceCount, 0);
        EXPECT_EQ(Plays(c.sound), before + 1);
    }
    EXPECT_TRUE(toy->m_knockedAway);
    EXPECT_EQ(Strike(toy, 5), 0u) << "it takes no further hits";
    EXPECT_EQ(Strike(toy, 4), 0u);
    // The strong swing first sends the hoop up at 42, so it needs the two seconds to rise, come
    // down and pass the floor.
    Step(120);
    EXPECT_LT(toy->GetPosition().y, kFloorTop - 5.0f) << "through the floor";
}

TEST_F(HoopToyTest, AHeroKeptOffTheGroundForMoreThanFiveSecondsAfterAKindFourStrikeEarnsTheAchievement) {
    HoopToy* toy = Toy(qzVec3(15.0f, kFloorTop, 0.0f));
    player_test::TestPlayer* hero = AddHero(qzVec3(10.0f, kFloorTop + 0.05f, 0.0f));
    // The stage does not move its test heroes: a standing hero is pressed onto the floor each frame, a flying one
    // hangs high over it.
    auto run = [&](int frames, bool standing) {
        for (int i = 0; i < frames; ++i) {
            if (standing) hero->SetVelocity(qzVec3(0.0f, -6.0f, 0.0f));
            Step();
        }
    };
    auto put = [&](float feetY) {
        // The entity's position is at the feet while the body's is at its centre, so the body is
        // raised by half its height. Both are set, or the two would disagree about where the hero
        // is.
        hero->SetPosition(qzVec3(10.0f, feetY, 0.0f));
        hero->GetBody()->SetPosition(qzVec3(10.0f, feetY + hero->GetBody()->GetHalfExtents().y, 0.0f));
    };
    run(2, true);
    ASSERT_TRUE(hero->IsGrounded());
    // The strike starts the count even though the striker is standing. The ground check in the
    // next step is what ends it.
    Strike(toy, 4, 0, -1.0f, hero);
    EXPECT_GT(toy->m_juggleTimers[0], 0.0f);
    run(1, true);
    EXPECT_EQ(toy->m_juggleTimers[0], 0.0f) << "standing: the count ends at once";

    put(40.0f);
    run(1, false);
    ASSERT_FALSE(hero->IsGrounded());
    Strike(toy, 4, 0, -1.0f, hero);
    const float started = toy->m_juggleTimers[0];
    Strike(toy, 4, 0, -1.0f, hero);  // a second strike in flight does not restart the count
    EXPECT_EQ(toy->m_juggleTimers[0], started);
    // Four seconds pass and then the hero lands. If landing did not clear the count, these 240
    // steps and the 299 below would together pass five seconds and the unlock would come too
    // early.
    run(240, false);
    put(kFloorTop + 0.05f);
    run(3, true);
    EXPECT_EQ(toy->m_juggleTimers[0], 0.0f) << "landing once ends the count";
    put(40.0f);
    run(1, false);
    Strike(toy, 4, 0, -1.0f, hero);
    // 299 steps are about 4.98 s and the two that follow make it about 5.02 s, so the limit is
    // crossed between the two checks.
    run(299, false);
    EXPECT_FALSE(Unlocked42()) << "not yet past 5 s";
    run(2, false);
    EXPECT_TRUE(Unlocked42());
    // The timers are kept per hero index. The striker has index 0, so the timer at index 1 must
    // stay untouched.
    EXPECT_EQ(toy->m_juggleTimers[1], 0.0f) << "only the striker counts";
}

TEST_F(HoopToyTest, TheHoopKidSetsItsToyDownAheadOfItselfThrownTheWayItFaces) {
    // The negative x scale makes the kid face left, so its hoop is expected at a smaller x and
    // moving at -2.
    auto* kid = new HoopKidNPC(m_env.get(), KidPoint(), qzVec3(15.0f, kFloorTop, 0.0f), qzVec3(-1.0f, 1.0f, 1.0f), 0);
    qzEntity::AddChild(m_env->GetRootEntity(), kid);
    HoopToy* toy = kid->GetToy();
    ASSERT_NE(toy, nullptr);
    EXPECT_FLOAT_EQ(toy->GetPosition().x, 15.0f - HoopKidNPC::kToyAhead);
    EXPECT_EQ(V(toy).x, -2.0f);
    toy->Toss(1.0f);
    EXPECT_EQ(V(toy), qzVec3(8.0f, 10.0f, 0.0f));
    toy->Kill();
    Step();
    EXPECT_EQ(kid->GetToy(), nullptr) << "the kid lets go of a toy that is gone";
}

// Far from its hoop the kid runs at double speed, and its next kick slows it again; the kick five seconds on
// goes backwards so the hoop stays near.
TEST_F(HoopToyTest, TheKidRunsAfterAFarHoopUntilItsKickAndEveryFifthSecondKicksItBack) {
    constexpr float kKidY = kFloorTop + 0.8f;  // its hoop, set down beside it, rests on the floor
    auto* kid = new HoopKidNPC(m_env.get(), KidPoint(), qzVec3(26.0f, kKidY, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0);
    qzEntity::AddChild(m_env->GetRootEntity(), kid);
    EXPECT_TRUE(kid->IsNamed("HoopKid"));
    EXPECT_FALSE(kid->IsNamed("hoopKid"));
    HoopToy* toy = kid->GetToy();
    ASSERT_NE(toy, nullptr);
    // The hoop was set down near x 26, so moving the kid to 5 leaves it about 21 units behind. One
    // step is enough for it to start running.
    kid->SetPosition(qzVec3(5.0f, kKidY, 0.0f));
    float x = kid->GetPosition().x;
    Step();
    EXPECT_TRUE(kid->IsRunning());
    EXPECT_NEAR(kid->GetPosition().x - x, 2.0f * HoopKidNPC::kWalkSpeed * kStep, 1e-4f);
    // The count stops the loop after 600 steps if no kick comes, and the assertion below then
    // fails in place of an endless wait.
    int frames = 0;
    while (kid->IsRunning() && frames++ < 600) Step();
    ASSERT_FALSE(kid->IsRunning()) << "a kick ends the run";
    EXPECT_EQ(kid->m_kickTimer, 0.0f);
    x = kid->GetPosition().x;
    Step();
    EXPECT_NEAR(std::fabs(kid->GetPosition().x - x), HoopKidNPC::kWalkSpeed * kStep, 1e-4f);
    // The return timer reaches 5 s: the next kick goes against the kid's facing.
    for (int i = 0; i < 120 && !toy->GetBody()->IsGrounded(); ++i) Step();
    // Both timers are put at their limits and the kid is placed one unit left of its hoop, facing
    // right, so the kick comes in the next step. An ordinary kick would send the hoop right, so a
    // negative velocity means it went backwards.
    kid->m_returnTimer = HoopKidNPC::kKickBackAt;
    kid->m_kickTimer = HoopKidNPC::kKickEvery;
    kid->FaceRight();
    kid->SetPosition(qzVec3(toy->GetPosition().x - 1.0f, kKidY, 0.0f));
    Step();
    EXPECT_EQ(kid->m_kickTimer, 0.0f);
    EXPECT_EQ(kid->m_returnTimer, 0.0f);
    EXPECT_LT(V(toy).x, 0.0f) << "kicked backwards";
}

// Knocked away, the hoop is let go: the kid slows to a stop over 1.25 s and talks with its new line.
TEST_F(HoopToyTest, WithItsHoopKnockedAwayTheKidStopsAndSpeaksItsNewLine) {
    auto* kid = new HoopKidNPC(m_env.get(), KidPoint(), qzVec3(10.0f, kFloorTop + 0.8f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0);
    qzEntity::AddChild(m_env->GetRootEntity(), kid);
    HoopToy* toy = kid->GetToy();
    ASSERT_NE(toy, nullptr);
    Step(30);
    // The flag is set directly, without the strong hit that normally raises it. The kid reads it
    // in its next step and starts its stop timer.
    toy->m_knockedAway = true;
    Step();
    EXPECT_GT(kid->m_stopTimer, 0.0f);
    // A stop of 1.25 s takes 75 steps, so 90 leave some room. The hoop is released at the end of
    // the slowing, which is why the loop watches GetToy.
    for (int i = 0; i < 90 && kid->GetToy(); ++i) Step();
    EXPECT_EQ(kid->GetToy(), nullptr);
    ASSERT_NE(kid->m_talk.GetOverrideKey(), nullptr);
    EXPECT_STREQ(kid->m_talk.GetOverrideKey(), HoopKidNPC::kStoppedKey);
    EXPECT_EQ(kid->m_talk.m_faceOnTalk, 0);
    EXPECT_EQ(kid->m_talk.m_playersTurnInstead, 1);
    const float x = kid->GetPosition().x;
    Step(60);
    EXPECT_FLOAT_EQ(kid->GetPosition().x, x) << "it stands";
}

}  // namespace hoop_toy_test
