/*
 * Puts the thrown coin, the coin wave, the anchor, its debris, the vortex chest and the diamond
 * bubble through a small arena and checks their motion, timing, sounds and answers to hits. The
 * fixture writes the banks and builds the arena, a test adds its actors under the stage's root,
 * and frames of 1/60 s then drive them. Several tests write an actor's fields or call its hooks
 * directly, to reach a case without playing up to it. A state change asked for in this way is read
 * after at least one more frame. Actors may remove themselves, so a test that waits for this holds
 * a qzEntityRef made while the actor was alive and asks that, not the raw pointer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "bosses/BossFixture.h"
#include "bosses/CoinWave.h"
#include "bosses/DiamondBubble.h"
#include "bosses/TreasureAnchor.h"
#include "bosses/TreasureAnchorDebris.h"
#include "bosses/TreasureCoinShot.h"
#include "bosses/VortexChest.h"
#include "combat/AnimEffect.h"
#include "fixture/qzTreasureOstrelBanks.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"

namespace treasure_ostrel_props_test {

// Shared arena, spawners and small helpers for these tests. Expected positions below are worked
// out from this arena, so moving its floor or walls changes what many of them should be.
class TreasureOstrelPropsTest : public BossFixture {
protected:
    // The x of the right wall's near face. Tests place actors relative to it, so the wall can move
    // without their distances to it changing.
    static constexpr float kWallX = 10.0f;

    // The base set-up comes first, then the banks, then the first arena, so both are in place
    // before a test adds an actor. Tests that run a table of rows call Arena() again to start a
    // row afresh.
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::TreasureOstrelBanks()) WriteBank(bank.first, bank.second);
        Arena();
    }
    // A floor at y 0 from -30 to 30 with walls rising from it at x -20 and x 10; the camera looks at (0, cameraY).
    void Arena(float cameraY = 12.0f) {
        LoadKitArena({},
                     {enemy_fixture::Solid(-30.0f, -4.0f, 30.0f, 0.0f), enemy_fixture::Solid(kWallX, 0.0f, kWallX + 2.0f, 20.0f),
                      enemy_fixture::Solid(-22.0f, 0.0f, -20.0f, 20.0f)},
                     {enemy_fixture::Solid(-30.0f, -4.0f, 30.0f, 40.0f)}, qzVec3(0.0f, cameraY, 0.0f));
    }
    // A stand-in for the boss that fires the anchor.
    qzEntity* Owner(const qzVec3& at, bool left = false) {
        qzEntity* owner = Add<qzEntity>(nullptr);
        owner->SetPosition(at);
        if (left) owner->FaceLeft();
        return owner;
    }
    // The zero vector is passed as the offset; the anchor still starts from its own gun point,
    // which lies below the owner, so tests choose the owner's height with that in mind.
    TreasureAnchor* Fire(qzEntity* owner, const qzVec3& direction) {
        return Add<TreasureAnchor>(owner, qzVec3(0.0f, 0.0f, 0.0f), direction);
    }
    // Counts the links whose animation is shown. It reads the flags as they stand, so the anchor
    // must have been placed or updated since its last change.
    static int VisibleLinks(const TreasureAnchor* anchor) {
        int n = 0;
        for (const qzAnimComponent* link : anchor->m_chainLinks) n += link->m_visible ? 1 : 0;
        return n;
    }
    // A chest thrown from x 0 that has landed, opened and begun its whirl.
    VortexChest* WhirlingChest() {
        // The throw goes to the right and has 240 frames, 4 s, to reach the whirl. The check is an
        // EXPECT because gtest's ASSERT macros return without a value and can't be used in a
        // function that returns one.
        auto* chest = Add<VortexChest>(qzVec3(0.0f, 2.0f, 0.0f), 1.0f);
        EXPECT_TRUE(RunUntil([&] { return chest->GetState() == VortexChest::kStateWhirl; }, 240));
        return chest;
    }
    // Frames in which the stage and the hero (which the stage does not update) run.
    void FramesWith(enemy_fixture::FixturePlayer* hero, int count) {
        // Stage first, hero second, in each frame: a change the chest makes to the hero is seen by
        // the hero's own update in the same frame.
        for (int i = 0; i < count; ++i) {
            Frames(1);
            hero->Update(enemy_fixture::kStep);
        }
    }
    // A hero shut in the chest by the chest's landed attack.
    void Trap(VortexChest* chest, enemy_fixture::FixturePlayer* hero) {
        // Calls the hook directly, so the hero needn't overlap the chest's attack. The frame after
        // it lets the chest and the hero take up their new states before the caller looks at them.
        chest->OnAttackLanded(&hero->m_combat, kHitDamage);
        FramesWith(hero, 1);
    }
    // Builds an actor with the test's environment as first argument, passes on the rest unchanged,
    // and hangs it under the root entity. Tests don't delete the result; they call Kill() or let
    // the actor end by itself, after which the returned pointer must not be used.
    template <typename T, typename... Args>
    T* Add(Args&&... args) {
        T* made = new T(m_env.get(), std::forward<Args>(args)...);
        qzEntity::AddChild(m_env->GetRootEntity(), made);
        return made;
    }
    // A hit of the given kind with damage 1, pushing to the right. Flags and player index keep
    // their defaults, so a test that depends on them sets them itself.
    static HitInfo Hit(int32_t kind) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        return hit;
    }
};

// ---- The thrown coin ----

TEST_F(TreasureOstrelPropsTest, ACoinFallsNoFasterThan20ThenRollsAt10TheWayItFaces) {
    // A coin with no sideways speed faces right, and the sign of vx decides otherwise. The size of
    // vx doesn't matter to the roll: 3 in and 10 out.
    const struct {
        float vx;
        bool left;
    } rows[] = {{0.0f, false}, {-3.0f, true}, {3.0f, false}};
    for (const auto& row : rows) {
        Arena();
        // Cleared for each row, since the landing sound is counted as exactly one at the end of
        // the row.
        m_sounds->Clear();
        // Dropped from 35 above the floor, high enough to reach the speed cap well before it
        // lands.
        TreasureCoinShot* coin = Add<TreasureCoinShot>(qzVec3(-5.0f, 35.0f, 0.0f), qzVec3(row.vx, 0.0f, 0.0f));
        EXPECT_EQ(coin->IsFacingLeft(), row.left) << row.vx;
        float fastest = 0.0f;
        // Stops at the first contact or after 150 frames, so a coin that never lands fails the
        // assertion below and doesn't hang the test. Downward speed is negative, hence std::min
        // for the fastest.
        for (int i = 0; i < 150 && !coin->m_pBody->IsGrounded(); ++i) {
            Step(1);
            fastest = std::min(fastest, coin->m_pBody->GetVelocity().y);
        }
        ASSERT_TRUE(coin->m_pBody->IsGrounded()) << row.vx;
        // Gravity may add to the capped speed before it is read. The margin is two frames at 64, 2
        // / 60 * 64 = 2.13, so with a cap of 20 the lowest speed allowed is about -22.13.
        EXPECT_GE(fastest, -TreasureCoinShot::kMaxFall - 2.0f / 60.0f * 64.0f) << "capped each frame, before gravity";
        EXPECT_LT(fastest, -15.0f) << "it did fall fast";
        Step(2);
        EXPECT_FLOAT_EQ(coin->m_pBody->GetVelocity().x, row.left ? -10.0f : 10.0f) << row.vx;
        const float x = coin->GetPosition().x;
        // Six frames are 0.1 s, so a roll at 10 covers 1 unit.
        Step(6);
        EXPECT_NEAR(coin->GetPosition().x - x, row.left ? -1.0f : 1.0f, 0.05f) << row.vx;
        EXPECT_EQ(m_sounds->Count(TreasureCoinShot::kSoundLand), 1) << "once, on the first frame of contact";
    }
}

TEST_F(TreasureOstrelPropsTest, ACoinAgainstTheWallItFacesBurstsOnlyFrom01Seconds) {
    // Thrown from beside the wall toward it, the coin touches it at once.
    TreasureCoinShot* coin = Add<TreasureCoinShot>(qzVec3(kWallX - 0.7f, 1.3f, 0.0f), qzVec3(8.0f, 0.0f, 0.0f));
    // Taken while the coin lives; Get() turns null once it is gone, which is what the wait below
    // looks for.
    qzEntityRef ref(coin);
    // Three frames are 0.05 s, half of the 0.1 s the coin must have lived before contact can burst
    // it. It already touches the wall here and still rolls.
    Step(3);
    ASSERT_TRUE(coin->m_pBody->IsTouchingSide(false));
    EXPECT_EQ(coin->GetState(), TreasureCoinShot::kStateRolling);
    EXPECT_EQ(m_sounds->Count(TreasureCoinShot::kSoundBurst), 0);
    ASSERT_TRUE(RunUntil([&] { return !ref.Get(); }, 10));
    EXPECT_GE(m_sounds->Count(TreasureCoinShot::kSoundBurst), 1);
    EXPECT_EQ(Live<AnimEffect>().size(), 1u) << "the poof";

    // Facing away from a wall behind it, it rolls on.
    TreasureCoinShot* away = Add<TreasureCoinShot>(qzVec3(kWallX - 0.7f, 1.3f, 0.0f), qzVec3(-8.0f, 0.0f, 0.0f));
    // Twelve frames are 0.2 s, past the 0.1 s limit, so only the direction it faces keeps this
    // coin from bursting. From x 9.3 it must have got below 9.
    Step(12);
    EXPECT_EQ(away->GetState(), TreasureCoinShot::kStateRolling);
    EXPECT_LT(away->GetPosition().x, kWallX - 1.0f);
}

// Covers both halves of being hit: the answer the coin gives when asked, and what it does when the
// hit is delivered.
TEST_F(TreasureOstrelPropsTest, OnlyKind26BurstsACoinWhile28And29PassAndTheRestBounceOff) {
    const struct {
        int32_t kind;
        uint32_t response;
        bool bursts;
    } rows[] = {{0, kHitBlocked | kHitSurvives, false}, {2, kHitBlocked | kHitSurvives, false},
                {5, kHitBlocked | kHitSurvives, false}, {27, kHitBlocked | kHitSurvives, false},
                {28, 0, false}, {29, 0, false}, {26, kHitDamage, true}};
    for (const auto& row : rows) {
        TreasureCoinShot* coin = Add<TreasureCoinShot>(qzVec3(0.0f, 1.3f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f));
        Step(1);
        // The same hit is first put to GetHitResponse and then delivered through the combat core,
        // so the answer and the effect are checked against one another for each kind.
        HitInfo hit = Hit(row.kind);
        EXPECT_EQ(coin->GetHitResponse(hit), row.response) << row.kind;
        coin->m_combatCore.ReceiveHit(0, hit);
        const qzStateMachine& machine = coin->m_stateMachine;
        // Reads the pending request, not the current state: no frame has run since the hit, so the
        // burst has been asked for but not yet entered.
        EXPECT_EQ(machine.m_requestPending && machine.m_requestedState == TreasureCoinShot::kStateBurst, row.bursts)
            << row.kind;
        // Removes the coin, and the step after it clears it away, so the next row's coin at the
        // same spot has nothing to meet.
        coin->Kill();
        Step(1);
    }
}

// ---- The coin wave ----

TEST_F(TreasureOstrelPropsTest, ADelayedSplashShowsAndHurtsOnlyFromItsDelayThenPlaysOnce) {
    // Direction 0 makes a splash that stays in place; a nonzero direction, as in the next test,
    // makes a travelling wave.
    CoinWave* splash = Add<CoinWave>(qzVec3(0.0f, 0.0f, 0.0f), 0);
    splash->SetDelay(0.2f);
    qzEntityRef ref(splash);
    // The 0.2 s delay is 12 frames. Eleven frames (0.183 s) are still inside it, and the two after
    // them (0.217 s) are past it.
    Step(11);
    EXPECT_FALSE(splash->m_pAnim->m_visible);
    EXPECT_FALSE(splash->IsHarmful());
    Step(2);
    EXPECT_TRUE(splash->m_pAnim->m_visible);
    EXPECT_TRUE(splash->IsHarmful());
    EXPECT_TRUE(splash->m_pAnim->IsSequence("coinSplash"));
    EXPECT_EQ(splash->GetHitResponse(Hit(26)), 0u);
    // One play of three 0.1 s frames after the delay.
    Step(12);
    // 25 frames, 0.417 s, have passed. The delay and the single play end together at 0.2 + 0.3 =
    // 0.5 s, frame 30, which falls inside the 12 frames allowed next.
    EXPECT_TRUE(ref.Get());
    ASSERT_TRUE(RunUntil([&] { return !ref.Get(); }, 12));
}

TEST_F(TreasureOstrelPropsTest, AWaveTravelsAt25TheWayOfItsDirectionAndGoesAt225Seconds) {
    CoinWave* left = Add<CoinWave>(qzVec3(0.0f, 0.0f, 0.0f), -1);
    // The 3 shows that only the sign of the direction counts: this wave goes as fast as the one
    // given -1.
    CoinWave* right = Add<CoinWave>(qzVec3(0.0f, 0.0f, 0.0f), 3);
    qzEntityRef leftRef(left), rightRef(right);
    EXPECT_TRUE(left->IsFacingLeft());
    EXPECT_TRUE(right->IsFacingRight());
    Step(30);
    // Half a second at 25 is 12.5. To the right that lies beyond the wall's face at x 10, so the
    // wall doesn't stop a wave.
    EXPECT_NEAR(left->GetPosition().x, -12.5f, 0.05f);
    EXPECT_NEAR(right->GetPosition().x, 12.5f, 0.05f);
    EXPECT_TRUE(left->m_pAnim->IsSequence("coinWave")) << "the intro played out";
    // Brings the total to 133 frames, 2.217 s, just short of the end, to show that the wave still
    // lives and still hurts this late.
    Step(103);
    ASSERT_TRUE(leftRef.Get());
    EXPECT_TRUE(left->IsHarmful());
    // 2.25 s is frame 135; the summed steps may land a hair short of it.
    ASSERT_TRUE(RunUntil([&] { return !leftRef.Get() && !rightRef.Get(); }, 3));
}

// ---- The anchor and its chain ----

TEST_F(TreasureOstrelPropsTest, AnAnchorHooksIntoAWallOrWhereItLeavesTheView) {
    // The gun point lies 1.8 below the owner: the anchor flies at the camera's height.
    qzEntity* owner = Owner(qzVec3(0.0f, 13.8f, 0.0f));
    TreasureAnchor* across = Fire(owner, qzVec3(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return across->GetState() == TreasureAnchor::kStateHooked; }, 60));
    // The hook point is taken as a range, since the anchor moves a whole frame's flight at a time
    // and its position lies short of the wall's face.
    EXPECT_GT(across->GetPosition().x, kWallX - 2.0f);
    EXPECT_LT(across->GetPosition().x, kWallX) << "hooked into the wall";
    // Exactly zero in the frame that hooks it: the time starts with the hooked state, not with the
    // shot. Thirty frames later it reads about 0.5.
    EXPECT_EQ(across->GetHookedTime(), 0.0f);
    Step(30);
    EXPECT_NEAR(across->GetHookedTime(), 0.5f, 0.02f);
    EXPECT_EQ(m_sounds->Count(TreasureAnchor::kSoundHookB), 1);

    // Nothing above: it hooks 3.2 below the view's top edge.
    TreasureAnchor* up = Fire(owner, qzVec3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return up->GetState() == TreasureAnchor::kStateHooked; }, 60));
    const qzGameCamera* camera = m_env->m_camera;
    const qzVec3 at = up->GetPosition();
    // The two checks bracket the hook point: it has passed the margin below the view's top edge,
    // but a point 1.2 lower has not, so it hooked soon after crossing.
    EXPECT_TRUE(camera->IsAboveView(at, TreasureAnchor::kViewMargin, 1.0f));
    EXPECT_FALSE(camera->IsAboveView(at - qzVec3(0.0f, 1.2f, 0.0f), TreasureAnchor::kViewMargin, 1.0f));
}

// Sets the chain's length by hand to count its links, then fires and reels in a real one to check
// how it ends.
TEST_F(TreasureOstrelPropsTest, TheChainShowsAsManyLinksAsTheDistanceNeedsAndHidesWhenDone) {
    const struct {
        float direction;
        int visible;  // links 0 to n
    } rows[] = {{1.0f, 6}, {-1.0f, 9}};
    for (const auto& row : rows) {
        qzEntity* owner = Owner(qzVec3(0.0f, 4.0f, 0.0f), row.direction < 0.0f);
        TreasureAnchor* anchor = Fire(owner, qzVec3(row.direction, 0.0f, 0.0f));
        // Writes the displacement directly and calls UpdatePlacement, so the distance is exactly 9
        // with no flight and no frame run. The same distance needs 6 links to the right and 9 to
        // the left.
        anchor->m_displacement = qzVec3(9.0f * row.direction, 0.0f, 0.0f);
        anchor->UpdatePlacement();
        EXPECT_NEAR(anchor->GetPosition().x - anchor->ChainBase().x, 9.0f * row.direction, 1e-4f);
        EXPECT_EQ(VisibleLinks(anchor), row.visible) << row.direction;
    }
    // Reeled in, the chain's end test finishes it 2 past its base, hidden.
    qzEntity* owner = Owner(qzVec3(0.0f, 4.0f, 0.0f));
    TreasureAnchor* anchor = Fire(owner, qzVec3(1.0f, 0.0f, 0.0f));
    Step(5);
    // The second call, with 0, must not stop the chain: it keeps the 20 given before, and the wait
    // below depends on that speed.
    anchor->Retract(20.0f);
    anchor->Retract(0.0f);
    EXPECT_FLOAT_EQ(anchor->m_retractSpeed, 20.0f) << "a speed of 0 keeps the last one";
    ASSERT_TRUE(RunUntil([&] { return anchor->GetState() == TreasureAnchor::kStateDone; }, 120));
    // At 20 a frame reels in 20 / 60 = 0.33, so the first displacement at or past -2 can't be
    // beyond about -2.33. The bound of -2.5 therefore also shows that it stopped in the frame that
    // crossed the limit.
    EXPECT_LE(anchor->m_displacement.x, -2.0f);
    EXPECT_GT(anchor->m_displacement.x, -2.5f);
    // The anchor and its links are checked one frame after the done state is reached, when the
    // hiding has taken effect.
    Step(1);
    EXPECT_FALSE(anchor->m_pAnim->m_visible);
    EXPECT_EQ(VisibleLinks(anchor), 0);
    // A fresh anchor starts from kSpeed, so the speed given to one anchor doesn't carry over to
    // the next from the same owner.
    EXPECT_FLOAT_EQ(Fire(owner, qzVec3(1.0f, 0.0f, 0.0f))->m_retractSpeed, TreasureAnchor::kSpeed);
}

TEST_F(TreasureOstrelPropsTest, ADownwardAnchorRaisesASplashThatHurtsOnlyWhenTheAnchorDoes) {
    for (const bool armed : {true, false}) {
        // The camera looks at y 4 here, not 12, because an anchor also hooks where it leaves the
        // view, and this one has to reach the floor at y 0 first. The new arena also starts the
        // second pass without the first one's splash.
        Arena(4.0f);
        qzEntity* owner = Owner(qzVec3(0.0f, 8.0f, 0.0f));
        TreasureAnchor* anchor = Fire(owner, qzVec3(0.0f, -1.0f, 0.0f));
        // Must come before the flight: the splash is made when the anchor hooks, and its attack
        // mask follows the anchor's, 1 when armed and 0 when cleared.
        if (!armed) anchor->m_combatCore.ClearAttackMask();
        ASSERT_TRUE(RunUntil([&] { return anchor->GetState() == TreasureAnchor::kStateHooked; }, 60)) << armed;
        const std::vector<CoinWave*> waves = Live<CoinWave>();
        ASSERT_EQ(waves.size(), 1u) << armed;
        EXPECT_EQ(waves[0]->m_combatCore.GetAttackMask(), armed ? 1u : 0u);
        // The anchor hooks within a frame's flight (0.57) of touching the floor.
        EXPECT_NEAR(waves[0]->GetPosition().y, 0.0f, 1.0f) << "at the floor, under the anchor";
        EXPECT_NEAR(waves[0]->GetPosition().x, anchor->GetPosition().x, 1e-4f);
    }
}

TEST_F(TreasureOstrelPropsTest, AnAnchorIgnoresKind28AndTakesOtherHitsWithoutEffect) {
    TreasureAnchor* anchor = Fire(Owner(qzVec3(0.0f, 4.0f, 0.0f)), qzVec3(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(RunUntil([&] { return anchor->GetState() == TreasureAnchor::kStateHooked; }, 60));
    EXPECT_EQ(anchor->GetHitResponse(Hit(28)), 0u);
    // These kinds are answered with kHitDamage and delivered, yet the checks below find the anchor
    // still hooked and alive: the answer alone doesn't mean that a hit has an effect.
    for (const int32_t kind : {0, 2, 26}) {
        HitInfo hit = Hit(kind);
        EXPECT_EQ(anchor->GetHitResponse(hit), kHitDamage) << kind;
        anchor->m_combatCore.ReceiveHit(0, hit);
    }
    Step(2);
    EXPECT_EQ(anchor->GetState(), TreasureAnchor::kStateHooked);
    EXPECT_FALSE(anchor->IsDead());
}

// ---- The anchor's debris ----

TEST_F(TreasureOstrelPropsTest, DebrisWithoutAHeroHoversStillThenFallsAndLandsOnce) {
    // No starting speed, no starting angle, and false for the round table variant. No player is
    // added, so nothing makes the debris rise while it hovers.
    auto* debris = Add<TreasureAnchorDebris>(qzVec3(0.0f, 10.0f, 0.0f), qzVec3(), 0.0f, false);
    // The trace is attached before the first frame, so the times it records count from the spawn.
    auto& trace = Trace(debris);
    ASSERT_TRUE(RunUntil([&] { return debris->GetState() == TreasureAnchorDebris::kStateHover; }, 30));
    EXPECT_NEAR(trace.Now(), 0.2f, 0.05f);
    // The hover's first turn comes when the spin timer runs out; from then on it is held still.
    Frames(14);
    const float y = debris->GetPosition().y;
    // With the 14 frames before, this is 34 frames or 0.567 s of hovering, just under the 0.6 s
    // after which the debris may fall, so it must still hover here.
    Frames(20);
    EXPECT_EQ(debris->GetState(), TreasureAnchorDebris::kStateHover);
    EXPECT_NEAR(debris->GetPosition().y, y, 0.02f) << "held still while far from any hero";
    ASSERT_TRUE(RunUntil([&] { return debris->GetState() == TreasureAnchorDebris::kStateLying; }, 120));
    EXPECT_EQ(trace.From(1), (std::vector<int32_t>{1, 2, 3}));
    // Lying is the last state recorded, so the entry before it holds the time at which the fall
    // began. The fall waits for a quarter turn, and turns come 0.2 s apart, hence the window from
    // 0.8 to 1.05 s.
    const float fell = trace.times[trace.states.size() - 2];
    EXPECT_GT(fell, 0.2f + 0.6f);
    EXPECT_LT(fell, 0.2f + 0.6f + 0.25f) << "at the first turn after 0.6 s of hovering";
    EXPECT_FLOAT_EQ(debris->m_pAnim->m_rotation, -kPi / 2.0f);
    EXPECT_EQ(m_sounds->Count(TreasureAnchorDebris::kSoundLandA), 1);
    EXPECT_NE(debris->m_pCoinFlip, nullptr);
    Step(30);
    EXPECT_EQ(m_sounds->Count(TreasureAnchorDebris::kSoundLandA), 1);
}

TEST_F(TreasureOstrelPropsTest, DebrisTurnsAQuarterEvery02SecondsAndRisesAboveANearHero) {
    AddPlayer(qzVec3(1.0f, 0.05f, 0.0f));
    auto* debris = Add<TreasureAnchorDebris>(qzVec3(0.0f, 8.0f, 0.0f), qzVec3(0.0f, 6.0f, 0.0f), 0.5f, false);
    // Thirteen frames, 0.217 s, hold exactly one turn of 0.2 s. It is subtracted from the starting
    // angle: 0.5 - 1.571 = -1.071.
    Step(13);
    EXPECT_NEAR(debris->m_pAnim->m_rotation, 0.5f - kPi / 2.0f, 1e-4f);
    ASSERT_TRUE(RunUntil([&] { return debris->GetState() == TreasureAnchorDebris::kStateHover; }, 60));
    // Lets the first turn of the hover go by before measuring, as the rise is steady only after
    // it. The 12 frames measured next are 0.2 s, so a rise at 1 gives 0.2.
    Step(13);
    const float y = debris->GetPosition().y;
    Step(12);
    EXPECT_NEAR(debris->GetPosition().y - y, 0.2f, 0.03f) << "rising at 1 above the hero";
}

TEST_F(TreasureOstrelPropsTest, RoundTableDebrisFallsWithoutLandingEffects) {
    auto* debris = Add<TreasureAnchorDebris>(qzVec3(0.0f, 6.0f, 0.0f), qzVec3(), 0.0f, true);
    EXPECT_FLOAT_EQ(debris->m_pAnim->m_localOffset.z, -4.5f);
    // Even standing on a floor it stays falling.
    debris->m_pBody->SetFilter(0, 0x82c7);
    Step(240);
    // This gives the checks after it their meaning: the body does stand on something, and the
    // debris still stays in its fall, makes no landing sound and has no coin flip.
    EXPECT_TRUE(debris->m_pBody->IsGrounded());
    EXPECT_EQ(debris->GetState(), TreasureAnchorDebris::kStateFall);
    EXPECT_EQ(m_sounds->Count(TreasureAnchorDebris::kSoundLandA), 0);
    EXPECT_EQ(debris->m_pCoinFlip, nullptr);
}

// ---- The vortex chest ----

TEST_F(TreasureOstrelPropsTest, AChestIsThrownOpensAndWhirlsFor575SecondsThenClosesAndVanishes) {
    // The negative direction throws it to the left, at 15 from the first frame.
    auto* chest = Add<VortexChest>(qzVec3(0.0f, 2.0f, 0.0f), -1.0f);
    qzEntityRef ref(chest);
    auto& trace = Trace(chest);
    Frames(1);
    EXPECT_FLOAT_EQ(chest->m_pBody->GetVelocity().x, -15.0f);
    ASSERT_TRUE(RunUntil([&] { return chest->GetState() == VortexChest::kStateWhirl; }, 240));
    EXPECT_LT(chest->GetPosition().x, -1.0f) << "thrown the way it faces";
    EXPECT_TRUE(chest->m_pVortexAnim->m_visible);
    // The time at which the whirl began, kept to measure its length once the chest has gone. The
    // wait below allows 420 frames, 7 s, which leaves 1.25 s after the 5.75 s whirl for closing
    // and vanishing.
    const float whirl = trace.Now();
    ASSERT_TRUE(RunUntil([&] { return !ref.Get(); }, 420));
    EXPECT_EQ(trace.From(1), (std::vector<int32_t>{1, 2, 3, 5}));
    // The last but one state recorded is the one that ended the whirl, so its start minus the
    // whirl's start is the whirl's length. The trace can still be read after the chest is gone.
    EXPECT_NEAR(trace.times[trace.states.size() - 2] - whirl, 5.75f, 0.05f);
    EXPECT_EQ(m_sounds->Count(VortexChest::kSoundVanishA), 1);
}

// Measures a single pull on a hero 6 to the right of the chest. The size of the pull depends on
// the campaign's hero: 8.25 for one and 9.75 for the other.
TEST_F(TreasureOstrelPropsTest, TheWhirlPullsHeroesExceptTheDeadTheCarriedAndThoseWithoutABody) {
    const struct {
        const char* what;
        uint32_t campaign;
        int32_t heroState;  // -1: no change
        bool bodiless;
        float pull;
    } rows[] = {{"armoured hero", PLAYERTYPE_TOLVIN, -1, false, 8.25f}, {"reaper", PLAYERTYPE_VOROZER, -1, false, 9.75f},
                {"state 24", PLAYERTYPE_TOLVIN, 24, false, 0.0f},       {"state 33", PLAYERTYPE_TOLVIN, 33, false, 0.0f},
                {"state 34", PLAYERTYPE_TOLVIN, 34, false, 0.0f},       {"no body", PLAYERTYPE_TOLVIN, -1, true, 0.0f}};
    for (const auto& row : rows) {
        Arena();
        Campaign(row.campaign);
        auto* chest = WhirlingChest();
        enemy_fixture::FixturePlayer* hero = AddBossPlayer(chest->GetPosition() + qzVec3(6.0f, 0.0f, 0.0f));
        // Writes the state directly, without the transition into it, since the pull only has to
        // look at the number.
        if (row.heroState >= 0) hero->m_stateMachine.m_state = row.heroState;
        if (row.bodiless) hero->RemoveComponent(hero->GetBody());
        const qzVec3 before = hero->GetPosition();
        // Cleared first, so that what is read afterwards comes from this one call of PullPlayers
        // and not from an earlier frame.
        hero->m_physics->m_pendingMove = qzVec3();
        chest->PullPlayers();
        const qzVec3 pull = hero->m_physics->m_pendingMove;
        EXPECT_NEAR(std::hypot(pull.x, pull.y), row.pull, 1e-4f) << row.what;
        EXPECT_LE(pull.x, 0.0f) << "toward the chest";
        // The body must be back on the hero before the next row rebuilds the arena, or nothing
        // would own it.
        if (row.bodiless) hero->AddComponent(hero->GetBody(), true);  // owned again, as AttachPhysics listed it
        hero->m_physics->m_pendingMove = qzVec3();
        // PullPlayers only adds to the pending move; the position stays as it was until physics
        // applies the move, and clearing it above drops the pull.
        EXPECT_EQ(hero->GetPosition(), before);
    }
    Campaign(PLAYERTYPE_TOLVIN);
}

// Follows a trapped hero through the robbery and three ways out. The loss is the smaller of 500
// and what the hero has: 300 leaves 0, not a wrapped unsigned value, and 900 leaves 400.
TEST_F(TreasureOstrelPropsTest, APrisonerLosesUpTo500AfterASecondAndGoesFreeHoweverTheStayEnds) {
    const struct {
        const char* what;
        uint32_t money, left;
        int ending;  // 0 the boss's defeat, 1 the 15 s timeout, 2 the anchor's smash
    } rows[] = {{"300, defeat", 300, 0, 0}, {"900, timeout", 900, 400, 1}, {"900, smashed", 900, 400, 2}};
    for (const auto& row : rows) {
        Arena();
        auto* chest = WhirlingChest();
        qzEntityRef ref(chest);
        enemy_fixture::FixturePlayer* hero = AddPlayer(chest->GetPosition() + qzVec3(0.5f, 0.0f, 0.0f));
        hero->m_money = row.money;
        Trap(chest, hero);
        ASSERT_EQ(chest->GetState(), VortexChest::kStatePrisoner) << row.what;
        EXPECT_EQ(hero->GetState(), VortexChest::kPlayerStateHeld) << row.what;
        EXPECT_FALSE(hero->m_pAnim->m_visible) << row.what;
        EXPECT_NEAR(hero->GetPosition().y, chest->GetPosition().y + 1.4f, 0.05f) << row.what;
        // With the frame inside Trap this makes 62 frames, 1.03 s, just past the second after
        // which the money is taken.
        FramesWith(hero, 61);
        EXPECT_EQ(hero->GetMoney(), row.left) << row.what;
        if (row.ending == 0) {
            chest->m_bossDead = 1;
            chest->ReleaseOrClose();
        } else if (row.ending == 1) {
            // 780 more frames bring the stay to 842, or 14.03 s, still short of 15. The 60 after
            // the check take it to 15.03 s.
            FramesWith(hero, 13 * 60);
            ASSERT_TRUE(ref.Get()) << row.what;
            EXPECT_EQ(hero->GetState(), VortexChest::kPlayerStateHeld) << "held until 15 s";
            FramesWith(hero, 60);
        } else {
            HitInfo hit = Hit(1);
            // Kind 1 together with flag 0x1000 is the one combination in the next test's table
            // that a chest lets hurt it.
            hit.desc.flags = 0x1000;
            hit.desc.damage = 2.0f;
            chest->m_combatCore.ReceiveHit(0, hit);
        }
        // Allows up to three frames for the chest to go, and stops as soon as it has.
        for (int i = 0; i < 3 && ref.Get(); ++i) FramesWith(hero, 1);
        ASSERT_FALSE(ref.Get()) << row.what;
        // The chest is gone by now; one more update lets the hero leave the held state. The money
        // is then checked again, as the way out must not take a second share.
        FramesWith(hero, 1);
        EXPECT_NE(hero->GetState(), VortexChest::kPlayerStateHeld) << row.what;
        EXPECT_EQ(hero->GetMoney(), row.left) << "robbed once";
    }
}

TEST_F(TreasureOstrelPropsTest, OnlyTheAnchorsHitHurtsAChestAndADefeatedBosssChestTakesNoPrisoner) {
    auto* chest = WhirlingChest();
    // Both parts are needed: kind 1 without the flag is ignored, and so are other kinds with it.
    const struct {
        int32_t kind;
        uint32_t flags, response;
    } rows[] = {{1, 0x1000, kHitDamage | kHitStruckEnemy}, {1, 0, 0}, {2, 0x1000, 0}, {26, 0x1000, 0}};
    for (const auto& row : rows) {
        HitInfo hit = Hit(row.kind);
        hit.desc.flags = row.flags;
        EXPECT_EQ(chest->GetHitResponse(hit), row.response) << row.kind << " " << row.flags;
    }
    enemy_fixture::FixturePlayer* hero = AddBossPlayer(chest->GetPosition() + qzVec3(0.5f, 0.0f, 0.0f));
    // Set before the attack lands, so the chest refuses the hero and goes on whirling instead of
    // taking a prisoner.
    chest->m_bossDead = 1;
    Trap(chest, hero);
    EXPECT_EQ(chest->GetTrappedPlayer(), nullptr);
    EXPECT_EQ(chest->GetState(), VortexChest::kStateWhirl);
    // With nobody inside, the same call that frees a prisoner makes the chest close. The frame
    // after it lets the requested state begin.
    chest->ReleaseOrClose();
    Frames(1);
    EXPECT_EQ(chest->GetState(), VortexChest::kStateClosing);
}

// ---- The diamond bubble ----

TEST_F(TreasureOstrelPropsTest, ABubbleWithATargetRisesAndSlowsThenSinksAt385AndDriftsTowardIt) {
    auto* bubble = Add<DiamondBubble>(qzVec3(0.0f, 22.0f, 0.0f), 1.0f, 0.8f, false);
    // Written after the bubble is made. It lies to the left while the bubble sets off to the
    // right, so the drift has to work against the flight.
    bubble->m_target = qzVec3(-12.0f, 10.0f, 0.0f);
    EXPECT_EQ(bubble->m_objectType, uint32_t(OBJECTTYPE_FLOAT_PROJECTILE));
    Frames(2);
    const qzVec3 early = bubble->m_pBody->GetVelocity();
    EXPECT_GT(early.x, 40.0f);
    EXPECT_GT(early.y, 12.0f);
    Frames(30);
    const qzVec3 late = bubble->m_pBody->GetVelocity();
    EXPECT_LT(late.x, early.x) << "slowing";
    EXPECT_LT(late.y, early.y);
    EXPECT_GT(late.y, 0.0f) << "still rising";
    // 52 frames in all. By now the rise has given way to a sinking speed fixed at -3.85, and the
    // sideways pull shows up as an x component of the body's gravity.
    Frames(20);
    EXPECT_FLOAT_EQ(bubble->m_pBody->GetVelocity().y, -3.85f);
    EXPECT_FLOAT_EQ(bubble->m_pBody->m_gravity.x, -26.0f) << "toward the target behind it";
    const float vx = bubble->m_pBody->GetVelocity().x;
    Frames(10);
    EXPECT_LT(bubble->m_pBody->GetVelocity().x, vx);
    EXPECT_EQ(bubble->GetState(), DiamondBubble::kStateBubble);

    // A direction of 0 counts as left here, unlike the coin, which faces right when thrown with no
    // sideways speed.
    for (const float sign : {1.0f, 0.0f, -1.0f}) {
        EXPECT_EQ(Add<DiamondBubble>(qzVec3(0.0f, 22.0f, 0.0f), sign, 0.8f, false)->IsFacingLeft(), sign <= 0.0f) << sign;
    }
}

TEST_F(TreasureOstrelPropsTest, ADroppedDiamondBouncesFourTimesAndBurstsOnItsFifthLanding) {
    // Shot at the wall, it drops its diamond on contact with its attack on.
    auto* bubble = Add<DiamondBubble>(qzVec3(kWallX - 4.0f, 5.0f, 0.0f), 1.0f, 0.5f, true);
    qzEntityRef ref(bubble);
    ASSERT_TRUE(RunUntil([&] { return bubble->GetState() == DiamondBubble::kStateDropped; }, 120));
    // A diamond dropped at the wall can hurt at once; one popped by a hit must wait, as the next
    // test shows.
    EXPECT_TRUE(bubble->m_combatCore.m_pAttackShape->m_bActive);
    ASSERT_TRUE(RunUntil([&] { return !ref.Get(); }, 600));
    // The drop into the wall sounds once and each of the four bounces once, 1 + 4 = 5. The fifth
    // landing plays the burst sound instead.
    EXPECT_EQ(m_sounds->Count(DiamondBubble::kSoundBounce), 5) << "the drop and four bounces";
    EXPECT_EQ(m_sounds->Count(DiamondBubble::kSoundBurst), 1);
}

TEST_F(TreasureOstrelPropsTest, ADiamondPoppedByKind27IsHarmlessForItsFirst036667Seconds) {
    auto* bubble = Add<DiamondBubble>(qzVec3(0.0f, 22.0f, 0.0f), 1.0f, 0.8f, true);
    Frames(3);
    HitInfo hit = Hit(27);
    EXPECT_EQ(bubble->GetHitResponse(hit), kHitDamage);
    bubble->m_combatCore.ReceiveHit(0, hit);
    Frames(1);
    ASSERT_EQ(bubble->GetState(), DiamondBubble::kStateDropped);
    EXPECT_FALSE(bubble->m_combatCore.m_pAttackShape->m_bActive);
    // 0.36667 s is 22 frames. The frame that entered the dropped state and these 20 make 21, so
    // the attack is still off; two more make 23 and it is on.
    Frames(20);
    EXPECT_FALSE(bubble->m_combatCore.m_pAttackShape->m_bActive);
    Frames(2);
    EXPECT_TRUE(bubble->m_combatCore.m_pAttackShape->m_bActive);

    // A plain bubble popped by kind 27 flies on bare; other kinds leave it a bubble.
    auto* plain = Add<DiamondBubble>(qzVec3(0.0f, 22.0f, 0.0f), 1.0f, 0.8f, false);
    Frames(3);
    HitInfo sword = Hit(2);
    // Calls the hook directly with kind 2, then again below with kind 27, on the same bubble. The
    // frame between them shows that the first call left no request behind.
    plain->OnKilled(sword);
    Frames(1);
    EXPECT_EQ(plain->GetState(), DiamondBubble::kStateBubble);
    plain->OnKilled(hit);
    Frames(1);
    EXPECT_EQ(plain->GetState(), DiamondBubble::kStateBare);
}

// Puts the same hit to a battle bubble and a plain one in the same state, first with a player
// index and then without.
TEST_F(TreasureOstrelPropsTest, ABattleBubbleTakesEveryHitWithAPlayerIndexWhateverItsState) {
    const struct {
        int32_t state, kind;
        uint32_t plain;  // the answer outside battle mode
    } rows[] = {{DiamondBubble::kStateBubble, 4, 0u},  {DiamondBubble::kStateBubble, 2, kHitDamage},
                {DiamondBubble::kStateBare, 28, 0u},   {DiamondBubble::kStateBare, 5, 0u},
                {DiamondBubble::kStateDropped, 28, 0u}, {DiamondBubble::kStateDropped, 2, kHitWantsSparks | kHitSurvives | kHitBlocked}};
    for (const auto& row : rows) {
        auto* battle = Add<DiamondBubble>(qzVec3(0.0f, 22.0f, 0.0f), 1.0f, 0.8f, false);
        // Called twice on purpose: a second call must leave the mode on, not switch it back.
        battle->EnableBattleMode();
        battle->EnableBattleMode();
        auto* plain = Add<DiamondBubble>(qzVec3(0.0f, 22.0f, 0.0f), 1.0f, 0.8f, false);
        // Forces the state directly, since GetHitResponse is asked at once and no frame runs in
        // between.
        battle->m_stateMachine.m_state = row.state;
        plain->m_stateMachine.m_state = row.state;
        HitInfo hit = Hit(row.kind);
        hit.playerIndex = 1;
        EXPECT_EQ(battle->GetHitResponse(hit), kHitDamage) << row.state << " " << row.kind;
        EXPECT_EQ(plain->GetHitResponse(hit), row.plain) << row.state << " " << row.kind;
        // With -1 for the player index the battle bubble must answer just as the plain one does,
        // so the mode alone doesn't change the answer.
        hit.playerIndex = -1;
        EXPECT_EQ(battle->GetHitResponse(hit), row.plain) << "no player index: " << row.state << " " << row.kind;
        battle->Kill();
        plain->Kill();
        Frames(1);
    }
}

}  // namespace treasure_ostrel_props_test
