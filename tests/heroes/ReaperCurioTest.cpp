// What the reaper's curios throw into the world: the sickle that comes back, the sparkles of the time slow and the
// rebound stone. Each object is built by the test in a small stage with a floor-less view 40 x 24 wide.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "combat/BlastFixture.h"
#include "fixture/qzReaperCurioBanks.h"
#include "heroes/ReboundStone.h"
#include "heroes/ThrownScythe.h"
#include "heroes/TimeSlowEffect.h"
#include "objects/SilhouetteComponent.h"
#include "save/SessionManager.h"
#include "stage/LevelObject.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "support/qzSoundFixture.h"
#include "support/qzSoundRecorder.h"

namespace reaper_curio_test {

class ReaperCurioTest : public BlastFixture {
protected:
    void SetUp() override {
        BlastFixture::SetUp();
        for (const auto& [path, recipe] : fixture::ReaperCurioBanks()) m_folder->Write(path, fixture::WriteAnb(recipe));
        ASSERT_TRUE(StartNumberedSound(*m_folder, &m_soundGroup));
        m_soundStarted = true;
        m_sounds = std::make_unique<qzSoundRecorder>();
        SessionManager::Get()->m_nameCodesActive = 1;
    }
    void TearDown() override {
        m_sounds.reset();
        SessionManager::Get()->Reset();
        m_owners.clear();
        BlastFixture::TearDown();
        if (m_soundStarted) qzSoundManager::Get().Release();
    }
    template <typename T, typename... Args>
    T* UnderRoot(Args... args) {
        T* entity = new T(m_env.get(), args...);
        qzEntity::AddChild(m_env->GetRootEntity(), entity);
        return entity;
    }
    // Something standing still to catch the sickle, not under the root.
    qzEntity* Catcher(const qzVec3& at) {
        m_owners.push_back(std::make_unique<LevelObject>("Catcher", m_env.get(), nullptr, at));
        return m_owners.back().get();
    }
    // A wall of the world (category 1).
    void Wall(const qzVec3& centre, const qzVec3& half) { AddFloor(centre, half); }
    template <typename T>
    bool Alive(const T* object) const {
        bool found = false;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child == object && !child->IsDead()) found = true;
        });
        return found;
    }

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
    for (const Row& row : {Row{1.0f, 0.0f, true}, Row{-1.0f, 0.0f, true}, Row{1.0f, 10.0f, false}}) {
        SCOPED_TRACE(testing::Message() << "direction " << row.direction << ", extra " << row.extraSpeed);
        qzEntity* reaper = Catcher(qzVec3(-row.direction, 0.0f, 0.0f));
        auto* scythe = UnderRoot<ThrownScythe>(qzVec3(row.direction, 0.0f, 0.0f), qzVec3(row.direction, 0.0f, 0.0f),
                                               reaper, false, row.extraSpeed);
        float turnedAt = -1.0f, fastest = 0.0f, farthest = 0.0f;
        int frame = 0;
        for (; frame < 200 && Alive(scythe); ++frame) {
            Run(1);
            if (!Alive(scythe)) break;
            if (scythe->GetState() != ThrownScythe::kStateFlying) break;
            const float v = scythe->m_pBody->GetVelocity().x - row.extraSpeed;
            fastest = std::max(fastest, std::fabs(v));
            farthest = std::max(farthest, std::fabs(scythe->GetPosition().x));
            if (turnedAt < 0.0f && v * row.direction <= 0.0f) turnedAt = (frame + 1) * kStep;
        }
        EXPECT_NEAR(turnedAt, 0.13333334f + 32.0f / 75.0f, 2.0f * kStep) << "stopped about 0.56 s after the throw";
        EXPECT_LE(fastest, ThrownScythe::kSpeed + 1e-3f);
        EXPECT_GT(farthest, 9.0f);
        if (row.caught) {
            EXPECT_LT(frame, int(ThrownScythe::kFlightTime / kStep)) << "caught before it would drop";
            EXPECT_FALSE(Alive(scythe));
            EXPECT_EQ(m_sounds->Count(ThrownScythe::kSoundDrop), 0);
        } else {
            EXPECT_NEAR(frame, int(ThrownScythe::kFlightTime / kStep), 1) << "dropped after its flight time";
            EXPECT_EQ(scythe->GetState(), ThrownScythe::kStateDropping);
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
        int dropsBy;   // frames
    };
    for (const Row& row : {Row{"thrown inside the wall", 6.0f, 1}, Row{"thrown at the wall", 1.0f, 12}}) {
        SCOPED_TRACE(row.name);
        m_sounds->Clear();
        Wall(qzVec3(6.0f, 0.0f, 0.0f), qzVec3(1.0f, 4.0f, 1.0f));
        auto* scythe = UnderRoot<ThrownScythe>(qzVec3(row.startX, 0.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f), nullptr,
                                               false, 0.0f);
        int frame = 0;
        do {
            Run(1);
            ++frame;
        } while (scythe->GetState() != ThrownScythe::kStateDropping && frame < 60);
        EXPECT_LE(frame, row.dropsBy);
        EXPECT_EQ(m_sounds->Count(ThrownScythe::kSoundDrop), 1);
        EXPECT_FALSE(scythe->m_combat.m_pAttackShape->m_bActive) << "harmless once dropping";
        std::vector<uint8_t> shown;
        for (int i = 0; i < 4; ++i) {
            Run(1);
            shown.push_back(scythe->m_pAnim->m_visible);
        }
        EXPECT_NE(shown[0], shown[1]);
        EXPECT_NE(shown[1], shown[2]);
        EXPECT_NE(shown[2], shown[3]);
        const float dropTime = scythe->m_stateMachine.GetStateTime();
        Run(int((ThrownScythe::kDropTime - dropTime) / kStep) - 2);
        EXPECT_TRUE(Alive(scythe));
        Run(4);
        EXPECT_FALSE(Alive(scythe)) << "gone 2.5 s after the drop";
    }
}

TEST_F(ReaperCurioTest, AnUpgradedSickleFliesThroughWallsAndTheBlocksItBreaksButAnyHitDropsABasicOne) {
    LevelObject dirt("Dirt", m_env.get(), nullptr, qzVec3());
    dirt.m_objectType = OBJECTTYPE_DIRT_BLOCK;
    LevelObject gas("Gas", m_env.get(), nullptr, qzVec3());
    gas.m_objectType = OBJECTTYPE_GHOSTLY_GAS;
    LevelObject foe("Foe", m_env.get(), nullptr, qzVec3());
    RecordingListener listener;
    CombatCore victim(&listener);
    struct Row {
        bool upgraded;
        qzEntity* struck;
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
        Run(1);
        victim.m_pHitSource = row.struck;
        scythe->OnAttackLanded(&victim, row.response);
        Run(1);
        EXPECT_EQ(scythe->GetState(), row.drops ? ThrownScythe::kStateDropping : ThrownScythe::kStateFlying);
        scythe->Kill();
    }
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
    if (p.y >= 0.0f) return p.x >= 0.0f ? 0 : 1;
    return p.x < 0.0f ? 2 : 3;
}

TEST_F(ReaperCurioTest, AFourSecondSlowSparklesEveryTwelfthOfASecondThroughTheQuartersAndWarnsAtTheEnd) {
    qzRenderDevice* device = qzRenderDevice::GetIfExists();
    ASSERT_NE(device, nullptr);
    const bool border = device->IsBorderMode();
    device->SetBorderMode(false);
    m_env->m_hitStopTime = 4.0f;
    qzEnv* base = m_env.get();
    base->m_timeScale = 0.5f;
    auto* effect = UnderRoot<TimeSlowEffect>();
    EXPECT_TRUE(effect->m_flags & kEntityFlag_IgnoreTimeScale);
    const uint8_t firstQuarter = effect->m_quarter;
    std::vector<AnimEffect*> sparkles;
    std::vector<float> leftAt;  // the slowdown's remainder when each was made
    int frames = 0;
    AnimEffect* newest = nullptr;  // the last one made lives longer than the gap to the next
    for (; frames < 300 && Alive(effect); ++frames) {
        Run(1);
        if (!Alive(effect)) break;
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
        EXPECT_EQ(QuarterOf(newest->GetPosition()), (firstQuarter + sparkles.size()) & 3);
        sparkles.push_back(newest);
        leftAt.push_back(m_env->m_hitStopTime);
        EXPECT_EQ(newest->m_blink, m_env->m_hitStopTime <= 2.0f) << "the last 2 s blink";
        if (sparkles.size() > 1 && leftAt.size() > 1) {
            EXPECT_NEAR(leftAt[leftAt.size() - 2] - leftAt.back(), TimeSlowEffect::kSparkleInterval, kStep * 0.5f);
        }
    }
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
        g_random.Seed(7);
        m_env->m_hitStopTime = 4.0f;
        auto* effect = UnderRoot<TimeSlowEffect>();
        effect->Update(kStep);
        AnimEffect* sparkle = nullptr;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* effectChild = dynamic_cast<AnimEffect*>(child); effectChild && !child->IsDead()) {
                sparkle = effectChild;
            }
        });
        ASSERT_NE(sparkle, nullptr);
        at[on] = sparkle->GetPosition();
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
        for (int frame = 0; frame < 170; ++frame) {
            Run(1);
            for (ReboundStone* stone : stones) {
                ASSERT_EQ(stone->GetState(), ReboundStone::kStateFlying);
                const qzVec3 p = stone->GetPosition();
                const qzVec3 v = stone->m_physics->GetVelocity();
                EXPECT_FLOAT_EQ(std::fabs(v.x), row.speedX);
                EXPECT_FLOAT_EQ(std::fabs(v.y), row.speedY);
                left = std::min(left, p.x), right = std::max(right, p.x);
                low = std::min(low, p.y), high = std::max(high, p.y);
            }
        }
        const float stepX = row.speedX * kStep, stepY = row.speedY * kStep;
        EXPECT_NEAR(right, 20.0f - 0.6f, stepX + 1e-3f) << "turned at the right edge";
        EXPECT_NEAR(left, -20.0f + 0.6f, stepX + 1e-3f);
        EXPECT_NEAR(low, -12.0f + 0.6f, stepY + 1e-3f);
        EXPECT_NEAR(high, 12.0f - 0.6f - ReboundStone::kTopMargin, stepY + 1e-3f) << "1.6 below the top";
        Run(30);
        for (ReboundStone* stone : stones) EXPECT_FALSE(Alive(stone)) << "burst after its 3 s";
    }
}

TEST_F(ReaperCurioTest, ABasicStoneBurstsOnItsFirstHitAnUpgradedOneBouncesThroughHits) {
    LevelObject dirt("Dirt", m_env.get(), nullptr, qzVec3());
    dirt.m_objectType = OBJECTTYPE_DIRT_BLOCK;
    LevelObject foe("Foe", m_env.get(), nullptr, qzVec3());
    RecordingListener listener;
    CombatCore victim(&listener);
    struct Row {
        bool upgraded;
        qzEntity* struck;
        uint32_t flags;
        bool bursts;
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
        if (i % 10 == 0) upgraded->OnAttackLanded(&victim, 0x1);
        Run(1);
    }
    EXPECT_EQ(upgraded->GetState(), ReboundStone::kStateFlying) << "until its 3 s are over";
    Run(15);
    EXPECT_EQ(upgraded->GetState(), ReboundStone::kStateBursting);
}

TEST_F(ReaperCurioTest, AStoneThrownIntoAWallStartsAtTheThrowersX) {
    Wall(qzVec3(5.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
    auto* inside = UnderRoot<ReboundStone>(qzVec3(4.5f, 0.5f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f),
                                           qzVec3(1.0f, 0.0f, 0.0f), false, 0.0f);
    auto* free = UnderRoot<ReboundStone>(qzVec3(-4.5f, 0.5f, 0.0f), qzVec3(-1.0f, 0.0f, 0.0f),
                                         qzVec3(-1.0f, 0.0f, 0.0f), false, 0.0f);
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
    for (const Row& row : {Row{0, 26, 1}, Row{1, 27, 1}, Row{0, 3, 0}, Row{-1, 26, 0}}) {
        HitInfo hit;
        hit.playerIndex = row.playerIndex;
        hit.desc.attackKind = row.kind;
        EXPECT_EQ(stone->GetHitResponse(hit), row.response) << "player " << row.playerIndex << ", kind " << row.kind;
    }
    Run(3);
    ASSERT_GT(stone->m_dir.x, 0.0f);
    HitInfo slash;
    slash.playerIndex = 0;
    slash.desc.attackKind = 26;
    slash.desc.direction = qzVec3(-1.0f, 0.5f, 0.0f);
    stone->OnKilled(slash);
    EXPECT_FLOAT_EQ(stone->m_dir.x, -1.0f);
    EXPECT_FLOAT_EQ(stone->m_dir.y, -1.0f);
    Run(1);
    EXPECT_LT(stone->m_physics->GetVelocity().x, 0.0f);
    EXPECT_LT(stone->m_physics->GetVelocity().y, 0.0f);
    EXPECT_EQ(stone->GetState(), ReboundStone::kStateFlying);

    stone->MakeEnemyOwned();
    EXPECT_EQ(stone->m_combat.GetAttackMask(), 1u);
    EXPECT_EQ(stone->GetHitResponse(slash), 0x41u);
    stone->OnKilled(slash);
    Run(1);
    EXPECT_EQ(stone->GetState(), ReboundStone::kStateBursting);
}

}  // namespace reaper_curio_test
