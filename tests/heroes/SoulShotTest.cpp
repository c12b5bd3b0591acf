// The reaper's soul-shot volley: the launcher spawning, growing, throwing and recalling its shots, and the shots'
// flight, burst and bat waves. The tests drive the launcher the reaper embeds.
#include "heroes/SoulShot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "combat/BlastFixture.h"
#include "combat/Explosion.h"
#include "heroes/SoulShotLauncher.h"
#include "heroes/VorozerOstrel.h"
#include "player/PlayerFixture.h"
#include "support/qzSoundRecorder.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzCameraShake.h"
#include "qzGameCamera.h"

namespace soul_shot_test {

using player_test::kFrame;
using Launcher = SoulShotLauncher;

// Fixture for the volley tests. The reaper itself stays still: Tick updates its launcher by hand
// and then the environment, which moves the shots. The shots are children of the environment's
// root, not of the launcher, so Shots() finds them there even after the launcher has emptied its
// slots.
class SoulShotTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        slot().uPlayerType = PLAYERTYPE_VOROZER;
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(1, 1, 0xff80ffffu)};
        // Each flame and bat sequence gets an attack box, so a shot has something to strike with
        // in any of its looks. The outro below has none, so a shot that is ending carries no
        // attack box from its animation.
        const fixture::AnbProperty box{"attack_collision", fixture::kAnbProperty_Rect, {0, 0, 5, 5, 0}};
        for (const char* name : {"small", "idle", "large", "soulShotBat"}) {
            bank.sequences.push_back({name, {{0, 0.1f, {box}}}, {}});
        }
        // Two frames of 0.05 s make the outro 0.1 s long, or 6 frames of play. The tests that wait
        // 10 frames after a flight ends rely on that length.
        bank.sequences.push_back({"projectileOutro", {{0, 0.05f, {}}, {0, 0.05f, {}}}, {}});
        m_folder->Write(SoulShot::kBank, fixture::WriteAnb(bank));
        WriteBlastBanks(*m_folder);
        StartSound();
        m_camera->SetViewSize(200.0f, 120.0f);  // the flights end by time unless a test narrows it
        m_camera->SetTarget(qzVec3());
        m_env->m_culling = 0;  // the stage has no rooms to keep thrown shots in
        m_sounds = std::make_unique<qzSoundRecorder>();
    }
    void TearDown() override {
        // The recorder and the reaper go before the base teardown because the reaper was built in
        // the base's environment.
        m_sounds.reset();
        m_reaper.reset();
        PlayerTest::TearDown();
    }
    // Builds the reaper on the first call and returns the same embedded launcher afterwards.
    // Anything the reaper reads while it is being built must therefore be set before the first
    // call, Tick included.
    Launcher& Lantern() {
        if (!m_reaper) {
            Player* hero = CreatePlayer(PLAYERTYPE_VOROZER, 0, m_env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f));
            m_reaper.reset(dynamic_cast<VorozerOstrel*>(hero));
            m_reaper->GetBody()->SetAcceleration(qzVec3());  // not updated here: it must not fall away
        }
        return m_reaper->m_soulShotLauncher;
    }
    // One frame: the launcher (the reaper is not updated), then the shots under the root.
    void Tick(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            Lantern().Update(kFrame);
            m_env->Update(kFrame);
        }
    }
    // A full volley held around the reaper.
    Launcher& Held(uint32_t lanternLevel = 0, float facing = 1.0f) {
        // Start is taken up only by an idle launcher, so an earlier volley must have been thrown
        // or recalled first. Five shots need about 4/6 s; the limit of 120 frames (2 s) merely
        // keeps a launcher that never gets ready from hanging the test.
        Launcher& lantern = Lantern();
        lantern.Start(facing, 423, lanternLevel);
        for (int i = 0; i < 120 && lantern.m_state != Launcher::kState_Ready; ++i) Tick();
        return lantern;
    }
    std::vector<SoulShot*> Shots() const {
        // The type check is what makes the static cast valid, and shots already dead but still
        // listed are left out. The result holds plain pointers: they are good only until the
        // environment deletes the shots, so tests must not read them after a volley has ended.
        std::vector<SoulShot*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == OBJECTTYPE_LANTERN_FLAME && !child->IsDead()) out.push_back(static_cast<SoulShot*>(child));
        });
        return out;
    }
    // Measured in the play plane; z is ignored.
    static float Distance(const qzVec3& a, const qzVec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }
    static HitInfo Slash() {
        HitInfo hit;
        hit.desc.attackKind = 2;
        hit.desc.damage = 1.0f;
        return hit;
    }
    void Grow(Launcher& lantern, int steps) {
        // Charges directly, without a hit. The wait of 23 frames (about 0.38 s) matters: a step
        // asked for during the cooldown is dropped, not queued. Steps beyond the large level
        // change nothing.
        for (int i = 0; i < steps; ++i) {
            lantern.ChargeStep();
            Tick(23);  // past the cooldown
        }
    }

    // Owned by the test, and with it the embedded launcher.
    std::unique_ptr<VorozerOstrel> m_reaper;
    std::unique_ptr<qzSoundRecorder> m_sounds;
};

TEST_F(SoulShotTest, AVolleySpawnsOneShotEverySixthOfASecond) {
    const struct { bool doubleVolley; uint32_t shots; } cases[] = {{false, 5}, {true, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "double volley " << c.doubleVolley);
        SessionManager::Get()->SetNameCode(Launcher::kNameCodeDoubleVolley, c.doubleVolley);
        // A launcher of the case's own, built and started after the name code is set. It borrows
        // the reaper as owner but needs its offset set by hand, and Tick does not update it, hence
        // the explicit updates in the loop.
        Launcher lantern(m_env, Lantern().m_pOwner);
        lantern.m_offset = qzVec3(0.0f, 0.2f, 0.0f);
        m_sounds->Clear();
        lantern.Start(1.0f, 423, 0);
        std::vector<float> madeAt;
        float time = 0.0f;
        for (int i = 0; i < 200 && lantern.m_state == Launcher::kState_Spawning; ++i) {
            lantern.Update(kFrame);
            m_env->Update(kFrame);
            time += kFrame;
            // Notes at most one spawn time a frame, which is enough at one shot every ten frames.
            // Shot 3, for example, is due 0.5 s after shot 0; the check allows one frame because
            // spawns happen only on updates.
            if (madeAt.size() < lantern.m_shotCount) madeAt.push_back(time);
        }
        EXPECT_EQ(lantern.m_state, Launcher::kState_Ready);
        ASSERT_EQ(madeAt.size(), size_t(c.shots));
        for (size_t k = 0; k < madeAt.size(); ++k) {
            EXPECT_NEAR(madeAt[k] - madeAt[0], float(k) / 6.0f, kFrame * 1.01f) << "shot " << k;
        }
        EXPECT_EQ(m_sounds->Count(Launcher::kSoundSpawn), int(c.shots));
        // The recorder counts every start of the spawn sound, while this looks at the owner, where
        // the repeated sound must not pile up.
        EXPECT_LE(CountSounds(lantern.m_pOwner, Launcher::kSoundSpawn), 1);
        // Every shot of the volley strikes with the first one's attack.
        const uint32_t attackId = lantern.GetShot(0)->m_core.GetAttackHitInfo().attackId;
        Tick();
        const qzVec3 pivot = lantern.GetSpawnPosition();
        for (uint32_t k = 0; k < c.shots; ++k) {
            SoulShot* shot = lantern.GetShot(k);
            ASSERT_NE(shot, nullptr);
            EXPECT_EQ(shot->m_core.GetAttackHitInfo().attackId, attackId);
            EXPECT_EQ(shot->m_core.GetAttackHitInfo().desc.attackKind, 32) << "a held flame opens a chest";
            // The first five shots circle at 2.8 and the second five of a double volley at twice
            // that. The Tick before lets the shots take their places around the pivot.
            EXPECT_NEAR(Distance(shot->GetPosition(), pivot), k < 5 ? 2.8f : 5.6f, 0.05f) << "shot " << k;
        }
        // Recalled shots blink for about a second before they go, so 70 frames cover it. Tick
        // drives the reaper's own launcher, not this one; the environment's update alone finishes
        // the recalled shots.
        lantern.Recall();
        Tick(70);
        EXPECT_TRUE(Shots().empty());
    }
}

TEST_F(SoulShotTest, StrikesGrowTheHeldVolleyOneStepPerCooldownUpToLarge) {
    Launcher& lantern = Held();
    const std::vector<SoulShot*> shots = Shots();
    ASSERT_EQ(shots.size(), 5u);
    m_sounds->Clear();
    // Two strikes on held shots a few frames apart (an enemy's falling hazard, then a slash): one step.
    HitInfo first, second = Slash();
    first.desc = FallingHazardHit();
    // Asking for the response changes nothing; it is the ReceiveHit that follows which charges the
    // volley.
    EXPECT_EQ(shots[0]->GetHitResponse(first), SoulShot::kStruckLanternFlame | kHitDamage);
    shots[0]->m_core.ReceiveHit(0, first);
    Tick(5);
    // Only 5 frames after the first strike, so still inside the cooldown. The cooldown belongs to
    // the volley, not to the shot struck, which is why a different shot is used.
    shots[3]->m_core.ReceiveHit(0, second);
    EXPECT_EQ(lantern.m_chargeLevel, 1u);
    for (SoulShot* shot : shots) EXPECT_TRUE(shot->m_pAnim->IsSequence("idle"));
    EXPECT_EQ(m_sounds->Count(Launcher::kSoundCharge), 1);
    Tick(23);
    // Two steps are asked for from level 1: the first reaches level 2, the second finds the volley
    // already large. That leaves two charge sounds in all, one per real step.
    Grow(lantern, 2);
    EXPECT_EQ(lantern.m_chargeLevel, 2u);
    for (SoulShot* shot : shots) EXPECT_TRUE(shot->m_pAnim->IsSequence("large"));
    EXPECT_EQ(m_sounds->Count(Launcher::kSoundCharge), 2) << "not at the large level";
    // A hit that cannot strike a flame: wrong hit type, unblockable, or thrown.
    HitInfo kick = Slash();
    kick.desc.attackKind = 26;
    EXPECT_EQ(shots[1]->GetHitResponse(kick), 0u);
    HitInfo unblockable = Slash();
    unblockable.desc.flags = 0x400;
    EXPECT_EQ(shots[1]->GetHitResponse(unblockable), 0u);
}

TEST_F(SoulShotTest, ASmallVolleyThrownLeftFliesAsATighteningRingAndEndsTogether) {
    Launcher& lantern = Held(0, -1.0f);
    Tick();
    // Release only marks the volley and plays its sound; the launcher's next update throws the
    // shots and returns it to idle. The state is therefore checked on both sides of a Tick.
    lantern.Release(qzVec3(-1.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(lantern.m_state, Launcher::kState_Released);
    EXPECT_EQ(m_sounds->Count(Launcher::kSoundRelease), 1);
    const std::vector<SoulShot*> shots = Shots();
    ASSERT_EQ(shots.size(), 5u);
    Tick();
    EXPECT_EQ(lantern.m_state, Launcher::kState_Idle);
    for (SoulShot* shot : shots) {
        EXPECT_EQ(shot->GetState(), SoulShot::kStateThrown);
        EXPECT_EQ(shot->m_core.GetAttackHitInfo().desc.attackKind, 2) << "thrown, a flame strikes as a slash";
        EXPECT_FLOAT_EQ(shot->m_velocity.x, -26.0f);
        EXPECT_FLOAT_EQ(shot->m_orbitSpeed, -10.0f);
        EXPECT_TRUE(shot->IsFacingLeft());
    }
    Tick(20);  // past a third of a second
    for (SoulShot* shot : shots) EXPECT_NEAR(Distance(shot->GetPosition(), shot->m_pivot), 0.8f, 1e-3f);
    // Counts frames since the release: 1 and then 20 have been run. A flight of 0.4 s is 24
    // frames, so the outro is expected around frame 25, give or take 2.5.
    int frames = 21;
    while (shots[2]->GetState() == SoulShot::kStateThrown && frames < 60) {
        Tick();
        ++frames;
    }
    EXPECT_NEAR(frames * kFrame, 0.4f + kFrame, 2.5f * kFrame);
    for (SoulShot* shot : shots) {
        EXPECT_EQ(shot->GetState(), SoulShot::kStateOutro);
        EXPECT_TRUE(shot->m_pAnim->IsSequence("projectileOutro"));
        // No loop played yet shows the outro has just begun on every shot, so the ring ended
        // together and not one by one.
        EXPECT_EQ(shot->m_pAnim->GetLoopsPlayed(), 0u);
    }
    Tick(10);
    EXPECT_TRUE(Shots().empty());
}

TEST_F(SoulShotTest, ALandedHitEndsTheWholeThrownRing) {
    Launcher& lantern = Held();
    Tick();
    lantern.Release(qzVec3(1.0f, 0.0f, 0.0f), 0.0f);
    const std::vector<SoulShot*> shots = Shots();
    Tick(3);
    shots[4]->OnAttackLanded(nullptr, kHitDamage);
    // Read from the pending request, without another update: one shot's hit must have asked all
    // five to end at once.
    for (SoulShot* shot : shots) EXPECT_EQ(shot->m_stateMachine.m_requestedState, SoulShot::kStateOutro);
}

TEST_F(SoulShotTest, ALargeVolleyBurstsOnceWithTheBasicLanternAndTurnsToBatsWithTheUpgrade) {
    for (uint32_t lanternLevel : {0u, 1u}) {
        SCOPED_TRACE(::testing::Message() << "lantern " << lanternLevel);
        // Both passes use the same launcher, so the first volley must be gone and the launcher
        // idle before the second starts.
        Launcher& lantern = Held(lanternLevel);
        Grow(lantern, 2);
        m_sounds->Clear();
        const std::vector<SoulShot*> shots = Shots();
        ASSERT_EQ(shots.size(), 5u);
        lantern.Release(qzVec3(1.0f, 0.0f, 0.0f), 0.0f);
        EXPECT_EQ(m_sounds->Count(lanternLevel ? Launcher::kSoundLargeUpgraded : Launcher::kSoundLargeBasic), 1);
        // An update of zero time lets the shake be read before it has aged. Clearing it afterwards
        // keeps it from being mistaken for the burst's shake further down.
        m_camera->Update(0.0f);
        ASSERT_NE(m_camera->GetStrongestShake(), nullptr);
        EXPECT_FLOAT_EQ(m_camera->GetStrongestShake()->GetIntensity(), Launcher::kLargeShake);
        m_camera->ClearShakes();
        Tick();
        for (SoulShot* shot : shots) {
            const HitDesc& attack = shot->m_core.GetAttackHitInfo().desc;
            EXPECT_EQ(shot->IsBat(), lanternLevel == 1);
            // The basic lantern's large shots carry no damage in flight; their end makes the
            // explosions checked below. Bats strike for 3 themselves.
            EXPECT_FLOAT_EQ(attack.damage, lanternLevel ? 3.0f : 0.0f);
            if (lanternLevel) {
                // The struck core files the hit record's timeout, not the description's.
                EXPECT_FLOAT_EQ(shot->m_core.GetAttackHitInfo().rehitTime, 4.0f);
                EXPECT_FLOAT_EQ(attack.rehitTime, 4.0f);
            }
        }
        if (lanternLevel == 0) {
            for (int i = 0; i < 90 && shots[0]->GetState() == SoulShot::kStateThrown; ++i) Tick();
            // Five shots end together, yet the end sound must play once for the volley.
            EXPECT_EQ(m_sounds->Count(SoulShot::kSoundLargeEnd), 1);
            int bursts = 0;
            m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                if (child->m_objectType == Explosion::kObjectType) bursts += static_cast<Explosion*>(child)->m_kind == 18;
            });
            EXPECT_GT(bursts, 0);
            m_camera->Update(0.0f);
            const qzCameraShake* shake = m_camera->GetStrongestShake();
            ASSERT_NE(shake, nullptr);
            EXPECT_FLOAT_EQ(shake->GetIntensity(), 2.5f);
        } else {
            // Each bat on its own wave: height launch + 3.2 sin(2 pi t / (0.8 + 0.4 i)).
            Tick(8);
            for (SoulShot* shot : shots) {
                const float t = shot->m_stateMachine.GetStateTime();
                // Periods grow with the shot's index, so the bats drift apart. At t = 0.2 s bat 0
                // (period 0.8) is at its peak of 3.2, while bat 2 (period 1.6) is at about 2.26.
                const float wave = 3.2f * std::sin(6.2831853f * t / (0.8f + 0.4f * float(shot->m_shotIndex)));
                EXPECT_NEAR(shot->GetPosition().y, shot->m_launchHeight + wave, 1e-3f) << "bat " << shot->m_shotIndex;
            }
            // A bat that lands a hit flies on; one whose flight ends goes alone.
            shots[1]->OnAttackLanded(nullptr, kHitDamage);
            // Moves the clock past the end of the flight instead of waiting for it, for this one
            // bat. Unlike the ring, the other four must keep flying.
            shots[1]->m_stateMachine.m_timeInState = 5.0f;
            Tick();
            EXPECT_EQ(shots[1]->GetState(), SoulShot::kStateOutro);
            for (SoulShot* shot : {shots[0], shots[2], shots[3], shots[4]}) EXPECT_EQ(shot->GetState(), SoulShot::kStateThrown);
        }
        Tick(90);
        EXPECT_TRUE(Shots().empty());
        m_camera->ClearShakes();
    }
}

// A thrown shot pushed out of its slot by the next volley outlives a launcher that goes, and flies on alone.
TEST_F(SoulShotTest, AThrownShotOutOfItsSlotFliesOnAfterItsLauncherWent) {
    SoulShot* displaced = nullptr;
    {
        Launcher lantern(m_env, Lantern().m_pOwner);
        lantern.Start(1.0f, 423, 0);
        for (int i = 0; i < 120 && lantern.m_state != Launcher::kState_Ready; ++i) {
            lantern.Update(kFrame);
            m_env->Update(kFrame);
        }
        displaced = lantern.GetShot(0);
        ASSERT_NE(displaced, nullptr);
        lantern.Release(qzVec3(1.0f, 0.0f, 0.0f), 0.0f);
        // This update carries out the throw and makes the launcher idle; without it the second
        // Start would be ignored.
        lantern.Update(kFrame);
        m_env->Update(kFrame);
        lantern.Start(1.0f, 423, 0);
        lantern.Update(kFrame);  // the next volley's first shot takes slot 0
        ASSERT_NE(lantern.GetShot(0), displaced);
        ASSERT_EQ(displaced->GetState(), SoulShot::kStateThrown);
    }
    // The shot was no longer in any slot when the launcher was destroyed, so its back pointer must
    // have been cleared some other way. Left set, it would be followed into a dead object as soon
    // as the flight ended.
    EXPECT_EQ(displaced->m_pLauncher, nullptr);
    displaced->m_stateMachine.m_timeInState = 5.0f;  // its flight ends, which would end the launcher's flights
    m_env->Update(kFrame);
    m_env->Update(kFrame);
    EXPECT_EQ(displaced->GetState(), SoulShot::kStateOutro);
}

TEST_F(SoulShotTest, ARecalledShotBlinksThenGoes) {
    Launcher& lantern = Held();
    const std::vector<SoulShot*> shots = Shots();
    Tick();
    const qzVec3 at = shots[0]->GetPosition();
    lantern.Recall();
    EXPECT_EQ(lantern.m_state, Launcher::kState_Idle);
    // The slots are emptied at once, although the shots live on in the world for another second.
    EXPECT_EQ(lantern.GetShot(0), nullptr);
    std::vector<int> visible;
    for (int frame = 1; frame <= 66 && !Shots().empty(); ++frame) {
        Tick();
        const float t = frame * kFrame;
        // Shot 0 is read only while it is sure to exist, up to just before one second; after that
        // its pointer may be stale.
        if (t < 1.0f - kFrame) {
            ASSERT_EQ(Shots().size(), 5u) << "frame " << frame;
            EXPECT_EQ(shots[0]->GetPosition().x, at.x);
            visible.push_back(shots[0]->m_pAnim->m_visible);
        }
    }
    EXPECT_TRUE(Shots().empty());
    // Toggling every update up to 0.4 s, then hidden.
    for (size_t i = 2; i < 24; ++i) EXPECT_NE(visible[i], visible[i - 1]) << "frame " << i + 1;
    // Entry i belongs to frame i + 1. Blinking stops at 0.4 s, about frame 24, and the frames
    // around the change are left unchecked because rounding may shift it by a frame.
    for (size_t i = 27; i < visible.size(); ++i) EXPECT_EQ(visible[i], 0) << "frame " << i + 1;
}

TEST_F(SoulShotTest, CallsOutOfTheirStatesDoNothing) {
    Launcher& lantern = Lantern();
    lantern.Release(qzVec3(1.0f, 0.0f, 0.0f), 0.0f);
    lantern.Recall();
    EXPECT_EQ(lantern.m_state, Launcher::kState_Idle);
    lantern.Start(1.0f, 423, 0);
    Tick();
    // Facing and lantern level differ from the first call, so a Start that wrongly took effect
    // would show in the two checks below.
    lantern.Start(-1.0f, 424, 1);  // spawning: ignored
    EXPECT_FLOAT_EQ(lantern.m_facing, 1.0f);
    EXPECT_EQ(lantern.m_lanternLevel, 0u);
    lantern.Release(qzVec3(1.0f, 0.0f, 0.0f), 0.0f);  // not yet holding
    EXPECT_EQ(lantern.m_state, Launcher::kState_Spawning);
    for (int i = 0; i < 60 && lantern.m_state != Launcher::kState_Ready; ++i) Tick();
    lantern.Release(qzVec3(1.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(lantern.m_state, Launcher::kState_Released);
    lantern.Recall();  // released: ignored
    EXPECT_EQ(lantern.m_state, Launcher::kState_Released);
    // A thrown shot keeps its slot after the release until a later volley's shot takes it, so an
    // ignored Recall must leave it there.
    EXPECT_NE(lantern.GetShot(0), nullptr);
}

}  // namespace soul_shot_test
