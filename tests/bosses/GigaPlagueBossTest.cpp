/*
 * Tests the giant boss from its motion records through the attacks of its top and bottom parts,
 * its projectiles and its answers to hits, up to the ending scene. The giant has a state machine
 * of its own and one for each part; Fighting() brings the giant to its attack state, under which a
 * test requests a part state and steps the environment to watch it. Pillars have to be spawned
 * before the giant. Many expectations are counted in frames of 1/60 s, so what is sampled before
 * or after a step matters. The ending tests also update the hero by hand and need banks, level and
 * dialogue in place before the giant appears.
 */
#include "bosses/GigaPlagueBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/GigaEnchantressBoss.h"
#include "combat/Explosion.h"
#include "heroes/PlagueBomb.h"
#include "fixture/qzEssenceBanks.h"
#include "objects/PlagueEssence.h"
#include "player/PlayerFixture.h"
#include "support/qzLogCapture.h"
#include "save/Achievements.h"
#include "save/SaveManager.h"
#include "steam/qzSteamApi.h"
#include "steam/qzSteamUserStats.h"
#include "support/qzOwnProcess.h"
#include "support/qzSteamStandIn.h"
#include "tables/GameState.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPlatform.h"
#include "qzShapeDraw.h"
#include "qzSteamStats.h"

namespace giga_plague_boss_test {

using Part = GigaPlaguePart;

// The pointers these helpers return belong to the current environment. A row that calls RebuildEnv
// therefore fetches a new giant and does not go on using the old one.
class GigaPlagueBossTest : public BossFixture {
protected:
    // The row of pillars, then the giant 4 above the view's centre.
    GigaPlagueBoss* Arena(bool startNow = true, float floorY = 0.0f) {
        // Has to come first: the giant checks the number of pillars while it is constructed and
        // ends the process when one of the nine is gone.
        GigaPillar::SpawnRowIn(m_env.get(), true, false);
        return GigaPlagueBoss::SpawnIn(m_env.get(), 0.0f, 4.0f, 0.0f, startNow, floorY);
    }
    // The giant in its fight, about to enter its attack state: part states the test requests before the next
    // step run under it until both parts are idle again.
    GigaPlagueBoss* Fighting() {
        GigaPlagueBoss* giant = Arena();
        EXPECT_TRUE(RunUntil([&] { return giant->GetState() == GigaPlagueBoss::kStateFight; }, 400));
        Step();
        // Asking for the attack state directly passes over the fight state's own choice of an
        // attack, so the parts do what the test requests.
        giant->m_stateMachine.RequestState(GigaPlagueBoss::kStateAttack);
        return giant;
    }
    // The giant's projectiles share one object type, so the class is told apart by dynamic_cast.
    // The cast also accepts derived classes: asking for lasers returns bubbles too.
    template <class T>
    std::vector<T*> Shots() const {
        std::vector<T*> out;
        for (qzEntity* entity : Objects<qzEntity>(OBJECTTYPE_ENCHANTRESS_BOSS_PROJ)) {
            if (auto* shot = dynamic_cast<T*>(entity)) out.push_back(shot);
        }
        return out;
    }
    std::vector<GigaPlagueBubble*> Bubbles() const { return Shots<GigaPlagueBubble>(); }
    std::vector<GigaPlagueLaser*> Lasers() const {
        std::vector<GigaPlagueLaser*> out;
        for (GigaPlagueLaser* laser : Shots<GigaPlagueLaser>()) {
            // A bubble is derived from the laser class and would otherwise be counted as one.
            if (!dynamic_cast<GigaPlagueBubble*>(laser)) out.push_back(laser);
        }
        return out;
    }
    std::vector<PhantomMonaBomb*> Bombs() const { return Shots<PhantomMonaBomb>(); }
    static HitInfo Hit(CombatCore* target, int32_t kind, float damage, uint8_t box = 0) {
        HitInfo hit;
        hit.target = target;
        hit.desc.attackKind = kind;
        hit.desc.damage = damage;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        // Changes the target and not just the returned record: the struck box index is stored on
        // the core before the hit is asked about or delivered.
        target->m_hitByBoxIndex = box;
        return hit;
    }
    // Delivers the hit and returns the answer bits, of which callers test kHitDamage. The same box
    // index goes to the core's field and to ReceiveHit.
    static uint32_t Strike(CombatCore& core, int32_t kind, float damage, uint8_t box = 0) {
        HitInfo hit = Hit(&core, kind, damage, box);
        return core.ReceiveHit(box, hit);
    }
    static constexpr int32_t kSoundSlam = NamedSoundEvents::Id("EFFECT_GIGA_SLAM");
};

// ---- Motion records ----

TEST_F(GigaPlagueBossTest, MotionUVGivesBackTheArenaCoordinatesOfMotionPointForBothFacings) {
    GigaPlagueBoss* giant = Arena();
    Step();
    // Some pairs lie outside 0 to 1, such as u = 1.7 and u = -0.05, so the conversion is also
    // checked for points beyond the two ends, where a clamp would break the way back.
    const float uvs[][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.3f, -2.5f}, {1.7f, 4.5f}, {-0.05f, 1.5f}};
    for (bool right : {false, true}) {
        for (const auto& uv : uvs) {
            const qzVec3 back = giant->MotionUV(right, giant->MotionPoint(right, uv[0], uv[1]));
            EXPECT_NEAR(back.x, uv[0], 1e-4f) << right << " " << uv[0];
            EXPECT_NEAR(back.y, uv[1], 1e-4f) << right << " " << uv[1];
        }
    }
    // u = 0 lies 6.4 inside the room edge behind the giant, u = 1 6.4 inside the edge it faces.
    const qzBox& arena = giant->m_arena;
    EXPECT_NEAR(giant->MotionPoint(true, 0.0f, 0.0f).x, arena.m_centre.x - arena.m_halfExtents.x + 6.4f, 1e-3f);
    EXPECT_NEAR(giant->MotionPoint(false, 0.0f, 0.0f).x, arena.m_centre.x + arena.m_halfExtents.x - 6.4f, 1e-3f);
    // Height is counted from the spawn point and not from the room: v = 2 gives 3.2 above it.
    EXPECT_NEAR(giant->MotionPoint(false, 0.0f, 2.0f).y, giant->m_spawnPos.y + 3.2f, 1e-4f);
}

TEST_F(GigaPlagueBossTest, AScriptedRecordStaysAtItsTargetWhileASwayingOneStartsLegsByItself) {
    GigaPlagueBoss* giant = Arena();
    Step();
    struct Row {
        int32_t mode;
        // True when the record has to be at m_to, with its leg count at 2, once the five seconds
        // are over.
        bool rests;
    } rows[] = {{GigaMotion::kModeScripted, true}, {GigaMotion::kModeSway, false}, {GigaMotion::kModeSplit, false}};
    for (const Row& row : rows) {
        GigaMotion motion;
        // Jitter would shift the position by a varying amount and spoil the comparison to 1e-4.
        motion.m_jitter.SetIntensity(0.0f);
        motion.m_pos = motion.m_centre = qzVec3(1.0f, 2.0f, 0.0f);
        motion.m_to = qzVec3(5.0f, 3.0f, 0.0f);
        motion.m_mode = row.mode;
        // The shared duration and the separate x and y ones get the same value, as do the curves
        // below, so one set-up serves the three modes.
        motion.m_duration = motion.m_xDuration = motion.m_yDuration = 0.5f;
        motion.m_curve = motion.m_xCurve = motion.m_yCurve = int32_t(qzTween::kLinear);
        motion.Restart();
        // Update takes no time step as an argument and is called here outside the giant's own
        // step, so the frame time is set on the giant by hand.
        giant->m_frameDt = kStep;
        // Five seconds are ten times the 0.5 s leg, time enough for a mode that starts new legs to
        // go past the second one.
        for (int frame = 0; frame < 60 * 5; ++frame) motion.Update(*giant);
        EXPECT_EQ(motion.m_legCount == 2, row.rests) << row.mode;
        if (row.rests) {
            EXPECT_NEAR(motion.m_pos.x, 5.0f, 1e-4f);
            EXPECT_NEAR(motion.m_pos.y, 3.0f, 1e-4f);
        }
    }
}

// ---- Part behaviours ----

TEST_F(GigaPlagueBossTest, ADashOfTwoRunsTwiceFlippingBetweenAndReturnsFacingAsBefore) {
    GigaPlagueBoss* giant = Fighting();
    Part& top = giant->m_parts[GigaPlagueBoss::kTop];
    // Read before the request, because the dash turns the top around and the last check compares
    // with this value.
    const uint8_t facing = giant->m_motion[GigaPlagueBoss::kTop].m_facingRight;
    giant->m_bottomFollows = 0;
    top.m_max = 2;
    top.Request(Part::kDashWindUp);
    std::vector<int32_t> states;
    std::vector<uint8_t> facings;
    // Ends once idle has been recorded as an entered state. Testing the current state would stop
    // at once, as the top is still idle before the first step.
    for (int frame = 0; frame < 60 * 12 && (states.empty() || states.back() != Part::kIdle); ++frame) {
        Step();
        // A frame count of 1 marks an entry, even into the same state again. That is how the
        // second run shows as a separate kDash; comparing states from frame to frame would merge
        // the two.
        if (top.m_machine.m_framesInState == 1) {
            states.push_back(top.State());
            facings.push_back(giant->m_motion[GigaPlagueBoss::kTop].m_facingRight);
        }
    }
    EXPECT_EQ(states, (std::vector<int32_t>{Part::kDashWindUp, Part::kDash, Part::kDash, Part::kDashReturn, Part::kIdle}));
    // The facings are indexed by entry: 1 and 2 are the two runs, 4 is the return to idle. The
    // size is asserted first so that these reads stay in range.
    ASSERT_EQ(facings.size(), 5u);
    EXPECT_NE(facings[2], facings[1]) << "the second run goes back the other way";
    EXPECT_EQ(facings[4], facing) << "it faces as it did before the dash";
}

TEST_F(GigaPlagueBossTest, ASlamCountsEachLandingAndTheFollowingBottomLandsSilently) {
    struct Row {
        int32_t part;
        uint8_t follows;
        // Multiplied by the two landings below: a part landing by itself gives 2 plays, the
        // following bottom 0.
        int slams;  // sounds per landing
    } rows[] = {{GigaPlagueBoss::kTop, 1, 1}, {GigaPlagueBoss::kBottom, 1, 0}, {GigaPlagueBoss::kBottom, 0, 1}};
    for (const Row& row : rows) {
        RebuildEnv();
        GigaPlagueBoss* giant = Fighting();
        Part& part = giant->m_parts[row.part];
        giant->m_bottomFollows = row.follows;
        part.m_max = 2;
        part.Request(Part::kSlamCharge);
        const int before = Plays(kSoundSlam);
        int landings = 0;
        // The request is not entered until the first step, so the part still reads idle at the
        // start. Without the test for a landing the loop would end before it ran.
        for (int frame = 0; frame < 60 * 8 && !(landings > 0 && part.State() == Part::kIdle); ++frame) {
            // Set again on each frame, so a change the giant makes to it during a step does not
            // carry into the next one.
            giant->m_bottomFollows = row.follows;
            Step();
            if (part.State() == Part::kLand && part.m_machine.m_framesInState == 1) ++landings;
        }
        EXPECT_EQ(landings, 2) << row.part << " " << int(row.follows);
        EXPECT_EQ(Plays(kSoundSlam) - before, 2 * row.slams) << row.part << " " << int(row.follows);
    }
}

TEST_F(GigaPlagueBossTest, ABubbleVolleyLastsSixtyFiveHundredthsWithTheFirstBubbleOnItsFirstFrame) {
    GigaPlagueBoss* giant = Fighting();
    Part& top = giant->m_parts[GigaPlagueBoss::kTop];
    top.Request(Part::kOpenBubbles);
    ASSERT_TRUE(RunUntil([&] { return top.State() == Part::kBubbles; }, 60));
    EXPECT_EQ(top.m_machine.m_framesInState, 1);
    EXPECT_EQ(Bubbles().size(), 1u) << "the first bubble leaves on the volley's first frame";
    // Starts at 1 because RunUntil returned with the volley's first frame already done.
    int frames = 1;
    while (top.State() == Part::kBubbles && frames < 120) {
        Step();
        ++frames;
    }
    // 0.65 s is 39 frames; the tolerance of one and a half steps accepts 38 to 40, which covers
    // the frame on which the state changes.
    EXPECT_NEAR(float(frames) * kStep, 0.65f, 1.5f * kStep);
    EXPECT_GE(Bubbles().size(), 4u);
    EXPECT_LE(Bubbles().size(), 8u);
    EXPECT_EQ(top.State(), Part::kOpenBubbles) << "the next of three volleys opens";
}

TEST_F(GigaPlagueBossTest, LaserVolleysFireThePatternPairsAndPatternThreeSendsBothUp) {
    GigaPlagueBoss* giant = Fighting();
    Part& bottom = giant->m_parts[GigaPlagueBoss::kBottom];
    struct Pair {
        float vy1, rise1, vy2, rise2;
    };
    // Vertical speed and rise for the first and second laser of a volley. The sign gives the
    // direction: 10 with 4.0 goes up by 4.0, -10 with -3.2 goes down by 3.2.
    const Pair table[] = {{10.0f, 4.0f, -10.0f, -3.2f}, {10.0f, 1.2f, -10.0f, -1.2f}, {10.0f, 4.8f, -10.0f, -1.6f},
                          {10.0f, 4.8f, 10.0f, 2.4f}};
    // Lasers leave the view and are deleted: those seen are held by reference.
    std::vector<std::unique_ptr<qzEntityRef>> seen;
    bool bothUp = false;
    int volleys = 0;
    for (int attack = 0; attack < 4; ++attack) {
        // Asked for again for each attack, since the giant leaves this state once both parts are
        // idle.
        giant->m_stateMachine.RequestState(GigaPlagueBoss::kStateAttack);
        bottom.Request(Part::kLaserCharge);
        // The first frames are let through because the bottom still reads idle until its request
        // is entered.
        for (int frame = 0; frame < 60 * 8 && !(frame > 2 && bottom.State() == Part::kIdle); ++frame) {
            Step();
            std::vector<GigaPlagueLaser*> fresh;
            for (GigaPlagueLaser* laser : Lasers()) {
                // Compared through the references and not through stored addresses: a new laser
                // may be given the address of a deleted one, while the old reference reads null by
                // then.
                const bool known = std::any_of(seen.begin(), seen.end(), [&](const auto& ref) { return ref->Get() == laser; });
                if (!known) fresh.push_back(laser);
            }
            if (fresh.empty()) continue;
            // Both lasers of a volley have to appear on the same frame. One at a time would give a
            // size of 1 and stop the test here.
            ASSERT_EQ(fresh.size(), 2u);
            ++volleys;
            const Pair pair{fresh[0]->m_velocity.y, fresh[0]->m_rise, fresh[1]->m_velocity.y, fresh[1]->m_rise};
            const bool known = std::any_of(std::begin(table), std::end(table), [&](const Pair& row) {
                // Exact comparison works because these are values set at launch and not results of
                // a frame by frame sum.
                return row.vy1 == pair.vy1 && row.rise1 == pair.rise1 && row.vy2 == pair.vy2 && row.rise2 == pair.rise2;
            });
            EXPECT_TRUE(known) << pair.vy1 << " " << pair.rise1 << " " << pair.vy2 << " " << pair.rise2;
            // The last table row alone has two positive vertical speeds, so this turns true when
            // that pattern has come up in one of the sixteen volleys.
            bothUp = bothUp || (pair.vy1 > 0.0f && pair.vy2 > 0.0f);
            for (GigaPlagueLaser* laser : fresh) {
                EXPECT_EQ(std::fabs(laser->m_velocity.x), 15.0f);
                seen.push_back(std::make_unique<qzEntityRef>(laser));
            }
        }
        EXPECT_EQ(bottom.State(), Part::kIdle);
    }
    EXPECT_EQ(volleys, 16) << "four volleys an attack";
    EXPECT_TRUE(bothUp);
}

// ---- Projectiles ----

TEST_F(GigaPlagueBossTest, ALaserFiredUpLevelsOffAtItsRiseAndABubbleGoesOnlyThreeBeyondTheView) {
    const qzVec3 start(0.0f, 0.0f, 0.0f);
    auto* laser = new GigaPlagueLaser(m_env.get(), start, qzVec3(15.0f, 10.0f, 0.0f), qzVec3(), 4.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), laser);
    // A rise of 4.0 at 10 a second takes 0.4 s, or 24 frames. After 23 frames the laser is at
    // about 3.83; after 25 it would be near 4.17 if it were not held at exactly 4.0.
    Step(int(0.4f * 60.0f) - 1);
    EXPECT_LT(laser->GetPosition().y, 4.0f);
    Step(2);
    EXPECT_FLOAT_EQ(laser->GetPosition().y, 4.0f);
    Step(10);
    EXPECT_FLOAT_EQ(laser->GetPosition().y, 4.0f) << "it flies on level";

    const qzBox view = m_env->m_camera->GetViewRect();
    const float edge = view.m_centre.y - view.m_halfExtents.y;
    // Starting 1 above the edge at 6 a second, it covers the 4 units to the removal height in
    // about 40 frames, far within the 300 allowed.
    auto* bubble = new GigaPlagueBubble(m_env.get(), qzVec3(0.0f, edge + 1.0f, 0.0f), qzVec3(0.0f, -6.0f, 0.0f), qzVec3());
    qzEntity::AddChild(m_env->GetRootEntity(), bubble);
    qzEntityRef ref(bubble);
    float lastY = 0.0f;
    for (int frame = 0; frame < 300 && ref.Get(); ++frame) {
        // Read before the step, because the bubble may be deleted during it and must not be
        // touched afterwards. The tolerance of 0.2 below is two frames of travel.
        lastY = bubble->GetPosition().y;
        Step();
    }
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_NEAR(lastY, edge - 3.0f, 0.2f) << "removed once its 3.0 box leaves the view";
}

TEST_F(GigaPlagueBossTest, KindsOneAndFourPassThroughLasersAndBubblesAndNothingHurtsThem) {
    auto* laser = new GigaPlagueLaser(m_env.get(), qzVec3(), qzVec3(1.0f, 0.0f, 0.0f), qzVec3(), 0.0f);
    auto* bubble = new GigaPlagueBubble(m_env.get(), qzVec3(), qzVec3(1.0f, 0.0f, 0.0f), qzVec3());
    for (qzEntity* shot : {static_cast<qzEntity*>(laser), static_cast<qzEntity*>(bubble)}) {
        qzEntity::AddChild(m_env->GetRootEntity(), shot);
    }
    Step();
    for (GigaPlagueLaser* shot : {laser, static_cast<GigaPlagueLaser*>(bubble)}) {
        for (int32_t kind : {0, 1, 2, 4, 5}) {
            HitInfo hit = Hit(&shot->m_combat, kind, 5.0f);
            EXPECT_EQ(shot->GetHitResponse(hit), (kind == 1 || kind == 4) ? 0u : 1u) << kind;
            // GetHitResponse just gives an answer, so the hit is also delivered. Each shot takes
            // five hits of 5 damage this way before the check that it is still alive.
            shot->m_combat.ReceiveHit(0, hit);
        }
    }
    Step();
    EXPECT_FALSE(laser->IsDead());
    EXPECT_FALSE(bubble->IsDead());
}

TEST_F(GigaPlagueBossTest, SixBombsWaitInShuffledStepsAndVanishSilentlyWhenTheAttackEndsFirst) {
    GigaPlagueBoss* giant = Fighting();
    Part& top = giant->m_parts[GigaPlagueBoss::kTop];
    top.Request(Part::kOpenBombs);
    ASSERT_TRUE(RunUntil([&] { return !Bombs().empty(); }, 120));
    std::vector<PhantomMonaBomb*> bombs = Bombs();
    ASSERT_EQ(bombs.size(), 6u);
    std::vector<float> delays;
    for (PhantomMonaBomb* bomb : bombs) delays.push_back(bomb->m_delay);
    std::vector<float> sorted = delays;
    std::sort(sorted.begin(), sorted.end());
    // The sorted delays have to be 0, 0.3, 0.6, 0.9, 1.2 and 1.5 s, so each step is used by
    // exactly one bomb.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(sorted[size_t(k)], 0.3f * float(k), 1e-5f);
    EXPECT_NE(delays, sorted) << "in shuffled order";
    EXPECT_TRUE(giant->IsAttackPartBusy());

    // The attack cut short after 0.5 s: the bombs not yet out vanish without a sound.
    Step(30);
    // After half a second the delays of 0 and 0.3 s have run out, while those from 0.6 s up have
    // not, so some bombs must still be waiting. They are held by reference because they are about
    // to be deleted.
    std::vector<qzEntityRef*> waiting;
    for (PhantomMonaBomb* bomb : Bombs()) {
        if (bomb->GetState() == PhantomMonaBomb::kWaiting) waiting.push_back(new qzEntityRef(bomb));
    }
    ASSERT_FALSE(waiting.empty());
    // Forgets what the bombs already launched have played, so that the count of 0 below concerns
    // the vanishing alone.
    m_sounds->Clear();
    // Ending the attack takes both requests: the giant goes back to its fight, and the top leaves
    // its bomb states for idle.
    giant->m_stateMachine.RequestState(GigaPlagueBoss::kStateFight);
    giant->m_parts[GigaPlagueBoss::kTop].m_machine.RequestState(Part::kIdle);
    Step(2);
    for (qzEntityRef* ref : waiting) {
        EXPECT_EQ(ref->Get(), nullptr);
        delete ref;
    }
    EXPECT_EQ(Plays(NamedSoundEvents::Id("EFFECT_BIGGHOST_DISAPPEAR")), 0);
    EXPECT_TRUE(Objects<Explosion>(Explosion::kObjectType).empty());
}

TEST_F(GigaPlagueBossTest, AHoveringBombThatTouchesAPlayerPopsAndOneLeftAloneBlowsUpInACrossOf25) {
    struct Row {
        bool touched;
        // A touched bomb makes a single explosion as it pops; one whose time runs out makes the
        // whole cross.
        size_t explosions;
    } rows[] = {{true, 1}, {false, 25}};
    for (const Row& row : rows) {
        RebuildEnv();
        GigaPlagueBoss* giant = Fighting();
        // The test makes the bomb itself and the top has not launched it, so the part is marked
        // busy by hand. Otherwise the bomb would find no attack going on.
        giant->m_parts[GigaPlagueBoss::kTop].m_busy = 1;
        auto* bomb = new PhantomMonaBomb(m_env.get(), qzVec3(0.0f, 0.0f, 0.0f), qzVec3(-4.0f, 2.0f, 0.0f), giant, 0.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), bomb);
        qzEntityRef ref(bomb);
        // The giant's bomb attack runs on while the bomb is out.
        for (int frame = 0; frame < 60 * 3 && ref.Get() && bomb->GetState() != PhantomMonaBomb::kHovering; ++frame) {
            // Requested on each frame so that the part does not run on to idle, which would end
            // the attack and take the bomb with it.
            giant->m_parts[GigaPlagueBoss::kTop].m_machine.RequestState(Part::kBombsClose);
            Step();
        }
        // Checked before the bomb is read, since the pointer is of no use once the reference is
        // null.
        ASSERT_NE(ref.Get(), nullptr);
        ASSERT_EQ(bomb->GetState(), PhantomMonaBomb::kHovering);
        EXPECT_TRUE(bomb->IsFacingLeft());
        // Calls the landing callback directly in place of a real contact, so the row needs no
        // player in the bomb's way.
        if (row.touched) bomb->OnAttackLanded(nullptr, kHitDamage);
        for (int frame = 0; frame < 60 * 6 && ref.Get(); ++frame) {
            giant->m_parts[GigaPlagueBoss::kTop].m_machine.RequestState(Part::kBombsClose);
            Step();
        }
        EXPECT_EQ(ref.Get(), nullptr);
        EXPECT_EQ(Objects<Explosion>(Explosion::kObjectType).size(), row.explosions) << row.touched;
    }
}

TEST_F(GigaPlagueBossTest, WithoutItsGiantAWaitingBombVanishesAndAFlyingOnePops) {
    GigaPlagueBoss* giant = Fighting();
    // A delay of 5 s outlasts the ten frames below, which keeps this bomb waiting while the one
    // with no delay is already in flight.
    auto* waiting = new PhantomMonaBomb(m_env.get(), qzVec3(), qzVec3(4.0f, 2.0f, 0.0f), giant, 5.0f);
    auto* flying = new PhantomMonaBomb(m_env.get(), qzVec3(), qzVec3(4.0f, 2.0f, 0.0f), giant, 0.0f);
    for (PhantomMonaBomb* bomb : {waiting, flying}) qzEntity::AddChild(m_env->GetRootEntity(), bomb);
    qzEntityRef waitingRef(waiting), flyingRef(flying);
    for (int frame = 0; frame < 10; ++frame) {
        giant->m_parts[GigaPlagueBoss::kTop].m_machine.RequestState(Part::kBombsClose);  // busy, launching none
        Step();
    }
    ASSERT_EQ(flying->GetState(), PhantomMonaBomb::kFlying);
    giant->Kill();
    Step(2);
    EXPECT_EQ(waitingRef.Get(), nullptr);
    EXPECT_EQ(flyingRef.Get(), nullptr);
    EXPECT_EQ(Objects<Explosion>(Explosion::kObjectType).size(), 1u) << "only the flying one pops";
}

// ---- The giant ----

TEST_F(GigaPlagueBossTest, TheTopIsBlockedUnlessOpenOrStunnedAndTheStunEndsOnTheSixthDamagingHit) {
    GigaPlagueBoss* giant = Fighting();
    // The animation being shown decides the answer: while closed, and in both transitions around
    // the stun, the hit is blocked.
    for (const char* sequence : {"closed", "openToStunned", "stunnedToOpen"}) {
        giant->m_topAnim->Play(sequence, -1, 1.0f);
        HitInfo hit = Hit(&giant->m_combat, 2, 1.0f);
        EXPECT_EQ(giant->GetHitResponse(hit), GigaPlagueBoss::kBlockedAnswer) << sequence;
        giant->m_combat.ReceiveHit(0, hit);
    }
    // A blocked hit adds nothing to the count that ends the stun and takes nothing from the health
    // of 20.
    EXPECT_EQ(giant->m_stunHits, 0);
    EXPECT_EQ(giant->m_combat.m_health, 20.0f);

    giant->m_stateMachine.RequestState(GigaPlagueBoss::kStateStunned);
    Step(30);
    ASSERT_EQ(giant->GetState(), GigaPlagueBoss::kStateStunned);
    for (int hit = 1; hit <= 6; ++hit) {
        // Played again before each hit because the answer depends on this sequence, and the step
        // in between may have changed it.
        giant->m_topAnim->Play("stunned", -1, 1.0f);
        // Six hits of 0.5 take 3 from 20, so neither defeat nor the second phase at 10 can
        // interfere with the count.
        EXPECT_NE(Strike(giant->m_combat, 2, 0.5f) & kHitDamage, 0u) << hit;
        Step();
        EXPECT_EQ(giant->GetState(), hit < 6 ? GigaPlagueBoss::kStateStunned : GigaPlagueBoss::kStateRecover) << hit;
    }
}

TEST_F(GigaPlagueBossTest, TheShellShowsItsDamageFlickersAtOneAndRegeneratesTwoSecondsAfterAHit) {
    GigaPlagueBoss* giant = Fighting();
    giant->m_stateMachine.RequestState(GigaPlagueBoss::kStateFight);
    Step();
    EXPECT_EQ(giant->m_bottomAnim->GetFrameIndex(), 0u);
    struct Row {
        float health;
        float regen;
    } rows[] = {{4.0f, 2.0f}, {1.0f, 4.0f}};
    for (const Row& row : rows) {
        // Set one higher and brought down by a real hit, because it is the hit that picks the
        // shell's frame and starts the regeneration timer: 2 s at health 4, 4 s at health 1.
        giant->m_bottomCore.m_health = row.health + 1.0f;
        Strike(giant->m_bottomCore, 2, 1.0f);
        EXPECT_EQ(giant->m_bottomCore.m_health, row.health);
        EXPECT_EQ(giant->m_regenTimer, row.regen);
        float t = 0.0f;
        std::vector<uint32_t> frames;
        // Ends when regeneration changes the health. The limit of 6 s lies above the longer of the
        // two waits.
        while (giant->m_bottomCore.m_health == row.health && t < 6.0f) {
            giant->m_stateMachine.m_timeInState = 0.0f;  // no attack of its own
            Step();
            t += kStep;
            frames.push_back(giant->m_bottomAnim->GetFrameIndex());
        }
        EXPECT_NEAR(t, row.regen, 1.5f * kStep) << row.health;
        if (row.health > 1.0f) {
            EXPECT_EQ(frames.front(), 3u);
        } else {
            // 6 and 7 alternate every 0.1 s: each shows for the six or seven frames that reach it (the hit's
            // short stop aside, at the start).
            std::vector<int> gaps;
            // Length of the current run of equal frames, stored when the frame changes: 6, 6, 7
            // stores a 2. The last run is left out, as the end of the loop may have cut it short.
            int run = 1;
            for (size_t i = 1; i < frames.size(); ++i) {
                if (frames[i] == frames[i - 1]) {
                    ++run;
                    continue;
                }
                gaps.push_back(run);
                run = 1;
            }
            // Four seconds of 0.1 s changes give between 30 and 40 runs; asking for more than 20
            // makes sure that the loop below has something to check.
            ASSERT_GT(gaps.size(), 20u);
            for (size_t i = 2; i < gaps.size(); ++i) EXPECT_TRUE(gaps[i] == 6 || gaps[i] == 7) << i << ": " << gaps[i];
            EXPECT_TRUE(frames.front() == 6u || frames.front() == 7u);
        }
    }
}

TEST_F(GigaPlagueBossTest, PhaseTwoStartsAtExactlyHalfAndTableZeroRunsSixElevenSevenTwelve) {
    GigaPlagueBoss* giant = Fighting();
    giant->m_stateMachine.RequestState(GigaPlagueBoss::kStateFight);
    Step();
    giant->m_combat.m_health = 10.0f;
    // Set away from 0 so that the first action shows whether the index was started afresh. Going
    // on from 2 would not give the table's first entry.
    giant->m_attackIndex = 2;
    std::vector<int32_t> actions;
    for (int attack = 0; attack < 5; ++attack) {
        giant->m_stateMachine.RequestState(GigaPlagueBoss::kStateFight);
        Step();
        giant->m_attackTable = 0;  // whatever the draw, table 0 from here on
        // Puts the state's time far enough ahead that the next step chooses an attack, with no
        // need to wait for it.
        giant->m_stateMachine.m_timeInState = 5.0f;
        Step();
        actions.push_back(giant->m_attackAction);
        EXPECT_TRUE(giant->m_phase2Started);
        // Stops whatever the chosen action started, so the parts are idle before the next round.
        for (Part& part : giant->m_parts) part.m_machine.RequestState(Part::kIdle);
        giant->m_stateMachine.RequestState(GigaPlagueBoss::kStateAttack);
        Step();
    }
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(actions[0], 6) << "the table is chosen again in phase 2 whatever the index was";
    // The table has four entries, so the fifth attack wraps around to the first, 6.
    EXPECT_EQ(actions, (std::vector<int32_t>{6, 11, 7, 12, 6}));
}

TEST_F(GigaPlagueBossTest, SpawnRunsItsAppearanceOnlyWithoutStartNowAndFindsItsFloor) {
    struct Row {
        bool startNow;
        // State 16 is the appearance that startNow skips; 1 is the fight state in which the run
        // ends.
        std::vector<int32_t> states;
    } rows[] = {{true, {17, 18, 1}}, {false, {16, 17, 18, 1}}};
    for (const Row& row : rows) {
        RebuildEnv();
        GigaPlagueBoss* giant = Arena(row.startNow);
        enemy_fixture::StateTrace& trace = Trace(giant);
        ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaPlagueBoss::kStateFight; }, 60 * 10));
        Step();
        std::vector<int32_t> states = trace.states;
        // Drops the -1 entries first, then merges repeats, leaving one entry per change of state.
        // The other order could leave two equal neighbours where a -1 had stood between them.
        states.erase(std::remove(states.begin(), states.end(), -1), states.end());
        states.erase(std::unique(states.begin(), states.end()), states.end());
        if (!states.empty() && states.back() != 1) states.pop_back();
        EXPECT_EQ(std::vector<int32_t>(states.begin(), states.begin() + std::min(states.size(), row.states.size())),
                  row.states)
            << row.startNow;
        EXPECT_EQ(giant->m_objectType, uint32_t(OBJECTTYPE_GIGA_ENCHANTRESS_BOSS));
    }
    RebuildEnv();
    const qzBox view = m_env->m_camera->GetViewRect();
    // A floor of 0 counts as not given: the anchor is then taken 2.48 above the bottom edge of the
    // view. Another value, such as -7.5 below, is used as it is.
    EXPECT_NEAR(Arena(true, 0.0f)->m_anchor.y, view.m_centre.y - view.m_halfExtents.y + 2.48f, 1e-4f);
    RebuildEnv();
    EXPECT_EQ(Arena(false, -7.5f)->m_anchor.y, -7.5f);
}

TEST_F(GigaPlagueBossTest, TheArenaSetUpGivesTwoPotionsOnlyInAFirstPlaythroughOutsideChallenges) {
    struct Row {
        int32_t mode;
        // Potions are raised to 2 and not added to: 0 becomes 2, but 3 stays 3. A finished game or
        // the challenge mode leaves the 0 alone.
        uint32_t cycle, potions, expected;
    } rows[] = {{0, 0, 0, 2}, {0, 0, 3, 3}, {0, 1, 0, 0}, {kGameStateMode_Challenge, 0, 0, 0}};
    for (const Row& row : rows) {
        RebuildEnv(row.mode);
        SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
        // The slot is a reference to the active save record, so the row's changes go into it. The
        // copy is written back at the end so that the next row starts from the original.
        const SaveSlotRecord kept = slot;
        slot.uGameCompleteCount = row.cycle;
        slot.uPlayerPotion = row.potions;
        GigaPlagueBoss* giant = Arena();
        ASSERT_TRUE(RunUntil([&] { return giant->GetState() == GigaPlagueBoss::kStateFight; }, 400));
        EXPECT_EQ(slot.uPlayerPotion, row.expected) << row.mode << " " << row.cycle << " " << row.potions;
        slot = kept;
    }
}

TEST_F(GigaPlagueBossTest, ItsDefeatFinishesTheStageOnceCountsTheStatisticAndClearsTenBombs) {
    // Steam's interface is shared by the whole process, so the test gets a process of its own and
    // its statistics do not reach other tests.
    QZ_OWN_PROCESS();
    qzSteamStandIn steam(m_folder->Join("steam"));
    ASSERT_TRUE(steam.Running());
    // Starting at 5 tells a real increment from a plain write of 1.
    SteamUserStats()->SetStat("GigaDeath", 5);
    AddBossPlayer(qzVec3(-6.0f, 2.0f, 0.0f));
    GigaPlagueBoss* giant = Fighting();
    for (int i = 0; i < 12; ++i) {
        // Plain entities will do, because the clearing goes by object type. Twelve are made so
        // that the limit of ten shows as two left over.
        auto* bomb = new qzEntity(m_env.get(), nullptr);
        bomb->m_objectType = OBJECTTYPE_PLAGUE_OSTREL_BOMB;
        qzEntity::AddChild(m_env->GetRootEntity(), bomb);
    }
    // The top takes damage while this sequence plays; closed, it would block the hit and the giant
    // would live.
    giant->m_topAnim->Play("stunned", -1, 1.0f);
    Strike(giant->m_combat, 2, 100.0f);
    Step(2);
    ASSERT_EQ(giant->GetState(), GigaPlagueBoss::kStateDefeated);
    EXPECT_TRUE(m_env->m_bStageFinished);
    EXPECT_EQ(Objects<qzEntity>(OBJECTTYPE_PLAGUE_OSTREL_BOMB).size(), 2u) << "at most ten go";
    EXPECT_EQ(giant->GetHitResponse(Hit(&giant->m_combat, 2, 1.0f)), 0u) << "hits after the defeat are ignored";
    Step(60);
    int32_t count = 0;
    EXPECT_TRUE(SteamUserStats()->GetStat("GigaDeath", &count));
    // Read a second after the defeat: one count per frame in the defeated state would have gone
    // far beyond 6.
    EXPECT_EQ(count, 6);
}

using GigaPlagueBossDeathTest = GigaPlagueBossTest;

TEST_F(GigaPlagueBossDeathTest, EightPillarsEndItsConstruction) {
    GigaPillar::SpawnRowIn(m_env.get(), true, false);
    Objects<GigaPillar>(OBJECTTYPE_GIGA_PILLAR)[8]->Kill();
    // The killed pillar is taken out during a step, so the giant's count finds eight.
    Step();
    // GoogleTest runs the statement in a child process and matches its error output with the text,
    // so this process goes on after the abort.
    EXPECT_DEATH(GigaPlagueBoss::SpawnIn(m_env.get(), 0.0f, 4.0f, 0.0f, true, 0.0f), "uEntityCount == kGroundCount");
}

}  // namespace giga_plague_boss_test

// ---- The ending ----

namespace giga_plague_boss_test {

// Adds what the ending needs to the boss tests: a solid floor, a hero with the ending's poses, the
// essence banks and the dialogue line. The hero has to be updated along with the environment,
// which both forms of Play do.
class GigaPlagueOutroTest : public GigaPlagueBossTest {
protected:
    static constexpr float kFloorTop = -6.0f;
    // The hero's bank with the ending's poses; throwPoint puts the "throw" point on the throw's second frame.
    void WriteHeroBank(bool throwPoint) {
        // Starts from the usual hero bank and adds to it, so the hero keeps its ordinary poses
        // next to the two new ones.
        fixture::AnbRecipe recipe = player_test::HeroBank();
        fixture::AnbSequence present{"presentItem", {{0, 0.1f, {}}}, {}};
        fixture::AnbSequence toss{"throwStandingEnd", {{0, 0.1f, {}}, {0, 0.1f, {}}, {0, 0.1f, {}}}, {}};
        if (throwPoint) toss.frames[1].properties.push_back({"throw", fixture::kAnbProperty_Point, {16, 26}});
        recipe.sequences.push_back(present);
        recipe.sequences.push_back(toss);
        m_folder->Write("player/TolvinOstrel.anb", fixture::WriteAnb(recipe));
    }
    // The giant in its fight over a floor, the hero on it, and the ending's banks and line.
    GigaPlagueBoss* Ending(bool throwPoint, int32_t mode = kGameStateMode_Stage) {
        // The banks are written before the level is loaded and the hero is made, so that they are
        // there when the hero and the ending look for them.
        WriteHeroBank(throwPoint);
        for (const auto& bank : fixture::EssenceBanks()) WriteBank(bank.first.c_str(), bank.second);
        m_stageMode = mode;
        LoadLevel({}, {enemy_fixture::Solid(-200.0f, kFloorTop - 4.0f, 200.0f, kFloorTop)});
        LoadDialogue({{"DEF_Enc_GigaOutro_01", "collect"}});
        AddBossPlayer(qzVec3(-6.0f, kFloorTop + 1.7f, 0.0f));
        GigaPlagueBoss* giant = Fighting();
        // Fighting() returns with an attack request still waiting. No step has run since, so this
        // later request is the one that takes effect.
        giant->m_stateMachine.RequestState(GigaPlagueBoss::kStateFlashEnd);
        return giant;
    }
    Player* First() const { return m_env->m_pPlayer[0]; }
    // Frames with the hero's own update, which the fixture leaves to the test, until the condition holds.
    ::testing::AssertionResult Play(const std::function<bool()>& condition, int maxFrames) {
        // The hero's update sits inside the condition, so it runs once per check and the caller's
        // condition sees the hero after it has moved.
        return RunUntil([&] {
            if (Player* first = First()) first->Update(enemy_fixture::kStep);
            return condition();
        }, maxFrames);
    }
    void Play(int frames) {
        for (int i = 0; i < frames; ++i) {
            if (Player* first = First()) first->Update(enemy_fixture::kStep);
            Step();
        }
    }
    static int32_t State(const GigaPlagueBoss* giant) { return giant->GetState(); }
};

TEST_F(GigaPlagueOutroTest, TheFlashShowsWhiteTheGameWhiteTheGameThenWhiteUntilMonaWithOneThunderClap) {
    GigaPlagueBoss* giant = Ending(true);
    const int thunder = Plays(NamedSoundEvents::Id("EFFECT_THUNDER_CLAP"));
    std::vector<bool> shown;  // per frame of the flash: the white box drawn
    ASSERT_TRUE(Play([&] {
        // Frames are recorded once the flash state has run at least one of its own. A drawn
        // triangle count above 0 means that the white box is on the screen.
        if (State(giant) == GigaPlagueBoss::kStateFlashEnd && giant->m_stateMachine.m_framesInState > 0) {
            shown.push_back(giant->m_shapeDraw->GetLastTriangleVertCount() > 0);
        }
        return State(giant) == GigaPlagueBoss::kStateMona;
    }, 60 * 5));
    std::vector<bool> runs(shown.begin(), shown.end());
    // Merges equal neighbours, which leaves the order of white and game whatever their lengths.
    runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
    EXPECT_EQ(runs, (std::vector<bool>{true, false, true, false, true}));
    // Index 0 is white, so the search starts at 1. With the game at 1, 2 and 3 and white again at
    // 4, the gap is 4 - 1 = 3 frames, or 0.05 s.
    const int gap = int(std::find(shown.begin() + 1, shown.end(), true) - shown.begin()) - 1;
    EXPECT_EQ(gap, 3) << "the game shows for one 0.05 s step";
    EXPECT_EQ(Plays(NamedSoundEvents::Id("EFFECT_THUNDER_CLAP")) - thunder, 1);
    EXPECT_NEAR(float(shown.size()) * enemy_fixture::kStep, 2.0f * m_env->m_pacingScale, 0.05f);
}

TEST_F(GigaPlagueOutroTest, InAChallengeTheFlashStateOnlyKeepsTheFirstPlayerCelebrating) {
    GigaPlagueBoss* giant = Ending(true, kGameStateMode_Challenge);
    // Six seconds are more than the five in which the stage mode has to reach Mona, so a flash
    // that was merely late would show.
    Play(60 * 6);
    EXPECT_EQ(State(giant), GigaPlagueBoss::kStateFlashEnd);
    EXPECT_TRUE(First()->IsCelebrating());
    EXPECT_EQ(giant->m_flashCount, 0) << "no flash";
    EXPECT_EQ(giant->m_shapeDraw->GetLastTriangleVertCount(), 0u);
    EXPECT_EQ(giant->m_mona.Get(), nullptr);
}

TEST_F(GigaPlagueOutroTest, MonaTheSerumTheThrownVialCarriedToTheCentreAndTheStageEnd) {
    // The counter is static and outlives a fight, so it can be set before the giant exists. From 7
    // the next count would be 8, which wraps to 0.
    GigaPlagueBoss::s_essenceCounter = 7;  // a fight before this one in the run left the count here
    GigaPlagueBoss* giant = Ending(true);
    enemy_fixture::StateTrace& trace = Trace(giant);
    PlagueEssence* orb = nullptr;
    int32_t orbStateAtHandOver = -1;
    float vialStart = -1.0f, crack2 = -1.0f, crack3 = -1.0f;
    // Lies outside the counter's range, so a vial that did not appear cannot pass for a count of
    // 0.
    uint32_t counterOnFirstFrame = 99;
    qzVec3 vialAtEnd;
    float exitTimeAtStageEnd = -1.0f;
    bool idleFacingLeft = false;
    float clock = 0.0f;
    ASSERT_TRUE(Play([&] {
        clock += enemy_fixture::kStep;
        if (!orb) orb = static_cast<PlagueEssence*>(giant->m_serumOrb.Get());
        // The giant empties its reference when it hands the serum on. The pointer kept from an
        // earlier frame still reaches the orb, so its state is read on that very frame.
        if (orb && orbStateAtHandOver < 0 && !giant->m_serumOrb.Get()) orbStateAtHandOver = orb->GetState();
        if (giant->m_serumAnim) {
            // Counted so that the vial's first frame is time 0: 90 frames later it reads 1.5 s,
            // when the second crack is due.
            const float since = clock - enemy_fixture::kStep - vialStart;
            if (vialStart < 0.0f) {
                vialStart = clock - enemy_fixture::kStep;
                counterOnFirstFrame = GigaPlagueBoss::s_essenceCounter;
            }
            if (crack2 < 0.0f && giant->m_serumAnim->IsSequence("crack2")) crack2 = since;
            if (crack3 < 0.0f && giant->m_serumAnim->IsSequence("crack3")) crack3 = since;
            if (giant->m_serumTween.IsDone()) vialAtEnd = giant->m_thrownBomb.Get()->GetPosition();
        }
        // Samples the last 0.12 s of the end timer, about seven frames, by which time the throw
        // pose has to have given way to idling.
        if (giant->m_endTimer > 0.0f && giant->m_endTimer < 0.12f) {
            idleFacingLeft = First()->GetAnim()->IsSequence("idle") && First()->IsFacingLeft();
        }
        if (m_env->m_bStageCompleteRequest && exitTimeAtStageEnd < 0.0f) {
            exitTimeAtStageEnd = giant->m_stateMachine.GetStateTime();
        }
        // Waits for both the stage end and the end of the carry, so that the vial's final position
        // and the clock are read after the tween is done.
        return exitTimeAtStageEnd >= 0.0f && giant->m_serumTween.IsDone();
    }, 60 * 40));
    EXPECT_EQ(trace.From(GigaPlagueBoss::kStateFlashEnd),
              (std::vector<int32_t>{GigaPlagueBoss::kStateFlashEnd, GigaPlagueBoss::kStateMona,
                                    GigaPlagueBoss::kStateOutro, GigaPlagueBoss::kStateExit}));
    EXPECT_NEAR(exitTimeAtStageEnd, 1.0f, 0.02f) << "the stage ends 1 s into the exit";
    ASSERT_NE(orb, nullptr) << "the serum was presented";
    EXPECT_EQ(orbStateAtHandOver, 38) << "handed on at the \"collect\" line";
    EXPECT_TRUE(idleFacingLeft) << "the hero idles facing left after the throw";
    ASSERT_GE(vialStart, 0.0f) << "the thrown bomb landed and became the vial";
    EXPECT_NEAR(crack2, 1.5f, 0.03f);
    EXPECT_NEAR(crack3, 4.0f, 0.03f);
    EXPECT_EQ(counterOnFirstFrame, 0u) << "a new fight goes on from the last one's count, wrapping from 8 to 0";
    // The run stopped on the frame that finished the tween, so the clock gives the length of the
    // whole carry.
    EXPECT_NEAR(clock - enemy_fixture::kStep - vialStart, GigaPlagueBoss::kSerumCarry, 0.03f);
    const qzBox view = m_env->m_camera->GetViewRect();
    EXPECT_NEAR(vialAtEnd.x, view.m_centre.x, 0.05f);
    EXPECT_NEAR(vialAtEnd.y, view.m_centre.y, 0.05f);
    auto* mona = giant->m_mona.Get();
    ASSERT_NE(mona, nullptr);
    EXPECT_LT(mona->GetPosition().x, view.m_centre.x - view.m_halfExtents.x * 0.5f - 1.0f) << "Mona walks off left";
}

TEST_F(GigaPlagueOutroTest, WithoutAThrowPointTheEndingWaitsInTheTalkAndSaysSoOnce) {
    GigaPlagueBoss* giant = Ending(false);
    qzLogCapture::Start();
    // The toss has started, but its bank lacks the throw point. The capture began before this, so
    // the first message is in the log.
    ASSERT_TRUE(Play([&] { return State(giant) == GigaPlagueBoss::kStateOutro && giant->m_tossed; }, 60 * 20));
    // Ten more seconds give the throw 600 frames in which the message could be repeated or the
    // state could move on.
    Play(60 * 10);
    const std::string log = qzLogCapture::Stop();
    EXPECT_EQ(State(giant), GigaPlagueBoss::kStateOutro);
    EXPECT_FALSE(giant->m_thrown);
    EXPECT_EQ(giant->m_thrownBomb.Get(), nullptr);
    size_t lines = 0;
    // Counts the occurrences, resuming one character after the last match; a message on each frame
    // would give hundreds.
    for (size_t at = log.find("no \"throw\" point"); at != std::string::npos; at = log.find("no \"throw\" point", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

}  // namespace giga_plague_boss_test
