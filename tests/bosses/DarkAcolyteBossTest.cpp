/*
 * Steps a DarkAcolyteBoss through its modes and states inside a small walled arena and checks what
 * each one does to its timers, animation, effects, bosses' bar, save flags and session fields. The
 * fixture writes the resource banks, loads the arena and restores the save flags afterwards; each
 * test then builds a boss, usually requests a state directly, and steps frames until something
 * changes. A requested state is entered on a later update, so the tests step at least one frame
 * between RequestState and reading GetState. Tests about order compare a recorded trace of states,
 * while tests about timing allow a frame or so of slack. The save record and the session manager
 * outlive a single test, so whatever is set there has to be put back.
 */
#include "bosses/DarkAcolyteBoss.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/DarkAcolyteBoomerang.h"
#include "combat/Debris.h"
#include "media/DialogueManager.h"
#include "objects/LightningArea.h"
#include "fixture/qzDarkAcolyteBanks.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzRelicBanks.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "towns/MirrorAcolyteNPC.h"
#include "support/qzUnlockWatch.h"
#include "qzAnimComponent.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"

namespace dark_acolyte_boss_test {

using B = DarkAcolyteBoss;
// Top of the arena floor. Characters are placed 0.05 or 0.1 above it so that they start clear of
// the solid instead of inside it.
constexpr float kFloor = 0.0f;

// Shared arena and boss construction. The dialogue flags in the active save record are held across
// each test, because several tests overwrite them and the boss chooses its opening from them.
class DarkAcolyteBossTest : public BossFixture {
protected:
    // The banks have to exist before a test builds a boss that loads from them, and the flags are
    // copied here before any test body can change them.
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::DarkAcolyteBanks()) WriteBank(bank.first, bank.second);
        WriteBank(fixture::kDemoSparkleParticleBank, fixture::DemoSparkleParticleBank());
        m_savedFlags = SaveManager::Get()->GetActiveRecord().uDialogueFlags;
        LoadArena();
    }
    // The flags go back before the base fixture is torn down, so the next test starts from the
    // record this one found.
    void TearDown() override {
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = m_savedFlags;
        BossFixture::TearDown();
    }
    // The floor spans x from -60 to 60, and the two walls stand on its ends with their inner faces
    // at -20 and 20, which leaves 40 units of open floor under 30-high walls. Tests that loop over
    // rows call this again to give each row a fresh stage.
    void LoadArena() {
        LoadLevel({}, {enemy_fixture::Solid(-60, -4, 60, kFloor), enemy_fixture::Solid(-60, -4, -20, 30),
                       enemy_fixture::Solid(20, -4, 60, 30)});
    }
    // Passes the mode straight to the constructor, so SpawnModeOf plays no part here. The boss
    // hangs under the root entity and is stepped with it; the returned pointer is good only while
    // the boss stays in that tree.
    B* Build(int32_t mode, const qzVec3& at = qzVec3(0.0f, kFloor + 0.05f, 0.0f)) {
        auto* boss = new B(m_env.get(), nullptr, at, mode);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    uint32_t m_savedFlags = 0;
};

// The comparison must be exact, component by component. Negative zero equals zero and still means
// the burst-in, but 1e-30 in one axis already means a caller's position. A tolerance would fail
// those rows, and so would a squared length, since 1e-60 underflows to zero in a float.
TEST_F(DarkAcolyteBossTest, OnlyTheExactZeroVectorMeansTheBurstInPoint) {
    const struct {
        qzVec3 at;
        int32_t mode;
    } rows[] = {
        {qzVec3(0.0f, 0.0f, 0.0f), B::kModeBurstIn},    {qzVec3(-0.0f, 0.0f, -0.0f), B::kModeBurstIn},
        {qzVec3(1e-30f, 0.0f, 0.0f), B::kModeCaller},   {qzVec3(0.0f, 1e-30f, 0.0f), B::kModeCaller},
        {qzVec3(0.0f, 0.0f, 1e-30f), B::kModeCaller},   {qzVec3(221.0f, -142.4f, 0.0f), B::kModeCaller},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(B::SpawnModeOf(row.at), row.mode) << row.at.x << ", " << row.at.y << ", " << row.at.z;
    }
}

// No frame runs between Build and the checks, so these are the constructor's own choices. The
// caller mode is not kept: it is stored as the burst-in mode and differs from it by the skipped
// intro and by starting at the line-up.
TEST_F(DarkAcolyteBossTest, EachModeStartsOnItsOwnRoad) {
    const struct {
        int32_t mode, storedMode, firstState;
        bool skip;
    } rows[] = {
        {B::kModeLevel, B::kModeLevel, B::kStateWaiting, false},
        {B::kModeBurstIn, B::kModeBurstIn, B::kStateBurstStart, false},
        {B::kModeCaller, B::kModeBurstIn, B::kStateLineUp, true},
        {B::kModeSummoned, B::kModeSummoned, B::kStateFireIntro, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "mode " << row.mode);
        LoadArena();
        B* boss = Build(row.mode);
        EXPECT_EQ(boss->m_mode, row.storedMode);
        EXPECT_EQ(boss->RequestedState(), row.firstState);
        EXPECT_EQ(boss->m_skipIntro, row.skip);
        EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, B::kHealth);
        EXPECT_FLOAT_EQ(boss->m_chargeTimer, B::kChargeTime);
    }
}

TEST_F(DarkAcolyteBossTest, ThePatternKindsCycleAndTheTimerFollowsHealthAndTheThrowMode) {
    B* boss = Build(B::kModeLevel);
    std::vector<int> kinds;
    // Eight passes go twice round a cycle of four kinds: 1, 0, 2, 0. Peeking twice with equal
    // results shows that a peek does not advance the step.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(boss->PeekPattern(), boss->PeekPattern());
        const uint8_t peeked = boss->PeekPattern();
        boss->NextPattern();
        EXPECT_EQ(boss->m_jumpKind, peeked) << "the peek tells the next kind";
        kinds.push_back(boss->m_jumpKind);
    }
    EXPECT_EQ(kinds, (std::vector<int>{1, 0, 2, 0, 1, 0, 2, 0}));

    // The timer is 1.25 above 40% health and 0.9 from there down: with a maximum of 20 the line is
    // 8, so 8.01 gives 1.25 and 8.0 gives 0.9. A maximum of 0 counts as low health, although a
    // plain division would give infinity. Kind 0 with throw mode 0 waits 5.0 whatever the health.
    const struct {
        float health, maxHealth;
        uint8_t step;  // 3 gives kind 1, 0 gives kind 0
        int32_t throwMode;
        float timer;
    } rows[] = {
        {20.0f, 20.0f, 3, 0, 1.25f}, {8.01f, 20.0f, 3, 0, 1.25f}, {8.0f, 20.0f, 3, 0, 0.9f},
        {1.0f, 20.0f, 3, 0, 0.9f},   {1.0f, 0.0f, 3, 0, 0.9f},    {20.0f, 20.0f, 0, 0, 5.0f},
        {20.0f, 20.0f, 0, 1, 1.25f}, {8.0f, 20.0f, 0, 1, 0.9f},   {8.0f, 20.0f, 0, 0, 5.0f},
    };
    for (const auto& row : rows) {
        boss->m_combat.m_health = row.health;
        boss->m_combat.m_maxHealth = row.maxHealth;
        boss->m_patternStep = row.step;
        boss->m_throwMode = row.throwMode;
        boss->NextPattern();
        EXPECT_FLOAT_EQ(boss->m_patternTimer, row.timer)
            << row.health << "/" << row.maxHealth << ", step " << int(row.step) << ", throw mode " << row.throwMode;
    }
}

// A hit takes 2.0 off the charge timer, but only while at least 2.2 is left: 2.2 drops to 0.2 and
// 2.19 stays. A hit therefore cannot bring the timer to zero by itself; the last stretch has to
// run out with time.
TEST_F(DarkAcolyteBossTest, AHitShortensTheChargeOnlyFromTwoPointTwoAndTheTeleportRefusesAllButKind28Shown) {
    const struct {
        float before, after;
    } charges[] = {{10.0f, 8.0f}, {2.2f, 0.2f}, {2.19f, 2.19f}, {0.5f, 0.5f}, {0.0f, 0.0f}};
    for (const auto& row : charges) {
        LoadArena();
        B* boss = Build(B::kModeLevel);
        boss->m_chargeTimer = row.before;
        HitInfo hit;
        hit.desc.damage = 0.5f;
        boss->OnDamaged(hit);
        EXPECT_FLOAT_EQ(boss->m_chargeTimer, row.after) << "from " << row.before;
    }

    LoadArena();
    B* boss = Build(B::kModeLevel);
    boss->RequestState(B::kStateTeleport);
    Frames(1);
    ASSERT_EQ(boss->GetState(), B::kStateTeleport);
    const struct {
        int32_t kind;
        bool shown;
        bool refused;
    } hits[] = {{28, true, false}, {28, false, true}, {1, true, true}, {4, true, true}, {27, true, true}};
    // Visibility is set by hand for each row and no frame runs in between, so the teleport state
    // cannot change it before the response is read. A response of 0 means the hit is refused; kind
    // 28 gets through while the boss is visible and is refused while it is hidden.
    for (const auto& row : hits) {
        boss->m_pAnim->SetVisible(row.shown);
        HitInfo hit;
        hit.desc.attackKind = row.kind;
        hit.desc.damage = 1.0f;
        EXPECT_EQ(boss->GetHitResponse(hit) == 0, row.refused) << "kind " << row.kind << " shown " << row.shown;
    }
}

// The box is shown for 0.025 s, hidden for 0.025, shown for 0.0375 and hidden for 0.0375, which
// gives changes at 0.025, 0.05 and 0.0875 and the end at 0.125. The last hidden stretch ends
// without another change, hence three toggles for four intervals.
TEST_F(DarkAcolyteBossTest, TheFlashBoxTogglesAfterItsFourIntervalsAndEnds) {
    B* boss = Build(B::kModeLevel);
    Frames(1);
    boss->StartFlashBox();
    // Step finely and note when the box shows and hides.
    std::vector<float> toggles;
    bool shown = boss->IsFlashBoxShown();
    ASSERT_TRUE(shown);
    float clock = 0.0f, endedAt = 0.0f;
    // A normal frame of 1/60 s is about 0.0167, too coarse to tell intervals of 0.025 and 0.0375
    // apart. At 1/600 s the allowed error of two steps is about 0.0033, and 200 steps cover a
    // third of a second, well past the end.
    const float step = 1.0f / 600.0f;
    for (int i = 0; i < 200; ++i) {
        boss->Update(step);
        // The boss is updated directly here rather than through Frames, so the children marked for
        // deletion are cleared by hand after each step.
        m_env->GetRootEntity()->DeleteMarkedChildren();
        clock += step;
        // Zero stands for "not ended yet". The clock has already advanced by one step at this
        // point, so a real end time is never zero.
        if (!boss->m_flashBoxActive && endedAt == 0.0f) endedAt = clock;
        if (boss->IsFlashBoxShown() != shown) {
            shown = !shown;
            toggles.push_back(clock);
        }
    }
    ASSERT_EQ(toggles.size(), 3u) << "white, dark, white, then dark to the end";
    const float expected[] = {0.025f, 0.05f, 0.0875f};
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(toggles[i], expected[i], 2.0f * step) << "toggle " << i;
    EXPECT_NEAR(endedAt, 0.125f, 2.0f * step);
    EXPECT_FALSE(boss->m_flashBoxActive);
}

TEST_F(DarkAcolyteBossTest, AFoughtFlagSkipsTheDropInOfALevelPlacedBoss) {
    const struct {
        uint32_t flags;
        std::vector<int32_t> road;
    } rows[] = {
        {0u, {B::kStateWaiting, B::kStateDropIn, B::kStateLineUp}},
        {B::kFoughtFlag, {B::kStateWaiting, B::kStateLineUp}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "flags " << row.flags);
        LoadArena();
        // Set after the arena loads and before the boss is built, so that both the constructor and
        // the first update see the row's flags.
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = row.flags;
        AddPlayer(qzVec3(-8.0f, kFloor + 0.1f, 0.0f));
        B* boss = Build(B::kModeLevel, qzVec3(4.0f, kFloor + 0.05f, 0.0f));
        auto& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateLineUp; }, 120));
        EXPECT_EQ(trace.From(B::kStateWaiting), row.road);
    }
}

// Four dark stars rise round the boss while its dark fire burns; the fire's outro takes them away and leaves the
// sparkle.
// The burst-in's dark fire (23, then 24) and the summoned one's (45, then 46) alike.
TEST_F(DarkAcolyteBossTest, TheDarkFireRaisesFourStarsAndABurstThatGiveWayToTheSparkle) {
    const struct {
        int32_t mode, fire, after;
    } rows[] = {{B::kModeLevel, B::kStateDarkFire, B::kStateFireOutro},
                {B::kModeSummoned, B::kStateSummonFire, B::kStateHover}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fire);
        B* boss = Build(row.mode, qzVec3(4.0f, kFloor + 0.05f, 0.0f));
        Frames(1);
        // Counts the slots that hold an effect attached to this boss; a slot that is null or
        // belongs to another owner adds nothing.
        auto stars = [&] {
            int count = 0;
            for (const qzParticleEffectComponent* effect : boss->m_pStars) count += effect && effect->GetOwner() == boss;
            return count;
        };
        auto motes = [&] {
            int count = 0;
            m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { count += dynamic_cast<Debris*>(child) != nullptr; });
            return count;
        };
        EXPECT_EQ(stars(), 0);
        // The arena is not reloaded between rows, so debris from the first fire may still be
        // about. Taking the difference from this count keeps the expected 30 independent of it.
        const int before = motes();
        boss->RequestState(row.fire);
        Frames(1);
        ASSERT_EQ(boss->GetState(), row.fire);
        EXPECT_EQ(stars(), 4);
        EXPECT_EQ(motes() - before, 30) << "the dark burst rises from the fire";
        EXPECT_EQ(boss->m_pSparkle, nullptr);
        boss->RequestState(row.after);
        Frames(1);
        ASSERT_EQ(boss->GetState(), row.after);
        EXPECT_EQ(stars(), 0);
        for (const qzParticleEffectComponent* effect : boss->m_pStars) EXPECT_EQ(effect, nullptr);
        ASSERT_NE(boss->m_pSparkle, nullptr);
        EXPECT_EQ(boss->m_pSparkle->GetOwner(), boss);
        // The next row builds its own boss in the same arena, so this one is removed first and a
        // frame is stepped to let the removal happen.
        boss->Kill();
        Frames(1);
    }
}

// The fire's outro carries the boss 6.4 to the left of where the transformation began.
TEST_F(DarkAcolyteBossTest, TheFireOutroCarriesTheBossToItsSpotLeftOfTheTransformation) {
    AddPlayer(qzVec3(-8.0f, kFloor + 0.1f, 0.0f));
    B* boss = Build(B::kModeLevel, qzVec3(4.0f, kFloor + 0.05f, 0.0f));
    Frames(1);
    // Jumping straight to the outro bypasses the states before it, so the starting point is
    // recorded by hand. The boss is at x 4.0 and the carry is 6.4 to the left, which puts the end
    // at -2.4.
    boss->m_savedPos = boss->GetPosition();
    boss->RequestState(B::kStateFireOutro);
    Frames(1);
    ASSERT_EQ(boss->GetState(), B::kStateFireOutro);
    ASSERT_TRUE(RunUntil([&] { return boss->m_moveTween.IsDone(); }, 240));
    EXPECT_NEAR(boss->GetPosition().x, 4.0f - 6.4f, 0.2f);
}

// The enchantress comes and goes in the stage's lightning, held on for the first half second of the state.
TEST_F(DarkAcolyteBossTest, TheEnchantressComesAndGoesInAFlashHeldOnForHalfASecond) {
    // The test owns this area and does not add it to the root itself. It is declared before the
    // loop so that the same area serves all three states, each starting with its flag off again.
    std::unique_ptr<LightningArea> storm(
        new LightningArea(m_env.get(), nullptr, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(400.0f, 400.0f, 0.0f)));
    for (int32_t state : {B::kStateEnchantressArrives, B::kStateEnchantressReturns, B::kStateExit}) {
        SCOPED_TRACE(state);
        B* boss = Build(B::kModeLevel, qzVec3(4.0f, kFloor + 0.05f, 0.0f));
        Frames(1);
        EXPECT_FALSE(storm->m_bForceFlicker);
        boss->RequestState(state);
        Frames(2);
        ASSERT_EQ(boss->GetState(), state);
        EXPECT_TRUE(storm->m_bForceFlicker);
        ASSERT_TRUE(RunUntil([&] { return !storm->m_bForceFlicker; }, 60));
        EXPECT_NEAR(boss->m_stateMachine.GetStateTime(), 0.5f, 1.5f / 60.0f);
        // The exit state can finish the boss by itself, so it is killed here only if it is still
        // alive. The frame after it clears the arena for the next state.
        if (!boss->IsDead()) boss->Kill();
        Frames(1);
    }
}

// The enchantress's arrival puts an exclamation mark over the keeper's stand-in from 0.2 s to 0.7 s.
TEST_F(DarkAcolyteBossTest, TheEnchantressArrivalShowsAnExclamationOverTheStandInForHalfASecond) {
    WriteBank(fixture::kFishingRodBank, fixture::FishingRodRecipe());
    B* boss = Build(B::kModeLevel, qzVec3(4.0f, kFloor + 0.05f, 0.0f));
    auto* standIn = new qzEntity(m_env.get(), nullptr);
    standIn->SetPosition(qzVec3(-2.0f, kFloor, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), standIn);
    // The arrival state works on whatever entity this reference holds. A bare entity is enough,
    // because the test needs just an owner for the mark and a position for it.
    qzEntityRef::Set(&boss->m_actor, standIn);
    Frames(1);
    boss->RequestState(B::kStateEnchantressArrives);
    Frames(1);
    ASSERT_EQ(boss->GetState(), B::kStateEnchantressArrives);
    EXPECT_EQ(boss->m_pExclaim, nullptr) << "not before 0.2 s";
    ASSERT_TRUE(RunUntil([&] { return boss->m_pExclaim != nullptr; }, 30));
    EXPECT_EQ(boss->m_pExclaim->GetOwner(), standIn);
    EXPECT_TRUE(boss->m_pExclaim->IsSequence("exclamation"));
    EXPECT_TRUE(boss->m_pExclaim->m_visible);
    // The mark is hidden rather than removed when its time is up, so the pointer stays set and
    // visibility is the thing to wait for.
    ASSERT_TRUE(RunUntil([&] { return !boss->m_pExclaim->m_visible; }, 60));
    EXPECT_GE(boss->m_stateMachine.GetStateTime(), 0.7f);
}

// The recall takes the first two boomerangs in the root's child list. They are thrown at x -6, 0
// and 6 and each goes to the front, so the list reads 6, 0, -6 and the oldest, at -6, flies on.
TEST_F(DarkAcolyteBossTest, TheDefeatRecallsTwoBoomerangsAndLeavesTheThird) {
    B* boss = Build(B::kModeLevel, qzVec3(0.0f, kFloor + 0.05f, 0.0f));
    AddPlayer(qzVec3(-8.0f, kFloor + 0.1f, 0.0f));
    Frames(1);
    std::vector<DarkAcolyteBoomerang*> thrown;
    for (int i = 0; i < 3; ++i) {
        auto* boomerang = new DarkAcolyteBoomerang(m_env.get(), boss, qzVec3(-6.0f + 6.0f * float(i), 12.0f, 0.0f),
                                                   qzVec3(0.0f, 1.0f, 0.0f), DarkAcolyteBoomerang::kModeAimed);
        qzEntity::AddChildFront(m_env->GetRootEntity(), boomerang);
        // Steps the new boomerang once with no time passing, so it has had an update before the
        // recall but has not moved along its flight.
        boomerang->Update(0.0f);
        thrown.insert(thrown.begin(), boomerang);  // the front of the list holds the newest
    }
    boss->RecallBoomerangs();
    Frames(1);
    EXPECT_EQ(thrown[0]->GetState(), DarkAcolyteBoomerang::kStateVanish);
    EXPECT_EQ(thrown[1]->GetState(), DarkAcolyteBoomerang::kStateVanish);
    EXPECT_NE(thrown[2]->GetState(), DarkAcolyteBoomerang::kStateVanish);
}

TEST_F(DarkAcolyteBossTest, TheDefeatTestsEachAchievementOnceAndEndsWithTheBossGone) {
    qzUnlockWatch watch(80);
    SessionManager* session = SessionManager::GetIfExists();
    ASSERT_NE(session, nullptr);
    // Both trackers are set by hand because the fight start, which would set tracker 3, is
    // bypassed. They are cleared at the end, since the session is shared with other tests.
    SessionFields::BossTracker(*session, 3) = 1;  // no hero hurt
    SessionFields::BossTracker(*session, 4) = 1;
    // No hero: the fixture's heroes are not stepped, so none would end its celebration.
    SaveManager::Get()->GetActiveRecord().uDialogueFlags = 0;  // the keeper starts in its plain form
    auto* keeper = new MirrorAcolyteNPC(m_env.get(), nullptr, qzVec3(-10.0f, kFloor + 0.05f, 0.0f), qzVec3(1, 1, 1), 0);
    keeper->m_objectType = OBJECTTYPE_MIRROR_NPC;
    qzEntity::AddChild(m_env->GetRootEntity(), keeper);
    const int32_t modeBefore = keeper->GetDialogueMode();
    B* boss = Build(B::kModeLevel, qzVec3(4.0f, kFloor + 0.05f, 0.0f));
    auto& trace = Trace(boss);
    boss->RequestState(B::kStateDefeated);
    // The check for a live boss has to come first: once the boss is gone its pointer must not be
    // read. While the exit state runs, the keeper must not yet have the dark form, so the change
    // is pinned to the boss's disappearance. The limit is 40 seconds of frames.
    ASSERT_TRUE(RunUntil([&] {
        if (Live<B>().empty()) return true;
        if (boss->GetState() == B::kStateExit) {
            EXPECT_NE(keeper->GetDialogueMode(), MirrorAcolyteNPC::kMode_Dark);
        }
        return false;
    }, 60 * 40));
    EXPECT_NE(modeBefore, MirrorAcolyteNPC::kMode_Dark);
    EXPECT_EQ(keeper->GetDialogueMode(), MirrorAcolyteNPC::kMode_Dark) << "the keeper takes the dark form as the boss goes";
    EXPECT_EQ(trace.From(B::kStateDefeated),
              (std::vector<int32_t>{B::kStateDefeated, B::kStateDefeatScene, B::kStateEnchantressReturns,
                                    B::kStateOutroDialogue, B::kStateExit}));
    // Comparing the whole list checks three things at once: which achievements unlock, that
    // neither is reported twice, and that 73 comes before 37.
    EXPECT_EQ(qzUnlockWatch::Unlocked(), (std::vector<uint32_t>{73, 37}));
    EXPECT_GE(Plays(B::kSoundDefeat), 1);
    SessionFields::BossTracker(*session, 3) = 0;
    SessionFields::BossTracker(*session, 4) = 0;
}

TEST_F(DarkAcolyteBossTest, TheFightStartPaysMarksTheSlotClosesTheEdgesAndOnlyTheBurstInWritesTheRespawn) {
    SessionManager* session = SessionManager::GetIfExists();
    ASSERT_NE(session, nullptr);
    for (int32_t mode : {B::kModeLevel, B::kModeBurstIn}) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        LoadArena();
        // Each field starts at the opposite of what the fight start should leave: tracker 0 goes
        // from 1 to 0, tracker 3 from 0 to 1, and the reward and the fought flag from zero to set.
        // A value left over from the previous mode could otherwise pass the checks.
        session->ClearRespawnPoint();
        session->m_pendingBossReward = 0;
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = 0;
        SessionFields::BossTracker(*session, 0) = 1;
        SessionFields::BossTracker(*session, 3) = 0;
        B* boss = Build(mode, qzVec3(4.0f, kFloor + 0.05f, 0.0f));
        boss->RequestState(B::kStateFightStart);
        Frames(1);
        EXPECT_EQ(boss->RequestedState(), B::kStateRun);
        EXPECT_NE(SaveManager::Get()->GetActiveRecord().uDialogueFlags & B::kFoughtFlag, 0u);
        EXPECT_GT(session->m_pendingBossReward, 0u);
        EXPECT_EQ(SessionFields::BossTracker(*session, 0), 0);
        EXPECT_EQ(SessionFields::BossTracker(*session, 3), 1);
        EXPECT_NE(m_env->m_pWallLeft, nullptr);
        EXPECT_NE(m_env->m_pWallRight, nullptr);
        EXPECT_NEAR(boss->m_patternTimer, B::kPatternTime, 1.01f / 60.0f) << "less the run's first update";
        // The respawn is a fixed point, not the boss's position: the boss stands at x 4, yet x 221
        // is written, with the height raised by the lift. A level-placed boss must leave the
        // cleared point untouched.
        if (mode == B::kModeBurstIn) {
            EXPECT_EQ(session->m_respawn.m_set, 1);
            EXPECT_FLOAT_EQ(session->m_respawn.m_x, 221.0f);
            EXPECT_FLOAT_EQ(session->m_respawn.m_y, -142.399f + SessionManager::kRespawnLift);
        } else {
            EXPECT_EQ(session->m_respawn.m_set, 0);
        }
        SessionFields::BossTracker(*session, 3) = 0;
    }
    session->ClearRespawnPoint();
    session->m_pendingBossReward = 0;
}

TEST_F(DarkAcolyteBossTest, TheArenaBindsTheBarAtHalfASecondAtTheIntroRateAndAStageWithoutTheWallGoesOn) {
    AddPlayer(qzVec3(-8.0f, kFloor + 0.1f, 0.0f));
    ASSERT_NE(PlayerHud(), nullptr);
    B* boss = Build(B::kModeLevel, qzVec3(4.0f, kFloor + 0.05f, 0.0f));
    auto& trace = Trace(boss);
    boss->RequestState(B::kStateArenaCloses);
    ASSERT_TRUE(RunUntil([&] { return BoundBossHealth() != nullptr; }, 60));
    // The last entry in the trace is the moment the closing state was entered, so the difference
    // is the time spent in it before the bar was bound.
    EXPECT_NEAR(trace.Now() - trace.times.back(), 0.5f, 1.5f / 60.0f);
    // The bar holds the address of the boss's own health field and so follows it without being
    // told of changes. The fill rate is the intro's until the run begins, then returns to 1.
    EXPECT_EQ(BoundBossHealth(), &boss->m_combat.m_health);
    EXPECT_FLOAT_EQ(PlayerHud()->m_pBossHealth->m_bossTiming, B::kBarRateIntro);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRun; }, 180));
    EXPECT_EQ(trace.From(B::kStateArenaCloses),
              (std::vector<int32_t>{B::kStateArenaCloses, B::kStateFightStart, B::kStateRun}));
    EXPECT_FLOAT_EQ(PlayerHud()->m_pBossHealth->m_bossTiming, 1.0f);
}

// At 60 frames a second the first row presses start about 0.03 s into the transformation, under
// the limit of a tenth, and the other two at 0.2 s. The last row shows that an open dialogue line
// blocks the skip even when the time is right.
TEST_F(DarkAcolyteBossTest, StartSkipsTheTransformationOnlyAfterATenthOfASecondAndWithNoLineOpen) {
    LoadDialogue({"DKestrin_BossExcited_01", "Busy_line"});
    const struct {
        const char* what;
        int framesBefore;
        bool lineOpen;
        bool skips;
    } rows[] = {
        {"at once", 2, false, false},
        {"after 0.2 s", 12, false, true},
        {"after 0.2 s with a line open", 12, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        LoadArena();
        B* boss = Build(B::kModeLevel, qzVec3(4.0f, kFloor + 0.05f, 0.0f));
        boss->RequestState(B::kStateTransform);
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStateTransform);
        // One frame has already gone into entering the state, so it counts towards the row's
        // total.
        Frames(row.framesBefore - 1);
        if (row.lineOpen) DialogueManager::Get().Start("Busy_line", false);
        Press({kPadStart});
        HoldPadButtons(*m_input, {}, enemy_fixture::kStep);
        EXPECT_EQ(boss->m_skipTransform, row.skips);
        if (row.lineOpen) DialogueManager::Get().Close();
        if (row.lineOpen) LoadDialogue({"DKestrin_BossExcited_01", "Busy_line"});
    }
}

// The slash normally follows after 1.6 s, but it is held back while the hero is off the ground.
// The 3.0 s limit keeps a hero who stays in the air from holding the boss in its teleport for
// good.
TEST_F(DarkAcolyteBossTest, ATeleportSlashWaitsForAHeroOnTheGroundButNoLongerThanThreeSeconds) {
    const struct {
        const char* what;
        float heroY;
        float leavesAt;
    } rows[] = {
        {"a hero on the ground", kFloor + 0.05f, 1.6f},
        {"the hero in the air", kFloor + 40.0f, 3.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        LoadArena();
        auto* hero = AddPlayer(qzVec3(-8.0f, row.heroY, 0.0f));
        B* boss = Build(B::kModeLevel, qzVec3(4.0f, kFloor + 0.05f, 0.0f));
        // The kind is normally picked before the teleport begins; since the state is requested
        // directly, it has to be set here.
        boss->m_jumpKind = B::kJumpTeleport;
        boss->RequestState(B::kStateTeleport);
        auto& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] {
            // Pressed onto the floor, or held high in the air.
            hero->GetBody()->m_velocity = qzVec3(0.0f, row.heroY <= kFloor + 0.1f ? -10.0f : 0.0f, 0.0f);
            return boss->GetState() == B::kStateChargedSlash;
        }, 300));
        const std::vector<int32_t> road = trace.From(B::kStateTeleport);
        ASSERT_EQ(road, (std::vector<int32_t>{B::kStateTeleport, B::kStateChargedSlash}));
        // The trace ends with the teleport and then the slash, so the second entry from the end is
        // the start of the teleport and the difference is its whole length.
        const size_t at = trace.states.size() - 2;
        EXPECT_NEAR(trace.times[at + 1] - trace.times[at], row.leavesAt, 1.5f / 60.0f);
    }
}

TEST_F(DarkAcolyteBossTest, AChargedSlashThatLandsHoldsAndBlacksOutAndOneThatMissesRunsAndLands) {
    for (bool lands : {true, false}) {
        SCOPED_TRACE(lands ? "lands" : "misses");
        LoadArena();
        AddPlayer(qzVec3(-8.0f, kFloor + 0.1f, 0.0f));
        B* boss = Build(B::kModeLevel, qzVec3(4.0f, kFloor + 0.05f, 0.0f));
        boss->RequestState(B::kStateChargedSlash);
        Frames(2);
        // Stands in for a blow that connects. No hit is simulated, and the state is already under
        // way after the two frames above.
        if (lands) boss->m_combat.m_bAttackLanded = 1;
        std::vector<std::string> shown;
        int blackFrames = 0;
        for (int i = 0; i < 70 && boss->GetState() == B::kStateChargedSlash; ++i) {
            Frames(1);
            // The frame just stepped may have left the slash, and the next state's animation must
            // not be added to the list.
            if (boss->GetState() != B::kStateChargedSlash) break;
            // Records each change of sequence once, however many frames it lasts. Watching
            // slashIntro as well means that a return to it would show up in the list and fail the
            // comparison.
            for (const char* name : {"slashIntro", "slashHold", "run", "kickLand"}) {
                if (boss->m_pAnim->IsSequence(name) && (shown.empty() || shown.back() != name)) shown.push_back(name);
            }
            blackFrames += boss->IsBlackoutShown() ? 1 : 0;
        }
        if (lands) {
            EXPECT_EQ(shown, (std::vector<std::string>{"slashHold"}));
            // At 60 frames a second a twelfth of a second is 5 frames; one frame either way is
            // accepted.
            EXPECT_NEAR(blackFrames, 5, 1) << "a twelfth of a second";
        } else {
            EXPECT_EQ(shown, (std::vector<std::string>{"run", "kickLand"}));
            EXPECT_EQ(blackFrames, 0);
        }
    }
}

TEST_F(DarkAcolyteBossTest, FallingIntoAWallAndOntoTheGroundInOneUpdateEndsInARun) {
    // Standing against the right arena wall, facing it, after a rebound: the wall and the floor both touch.
    AddPlayer(qzVec3(-8.0f, kFloor + 0.1f, 0.0f));
    // The wall's inner face is at x 20, so this puts the boss's centre 0.8 away from it and just
    // above the floor, where one falling update can meet both.
    B* boss = Build(B::kModeLevel, qzVec3(19.2f, kFloor + 0.05f, 0.0f));
    Frames(1);
    boss->FaceRight();
    boss->m_jumpKind = B::kJumpFall;
    boss->RequestState(B::kStateJumpFall);
    auto& trace = Trace(boss);
    Frames(3);
    // Both contacts ask for a follow-up in the same update. The trace must go directly from the
    // fall to the run, with no wall state entered in between.
    EXPECT_EQ(trace.From(B::kStateJumpFall), (std::vector<int32_t>{B::kStateJumpFall, B::kStateRun}));
}

TEST_F(DarkAcolyteBossTest, AnAimedThrowAtAHeroAboveGoesStraightSideways) {
    AddPlayer(qzVec3(-2.0f, kFloor + 9.0f, 0.0f));
    B* boss = Build(B::kModeLevel, qzVec3(4.0f, kFloor + 0.05f, 0.0f));
    Frames(1);
    boss->m_throwMode = 0;  // the throw toggles it to the aimed throw
    boss->RequestState(B::kStateThrow);
    ASSERT_TRUE(RunUntil([&] { return !Live<DarkAcolyteBoomerang>().empty(); }, 60));
    DarkAcolyteBoomerang* boomerang = Live<DarkAcolyteBoomerang>().front();
    EXPECT_EQ(boomerang->m_mode, DarkAcolyteBoomerang::kModeAimed);
    // The hero is 6 to the left and about 9 above, so a true aim would point mostly upwards. The
    // exact (-1, 0, 0) shows that the height is dropped and only the side counts.
    EXPECT_EQ(boomerang->m_direction, qzVec3(-1.0f, 0.0f, 0.0f));
}

}  // namespace dark_acolyte_boss_test
