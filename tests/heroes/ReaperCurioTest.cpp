// What the reaper's curios throw into the world: the sickle that comes back, the sparkles of the time slow and the
// rebound stone. Each object is built by the test in a small stage with a floor-less view 40 x 24 wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "combat/BlastFixture.h"
#include "fixture/qzReaperCurioBanks.h"
#include "combat/HitSpark.h"
#include "combat/Projectile.h"
#include "heroes/ReboundStone.h"
#include "heroes/RollingScytheWheel.h"
#include "heroes/SummonedSkeleton.h"
#include "enemies/OrbitProjectile.h"
#include "heroes/ThrownScythe.h"
#include "heroes/TimeSlowEffect.h"
#include "objects/SilhouetteComponent.h"
#include "save/SessionManager.h"
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"
#include "bosses/BossDeathFlash.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "support/qzSoundFixture.h"
#include "support/qzSoundRecorder.h"

namespace reaper_curio_test {

// What a thrown object's strike lands on: a dirt block, a ghostly gas and a plain foe, and a combat core that
// names one of them as its owner.
struct Struck {
    // The third argument is null for all three objects, and nothing here puts them under the root,
    // so they are not part of the stage's child list.
    explicit Struck(tqEnv* env)
        : dirt("Dirt", env, nullptr, qzVec3()), gas("Gas", env, nullptr, qzVec3()), foe("Foe", env, nullptr, qzVec3()),
          victim(&listener) {
        // The tag is what sets the objects apart. foe keeps the type its constructor gave it and
        // stands for a target that is neither dirt nor gas.
        dirt.m_objectType = OBJECTTYPE_DIRT_BLOCK;
        gas.m_objectType = OBJECTTYPE_GHOSTLY_GAS;
    }
    LevelObject dirt, gas, foe;
    RecordingListener listener;
    // Built with the address of listener, so listener has to stay declared above it: members are
    // constructed in declaration order and destroyed in reverse. Tests choose who was struck by
    // setting m_pHitSource on this one core.
    CombatCore victim;
};

// Adds the curios' animation banks, a running sound system and a sound recorder to the blast
// stage. Tests spawn with UnderRoot, step with Run, and then look at the object itself or at the
// recorded sounds.
class ReaperCurioTest : public BlastFixture {
protected:
    void SetUp() override {
        BlastFixture::SetUp();
        // The banks are written before a test body can build an object that would want them. The
        // base SetUp has to come first because m_folder belongs to it.
        for (const auto& [path, recipe] : fixture::ReaperCurioBanks()) m_folder->Write(path, fixture::WriteAnb(recipe));
        // A failed ASSERT leaves SetUp here with m_soundStarted still false. gtest then skips the
        // test body but still calls TearDown, which uses the flag to decide whether there is a
        // sound manager to release.
        ASSERT_TRUE(StartNumberedSound(*m_folder, &m_soundGroup));
        m_soundStarted = true;
        m_sounds = std::make_unique<qzSoundRecorder>();
        // The session manager is a singleton, so this flag and the name codes set by the tests
        // would outlive the test without the Reset in TearDown.
        SessionManager::Get()->m_nameCodesActive = 1;
    }
    // The order matters. The recorder goes before the sound manager it listens to, the owners go
    // while the environment they were built with still exists, and the sound manager is released
    // after the base has taken the stage down.
    void TearDown() override {
        m_sounds.reset();
        SessionManager::Get()->Reset();
        m_owners.clear();
        BlastFixture::TearDown();
        if (m_soundStarted) qzSoundManager::Get().Release();
    }
    // Puts the environment in front of the given arguments and hangs the new object under the
    // root. Arguments are deduced by value, so a nullptr still converts to a pointer parameter,
    // while a literal 0 arrives as an int. Tests do not delete the result: they call Kill() and
    // let a frame run.
    template <typename T, typename... Args>
    T* UnderRoot(Args... args) {
        T* entity = new T(m_env.get(), args...);
        qzEntity::AddChild(m_env->GetRootEntity(), entity);
        return entity;
    }
    // Something standing still to catch the sickle, not under the root.
    qzEntity* Catcher(const qzVec3& at) {
        // The fixture keeps the object until TearDown. The returned pointer stays valid when the
        // vector grows, because only the unique_ptr moves and not the object.
        m_owners.push_back(std::make_unique<LevelObject>("Catcher", m_env.get(), nullptr, at));
        return m_owners.back().get();
    }
    // A wall of the world (category 1).
    void Wall(const qzVec3& centre, const qzVec3& half) { AddFloor(centre, half); }
    // Compares addresses with the root's direct children and never reads through the pointer
    // passed in, so it can be asked about an object that has already been removed. An object
    // outside the root counts as not alive.
    template <typename T>
    bool Alive(const T* object) const {
        bool found = false;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // A child that was killed but is still in the list already counts as gone.
            if (child == object && !child->IsDead()) found = true;
        });
        return found;
    }

    // Counts sounds by their id since the last Clear(), so loops over rows clear it where a count
    // must start from zero.
    std::unique_ptr<qzSoundRecorder> m_sounds;
    qzSoundGroup m_soundGroup = {};
    bool m_soundStarted = false;
    std::vector<std::unique_ptr<LevelObject>> m_owners;
};

// ---------------------------------------------------------------------------------------------------------------
// The sickle.

TEST_F(ReaperCurioTest, TheSickleSlowsTurnsAtAboutHalfASecondComesBackNeverFasterThan32AndIsCaught) {
    struct Row {
        float direction, extraSpeed;
        bool caught;  // a sickle thrown with extra speed comes back too slowly and drops
    };
    // The first two rows mirror each other to show that the direction makes no difference. The
    // third adds 10 to the speed, which works against the return flight.
    for (const Row& row : {Row{1.0f, 0.0f, true}, Row{-1.0f, 0.0f, true}, Row{1.0f, 10.0f, false}}) {
        SCOPED_TRACE(testing::Message() << "direction " << row.direction << ", extra " << row.extraSpeed);
        // The reaper stands one unit behind the origin and the sickle starts one unit in front of
        // it, so on the way back it has to pass its starting point by two units to be caught.
        qzEntity* reaper = Catcher(qzVec3(-row.direction, 0.0f, 0.0f));
        auto* scythe = UnderRoot<ThrownScythe>(qzVec3(row.direction, 0.0f, 0.0f), qzVec3(row.direction, 0.0f, 0.0f),
                                               reaper, false, row.extraSpeed);
        // A negative turnedAt means the sickle has not turned yet, so only the first turn is
        // recorded.
        float turnedAt = -1.0f, fastest = 0.0f, farthest = 0.0f;
        int frame = 0;
        for (; frame < 200 && Alive(scythe); ++frame) {
            Run(1);
            // The step just run may have removed the sickle, so this is asked again before
            // anything is read through the pointer.
            if (!Alive(scythe)) break;
            if (scythe->GetState() != ThrownScythe::kStateFlying) break;
            // Taking the extra speed out leaves the sickle's own speed. In the third row the body
            // still moves at 10 when its own speed reaches 0, so without this the turn would be
            // seen later than in the other rows.
            const float v = scythe->m_pBody->GetVelocity().x - row.extraSpeed;
            fastest = std::max(fastest, std::fabs(v));
            farthest = std::max(farthest, std::fabs(scythe->GetPosition().x));
            // The product with the direction is positive on the way out for both throws and drops
            // to zero or below at the turn. One is added to frame because the step has already
            // been run.
            if (turnedAt < 0.0f && v * row.direction <= 0.0f) turnedAt = (frame + 1) * kStep;
        }
        // 32 / 75 is 0.4267, and with 0.1333 that makes 0.56 s. Two steps of slack are given
        // because the turn is noticed only at the end of a frame.
        EXPECT_NEAR(turnedAt, 0.13333334f + 32.0f / 75.0f, 2.0f * kStep) << "stopped about 0.56 s after the throw";
        EXPECT_LE(fastest, ThrownScythe::kSpeed + 1e-3f);
        EXPECT_GT(farthest, 9.0f);
        if (row.caught) {
            // A catch removes the sickle while it is still flying, so the loop ends early and no
            // drop sound has been played.
            EXPECT_LT(frame, int(ThrownScythe::kFlightTime / kStep)) << "caught before it would drop";
            EXPECT_FALSE(Alive(scythe));
            EXPECT_EQ(m_sounds->Count(ThrownScythe::kSoundDrop), 0);
        } else {
            // The loop breaks on the frame where the state changes without counting it, so frame
            // holds the completed flying frames, give or take one for rounding.
            EXPECT_NEAR(frame, int(ThrownScythe::kFlightTime / kStep), 1) << "dropped after its flight time";
            EXPECT_EQ(scythe->GetState(), ThrownScythe::kStateDropping);
            // A dropping sickle would otherwise stay in the world for the rest of its drop time.
            scythe->Kill();
        }
        m_sounds->Clear();
        Run(1);
    }
}

TEST_F(ReaperCurioTest, ABasicSickleMeetingAWallDropsAtOnceFlickersAndIsGone2Point5SLater) {
    struct Row {
        const char* name;
        float startX;  // the wall stands at x 6
        // An upper bound. From x 1 to the wall's near face at x 5 is 4 units, which takes 0.125 s
        // at the top speed of 32, or about 8 frames. Twelve leaves room for the sickle's size and
        // rounding. Starting inside the wall, it has to drop in the very first frame.
        int dropsBy;   // frames
    };
    for (const Row& row : {Row{"thrown inside the wall", 6.0f, 1}, Row{"thrown at the wall", 1.0f, 12}}) {
        SCOPED_TRACE(row.name);
        m_sounds->Clear();
        Wall(qzVec3(6.0f, 0.0f, 0.0f), qzVec3(1.0f, 4.0f, 1.0f));
        // With no owner there is nobody to catch it, so the wall is what ends the flight.
        auto* scythe = UnderRoot<ThrownScythe>(qzVec3(row.startX, 0.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f), nullptr,
                                               false, 0.0f);
        int frame = 0;
        // Runs at least one frame, so frame includes the step in which the drop began. The limit
        // of 60 ends the loop if the sickle never drops.
        do {
            Run(1);
            ++frame;
        } while (scythe->GetState() != ThrownScythe::kStateDropping && frame < 60);
        EXPECT_LE(frame, row.dropsBy);
        EXPECT_EQ(m_sounds->Count(ThrownScythe::kSoundDrop), 1);
        EXPECT_FALSE(scythe->m_combat.m_pAttackShape->m_bActive) << "harmless once dropping";
        // Visibility is sampled on four frames in a row, and each sample must differ from the one
        // before: the flicker toggles once a frame.
        std::vector<uint8_t> shown;
        for (int i = 0; i < 4; ++i) {
            Run(1);
            shown.push_back(scythe->m_pAnim->m_visible);
        }
        EXPECT_NE(shown[0], shown[1]);
        EXPECT_NE(shown[1], shown[2]);
        EXPECT_NE(shown[2], shown[3]);
        // Part of the drop time has already gone by during the samples above, so the rest is
        // worked out from the state's own clock. The run stops two frames short of the end, where
        // the sickle must still exist, and four more frames carry it past.
        const float dropTime = scythe->m_stateMachine.GetStateTime();
        Run(int((ThrownScythe::kDropTime - dropTime) / kStep) - 2);
        EXPECT_TRUE(Alive(scythe));
        Run(4);
        EXPECT_FALSE(Alive(scythe)) << "gone 2.5 s after the drop";
    }
}

TEST_F(ReaperCurioTest, AnUpgradedSickleFliesThroughWallsAndTheBlocksItBreaksButAnyHitDropsABasicOne) {
    Struck struck(m_env.get());
    LevelObject &dirt = struck.dirt, &gas = struck.gas, &foe = struck.foe;
    CombatCore& victim = struck.victim;
    struct Row {
        bool upgraded;
        qzEntity* struck;
        // Bit 0x1 marks a landed hit and bit 0x2 a blocked one, so 0x3 is both.
        uint32_t response;
        bool drops;
    };
    const Row rows[] = {
        {true, &dirt, 0x3, false},  // broke it and flies on
        {true, &foe, 0x1, false},   // ordinary hits do not stop it
        {true, &foe, 0x3, true},    // a blocking hit does
        {false, &foe, 0x1, true},   // any landed hit drops a basic one
        {false, &dirt, 0x3, true},
        {false, &gas, 0x1, false},  // except gas it drifts through
        {false, &gas, 0x3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "upgraded " << row.upgraded << ", struck " << row.struck->m_objectType
                                        << ", response " << row.response);
        auto* scythe = UnderRoot<ThrownScythe>(qzVec3(0.0f, 8.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f), nullptr,
                                               row.upgraded, 0.0f);
        // One frame in flight before the hit, so that the hit meets a sickle already in its flying
        // state.
        Run(1);
        // The sickle is told only about the victim core, so the kind of thing it struck has to be
        // found through the core's hit source.
        victim.m_pHitSource = row.struck;
        // Called by hand instead of through a collision, which lets a row pair any target with any
        // response bits.
        scythe->OnAttackLanded(&victim, row.response);
        Run(1);
        EXPECT_EQ(scythe->GetState(), row.drops ? ThrownScythe::kStateDropping : ThrownScythe::kStateFlying);
        scythe->Kill();
    }
    // Built after the rows so that it cannot disturb them. It fills x 3 to 5, so an upgraded
    // sickle found beyond x 6 has left it behind completely.
    Wall(qzVec3(4.0f, 0.0f, 0.0f), qzVec3(1.0f, 4.0f, 1.0f));
    auto* upgraded =
        UnderRoot<ThrownScythe>(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f), nullptr, true, 0.0f);
    Run(20);
    EXPECT_EQ(upgraded->GetState(), ThrownScythe::kStateFlying);
    EXPECT_GT(upgraded->GetPosition().x, 6.0f) << "through the wall";
}

// ---------------------------------------------------------------------------------------------------------------
// The time-slow sparkles.

// The quarter of the screen a sparkle stands in: 0 upper right, then anticlockwise.
int QuarterOf(const qzVec3& p) {
    // Zero counts as the positive side on both axes: the centre is in quarter 0, and a point
    // straight below it is in quarter 3.
    if (p.y >= 0.0f) return p.x >= 0.0f ? 0 : 1;
    return p.x < 0.0f ? 2 : 3;
}

// Follows one slowdown from start to end, frame by frame, and checks each new sparkle in the frame
// in which it appears. The remaining slowdown in m_hitStopTime serves as the clock for the
// spacing, the blinking and the end.
TEST_F(ReaperCurioTest, AFourSecondSlowSparklesEveryTwelfthOfASecondThroughTheQuartersAndWarnsAtTheEnd) {
    qzRenderDevice* device = qzRenderDevice::GetIfExists();
    ASSERT_NE(device, nullptr);
    // The render device outlives the test, so its border setting is put back at the end.
    const bool border = device->IsBorderMode();
    device->SetBorderMode(false);
    m_env->m_hitStopTime = 4.0f;
    qzEnv* base = m_env.get();
    // The world runs at half speed, so the spacing checked below also shows that the effect keeps
    // to unscaled time.
    base->m_timeScale = 0.5f;
    auto* effect = UnderRoot<TimeSlowEffect>();
    EXPECT_TRUE(effect->m_flags & kEntityFlag_IgnoreTimeScale);
    // Read before the first frame, because the effect moves on to another quarter as it makes
    // sparkles.
    const uint8_t firstQuarter = effect->m_quarter;
    std::vector<AnimEffect*> sparkles;
    std::vector<float> leftAt;  // the slowdown's remainder when each was made
    int frames = 0;
    AnimEffect* newest = nullptr;  // the last one made lives longer than the gap to the next
    for (; frames < 300 && Alive(effect); ++frames) {
        Run(1);
        if (!Alive(effect)) break;
        // Keeps the last AnimEffect in child order, and a changed pointer means a new sparkle. If
        // the newest one died before its successor came, this would fall back to an older one or
        // to null and mistake that for new.
        AnimEffect* last = nullptr;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* sparkle = dynamic_cast<AnimEffect*>(child)) last = sparkle;
        });
        if (last == newest) continue;
        newest = last;
        EXPECT_EQ(newest->m_kind, TimeSlowEffect::kSparkleKind);
        EXPECT_EQ(newest->m_pAnim->m_pass, qzRenderPass::Get(qzRenderPass::kPass_Screen));
        EXPECT_TRUE(newest->m_flags & kEntityFlag_IgnoreTimeScale);
        EXPECT_FLOAT_EQ(newest->m_pAnim->m_localOffset.z, TimeSlowEffect::kSparkleDepth);
        // The list does not hold this sparkle yet, so its size is the number made before. Starting
        // in quarter 3, the second sparkle is expected in (3 + 1) & 3, which is quarter 0.
        EXPECT_EQ(QuarterOf(newest->GetPosition()), (firstQuarter + sparkles.size()) & 3);
        sparkles.push_back(newest);
        leftAt.push_back(m_env->m_hitStopTime);
        EXPECT_EQ(newest->m_blink, m_env->m_hitStopTime <= 2.0f) << "the last 2 s blink";
        if (sparkles.size() > 1 && leftAt.size() > 1) {
            // The remainder counts down, so the earlier value is the larger one. Half a step of
            // tolerance means the gap must be right to the frame.
            EXPECT_NEAR(leftAt[leftAt.size() - 2] - leftAt.back(), TimeSlowEffect::kSparkleInterval, kStep * 0.5f);
        }
    }
    // Forty-two sparkles a twelfth of a second apart cover about 3.5 s of the 4 s, so the effect
    // stops making them a little before the slowdown is over.
    EXPECT_NEAR(int(sparkles.size()), 42, 1);
    ASSERT_FALSE(leftAt.empty());
    EXPECT_GT(leftAt.back(), TimeSlowEffect::kLastSparkle);
    EXPECT_FALSE(Alive(effect)) << "gone with the slowdown";
    EXPECT_EQ(m_sounds->Count(TimeSlowEffect::kSoundWarning), 1);
    EXPECT_EQ(m_sounds->Count(TimeSlowEffect::kSoundEnd), 1);
    device->SetBorderMode(border);
}

TEST_F(ReaperCurioTest, WithTheBorderOnTheSparklesStand1Point5Higher) {
    qzRenderDevice* device = qzRenderDevice::GetIfExists();
    ASSERT_NE(device, nullptr);
    const bool border = device->IsBorderMode();
    qzVec3 at[2];
    for (int on = 0; on < 2; ++on) {
        device->SetBorderMode(on != 0);
        // The same seed in both passes gives the sparkle the same random place, which leaves the
        // border as the only difference between the two positions.
        g_random.Seed(7);
        m_env->m_hitStopTime = 4.0f;
        auto* effect = UnderRoot<TimeSlowEffect>();
        // Updated directly instead of through Run, so that nothing else in the stage can draw
        // random numbers between the seed and the sparkle. The first update already makes one.
        effect->Update(kStep);
        AnimEffect* sparkle = nullptr;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* effectChild = dynamic_cast<AnimEffect*>(child); effectChild && !child->IsDead()) {
                sparkle = effectChild;
            }
        });
        ASSERT_NE(sparkle, nullptr);
        at[on] = sparkle->GetPosition();
        // Both are killed and swept out by a frame, so the second pass finds its own sparkle.
        sparkle->Kill();
        effect->Kill();
        Run(1);
    }
    device->SetBorderMode(border);
    EXPECT_FLOAT_EQ(at[1].x, at[0].x);
    EXPECT_NEAR(at[1].y - at[0].y, 1.5f, 1e-4f);
}

// ---------------------------------------------------------------------------------------------------------------
// The rebound stone.

TEST_F(ReaperCurioTest, AStoneTurnsAtTheViewsEdgesWithNoWallThereAnd1Point6BelowTheTop) {
    struct Row {
        bool fast;
        float speedX, speedY;
    };
    for (const Row& row : {Row{false, 18.0f, 13.0f}, Row{true, 36.0f, 26.0f}}) {
        SCOPED_TRACE(row.fast ? "name code 182" : "plain");
        SessionManager::Get()->SetNameCode(ReboundStone::kNameCodeFast, row.fast);
        // One thrown each way: each reaches the side wall it flies at, the floor and the ceiling.
        ReboundStone* stones[2] = {
            UnderRoot<ReboundStone>(qzVec3(), qzVec3(), qzVec3(1.0f, 0.0f, 0.0f), true, 0.0f),
            UnderRoot<ReboundStone>(qzVec3(), qzVec3(), qzVec3(-1.0f, 0.0f, 0.0f), true, 0.0f)};
        float left = 0.0f, right = 0.0f, low = 0.0f, high = 0.0f;
        // 170 frames stay just short of the stone's 3 s. In that time a plain stone covers about
        // 51 units across, but reaching both sides from the middle takes 19.4 + 38.8 = 58.2, which
        // is why two stones are needed.
        for (int frame = 0; frame < 170; ++frame) {
            Run(1);
            for (ReboundStone* stone : stones) {
                // Fatal on purpose: a stone that has burst may be removed, and its pointer must
                // not be read in later frames.
                ASSERT_EQ(stone->GetState(), ReboundStone::kStateFlying);
                const qzVec3 p = stone->GetPosition();
                const qzVec3 v = stone->m_physics->GetVelocity();
                // A bounce may flip the sign of a component but not change its size, so both
                // speeds hold on every frame.
                EXPECT_FLOAT_EQ(std::fabs(v.x), row.speedX);
                EXPECT_FLOAT_EQ(std::fabs(v.y), row.speedY);
                left = std::min(left, p.x), right = std::max(right, p.x);
                low = std::min(low, p.y), high = std::max(high, p.y);
            }
        }
        // Positions are seen once a frame, so a turn can show up to one frame's travel away from
        // the exact line.
        const float stepX = row.speedX * kStep, stepY = row.speedY * kStep;
        // The centre turns 0.6 before the edge: 20 - 0.6 = 19.4. At the top the margin of 1.6
        // comes off as well, giving 12 - 0.6 - 1.6 = 9.8.
        EXPECT_NEAR(right, 20.0f - 0.6f, stepX + 1e-3f) << "turned at the right edge";
        EXPECT_NEAR(left, -20.0f + 0.6f, stepX + 1e-3f);
        EXPECT_NEAR(low, -12.0f + 0.6f, stepY + 1e-3f);
        EXPECT_NEAR(high, 12.0f - 0.6f - ReboundStone::kTopMargin, stepY + 1e-3f) << "1.6 below the top";
        Run(30);
        for (ReboundStone* stone : stones) EXPECT_FALSE(Alive(stone)) << "burst after its 3 s";
    }
}

// Feeds hits in by hand as the sickle test does, then checks that repeated hits do not cut an
// upgraded stone's life short.
TEST_F(ReaperCurioTest, ABasicStoneBurstsOnItsFirstHitAnUpgradedOneBouncesThroughHits) {
    Struck struck(m_env.get());
    LevelObject &dirt = struck.dirt, &foe = struck.foe;
    CombatCore& victim = struck.victim;
    struct Row {
        bool upgraded;
        qzEntity* struck;
        // The flags are read together: 0x401 carries the landed bit 0x1, but with 0x400 set beside
        // it the hit does not burst the stone.
        uint32_t flags;
        bool bursts;
        // A bursting stone has its direction cleared, hence the 0 in the first row. Otherwise the
        // sign tells whether it kept going or turned back.
        float dirX;  // the way it flies after
    };
    const Row rows[] = {
        {false, &foe, 0x1, true, 0.0f},
        {false, &foe, 0x401, false, 1.0f},   // repelled: no landed mark
        {false, &foe, 0x2, false, -1.0f},    // blocked: it bounces back
        {false, &dirt, 0x1, false, 1.0f},    // a block breaking under it
        {true, &foe, 0x1, false, 1.0f},
        {true, &foe, 0x2, false, -1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "upgraded " << row.upgraded << ", flags " << row.flags);
        auto* stone = UnderRoot<ReboundStone>(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(), qzVec3(1.0f, 0.0f, 0.0f),
                                              row.upgraded, 0.0f);
        Run(1);
        victim.m_pHitSource = row.struck;
        stone->OnAttackLanded(&victim, row.flags);
        Run(1);
        EXPECT_EQ(stone->GetState(), row.bursts ? ReboundStone::kStateBursting : ReboundStone::kStateFlying);
        EXPECT_FLOAT_EQ(stone->m_dir.x, row.dirX);
        stone->Kill();
        Run(1);
    }
    auto* upgraded = UnderRoot<ReboundStone>(qzVec3(), qzVec3(), qzVec3(1.0f, 0.0f, 0.0f), true, 0.0f);
    for (int i = 0; i < 170; ++i) {
        ASSERT_TRUE(Alive(upgraded)) << "frame " << i;
        // The victim still names foe from the last row, so these are ordinary hits on a foe: 17 of
        // them, at frames 0, 10 and so on up to 160.
        if (i % 10 == 0) upgraded->OnAttackLanded(&victim, 0x1);
        Run(1);
    }
    EXPECT_EQ(upgraded->GetState(), ReboundStone::kStateFlying) << "until its 3 s are over";
    // The 185 frames run by now are past the 3 s, yet few enough that the stone is still in its
    // burst and can be read.
    Run(15);
    EXPECT_EQ(upgraded->GetState(), ReboundStone::kStateBursting);
}

TEST_F(ReaperCurioTest, AStoneThrownIntoAWallStartsAtTheThrowersX) {
    Wall(qzVec3(5.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
    auto* inside = UnderRoot<ReboundStone>(qzVec3(4.5f, 0.5f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f),
                                           qzVec3(1.0f, 0.0f, 0.0f), false, 0.0f);
    auto* free = UnderRoot<ReboundStone>(qzVec3(-4.5f, 0.5f, 0.0f), qzVec3(-1.0f, 0.0f, 0.0f),
                                         qzVec3(-1.0f, 0.0f, 0.0f), false, 0.0f);
    // The wall fills x 4 to 6, so 4.5 lies inside it and x falls back to the thrower's 1, while y
    // stays as given. No frame has run, so the choice is made while the stone is being spawned.
    // The second stone mirrors the throw where there is no wall.
    EXPECT_FLOAT_EQ(inside->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(inside->GetPosition().y, 0.5f);
    EXPECT_FLOAT_EQ(free->GetPosition().x, -4.5f);
}

TEST_F(ReaperCurioTest, APlayersSlashSendsAStoneDownItsWayAnEnemysStoneBurstsWhenStruck) {
    struct Row {
        int32_t playerIndex, kind;
        uint32_t response;
    };
    auto* stone = UnderRoot<ReboundStone>(qzVec3(), qzVec3(), qzVec3(1.0f, 0.0f, 0.0f), false, 0.0f);
    // Kinds 26 and 27 from a player get an answer. Another kind from a player does not, and
    // neither does kind 26 without a player, which is index -1.
    for (const Row& row : {Row{0, 26, 1}, Row{1, 27, 1}, Row{0, 3, 0}, Row{-1, 26, 0}}) {
        HitInfo hit;
        hit.playerIndex = row.playerIndex;
        hit.desc.attackKind = row.kind;
        EXPECT_EQ(stone->GetHitResponse(hit), row.response) << "player " << row.playerIndex << ", kind " << row.kind;
    }
    Run(3);
    // The stone must first be flying right, or the turn to the left below would prove nothing.
    ASSERT_GT(stone->m_dir.x, 0.0f);
    HitInfo slash;
    slash.playerIndex = 0;
    slash.desc.attackKind = 26;
    // The direction points up and to the left, yet the stone is expected to go down and to the
    // left: its x side follows the slash, while y becomes -1 whatever the slash's own y is.
    slash.desc.direction = qzVec3(-1.0f, 0.5f, 0.0f);
    stone->OnKilled(slash);
    EXPECT_FLOAT_EQ(stone->m_dir.x, -1.0f);
    EXPECT_FLOAT_EQ(stone->m_dir.y, -1.0f);
    // OnKilled changes the direction at once, and the velocity is checked after a frame has
    // passed.
    Run(1);
    EXPECT_LT(stone->m_physics->GetVelocity().x, 0.0f);
    EXPECT_LT(stone->m_physics->GetVelocity().y, 0.0f);
    EXPECT_EQ(stone->GetState(), ReboundStone::kStateFlying);

    // The same stone and the same slash are used again, so the change of owner alone accounts for
    // the new response and for the burst.
    stone->MakeEnemyOwned();
    EXPECT_EQ(stone->m_combat.GetAttackMask(), 1u);
    EXPECT_EQ(stone->GetHitResponse(slash), 0x41u);
    stone->OnKilled(slash);
    Run(1);
    EXPECT_EQ(stone->GetState(), ReboundStone::kStateBursting);
}

// ---------------------------------------------------------------------------------------------------------------
// The summoned skeleton.

class SummonedSkeletonTest : public ReaperCurioTest {
protected:
    void SetUp() override {
        ReaperCurioTest::SetUp();
        // The floor's top is at y 0, reaching 30 units to each side.
        AddFloor(qzVec3(0.0f, -0.5f, 0.0f), qzVec3(30.0f, 0.5f, 1.0f));
    }
    // By default the skeleton starts 3 units above the floor, so it has to fall and land before it
    // becomes active.
    SummonedSkeleton* Summon(uint32_t level, const qzVec3& at = qzVec3(0.0f, 3.0f, 0.0f)) {
        return UnderRoot<SummonedSkeleton>(at, qzVec3(0.0f, 0.0f, 0.0f), nullptr, level);
    }
    // A static body of the deadly category (spikes, lava).
    void Deadly(const qzVec3& centre, const qzVec3& half) {
        // Added to the environment as a component and not as a child of the root, so searches
        // through the root's children do not come across it.
        auto* body = new qzPhysicsComponent(m_env->m_physicsWorld);
        qzBodyDef def;
        def.position = centre;
        body->CreateBody(def);
        body->AddBox(half, 0, nullptr, 1.0f, 1.0f, SummonedSkeleton::kDeadlyCategory, 0xffffffffu);
        m_env->AddComponent(body, true);
    }
    std::vector<Projectile*> Skulls() const { return Children<Projectile>(Projectile::kObjectType); }
    int Poofs() const {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // Effects that are dead but still listed are counted too, so tests with earlier poofs
            // compare the count before and after.
            if (auto* effect = dynamic_cast<AnimEffect*>(child)) n += effect->m_kind == 0;
        });
        return n;
    }
};

// Times the shots by watching for a rise in the shot sound's count, then checks the gaps inside a
// volley, between the volleys and before the explosion.
TEST_F(SummonedSkeletonTest, ALevelZeroSkeletonFiresTwoVolleysOfThreeIdling3SBetweenThenExplodesInANineBlastCross) {
    SummonedSkeleton* skeleton = Summon(0);
    std::vector<float> shots;
    float explodedAt = -1.0f;
    size_t blasts = 0;
    // Counting from 1 makes frame * kStep the time at the end of the step just run. The limit of
    // 14 s ends the loop if the skeleton never explodes.
    for (int frame = 1; frame <= 60 * 14 && explodedAt < 0.0f; ++frame) {
        const int before = m_sounds->Count(SummonedSkeleton::kSoundShot);
        Run(1);
        if (m_sounds->Count(SummonedSkeleton::kSoundShot) > before) shots.push_back(frame * kStep);
        if (skeleton->GetState() == SummonedSkeleton::kStateExploding) {
            explodedAt = frame * kStep;
            // Taken in the first frame of the exploding state, while the blasts it set off are
            // still there to count.
            blasts = Explosions().size();
        }
    }
    ASSERT_EQ(shots.size(), 6u);
    // Shots 0 to 2 and 3 to 5 are the two volleys, so these indices are the four gaps inside them.
    // Index 3 is the pause between volleys and is checked separately.
    for (size_t i : {1u, 2u, 4u, 5u}) EXPECT_NEAR(shots[i] - shots[i - 1], 0.46666667f, kStep + 1e-4f) << i;
    EXPECT_GT(shots[3] - shots[2], 3.0f) << "3 s of idling between the volleys";
    EXPECT_LT(shots[3] - shots[2], 3.6f);
    EXPECT_GT(explodedAt - shots[5], 3.0f);
    EXPECT_LT(explodedAt - shots[5], 3.6f);
    EXPECT_EQ(blasts, 9u) << "a cross of 4 x 2 + 1";
}

TEST_F(SummonedSkeletonTest, ALevelOneSkeletonFiresFiveAVolleyEverySecondArcingFromHigherAndLivingLonger) {
    SummonedSkeleton* skeleton = Summon(1);
    // The pointers are read again after the loop, so the first skull must still exist when the
    // fifth appears. At the level zero gap of 0.4667 s, four gaps take 1.87 s, less than the
    // shorter lifetime of 2 s.
    std::vector<Projectile*> seen;
    std::vector<float> lifetimes;  // as each skull is first seen
    for (int frame = 0; frame < 60 * 5 && seen.size() < 5; ++frame) {
        Run(1);
        for (Projectile* skull : Skulls()) {
            if (std::find(seen.begin(), seen.end(), skull) != seen.end()) continue;
            seen.push_back(skull);
            // The remaining lifetime runs down from here on, so it has to be noted when the skull
            // is first seen. The check allows two steps for the time already gone.
            lifetimes.push_back(skull->m_lifetime);
        }
    }
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(skeleton->m_shotCount, 5u);
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        // Skulls 1 and 3 arc. They start slower across, 18 against 20, but rise at 3 and live half
        // a second longer.
        const bool arcs = i % 2 == 1;
        EXPECT_FLOAT_EQ(seen[i]->m_startVelocity.y, arcs ? 3.0f : 0.0f);
        EXPECT_FLOAT_EQ(std::fabs(seen[i]->m_startVelocity.x), arcs ? 18.0f : 20.0f);
        EXPECT_NEAR(lifetimes[i], arcs ? 2.5f : 2.0f, 2.0f * kStep);
        EXPECT_EQ(seen[i]->m_combat.GetAttackHitInfo().attackId, seen[0]->m_combat.GetAttackHitInfo().attackId)
            << "one volley strikes a target once";
    }
}

TEST_F(SummonedSkeletonTest, HitResponsesByAttackerAndKindAndHostility) {
    SummonedSkeleton* skeleton = Summon(0);
    Run(1);
    HitInfo probe;
    EXPECT_EQ(skeleton->GetHitResponse(probe), 0u) << "nothing strikes it while it falls";
    // Set directly to skip the fall, during which every hit would be answered with 0.
    skeleton->m_stateMachine.m_state = SummonedSkeleton::kStateActive;
    struct Row {
        int32_t playerIndex, kind;
        bool flashing, hostile;
        uint32_t response;
    };
    // While it is friendly, kind 3 from a non-player gets 1, or 0 during the hurt flash. Once
    // hostile, the same hit gets 0x41 even while flashing, so the flash gives no cover then.
    const Row rows[] = {
        {0, 26, false, false, 2}, {0, 3, false, false, 0},  {1, 27, false, false, 0}, {-1, 3, false, false, 1},
        {-1, 3, true, false, 0},  {-1, 28, false, false, 0}, {0, 3, false, true, 0x41}, {-1, 30, false, true, 0},
        {-1, 3, true, true, 0x41},
    };
    for (const Row& row : rows) {
        skeleton->m_hostile = row.hostile;
        // A time above zero means the flash is running, and zero means it is over.
        skeleton->m_pHurtFlash->m_time = row.flashing ? 0.2f : 0.0f;
        HitInfo hit;
        hit.playerIndex = row.playerIndex;
        hit.desc.attackKind = row.kind;
        EXPECT_EQ(skeleton->GetHitResponse(hit), row.response)
            << "player " << row.playerIndex << " kind " << row.kind << " flash " << row.flashing << " hostile "
            << row.hostile;
    }
    // The last row left the flag set, so it is cleared to let MakeHostile do the whole change by
    // itself.
    skeleton->m_hostile = 0;
    skeleton->MakeHostile();
    EXPECT_EQ(skeleton->m_combat.GetAttackMask(), 1u);
    EXPECT_EQ(skeleton->m_combat.GetDefenseMask(), 2u);
    skeleton->FireSkull();
    ASSERT_EQ(Skulls().size(), 1u);
    // Only the two low bits are compared, so a skull may carry other bits in its mask.
    EXPECT_EQ(Skulls()[0]->m_combat.GetAttackMask() & 3u, 1u) << "its skulls strike the players' team";
}

TEST_F(SummonedSkeletonTest, OnADeadlySurfaceItPoofsAwayOnceFromTheFallTwiceLaterAndDismissedFallingItExplodes) {
    // The box's top is at y 1, above the floor's 0, so the falling skeleton meets the deadly
    // surface before it can land.
    Deadly(qzVec3(10.0f, 0.5f, 0.0f), qzVec3(2.0f, 0.5f, 1.0f));
    SummonedSkeleton* falling = Summon(0, qzVec3(10.0f, 3.0f, 0.0f));
    for (int i = 0; i < 60 && Alive(falling); ++i) Run(1);
    EXPECT_FALSE(Alive(falling));
    EXPECT_EQ(Poofs(), 1);
    EXPECT_EQ(m_sounds->Count(SummonedSkeleton::kSoundPoof), 1);

    SummonedSkeleton* risen = Summon(0);
    for (int i = 0; i < 120 && risen->GetState() != SummonedSkeleton::kStateActive; ++i) Run(1);
    ASSERT_EQ(risen->GetState(), SummonedSkeleton::kStateActive);
    const int before = Poofs();
    // The touch is marked by hand and the state machine is stepped directly, so no physics step
    // comes between the mark and the two updates. Those two updates have to give two poofs.
    risen->m_pBody->m_touchedCategories |= SummonedSkeleton::kDeadlyCategory;
    risen->m_stateMachine.Update(kStep);
    risen->m_stateMachine.Update(kStep);
    // Checked before the next frame, which may sweep the dead skeleton away.
    EXPECT_TRUE(risen->IsDead());
    EXPECT_EQ(Poofs() - before, 2);
    Run(1);

    // Starts 8 units up, so that after two frames it is certain to be still in the air.
    SummonedSkeleton* dismissed = Summon(0, qzVec3(-10.0f, 8.0f, 0.0f));
    Run(2);
    ASSERT_EQ(dismissed->GetState(), SummonedSkeleton::kStateFalling);
    const size_t blasts = Explosions().size();
    dismissed->RequestExplode();
    Run(1);
    EXPECT_EQ(dismissed->GetState(), SummonedSkeleton::kStateExploding);
    EXPECT_EQ(Explosions().size() - blasts, 9u);
}

// ---------------------------------------------------------------------------------------------------------------
// The scythe wheel.

class ScytheWheelTest : public ReaperCurioTest {
protected:
    // The count is shared by all wheels, so one left over would carry into the next test. It is
    // checked after the base teardown, when wheels that a test left alive must be gone as well.
    void TearDown() override {
        ReaperCurioTest::TearDown();
        EXPECT_EQ(RollingScytheWheel::RollingCount(), 0) << "every counted wheel let go of the rolling sound";
    }
    // The second vector is the reaper's place. Its x of -5 is where a wheel spawned inside a wall
    // has to start.
    RollingScytheWheel* Throw(const qzVec3& at, const qzVec3& velocity, bool upgraded = false) {
        return UnderRoot<RollingScytheWheel>(at, qzVec3(-5.0f, 0.0f, 0.0f), velocity, upgraded, 0);
    }
    std::vector<HitSpark*> Sparks() const {
        std::vector<HitSpark*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* spark = dynamic_cast<HitSpark*>(child); spark && !child->IsDead()) out.push_back(spark);
        });
        return out;
    }
    // Frames until the wheel's gravity and velocity are these (within 0.01), -1 past the limit.
    int Until(RollingScytheWheel* wheel, const qzVec3& gravity, const qzVec3& velocity, int limit = 120) {
        // Steps before it compares, so successive calls find states that follow one another in
        // time. It also gives -1 if the wheel is gone.
        for (int frame = 1; frame <= limit; ++frame) {
            Run(1);
            if (!Alive(wheel)) return -1;
            const qzVec3 g = wheel->GetGravity(), v = wheel->GetVelocity();
            if (std::fabs(g.x - gravity.x) < 0.01f && std::fabs(g.y - gravity.y) < 0.01f &&
                std::fabs(v.x - velocity.x) < 0.01f && std::fabs(v.y - velocity.y) < 0.01f) {
                return frame;
            }
        }
        return -1;
    }
};

TEST_F(ScytheWheelTest, ItGripsTheFirstSurfaceThenRollsAlongFloorsUpWallsOverTopsAndDownLedges) {
    struct Row {
        const char* shape;
        bool fast;  // name code 180
        std::vector<std::pair<qzVec3, qzVec3>> boxes;   // centre, half extents
        std::vector<std::pair<qzVec3, qzVec3>> expect;  // gravity, velocity, in order
    };
    const std::pair<qzVec3, qzVec3> floor{qzVec3(0.0f, -0.5f, 0.0f), qzVec3(6.0f, 0.5f, 1.0f)};
    // The wall fills x 4 to 6 up to y 3 and stands on the floor's right end, so the wheel lands on
    // the floor before it reaches the wall.
    const std::pair<qzVec3, qzVec3> wall{qzVec3(5.0f, 1.5f, 0.0f), qzVec3(1.0f, 1.5f, 1.0f)};
    const qzVec3 rollRight(20.0f, 0.0f, 0.0f);
    // Gravity points into the surface being rolled on. On the wall it pulls right with 1000 while
    // the wheel climbs at 20. Past the ledge it pulls left, against the floor's end face, while
    // the wheel goes straight down at 20.
    const Row rows[] = {
        {"floor", false, {floor}, {{qzVec3(0.0f, -79.0f, 0.0f), rollRight}}},
        {"floor, name code 180", true, {floor}, {{qzVec3(0.0f, -79.0f, 0.0f), qzVec3(40.0f, 0.0f, 0.0f)}}},
        {"a wall on the right with a top",
         false,
         {floor, wall},
         {{qzVec3(1000.0f, 0.0f, 0.0f), qzVec3(10.0f, 20.0f, 0.0f)},
          {qzVec3(0.0f, -1000.0f, 0.0f), qzVec3(20.0f, -20.0f, 0.0f)}}},
        {"a ledge",
         false,
         {floor},
         {{qzVec3(0.0f, -79.0f, 0.0f), rollRight}, {qzVec3(-1000.0f, 0.0f, 0.0f), qzVec3(0.0f, -20.0f, 0.0f)}}},
    };
    float ox = 0.0f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape);
        ox += 60.0f;  // each shape in its own stretch of the world, in view
        // The view has to follow, because the stretches are 60 apart and the view is only 40 wide.
        m_camera.SetTarget(qzVec3(ox, 0.0f, 0.0f));
        SessionManager::Get()->SetNameCode(RollingScytheWheel::kNameCodeFast, row.fast);
        for (const auto& [centre, half] : row.boxes) Wall(centre + qzVec3(ox, 0.0f, 0.0f), half);
        m_sounds->Clear();
        RollingScytheWheel* wheel = Throw(qzVec3(ox, 2.0f, 0.0f), qzVec3(20.0f, -20.0f, 0.0f));
        int frames = 0;
        do {
            Run(1);
            ++frames;
        } while (wheel->GetState() == RollingScytheWheel::kStateFlying && frames < 60);
        ASSERT_EQ(wheel->GetState(), RollingScytheWheel::kStateGripping);
        qzSoundScene* scene = qzSoundManager::Get().GetScene(0);
        ASSERT_NE(scene, nullptr);
        EXPECT_TRUE(scene->IsPlaying(RollingScytheWheel::kSoundRoll));
        std::vector<HitSpark*> sparks = Sparks();
        ASSERT_EQ(sparks.size(), 1u);
        EXPECT_LT(sparks[0]->GetPosition().y, wheel->GetPosition().y) << "the spark points down";
        int paused = 0;
        while (wheel->GetState() == RollingScytheWheel::kStateGripping && paused < 60) {
            // The wheel stands still while it grips, and the frames spent here measure the pause
            // that the check after the loop compares with 0.25 s, or 0.1 s with the name code.
            EXPECT_FLOAT_EQ(wheel->GetVelocity().x, 0.0f);
            Run(1);
            ++paused;
        }
        EXPECT_NEAR(paused * kStep, row.fast ? 0.1f : 0.25f, 1.5f * kStep);
        for (const auto& [gravity, velocity] : row.expect) {
            EXPECT_GT(Until(wheel, gravity, velocity), 0) << "gravity " << gravity.x << ", " << gravity.y;
        }
        wheel->Kill();
        // The next row expects exactly one spark, so those of this row must not linger.
        for (HitSpark* spark : Sparks()) spark->Kill();
        Run(1);
    }
}

TEST_F(ScytheWheelTest, AnUpgradedWheelCarriesThreeTurningScythesThatGoWithIt) {
    Wall(qzVec3(0.0f, -0.5f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    for (const float facing : {1.0f, -1.0f}) {
        SCOPED_TRACE(facing);
        RollingScytheWheel* wheel = Throw(qzVec3(0.0f, 2.0f, 0.0f), qzVec3(facing * 20.0f, -20.0f, 0.0f), true);
        do {
            Run(1);
        } while (wheel->GetState() == RollingScytheWheel::kStateFlying);
        std::vector<OrbitProjectile*> scythes = Children<OrbitProjectile>(OrbitProjectile::kObjectType);
        ASSERT_EQ(scythes.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // 2.3561945 is three quarters of pi, so the scythes start at 0, 135 and 270 degrees,
            // mirrored when the wheel goes left.
            EXPECT_FLOAT_EQ(scythes[i]->m_orbitAngle, facing * float(i) * 2.3561945f) << i;
            EXPECT_EQ(scythes[i]->m_kind, OrbitProjectile::kKindScytheWheel);
        }
        float fastest = 0.0f;
        // Fourteen frames stay below a quarter of a second and eighteen go past it, so the two
        // checks enclose the moment when full speed is reached.
        for (int i = 0; i < 14; ++i) {
            Run(1);
            fastest = std::max(fastest, std::fabs(scythes[0]->m_angularSpeed));
        }
        EXPECT_LT(fastest, 12.0f) << "still ramping before a quarter second";
        Run(4);
        EXPECT_FLOAT_EQ(scythes[0]->m_angularSpeed, facing * 12.0f);
        wheel->Kill();
        // Two frames, so the scythes have time to notice that their wheel is gone.
        Run(2);
        EXPECT_TRUE(Children<OrbitProjectile>(OrbitProjectile::kObjectType).empty()) << "gone with the wheel";
    }
}

TEST_F(ScytheWheelTest, TwoWheelsStartTheRollingSoundOnceAndTheLastOneStopsIt) {
    Wall(qzVec3(0.0f, -0.5f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    RollingScytheWheel* first = Throw(qzVec3(-4.0f, 2.0f, 0.0f), qzVec3(20.0f, -20.0f, 0.0f));
    RollingScytheWheel* second = Throw(qzVec3(4.0f, 2.0f, 0.0f), qzVec3(-20.0f, -20.0f, 0.0f));
    // Thirty frames are enough for both wheels to land, and neither has rolled off the floor,
    // whose ends are at x -20 and 20.
    for (int i = 0; i < 30; ++i) Run(1);
    ASSERT_EQ(RollingScytheWheel::RollingCount(), 2);
    // Two wheels are counted but the sound was started once: the second wheel joins the sound that
    // is already playing.
    EXPECT_EQ(m_sounds->Count(RollingScytheWheel::kSoundRoll), 1);
    qzSoundScene* scene = qzSoundManager::Get().GetScene(0);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsPlaying(RollingScytheWheel::kSoundRoll));
    first->Kill();
    Run(1);
    EXPECT_EQ(RollingScytheWheel::RollingCount(), 1);
    EXPECT_TRUE(scene->IsPlaying(RollingScytheWheel::kSoundRoll)) << "the other still rolls";
    second->Kill();
    Run(1);
    EXPECT_EQ(RollingScytheWheel::RollingCount(), 0) << "the last one's end stops the sound";
}

TEST_F(ScytheWheelTest, AWheelSpawnedInsideAWallStartsAtTheReapersX) {
    // The block fills 2 to 4 on both axes, so the first wheel starts at its centre and the second
    // well clear of it. As with the stone, x alone is replaced, and that happens before a frame
    // has run.
    Wall(qzVec3(3.0f, 3.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
    RollingScytheWheel* inside = Throw(qzVec3(3.0f, 3.0f, 0.0f), qzVec3(20.0f, -20.0f, 0.0f));
    RollingScytheWheel* free = Throw(qzVec3(-3.0f, 3.0f, 0.0f), qzVec3(20.0f, -20.0f, 0.0f));
    EXPECT_FLOAT_EQ(inside->GetPosition().x, -5.0f);
    EXPECT_FLOAT_EQ(inside->GetPosition().y, 3.0f);
    EXPECT_FLOAT_EQ(free->GetPosition().x, -3.0f);
}

}  // namespace reaper_curio_test
