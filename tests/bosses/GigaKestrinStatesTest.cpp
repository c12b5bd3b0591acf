#include <algorithm>
#include <cmath>
#include <vector>

#include "BossFixture.h"
#include "bosses/GigaKestrinBoss.h"
#include "bosses/GigaKestrinProjectiles.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzGigaKestrinBanks.h"
#include "fixture/qzLanternBanks.h"
#include "fixture/qzLayerWriter.h"
#include "fixture/qzRailBanks.h"
#include "game/ObjectFactory.h"
#include "heroes/VorozerOstrel.h"
#include "objects/GrindRail.h"
#include "qzGameCamera.h"
#include "qzLayerAutoScroll.h"
#include "qzPhysicsCharacter.h"
#include "save/SessionFields.h"
#include "support/qzUnlockWatch.h"

namespace giga_kestrin_states_test {

using G = GigaKestrinBoss;

// A wide room with a floor at y 0; the giant comes already risen, the hero stands on the floor.
class GigaKestrinStatesTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        WriteBank(fixture::kGrindRailBank, fixture::GrindRailRecipe());
        ASSERT_TRUE(fixture::WriteLanternBanks(m_folder->GetPath()));
        for (const auto& bank : fixture::GigaKestrinBanks()) WriteBank(bank.first, bank.second);
        WriteBank("effects/flipSpak.anb", fixture::DemoSparkBank({"flip"}));
        fixture::LevelDesc desc;
        desc.layers = {{"collision_hard1", 0x1, 0x2, {enemy_fixture::Solid(-2000.0f, -4.0f, 4000.0f, 0.0f)}}};
        BuildStage(desc, qzVec3(0.0f, 10.0f, 0.0f));
        m_env->m_culling = 0;
        m_hero = AddBossPlayer(qzVec3(-4.0f, 0.1f, 0.0f));
        m_giant = G::SpawnIn(m_env.get(), nullptr, qzVec3(12.0f, 16.0f, 0.0f), qzVec3(), true);
    }
    void TearDown() override {
        m_env->m_timeScale = 1.0f;
        BossFixture::TearDown();
    }
    // Into the fight: the pose, the chase's start, then the first decision.
    void ToFight() { ASSERT_TRUE(RunUntil([&] { return m_giant->GetState() == G::kStateDecide; }, 60 * 4)); }
    void SetHealthRatio(float ratio) { m_giant->m_combat.m_health = m_giant->m_combat.m_maxHealth * ratio; }

    boss_fixture::BossPlayer* m_hero = nullptr;
    G* m_giant = nullptr;
};

TEST_F(GigaKestrinStatesTest, ThePhaseFollowsTheHealthLeftAndEachChangeShiftsTheGiant) {
    ToFight();
    const struct {
        float ratio;
        int32_t phase;
        bool shift;
        int32_t pattern;
    } rows[] = {
        {0.95f, 0, false, -1},  // 0.9 or more leaves the phase alone
        {0.85f, 1, true, 5}, {0.85f, 1, false, -1}, {0.6f, 2, true, 0}, {0.45f, 3, true, 0}, {0.25f, 4, true, 5},
    };
    for (const auto& row : rows) {
        m_giant->m_stateMachine.RequestState(G::kStateDecide);
        Frames(1);
        m_giant->m_pattern = -1;
        SetHealthRatio(row.ratio);
        m_giant->UpdatePhase();
        EXPECT_EQ(m_giant->m_phase, row.phase) << row.ratio;
        EXPECT_EQ(m_giant->m_stateMachine.m_requestPending != 0, row.shift) << row.ratio;
        EXPECT_EQ(m_giant->m_pattern, row.pattern) << row.ratio;
        if (row.shift) {
            EXPECT_EQ(m_giant->m_stateMachine.m_requestedState, G::kStatePhaseShift);
            EXPECT_TRUE(m_giant->m_phaseRamp);
        }
    }
}

// Cut short, the chest shot hides its antic and the shaking shift puts the giant back at its rest offset.
TEST_F(GigaKestrinStatesTest, LeavingTheChestShotOrTheShiftUndoesWhatTheyShow) {
    ToFight();
    m_giant->RequestState(G::kStateChestAntic);
    Frames(2);
    ASSERT_EQ(m_giant->GetState(), G::kStateChestAntic);
    EXPECT_TRUE(m_giant->m_chestAnticSprite->m_visible);
    m_giant->RequestState(G::kStateDecide);
    Frames(1);
    EXPECT_FALSE(m_giant->m_chestAnticSprite->m_visible);
    m_giant->RequestState(G::kStatePhaseShift);
    ASSERT_TRUE(RunUntil([&] { return m_giant->m_pAnim->m_localOffset != m_giant->m_baseOffset; }, 30)) << "it shakes";
    m_giant->RequestState(G::kStateDecide);
    Frames(1);
    EXPECT_EQ(m_giant->m_pAnim->m_localOffset, m_giant->m_baseOffset);
}

TEST_F(GigaKestrinStatesTest, APhaseChangeDuringTheShiftLetsTheShiftGoOn) {
    ToFight();
    SetHealthRatio(0.85f);
    m_giant->UpdatePhase();
    Frames(20);
    ASSERT_EQ(m_giant->GetState(), G::kStatePhaseShift);
    const float before = m_giant->m_stateMachine.GetStateTime();
    SetHealthRatio(0.6f);
    m_giant->UpdatePhase();
    Frames(1);
    EXPECT_EQ(m_giant->GetState(), G::kStatePhaseShift);
    EXPECT_GT(m_giant->m_stateMachine.GetStateTime(), before) << "not entered again";
    EXPECT_EQ(m_giant->m_phase, 2);
    ASSERT_TRUE(RunUntil([&] { return m_giant->GetState() == G::kStateDecide; }, 60 * 3));
}

TEST_F(GigaKestrinStatesTest, TheFirstFingerAttackFiresOneBurstAndLaterOnesTwo) {
    ToFight();
    for (int32_t bursts : {1, 2, 2}) {
        m_giant->m_stateMachine.RequestState(G::kStateFingerPoint);
        Frames(1);
        EXPECT_EQ(m_giant->m_shotCount, bursts);
        int32_t rests = 0;
        ASSERT_TRUE(RunUntil(
            [&] {
                rests += m_giant->GetState() == G::kStateFingerRest && m_giant->m_stateMachine.m_framesInState == 1;
                return m_giant->GetState() == G::kStateDecide;
            },
            60 * 6));
        EXPECT_EQ(rests, bursts - 1);
    }
}

TEST_F(GigaKestrinStatesTest, InPhaseThreeTheFifthDecisionOnlyPicksTheFlatPattern) {
    ToFight();
    m_giant->m_phase = 3;
    m_giant->m_step = 4;
    m_giant->m_stepWait = 0.0f;
    m_giant->m_pattern = -1;
    Frames(1);
    EXPECT_EQ(m_giant->GetState(), G::kStateDecide);
    EXPECT_EQ(m_giant->m_stateMachine.m_requestPending, 0);
    EXPECT_EQ(m_giant->m_pattern, 0);
    EXPECT_EQ(m_giant->m_step, 5);
    Frames(1);  // the next decision, step 5, points the finger
    EXPECT_EQ(m_giant->GetState(), G::kStateFingerPoint);
}

TEST_F(GigaKestrinStatesTest, ADashHitCarriesItsHeroOnExceptDuringTheSwoop) {
    ToFight();
    const struct {
        int32_t state;
        bool carries;
    } rows[] = {{G::kStateDecide, true}, {G::kStateSwoop, false}, {G::kStateOffScreen, false}};
    for (const auto& row : rows) {
        m_giant->m_stateMachine.RequestState(row.state);
        Frames(1);
        ASSERT_EQ(m_giant->GetState(), row.state);
        m_hero->m_runSpeed = 0.0f;
        HitInfo hit;
        hit.desc.attackKind = 27;
        hit.desc.damage = 0.01f;
        hit.playerIndex = 0;
        m_giant->OnDamaged(hit);
        EXPECT_FLOAT_EQ(m_hero->m_runSpeed, row.carries ? -0.8f * m_giant->m_scrollSpeed : 0.0f) << row.state;
        EXPECT_TRUE(m_giant->m_wasHit);
    }
}

TEST_F(GigaKestrinStatesTest, TheFlashGoesOnAndOffOverGrowingSteps) {
    const float expected[] = {0.025f, 0.025f, 0.0375f, 0.0375f, 0.05625f, 0.05625f, 0.084375f};
    m_giant->StartFlash();
    std::vector<float> spans;
    bool on = m_giant->m_flashOn;
    float span = 0.0f;
    constexpr float kTick = 0.0005f;
    for (int i = 0; i < 2000; ++i) {
        m_giant->StepFlash(kTick, 0xFFFFFFFFu);
        span += kTick;
        if (m_giant->m_flashOn != on) {
            spans.push_back(span);
            span = 0.0f;
            on = m_giant->m_flashOn;
        }
    }
    EXPECT_FALSE(m_giant->m_flashOn) << "it ends off";
    ASSERT_EQ(spans.size(), sizeof(expected) / sizeof(expected[0]));
    for (size_t i = 0; i < spans.size(); ++i) EXPECT_NEAR(spans[i], expected[i], 2.0f * kTick) << i;
}

TEST_F(GigaKestrinStatesTest, DefeatedTheGiantFallsAndTheChaseEndsWithTheHeroesStanding) {
    ToFight();
    m_giant->m_stateMachine.RequestState(G::kStateDying);
    // The death flash slows the game meanwhile.
    ASSERT_TRUE(RunUntil([&] { return m_giant->GetState() == G::kStateDefeated; }, 60 * 30));
    EXPECT_TRUE(m_giant->m_defeated);
    EXPECT_EQ(m_giant->GetHitResponse(HitInfo()), 0u) << "hits are ignored once defeated";
    // The fixture hero has no gravity of its own: given some, it stands on the floor.
    m_hero->m_pPhysics->m_gravity = qzVec3(0.0f, -60.0f, 0.0f);
    ASSERT_TRUE(RunUntil([&] { return m_giant->GetState() == G::kStateLanded; }, 60 * 40));
    EXPECT_TRUE(m_giant->m_chaseEnded);
    // The standing hero takes the battle's end pose, and its recoil is the reaper's own again.
    EXPECT_EQ(m_hero->m_stateMachine.m_requestPending ? m_hero->m_stateMachine.m_requestedState : m_hero->GetState(),
              118);
    EXPECT_EQ(m_hero->m_hurtVelocity, qzVec3(-10.0f, 24.0f, 0.0f));
    EXPECT_EQ(m_giant->m_scrollSpeed, 0.0f);
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f);
    EXPECT_TRUE(m_giant->m_lanes[0].m_stopped && m_giant->m_lanes[1].m_stopped);
    ASSERT_TRUE(RunUntil([&] { return m_giant->GetState() == G::kStateOutroTurn; }, 60 * 4));
}

// Without the enchantress the wait for her locket is bounded, and the ending reaches the stage's end.
TEST_F(GigaKestrinStatesTest, WithNoEnchantressTheEndingGoesOnToTheStageEnd) {
    m_giant->m_chaseEnded = true;
    m_giant->m_stateMachine.RequestState(G::kStateOutroWait);
    Frames(1);
    ASSERT_EQ(m_giant->GetState(), G::kStateOutroWait);
    Frames(50);
    EXPECT_EQ(m_giant->GetState(), G::kStateOutroWait);
    ASSERT_TRUE(RunUntil([&] { return m_giant->GetState() == G::kStateOutroStun; }, 30));
    ASSERT_TRUE(RunUntil([&] { return m_giant->GetState() == G::kStateRedemption; }, 60 * 3));
    ASSERT_TRUE(RunUntil([&] { return m_giant->GetState() == G::kStateStageEnd; }, 60 * 40));
    EXPECT_TRUE(m_env->m_bStageCompleteRequest);
}

// A lantern is lobbed to come down on the hero where the scroll will have carried him: 1.1 s of the scroll ahead,
// and on every other shot a further 0.3 to 0.5 s less, drawn.
TEST_F(GigaKestrinStatesTest, ALanternComesDownWhereTheScrollCarriesTheHero) {
    const struct {
        float scroll;
        int32_t shots;
        float leadMin, leadMax;  // of the aim past the hero on x
    } rows[] = {{0.0f, 1, 0.0f, 0.0f}, {-10.0f, 1, 11.0f, 11.0f}, {-10.0f, 2, 6.0f, 8.0f}, {-6.0f, 0, 3.6f, 4.8f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.scroll);
        SCOPED_TRACE(row.shots);
        for (GigaKestrinShot* old : Live<GigaKestrinShot>()) old->Kill();
        Frames(1);
        m_giant->m_scrollSpeed = row.scroll;
        m_giant->m_shotCount = row.shots;
        m_giant->FireLantern();
        const std::vector<GigaKestrinShot*> shots = Live<GigaKestrinShot>();
        ASSERT_EQ(shots.size(), 1u);
        const GigaKestrinShot& lantern = *shots[0];
        EXPECT_EQ(lantern.m_kind, GigaKestrinShot::kLantern);
        ASSERT_LT(lantern.m_velocity.y, 40.0f) << "not held down by the cap";
        // Where its arc comes back down to the hero's height.
        const float g = lantern.m_acceleration.y, vy = lantern.m_velocity.y;
        const float dy = m_hero->GetPosition().y - lantern.GetPosition().y;
        const float t = (-vy - std::sqrt(vy * vy + 2.0f * g * dy)) / g;
        const float lead = lantern.GetPosition().x + lantern.m_velocity.x * t - m_hero->GetPosition().x;
        EXPECT_GE(lead, row.leadMin - 0.01f);
        EXPECT_LE(lead, row.leadMax + 0.01f);
    }
}

// The chase's achievement is unlocked as the giant falls, the ground spark's as the defeat follows, each only with
// its byte of player 0's tracker set.
TEST_F(GigaKestrinStatesTest, ItsTwoAchievementsFollowPlayerZerosTrackerBytes) {
    constexpr uint32_t kChase = 73, kSpark = 37;
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    const uint8_t enabled = queue->m_enabled;
    queue->m_enabled = 1;
    SessionManager& session = *SessionManager::Get();
    const struct {
        uint8_t chase, spark;
    } rows[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.chase) * 10 + int(row.spark));
        qzUnlockWatch watch(128);
        SessionFields::BossTracker(session, 3) = row.chase;
        SessionFields::BossTracker(session, 6) = row.spark;
        m_giant->m_stateMachine.RequestState(G::kStateDying);
        Frames(1);
        const std::vector<uint32_t>& unlocked = qzUnlockWatch::Unlocked();
        EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), kChase), row.chase);
        EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), kSpark), 0) << "not before the defeat";
        m_giant->m_stateMachine.RequestState(G::kStateDefeated);
        Frames(1);
        EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), kSpark), row.spark);
        EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), kChase), row.chase);
    }
    SessionFields::BossTracker(session, 3) = 0;
    SessionFields::BossTracker(session, 6) = 0;
    queue->m_enabled = enabled;
}

// Landed, the giant turns to its outro; in a challenge it stays down with every hero celebrating.
TEST_F(GigaKestrinStatesTest, InAChallengeTheLandedGiantKeepsTheHeroCelebrating) {
    for (int32_t mode : {0, int32_t(kGameStateMode_Challenge)}) {
        SCOPED_TRACE(mode);
        m_env->m_mode = mode;
        m_giant->m_chaseEnded = true;
        m_giant->m_stateMachine.RequestState(G::kStateLanded);
        for (int frame = 0; frame < 60 * 4; ++frame) {
            m_hero->Update(enemy_fixture::kStep);
            Frames(1);
        }
        if (mode == kGameStateMode_Challenge) {
            EXPECT_EQ(m_giant->GetState(), G::kStateLanded);
            EXPECT_TRUE(m_hero->IsCelebrating());
        } else {
            EXPECT_EQ(m_giant->GetState(), G::kStateOutroTurn);
            EXPECT_FALSE(m_hero->IsCelebrating());
        }
    }
    m_env->m_mode = 0;
}

// Carried, the passed-out rival rides on the first hero: lifted once, then held.
TEST_F(GigaKestrinStatesTest, TheCarriedRivalRidesOnTheFirstHeroLiftedThenHeld) {
    m_giant->m_held = true;
    m_hero->SetPosition(qzVec3(3.0f, 0.1f, 0.0f));
    Frames(1);
    EXPECT_EQ(m_giant->GetPosition(), m_hero->GetPosition());
    EXPECT_TRUE(m_giant->m_passedOutSprite->IsSequence("passedOutLifted"));
    EXPECT_FALSE(m_giant->IsFacingLeft());
    ASSERT_TRUE(RunUntil([&] { return m_giant->m_passedOutSprite->IsSequence("passedOutHeld"); }, 60 * 2));
    m_hero->SetPosition(qzVec3(-5.0f, 0.1f, 0.0f));
    Frames(2);
    EXPECT_EQ(m_giant->GetPosition(), m_hero->GetPosition()) << "follows him";
    EXPECT_TRUE(m_giant->m_passedOutSprite->IsSequence("passedOutHeld")) << "not lifted again";
}

// A chase level as the game builds it: a floor along the view's foot under the lanes, the sky and the hills moved
// by layer auto-scrollers, and a reaper from the player factory dropped onto lane 0.
class GigaKestrinChaseTest : public BossFixture {
protected:
    static constexpr int kPadLeft = 2;
    void SetUp() override {
        BossFixture::SetUp();
        WriteBank(fixture::kGrindRailBank, fixture::GrindRailRecipe());
        ASSERT_TRUE(fixture::WriteLanternBanks(m_folder->GetPath()));
        for (const auto& bank : fixture::GigaKestrinBanks()) WriteBank(bank.first, bank.second);
        Campaign(PLAYERTYPE_VOROZER);
        m_map = fixture::WriteInputMap({{"left", {{{fixture::kPad, kPadLeft}}}}});
        m_input->GetController(0)->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "chase map"));
        m_autoScrolls = new qzLayerAutoScrollList();  // the game world keeps one for its stages
        fixture::LevelDesc desc;
        // A floor along the view's foot, under the lanes, for the heroes to land on when the chase ends.
        desc.layers = {{"collision_hard1", 0x1, 0x2, {enemy_fixture::Solid(-2000.0f, -6.0f, 4000.0f, -2.0f)}}};
        for (const char* layer : {"sky", "hills"}) {
            fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_AUTO_SCROLL, 0.0f, 10.0f, {{"LAYER", layer}});
            node.scaleX = 400.0f;
            node.scaleY = 240.0f;
            desc.spawnNodes.push_back(node);
        }
        const fixture::LayerFileDesc layers = fixture::OutdoorLayers(4, [](uint32_t, uint32_t) { return -1; });
        BuildStage(desc, qzVec3(0.0f, 10.0f, 0.0f), &layers);
        m_env->m_culling = 0;
        // The scrolled arena is the camera's override box, never a level room: no room change is looked for.
        m_env->m_roomFollow = 0;
        Player* hero = CreatePlayer(PLAYERTYPE_VOROZER, 0, m_env.get(), nullptr, qzVec3(-4.0f, 3.0f, 0.0f),
                                    qzVec3(1.0f, 1.0f, 1.0f));
        m_reaper = dynamic_cast<VorozerOstrel*>(hero);
        ASSERT_NE(m_reaper, nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), m_reaper);  // the stage owns it, and its world shift moves it
        m_reaper->m_objectType = OBJECTTYPE_PLAYER;
        m_env->AddPlayer(m_reaper, true);
        m_reaper->Activate();
        // The arena is the view, as a chase level's camera bounds give it; the room around it is wide.
        m_camera->SetOverrideBounds(m_camera->GetViewRect());
        m_camera->SetOverrideActive(true);
        m_giant = G::SpawnIn(m_env.get(), nullptr, qzVec3(12.0f, 16.0f, 0.0f), qzVec3(), true);
    }
    void TearDown() override {
        DeleteStage();
        if (m_autoScrolls) qzLayerAutoScrollList::Release(m_autoScrolls);
        BossFixture::TearDown();
    }
    // The auto-scrollers the list holds: those the giant drives.
    std::vector<qzLayerAutoScroll*> AutoScrolls() const {
        std::vector<qzLayerAutoScroll*> out;
        m_autoScrolls->m_list.ForEach([&](qzLayerAutoScroll* scroll) { out.push_back(scroll); });
        return out;
    }

    qzLayerAutoScrollList* m_autoScrolls = nullptr;
    VorozerOstrel* m_reaper = nullptr;
    G* m_giant = nullptr;
};

// The risen giant scrolls the world and its layers at once; a reaper grinding lane 0 rides piece after piece
// through a world shift for 30 s (the giant holds its attacks and lays its flat pattern), and hits end the chase.
TEST_F(GigaKestrinChaseTest, ALaneZeroRiderStaysOnTheRailsThroughAWorldShiftAndHitsEndTheChase) {
    ASSERT_TRUE(RunUntil([&] { return m_giant->GetState() == G::kStateDecide; }, 60 * 4));
    ASSERT_EQ(AutoScrolls().size(), 2u);
    ASSERT_EQ(m_reaper->GetState(), VorozerOstrel::kStateRailGrind) << "landed on lane 0 during the pose";
    ASSERT_NE(m_reaper->m_rail.GetRail(), nullptr);
    EXPECT_LT(m_giant->m_scrollSpeed, -10.0f);
    for (qzLayerAutoScroll* scroll : AutoScrolls()) {
        EXPECT_EQ(scroll->m_speed, qzVec3(m_giant->m_scrollSpeed, 0.0f, 0.0f));
        EXPECT_TRUE(scroll->m_scrollX);
    }
    m_giant->m_stepWait = 1.0e6f;
    m_giant->m_patternMin = m_giant->m_patternMax = 0;
    m_giant->PickPattern(0);
    m_giant->m_scrolled = 900.0f;  // the shift comes a few seconds in
    const float laneY = m_reaper->GetPosition().y;
    int shifts = 0, offRail = 0;
    std::vector<GrindRail*> ridden;
    for (int frame = 0; frame < 60 * 30; ++frame) {
        // The rider holds back while ahead of the view's middle: the grind outruns the scroll.
        if (m_reaper->GetPosition().x > m_camera->GetTarget().x) Press({kPadLeft});
        else Press({});
        shifts += m_env->m_lastWorldShift.x == -900.0f;
        GrindRail* rail = m_reaper->m_rail.GetRail();
        offRail += rail == nullptr || m_reaper->GetState() != VorozerOstrel::kStateRailGrind;
        if (rail && (ridden.empty() || ridden.back() != rail)) ridden.push_back(rail);
    }
    EXPECT_EQ(shifts, 1);
    EXPECT_EQ(offRail, 0);
    EXPECT_GT(ridden.size(), 100u) << "handed on from piece to piece";
    EXPECT_NEAR(m_reaper->GetPosition().y, laneY, 0.5f);
    const qzBox view = m_camera->GetViewRect();
    EXPECT_GT(m_reaper->GetPosition().x, view.GetMin().x);
    EXPECT_LT(m_reaper->GetPosition().x, view.GetMax().x);

    enemy_fixture::StateTrace& trace = Trace(m_giant);
    for (int i = 0; i < 60 * 20 && m_giant->m_combat.m_health > 0.0f; ++i) {
        if (i % 30 == 0) {
            HitInfo hit;
            hit.desc.damage = 4.0f;
            hit.desc.attackKind = 2;
            hit.playerIndex = 0;
            m_giant->m_combat.ReceiveHit(0, hit);
        }
        Frames(1);
    }
    ASSERT_TRUE(RunUntil([&] { return m_giant->GetState() == G::kStateLanded; }, 60 * 40));
    const std::vector<int32_t> ending = trace.From(G::kStateDying);
    ASSERT_GE(ending.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(ending.end() - 3, ending.end()),
              (std::vector<int32_t>{G::kStateDying, G::kStateDefeated, G::kStateLanded}));
    ASSERT_TRUE(RunUntil([&] { return m_giant->m_chaseEnded; }, 60 * 10)) << "the landing finishes the chase";
    EXPECT_EQ(m_giant->m_scrollSpeed, 0.0f);
}

}  // namespace giga_kestrin_states_test
