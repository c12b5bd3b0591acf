// The alchemist boss: the armoured hero in the alchemist's own lab, health and damage, the broken-block flash, its
// bombs, its choices in state 1, the teleport onto a free column, the lab's run into the fight and its defeat.
#include "bosses/PlagueOstrelBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bosses/BossFixture.h"
#include "bosses/BossRoundTable.h"
#include "bosses/GigaEnchantressBoss.h"
#include "bosses/GigaPlagueBoss.h"
#include "towns/NPCTalkComponent.h"
#include "bosses/PlagueFloorFlame.h"
#include "bosses/TolvinOstrelBoss.h"
#include "media/ControllerLight.h"
#include "combat/Explosion.h"
#include "fixture/qzEssenceBanks.h"
#include "fixture/qzPlagueBossBanks.h"
#include "fixture/qzTolvinBossBanks.h"
#include "game/ObjectFactory.h"
#include "objects/MoneyValue.h"
#include "objects/PlagueEssence.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/NamedSoundEvents.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace plague_ostrel_boss_test {

using B = PlagueOstrelBoss;
// Upper edge of the floor box and the base for spawn heights, so the two move together. Some tests
// use plain heights such as 1.1 or 6.0 instead, and those have to be changed by hand if this
// moves.
constexpr float kFloorTop = 0.0f;

// Adds to the shared fixture the care of three globals that outlive a level: the current game
// state, the active record's player type and the bomb toggle. Tests may set them freely, because
// SetUp stores the first two and TearDown puts all three back, even when an ASSERT ends the test
// early.
class PlagueOstrelBossTest : public BossFixture {
protected:
    void SetUp() override {
        // The base goes first because LoadLevel below needs the environment it builds. The banks
        // are written before the level, so a boss created later in the test finds its data in
        // place.
        BossFixture::SetUp();
        m_savedState = qzWorldManager::s_currentState;
        m_savedType = SaveManager::Get()->GetActiveRecord().uPlayerType;
        for (const auto& bank : fixture::TolvinBossBanks()) WriteBank(bank.first.c_str(), bank.second);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
    }
    void TearDown() override {
        // Restored before the base tears down, so the next test starts from the values that stood
        // before this one. A state left at the alchemy lab would let a later boss built through
        // the factory be swapped for the hero.
        qzWorldManager::s_currentState = m_savedState;
        SaveManager::Get()->GetActiveRecord().uPlayerType = m_savedType;
        // The toggle is a static of the boss class and survives every boss instance. Without this,
        // the kind of the first bomb in one test would depend on how many bombs an earlier one
        // threw.
        B::s_throwToggle = 0;
        BossFixture::TearDown();
    }
    static void Campaign(uint32_t playerType) { SaveManager::Get()->GetActiveRecord().uPlayerType = playerType; }
    B* Build(qzSpawnPoint* node = nullptr, float x = 0.0f, int32_t mode = B::kModeStage) {
        // Spawned 0.05 above its resting height, so it starts clear of the floor and settles on
        // it. No frame has run on return: a requested state is still pending and tests that need
        // it entered call Frames first. The entity tree deletes the boss after a Kill, so the
        // pointer must not be used past the next frames.
        auto* boss = new B(m_env.get(), node, qzVec3(x, kFloorTop + fixture::kPlagueBossHalfHeight + 0.05f, 0.0f), mode);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // The boss standing idle on the floor, in the fight, with a hero at the given offset.
    B* Fighting(const qzVec3& heroOffset = qzVec3(8.0f, 0.0f, 0.0f)) {
        // Order matters here: the hero is placed relative to the boss, the state is requested, and
        // a single frame then makes the request take effect before the pointer is handed out.
        B* boss = Build();
        AddBossPlayer(boss->GetPosition() + heroOffset);
        // Drinking, it decides nothing until the test sends it to state 1.
        boss->m_stateMachine.RequestState(B::kStateDrink);
        // Bit 2 is the one the bomb test reads as hurting enemies, while an untouched bomb's blast
        // carries bit 1 without it.
        boss->m_combat.SetDefenseMask(2);
        Frames(1);
        return boss;
    }
    // State 1 entered and left again: the state its choice took.
    ::testing::AssertionResult DecideOnce(B* boss) {
        // A state request is carried out by the next frame, hence the single frame before the
        // check. The boss must still be in state 1 after it, or the choice was made unseen and the
        // result would be misread. Leaving then has to happen within 30 frames. Each call adds one
        // to the action count, as the big jump test shows with 21 becoming 22.
        boss->m_stateMachine.RequestState(B::kStateIdle);
        Frames(1);
        if (boss->GetState() != B::kStateIdle) return ::testing::AssertionFailure() << "not in state 1";
        return RunUntil([&] { return boss->GetState() != B::kStateIdle; }, 30);
    }
    template <class T>
    std::vector<T*> Alive(uint32_t type) const {
        // The cast is unchecked: the type number passed in has to be the one that T's entities
        // carry, otherwise the pointers are invalid.
        std::vector<T*> out;
        for (qzEntity* e : EntitiesOfType(type)) out.push_back(static_cast<T*>(e));
        return out;
    }
    // Filled in SetUp and written back in TearDown; tests don't read them.
    int32_t m_savedState = 0;
    uint32_t m_savedType = 0;
};

TEST_F(PlagueOstrelBossTest, TheAlchemistMeetsTheArmouredHeroInHisOwnLab) {
    // The swap needs both conditions at once: player type 1, and either the lab or the plague
    // challenge. The third row breaks the place, the last two break the player type, and each
    // alone is enough to keep the alchemist.
    const struct {
        uint32_t playerType;
        int32_t state;
        bool swap;
    } rows[] = {{1, GAMESTATE_ALCHEMY_LAB, true},
                {1, GAMESTATE_CHALLENGE_PLAGUEPQ, true},
                {1, GAMESTATE_PLAINS, false},
                {0, GAMESTATE_ALCHEMY_LAB, false},
                {2, GAMESTATE_ALCHEMY_LAB, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "player type " << row.playerType << " state " << row.state);
        // Player type and state are both set before the factory call, since the swap is decided
        // while the entity is being created; the checks below find it done before a single frame
        // has run.
        Campaign(row.playerType);
        qzWorldManager::s_currentState = row.state;
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        qzSpawnPoint* node = MakeKeyedPoint({});
        // Built through the factory with a keyed spawn point, unlike Build, because the swap
        // writes to the point's record and makes a second entity. Create still returns the
        // alchemist in that case, already marked dead.
        qzEntity* built = ObjectFactory::Create(m_env.get(), node, OBJECTTYPE_PLAGUE_OSTREL_BOSS, qzVec3(0.0f, 1.1f, 0.0f),
                                                qzVec3(1.0f, 1.0f, 1.0f), 0.0f, 0, 0);
        ASSERT_NE(built, nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), built);
        // Checked before any frame: a swapped alchemist is dead at once but still in memory, so
        // the pointer can be read here and not after the frame further down.
        EXPECT_EQ(built->IsDead(), row.swap);
        const std::vector<qzEntity*> heroes = EntitiesOfType(OBJECTTYPE_TOLVIN_OSTREL_BOSS);
        ASSERT_EQ(heroes.size(), row.swap ? 1u : 0u);
        if (row.swap) {
            // The spawn point's record is marked as well, so the swap leaves its trace on the
            // point and not just on the entity.
            EXPECT_EQ(node->m_record.m_state, 2u);
            EXPECT_EQ(static_cast<TolvinOstrelBoss*>(heroes[0])->RequestedState(), TolvinOstrelBoss::kStateWaiting);
        } else {
            // The requested state is read instead of the current one, because no frame has yet
            // carried the request out.
            EXPECT_EQ(static_cast<B*>(built)->m_stateMachine.m_requestedState, B::kStateWaiting);
        }
        // One frame clears the dead alchemist away, leaving the armoured hero alone in the lab;
        // without a swap the boss is still there.
        Frames(1);
        EXPECT_EQ(EntitiesOfType(OBJECTTYPE_PLAGUE_OSTREL_BOSS).size(), row.swap ? 0u : 1u);
    }
}

TEST_F(PlagueOstrelBossTest, HealthByRoleAndDamageCappedAtTwoUpToTen) {
    // The larger health of 30 takes the challenge environment and a multiplayer session together;
    // the same challenge played alone gives 20. A clone has 2 whatever the stage boss would have.
    const struct {
        const char* name;
        int32_t envMode;
        bool multiplayer;
        int32_t mode;
        float health;
    } rows[] = {{"stage", 0, false, B::kModeStage, 20.0f},
                {"multiplayer challenge", 3, true, B::kModeStage, 30.0f},
                {"single challenge", 3, false, B::kModeStage, 20.0f},
                {"clone", 0, false, B::kModeClone, 2.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RebuildEnv(row.envMode);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        // The flag is raised just around the construction, which is where maximum health is worked
        // out. It is cleared before the check so that a failing row can't leave the session in
        // multiplayer for the rows and tests after it.
        SessionManager::Get()->m_multiplayer = row.multiplayer ? 1 : 0;
        B* boss = Build(nullptr, 0.0f, row.mode);
        SessionManager::Get()->m_multiplayer = 0;
        EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, row.health);
    }
    B* boss = Build();
    const struct {
        // Small hits are brought to whole numbers and held at 2: 1 stays 1, 1.6 goes up to 2, 3
        // comes down to 2. The cap still holds at exactly 10, which becomes 2, while 20 lies
        // beyond it and passes unchanged, so a very strong blow keeps its full force.
        float damage, adjusted;
    } hits[] = {{3.0f, 2.0f}, {20.0f, 20.0f}, {10.0f, 2.0f}, {1.0f, 1.0f}, {1.6f, 2.0f}};
    for (const auto& hit : hits) {
        HitInfo info;
        info.desc.damage = hit.damage;
        info.desc.attackKind = 1;
        // Called directly on the hit description, which it rewrites in place; health is not
        // touched, so one boss serves for every row.
        boss->AdjustDamage(info);
        EXPECT_FLOAT_EQ(info.desc.damage, hit.adjusted) << hit.damage;
    }
}

TEST_F(PlagueOstrelBossTest, ABombCanOnlyBringTheNextCloneCallForward) {
    B* boss = Build();
    // A call takes effect if it is sooner than the running timer or if no timer runs, and the old
    // value is then kept aside. With 5 s left, a call for 2 s gives 2 and saves 5; with 2 s left,
    // a call for 5 s changes nothing. Zero and negative timers count as not running, so 0 becomes
    // 5 and -0.5 becomes 3.
    const struct {
        float timer, t, expectTimer, expectSaved;
    } rows[] = {{5.0f, 2.0f, 2.0f, 5.0f}, {2.0f, 5.0f, 2.0f, -1.0f}, {0.0f, 5.0f, 5.0f, 0.0f},
                {-0.5f, 3.0f, 3.0f, -0.5f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.timer);
        boss->m_cloneTimer = row.timer;
        // No row uses -1 as its timer, so finding it afterwards proves that the saved value was
        // left alone.
        boss->m_savedCloneTimer = -1.0f;
        boss->ScheduleSooner(row.t);
        EXPECT_FLOAT_EQ(boss->m_cloneTimer, row.expectTimer);
        EXPECT_FLOAT_EQ(boss->m_savedCloneTimer, row.expectSaved);
    }
}

TEST_F(PlagueOstrelBossTest, ABrokenBlockFlashesTheLightsUnlessTheBossSitsAtTheRoundTable) {
    for (bool seated : {false, true}) {
        SCOPED_TRACE(seated ? "at the round table" : "in its arena");
        B* boss = Build();
        // The frozen flag is what stands for the seat here; no table is built. The flash is then
        // asked for directly, and its flag can be read without running a frame.
        if (seated) boss->m_enemyFlags |= Enemy::kFlagFrozen;
        boss->FlashForBrokenBlock(true);
        EXPECT_EQ(boss->m_bLightFlash, !seated);
        // The loop builds a second boss in the same level, so the first is killed and given a
        // frame to be removed.
        boss->Kill();
        Frames(1);
    }
}

// A bomb thrown at a hero from a few units up; the floor lies below.
TEST_F(PlagueOstrelBossTest, BombsBurstOnTouchAndBattedOnesComeBackAtHalfSpeed) {
    // kBat and kBurst become different attack kinds further down, and the bomb answers each
    // differently: the first sends it back, the second sets it off on the spot.
    enum Strike { kNone, kBat, kBurst };
    // A state of -1 means that the bomb no longer exists after the strike's frame. The early rows
    // show a short time after the throw in which strikes are ignored: 0.05 s is still inside it
    // and 0.2 s is past it. A flame bomb struck too early therefore flies on and leaves its flames
    // like an untouched one, while one burst by a player leaves none.
    const struct {
        const char* name;
        int32_t kind;
        Strike strike;
        float strikeAt;  // seconds after the throw
        int32_t state;   // the bomb's state after the strike's frame
        bool flames;
    } rows[] = {
        {"plain, untouched", PlagueBossBomb::kKindPlain, kNone, 0.0f, -1, false},
        {"flame, untouched", PlagueBossBomb::kKindFlame, kNone, 0.0f, -1, true},
        {"batted", PlagueBossBomb::kKindPlain, kBat, 0.2f, PlagueBossBomb::kStateBatted, false},
        {"batted too early", PlagueBossBomb::kKindPlain, kBat, 0.05f, PlagueBossBomb::kStateFlying, false},
        {"flame burst by a player", PlagueBossBomb::kKindFlame, kBurst, 0.2f, -1, false},
        {"burst too early", PlagueBossBomb::kKindFlame, kBurst, 0.05f, PlagueBossBomb::kStateFlying, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a new level, because the checks below take the first blast they find and
        // count the floor flames exactly; leftovers of the row before would spoil both.
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        const qzVec3 velocity(6.0f, 4.0f, 0.0f);
        auto* bomb = new PlagueBossBomb(m_env.get(), qzVec3(0.0f, 6.0f, 0.0f), velocity, row.kind);
        qzEntity::AddChild(m_env->GetRootEntity(), bomb);
        if (row.strike != kNone) {
            // Seconds are rounded to whole frames at 60 a second: 0.05 s gives 3 frames and 0.2 s
            // gives 12. The added half guards against a product such as 11.999 being cut down to
            // 11.
            Frames(int(row.strikeAt * 60.0f + 0.5f));
            // Read just before the strike, since the vertical speed has changed since the throw
            // and the starting velocity would be the wrong value to compare with.
            const qzVec3 before = bomb->Velocity();
            HitInfo hit;
            // Kind 5 bats the bomb and kind 27 bursts it.
            hit.desc.attackKind = row.strike == kBat ? 5 : 27;
            hit.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
            bomb->OnDamaged(hit);
            Frames(1);
            if (row.state >= 0) {
                ASSERT_EQ(bomb->GetState(), row.state);
            } else {
                EXPECT_TRUE(EntitiesOfType(PlagueBossBomb::kObjectType).empty()) << "burst where it was struck";
            }
            if (row.state == PlagueBossBomb::kStateBatted) {
                // A throw at 6 to the right should come back at about -3. The speed is read one
                // frame after the strike, so a margin of 0.5 is allowed.
                EXPECT_NEAR(bomb->Velocity().x, -before.x * 0.5f, 0.5f) << "back at half its speed";
                // A negative product means that the two vertical speeds have opposite signs,
                // whichever way the bomb was moving when it was struck.
                EXPECT_LT(bomb->Velocity().y * before.y, 0.0f) << "its vertical speed reversed";
            }
        }
        // Anything left flying bursts on the floor, in the update it touches it.
        Explosion* blast = nullptr;
        // The blast is caught in the frame it is first seen and examined right away, before it can
        // run its course. The limit of 240 frames leaves 4 s for the fall from a height of 6.
        ASSERT_TRUE(RunUntil([&] {
            const std::vector<Explosion*> blasts = Live<Explosion>();
            if (!blasts.empty()) blast = blasts[0];
            return blast != nullptr;
        }, 240));
        EXPECT_TRUE(EntitiesOfType(PlagueBossBomb::kObjectType).empty());
        EXPECT_EQ(blast->m_kind, 6);
        // A batted bomb counts as struck even though it bursts later on the floor: the strike
        // changes whom its blast hurts, and that lasts until the burst. A strike that came too
        // early leaves the bomb flying and changes nothing.
        const bool struck = row.strike != kNone && row.state != PlagueBossBomb::kStateFlying;
        EXPECT_EQ(blast->m_combat.GetAttackMask() & 2u, struck ? 2u : 0u) << "only a struck bomb's blast hurts enemies";
        EXPECT_EQ(blast->m_combat.GetAttackMask() & 1u, 1u) << "it hurts players";
        // A flame bomb that bursts by itself leaves exactly two floor flames; a plain one leaves
        // none.
        EXPECT_EQ(Live<PlagueFloorFlame>().size(), row.flames ? 2u : 0u);
    }
}

// Without its boxes a hero's blow passes through the bomb (no bat) and the bomb through him (no burst on touch).
TEST_F(PlagueOstrelBossTest, TheCampaignsBombCanBeStruckAndStrikes) {
    // Thrown with no speed from well above the floor, so that it is still in the air when its
    // shapes are examined a frame later.
    auto* bomb = new PlagueBossBomb(m_env.get(), qzVec3(0.0f, 6.0f, 0.0f), qzVec3(), PlagueBossBomb::kKindPlain);
    qzEntity::AddChild(m_env->GetRootEntity(), bomb);
    Frames(1);
    // The shapes are asserted first because the next two checks look inside them; a missing one
    // has to end the test there.
    ASSERT_NE(bomb->m_combat.m_pDefenseShape, nullptr);
    ASSERT_NE(bomb->m_combat.m_pAttackShape, nullptr);
    EXPECT_NE(bomb->m_combat.m_pDefenseShape->m_boxes[0], nullptr) << "a blow can reach it";
    EXPECT_NE(bomb->m_combat.m_pAttackShape->m_boxes[0], nullptr) << "its touch can reach a hero";
}

TEST_F(PlagueOstrelBossTest, TheBigJumpComesAtTheTwentyFirstActionAloneAndLateInTheHardVariant) {
    // In the ordinary game the count alone brings the jump. With player type 2 the time spent
    // alone must be long enough as well: 4 s still gives a throw and 9 s gives the jump, so the
    // limit lies somewhere between.
    const struct {
        const char* name;
        uint32_t playerType;
        float alone;
        int32_t next;
    } rows[] = {{"stage", 0, 0.0f, B::kStateBigJump},
                {"hard variant, alone for 4 s", 2, 4.0f, B::kStateThrow},
                {"hard variant, alone for 9 s", 2, 9.0f, B::kStateBigJump}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Campaign(row.playerType);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Fighting();
        // The boss reads 21 when it decides and raises the count as it does so, hence 22
        // afterwards in every row, including the one where it throws.
        boss->m_actionCount = 21;
        // Zero is a timer that isn't running, as the clone call test shows, which keeps a pending
        // clone call out of this choice.
        boss->m_cloneTimer = 0.0f;
        boss->m_aloneTime = row.alone;
        ASSERT_TRUE(DecideOnce(boss));
        EXPECT_EQ(boss->GetState(), row.next);
        EXPECT_EQ(boss->m_actionCount, 22);
    }
}

TEST_F(PlagueOstrelBossTest, BelowTwoThirdsEveryFourthSingleThrowBringsAFan) {
    B* boss = Fighting();
    // Six tenths of 20 is 12, below the two-thirds mark of about 13.3, where the fans begin.
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.6f;
    // Starting the series at 4 gives four single throws before the fan, which is why the expected
    // list has its 3 in fifth place.
    boss->m_throwSeries = 4;
    const enemy_fixture::StateTrace& trace = Trace(boss);
    std::vector<int32_t> kinds;  // bombs per throw: 1 single, 3 a fan
    for (int throwIndex = 0; throwIndex < 5; ++throwIndex) {
        // The number of bombs in a throw is the difference between the counts before and after it.
        const size_t before = EntitiesOfType(PlagueBossBomb::kObjectType).size();
        // A throw is requested unless the boss is already in one. After the fourth it enters the
        // throw state again by itself, and a request there would hide the very thing being tested.
        if (boss->GetState() != B::kStateThrow) boss->m_stateMachine.RequestState(B::kStateThrow);
        Frames(1);
        ASSERT_TRUE(RunUntil([&] { return boss->m_bThrown; }, 60));
        kinds.push_back(int32_t(EntitiesOfType(PlagueBossBomb::kObjectType).size() - before));
        // Two ways on to the next round: the boss has left the throw state, or the thrown flag has
        // been cleared because a new throw began without leaving it. Waiting for the state alone
        // would miss the fan.
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateThrow || !boss->m_bThrown; }, 120));
        // Bombs are removed before they can land, so their blasts don't disturb the hero or the
        // next count.
        for (qzEntity* bomb : EntitiesOfType(PlagueBossBomb::kObjectType)) bomb->Kill();
    }
    EXPECT_EQ(kinds, (std::vector<int32_t>{1, 1, 1, 1, 3}));
    // The test sends it from state 1 to each throw; only the fan follows a throw by itself.
    const std::vector<int32_t> states = trace.From(B::kStateThrow);
    std::vector<size_t> again;
    for (size_t i = 1; i < states.size(); ++i) {
        // Two throw entries side by side in the trace mean that nothing came between them. Throws
        // sent by the test have another state in between, so just the fan's entry leaves such a
        // pair.
        if (states[i] == B::kStateThrow && states[i - 1] == B::kStateThrow) again.push_back(i);
    }
    EXPECT_EQ(again.size(), 1u) << "the fan follows the fourth throw at once";
}

TEST_F(PlagueOstrelBossTest, WhileTheTowerWatchesAStillHeroItsBombsArePlainAndFallShort) {
    B* boss = Fighting();  // the hero 8 to the right
    // One single throw; its bomb is taken away at once, so nothing it could hit moves.
    auto throwOnce = [&](bool watching, int32_t toggle) {
        // Both inputs are set on each call, because the toggle is shared by all bosses and an
        // earlier throw may have changed it.
        boss->m_bIdleWatch = watching;
        B::s_throwToggle = toggle;  // 1: the turn of a flame bomb
        boss->m_stateMachine.RequestState(B::kStateThrow);
        Frames(1);
        // EXPECT is used because ASSERT returns without a value and can't stand in a lambda that
        // returns one.
        EXPECT_TRUE(RunUntil([&] { return !EntitiesOfType(PlagueBossBomb::kObjectType).empty(); }, 60));
        auto* bomb = static_cast<PlagueBossBomb*>(EntitiesOfType(PlagueBossBomb::kObjectType).front());
        // Kind and speed are copied out before the bomb is killed, since it may be gone after the
        // next frame.
        const std::pair<int32_t, float> out(bomb->m_kind, bomb->Velocity().x);
        bomb->Kill();
        // Back to drinking, so the next call enters the throw state anew and the boss chooses
        // nothing in between.
        boss->m_stateMachine.RequestState(B::kStateDrink);
        Frames(1);
        return out;
    };
    // The same toggle value gives a flame bomb without the watch and a plain one with it, so the
    // watch overrides the toggle.
    EXPECT_EQ(throwOnce(false, 1).first, PlagueBossBomb::kKindFlame);
    EXPECT_EQ(throwOnce(true, 1).first, PlagueBossBomb::kKindPlain);
    // Aimed 2.1 cells short of the hero instead of 1.1: about three quarters of the speed toward it.
    const float free = throwOnce(false, 0).second, watched = throwOnce(true, 0).second;
    // The comparison below makes sense just for a throw toward the hero: with a speed of zero or
    // less, a fraction of it would not be smaller.
    ASSERT_GT(free, 0.0f);
    // About 0.75 is expected; the bound of 0.85 leaves some room but still fails if both throws
    // are aimed alike.
    EXPECT_LT(watched, free * 0.85f) << free << " " << watched;
}

TEST_F(PlagueOstrelBossTest, AHeroStandingOnItMakesItVanishAndReappearOverAFreeColumn) {
    // The choice goes by the remainder after division by 7: 5 gives 5 and 13 gives 6, and both
    // vanish, while 4 gives 4 and stays. Using 13 instead of 6 makes sure that the remainder
    // counts and not the plain number.
    const struct {
        const char* name;
        int32_t reposition;
        bool vanishes;
    } rows[] = {{"A mod 7 = 5", 5, true}, {"A mod 7 = 6", 13, true}, {"A mod 7 = 4", 4, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop)});
        B* boss = Fighting(qzVec3(0.5f, 2.1f, 0.0f));
        boss->m_actionCount = 2;  // even: without the hero's weight it would hop
        boss->m_repositionCount = row.reposition;
        ASSERT_TRUE(DecideOnce(boss));
        EXPECT_EQ(boss->GetState() == B::kStateVanish, row.vanishes);
        if (!row.vanishes) continue;
        // Both 5 and 13 end at 8, so vanishing sets the count to a fixed value instead of adding
        // to it. As 8 leaves a remainder of 1, the next decision doesn't vanish again straight
        // away.
        EXPECT_EQ(boss->m_repositionCount, 8);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateReappear; }, 120));
        const PlagueBlockManager* field = boss->BlockField();
        ASSERT_NE(field, nullptr);
        // Undoes the placement: a boss over column k stands at the field's origin plus k cells
        // plus 0.8, so taking off the origin and the 0.8 and dividing by the cell size must give a
        // whole number.
        const float column = (boss->GetPosition().x - 0.8f - field->m_origin.x) / PlagueBlockManager::kCellSize;
        EXPECT_NEAR(column, std::round(column), 1e-3f) << "over a column's middle";
    }
}

TEST_F(PlagueOstrelBossTest, TheColumnDrawStaysPutWhenEveryColumnIsTaken) {
    B* boss = Build();
    Frames(1);
    PlagueBlockManager* field = boss->BlockField();
    ASSERT_NE(field, nullptr);
    // No field: it stays where it stands; a field with every column marked by the boss's own wide box: the same.
    const qzVec3 at = boss->GetPosition(), body(0.6f, 1.0f, 0.0f), wide(500.0f, 500.0f, 0.0f);
    // A narrow box leaves other columns free, so the pick has to lie away from where the boss
    // stands. The two checks after it compare exactly, because when no column can be had the
    // boss's own x comes back unchanged.
    EXPECT_NE(boss->PickFreeColumnSpot(body).x, at.x) << "a free column";
    EXPECT_EQ(boss->PickFreeColumnSpot(wide).x, at.x);
    boss->m_pBlockManager->m_cols = 0;
    EXPECT_EQ(boss->PickFreeColumnSpot(body).x, at.x);
    // The field gets a column count again before the fixture takes the level down.
    boss->m_pBlockManager->m_cols = 23;
}

TEST_F(PlagueOstrelBossTest, TheLabRunsIntoTheFight) {
    // Set before the boss is built, so that it wakes up in the lab and waits there for its intro.
    qzWorldManager::s_currentState = GAMESTATE_ALCHEMY_LAB;
    LoadDialogue({"PLQ_BossIntro_01"});
    qzSpawnPoint* node = MakeKeyedPoint({});
    B* boss = Build(node);
    AddBossPlayer(boss->GetPosition() + qzVec3(-6.0f, 0.0f, 0.0f));
    // The value 7 is neither of the results expected later. Trackers 0 to 3 must become 1, and 5
    // and 6 must become 0, so one that was left untouched would show.
    for (int32_t i : {0, 1, 2, 3, 5, 6}) SessionFields::BossTracker(*SessionManager::Get(), i) = 7;
    const enemy_fixture::StateTrace& trace = Trace(boss);
    // The dialogue is skipped only once the intro reports that it has started; skipping sooner
    // would find nothing to skip and leave the boss waiting on its lines.
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIntro && boss->m_bIntroStarted; }, 180));
    DialogueManager::Get().SkipToEnd();
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFightStart; }, 180));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 240));
    // Compares addresses, not amounts: the bar has to point at this boss's own health field.
    EXPECT_EQ(BoundBossHealth(), &boss->m_combat.m_health) << "bound again at 0.5 s";
    const std::vector<int32_t> expected = {B::kStateWaiting, B::kStateIntro, B::kStateAppear, B::kStateFightStart,
                                           B::kStateArenaSetUp, B::kStateIdle};
    // The whole path is compared, so an extra, missing or repeated state fails here even if the
    // boss still arrives at its idle state.
    EXPECT_EQ(trace.From(B::kStateWaiting), expected);
    SessionManager* session = SessionManager::Get();
    for (int32_t i : {0, 1, 2, 3}) EXPECT_EQ(SessionFields::BossTracker(*session, i), 1) << i;
    for (int32_t i : {5, 6}) EXPECT_EQ(SessionFields::BossTracker(*session, i), 0) << i;
    EXPECT_EQ(SessionFields::ProgressCheckpoint(*session), -2);
    // The value is kept on the spawn point, which outlives the boss. The tower's defeat writes 3
    // in the same place.
    EXPECT_FLOAT_EQ(node->m_objectValues[0], 2.0f) << "a retry skips the intro";
    EXPECT_EQ(session->m_pendingBossReward, uint32_t(MoneyValueOfObject(OBJECTTYPE_PLAGUE_OSTREL_BOSS, node)));
    // The lid over the room's left side: a ray up through its foot meets it, one right of it does not.
    const qzBox room = m_env->m_camera->GetOverrideBounds();
    const float left = room.m_centre.x - room.m_halfExtents.x, top = room.m_centre.y + room.m_halfExtents.y;
    // Casts a short ray upward from 9 to 10.5 above the room's top, where the lid's underside
    // lies. The lid is still there at 19 right of the room's left edge and gone at 19.5, so its
    // right end falls between the two.
    auto solidAbove = [&](float x) {
        return m_env->m_physicsWorld->RayCastAny(qzVec3(x, top + 9.0f, 0.0f), qzVec3(x, top + 10.5f, 0.0f), 0x1u);
    };
    EXPECT_TRUE(solidAbove(left - 15.0f));
    EXPECT_TRUE(solidAbove(left + 19.0f));
    EXPECT_FALSE(solidAbove(left + 19.5f));
}

TEST_F(PlagueOstrelBossTest, ItsDefeatFallsLiesDownAndEndsTheStage) {
    qzSpawnPoint* node = MakeKeyedPoint({});
    B* boss = Build(node);
    const enemy_fixture::StateTrace& trace = Trace(boss);
    // Health is emptied by hand and the defeat state requested, so no blow has to land. The trace
    // is taken before this, and so holds the defeat from its first state.
    boss->m_combat.m_health = 0.0f;
    boss->m_stateMachine.RequestState(B::kStateDefeated);
    // The limit is 20 s at 60 frames a second; if it runs out, the states reached so far are
    // printed to show where the defeat got stuck.
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateEnd; }, 60 * 20))
        << ::testing::PrintToString(trace.From(B::kStateDefeated));
    EXPECT_EQ(trace.From(B::kStateDefeated), (std::vector<int32_t>{B::kStateDefeated, B::kStateDown, B::kStateEnd}));
    // The boss doesn't end the stage itself but leaves a request on the environment.
    EXPECT_TRUE(m_env->m_bStageCompleteRequest);
}

TEST_F(PlagueOstrelBossTest, AtTheRoundTableItIsFlungAndLandsBackInItsSeatToTalk) {
    // The table comes before the boss, which finds its place there when it is built; the
    // assertions that follow need no frame.
    AddRoundTable();
    B* boss = Build();
    ASSERT_TRUE(boss->IsAtRoundTable());
    ASSERT_NE(boss->m_pTableAnim, nullptr);
    // The table's freeze let go of, as a boss's death flash does: the guest moves.
    s_enemyFreeze = 0;
    // The hero well to the right of where the fling lands it (the fling turns it left).
    AddBossPlayer(boss->GetPosition() + qzVec3(20.0f, 0.0f, 0.0f));
    const enemy_fixture::StateTrace& trace = Trace(boss);
    boss->m_stateMachine.RequestState(B::kStateFlingCue);
    // Two frames: one enters the cue, the next moves on to the fling, whose starting speed is read
    // before it fades.
    Frames(2);
    ASSERT_EQ(boss->GetState(), B::kStateFlung);
    EXPECT_TRUE(boss->m_pTableAnim->IsSequence("flung"));
    // The velocity is taken from the physics character, which is what carries the boss through the
    // air.
    const qzVec3 thrown = boss->m_pBody->AsCharacter()->GetVelocity();
    EXPECT_GT(thrown.y, 30.0f) << "thrown up";
    EXPECT_GT(thrown.x, 0.0f);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateSeated; }, 300));
    // The landing must appear between the fling and the seat, so the boss can't simply be put back
    // in its place.
    EXPECT_EQ(trace.From(B::kStateFlingCue),
              (std::vector<int32_t>{B::kStateFlingCue, B::kStateFlung, B::kStateLanding, B::kStateSeated}));
    EXPECT_TRUE(boss->m_pTableAnim->IsSequence("idleStanding"));
    EXPECT_FLOAT_EQ(boss->m_pTableAnim->m_localOffset.z, 1.8f);
    ASSERT_NE(boss->m_pTalk, nullptr);
    EXPECT_STREQ(boss->m_pTalk->GetOverrideKey(), "RoundTableNPC_PLQ");
    EXPECT_FLOAT_EQ(boss->m_pTalk->m_interactHalfWidth, 2.5f);
    Frames(2);
    // The fling left it turned to the left and the hero stands on the right, so this holds only if
    // the boss has turned round since sitting down.
    EXPECT_TRUE(boss->IsFacingRight()) << "seated, it faces the hero";
}

// A boss marked dead is deleted with its health: the bar lets go of it then, and only of its own.
TEST_F(PlagueOstrelBossTest, AKilledBossLetsGoOfItsBarButNotOfAnothers) {
    B* shown = Fighting();
    B* other = Build(nullptr, -20.0f);
    // The bar keeps the address of the health field and not a copy of the amount, so it must be
    // released before the boss that owns the field is deleted.
    PlayerHud()->SetBossHealth(&shown->m_combat.m_health);
    // The bar shows the first boss, so the death of the second must leave it bound, even after the
    // frames that delete the second.
    other->Kill();
    Frames(2);
    EXPECT_EQ(BoundBossHealth(), &shown->m_combat.m_health);
    shown->Kill();
    // No frame runs between the kill and this check: the bar is released by Kill itself, while the
    // health field still exists. The frames after it then delete the boss with nothing pointing at
    // it.
    EXPECT_EQ(BoundBossHealth(), nullptr);
    Frames(2);
}

// The tower's shadow, handed its fight by the enchantress, with a hero at its side.
class PlagueOstrelTowerTest : public PlagueOstrelBossTest {
protected:
    void SetUp() override {
        PlagueOstrelBossTest::SetUp();
        for (const auto& bank : fixture::EssenceBanks()) WriteBank(bank.first.c_str(), bank.second);
    }
    // Builds the boss in tower mode with the hero 8 to its left and leaves it waiting. The fight
    // starts when the test calls BeginTowerEncounter.
    B* Tower(qzSpawnPoint* node = nullptr) {
        B* boss = Build(node, 0.0f, B::kModeTower);
        m_hero = AddBossPlayer(qzVec3(-8.0f, kFloorTop + 1.0f, 0.0f));
        return boss;
    }
    // Set by Tower and owned by the level; it is null until then and points to the hero of the
    // latest call.
    boss_fixture::BossPlayer* m_hero = nullptr;
};

TEST_F(PlagueOstrelTowerTest, ThirtyFiveStillSecondsGiveUpTheSecretUnlessAHeroPresses) {
    for (const bool press : {false, true}) {
        SCOPED_TRACE(press ? "a press" : "still");
        LoadDialogue({"Enc_ShadowPlagueSecret_01"});
        B* boss = Tower();
        // Shows that time alone doesn't start the fight: the shadow is still waiting after these
        // frames.
        Frames(2);
        ASSERT_EQ(boss->GetState(), B::kStateWaiting) << "the shadow waits for the enchantress";
        boss->BeginTowerEncounter(true);
        const enemy_fixture::StateTrace& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 600));
        EXPECT_EQ(trace.From(B::kStateIntro), (std::vector<int32_t>{B::kStateIntro, B::kStateAppear, B::kStateFightStart,
                                                                    B::kStateArenaSetUp, B::kStateIdle}));
        EXPECT_TRUE(boss->m_bTowerActive);
        if (press) {
            // One press is enough to end the watch. The 40 s that follow are longer than the 35 s
            // a still hero would need, so the secret would have come if the press hadn't counted.
            Press({kPadA});
            Frames(60 * 40);
            EXPECT_FALSE(boss->m_bIdleWatch);
            // The whole trace is searched, since the boss could have entered the secret state and
            // left it again by now.
            EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), int32_t(B::kStateSecret)), 0);
            EXPECT_FALSE(boss->IsDead());
        } else {
            ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateSecret; }, 60 * 40));
            // The watch's time must have been served in full, so the secret can't have come from
            // another cause earlier on.
            EXPECT_GE(boss->m_idleWatchTime, B::kIdleWatchTime);
            EXPECT_TRUE(Talking()) << "the secret is told";
            EXPECT_FALSE(m_hero->InputOn());
            DialogueManager::Get().SkipToEnd();
            ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDefeated; }, 30));
            // Telling the secret costs the boss the fight: its health is emptied without a blow
            // and it goes through the same defeat state.
            EXPECT_EQ(boss->m_combat.m_health, 0.0f);
        }
        boss->Kill();
        Frames(1);
    }
}

// The fight's walls stand at the camera's bounds and sink with the camera: slowly at first, faster as the
// boss weakens, and at the field's pace once it has lived 8 s.
TEST_F(PlagueOstrelTowerTest, ItsWallsStandAtTheBoundsAndSinkWithTheCamera) {
    B* boss = Tower();
    Frames(1);
    boss->BeginTowerEncounter(true);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 600));
    for (qzPhysicsComponent* wall : boss->m_walls) ASSERT_NE(wall, nullptr);
    const qzGameCamera& camera = *m_env->m_camera;
    const qzBox bounds = camera.GetOverrideBounds();
    const float foot = bounds.m_centre.y - bounds.m_halfExtents.y;
    // Walls 0 and 1 are the left and right sides and stand outside the view's bounds; wall 2 is
    // the floor. Positions are centres, so 0.8 is added to reach the floor's top.
    EXPECT_LT(boss->m_walls[0]->GetPosition().x, bounds.m_centre.x - bounds.m_halfExtents.x);
    EXPECT_GT(boss->m_walls[1]->GetPosition().x, bounds.m_centre.x + bounds.m_halfExtents.x);
    EXPECT_NEAR(boss->m_walls[2]->GetPosition().y + 0.8f, foot - 0.5f, 0.01f) << "the floor's top 0.5 below the foot";
    // Hold the boss still so that only the descent moves anything.
    boss->m_stateMachine.RequestState(B::kStateDrink);
    boss->m_bIdleWatch = false;
    Frames(1);
    struct Case {
        const char* name;
        float life, ratio, speed;
    };
    // The sinking speed grows from 0.5 at full health to 0.75 at half. At 8.5 s the boss is past
    // the 8 s mark and the speed is 1.5 although its health is full, so age outweighs health
    // there.
    for (const Case& c : {Case{"fresh", 0.0f, 1.0f, 0.5f}, Case{"half health", 0.0f, 0.5f, 0.75f},
                          Case{"after 8 s, no depth", 8.5f, 1.0f, 1.5f}}) {
        SCOPED_TRACE(c.name);
        // Life time is set by hand in each case. Starting at 0 keeps the first two well short of 8
        // s during the half second measured, and 8.5 spares the third a long wait.
        boss->m_lifeTime = c.life;
        boss->m_combat.m_health = B::kHealth * c.ratio;
        // Drinking is requested anew for each case, so the state can't run out while the descent
        // is being measured.
        boss->m_stateMachine.RequestState(B::kStateDrink);
        const float cameraFrom = camera.GetOverrideBounds().m_centre.y;
        const float floorFrom = boss->m_walls[2]->GetPosition().y, wallFrom = boss->m_walls[0]->GetPosition().y;
        Frames(30);
        // Thirty frames are half a second at 60 a second, which gives 0.25, 0.375 and 0.75 units
        // for the three cases. Camera, floor and side wall must all sink by the same amount, or
        // the arena would drift out of the view.
        const float sunk = c.speed * 30.0f * enemy_fixture::kStep;
        EXPECT_NEAR(cameraFrom - camera.GetOverrideBounds().m_centre.y, sunk, 0.02f);
        EXPECT_NEAR(floorFrom - boss->m_walls[2]->GetPosition().y, sunk, 0.02f);
        EXPECT_NEAR(wallFrom - boss->m_walls[0]->GetPosition().y, sunk, 0.02f);
    }
}

TEST_F(PlagueOstrelTowerTest, ItsDefeatRaisesThePillarsRumblesAndLetsTheGiantOut) {
    qzSpawnPoint* node = MakeKeyedPoint({});
    B* boss = Tower(node);
    Frames(1);
    boss->BeginTowerEncounter(true);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 600));
    // Kept now for comparison with the giant's anchor, because the boss is gone by the time the
    // giant is checked.
    const float floorY = boss->m_arenaFloorY;
    const enemy_fixture::StateTrace& trace = Trace(boss);
    boss->m_combat.m_health = 0.0f;
    boss->m_stateMachine.RequestState(B::kStateDefeated);
    Frames(2);
    EXPECT_EQ(Alive<GigaPillar>(OBJECTTYPE_GIGA_PILLAR).size(), 9u) << "the row rises";
    EXPECT_FLOAT_EQ(node->m_objectValues[0], 3.0f) << "built again, it skips its intro";
    // Stunned, it gives up the nine essences it held, ringing the first and following it as it drifts.
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateRumble; }, 60 * 30));
    std::vector<PlagueEssence*> essences = Alive<PlagueEssence>(OBJECTTYPE_PLAGUE_ESSENCE);
    // Its own essence, drawn out at the defeat as every boss's, is not one of them.
    essences.erase(std::remove_if(essences.begin(), essences.end(),
                                  [](const PlagueEssence* e) { return e->m_sourceType == B::kObjectType; }),
                   essences.end());
    ASSERT_EQ(essences.size(), 9u);
    // The order counts: the essence in ring slot i must carry the i-th number.
    const uint32_t sources[] = {28, 79, 194, 49, 124, 122, 109, 129, 167};
    for (size_t i = 0; i < essences.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(essences[i]->m_sourceType, sources[i]);
        EXPECT_EQ(essences[i]->m_ringSlot, int32_t(i));
        EXPECT_FLOAT_EQ(essences[i]->m_slotCount, 9.0f);
        // The first essence has no leader and the other eight follow it, so moving the first moves
        // the whole ring.
        EXPECT_EQ(essences[i]->GetRingLeader(), i == 0 ? nullptr : essences[0]);
        EXPECT_LT(qzVec3Distance(essences[i]->GetPosition(), boss->GetPosition()), 4.0f) << "around the boss";
    }
    // The boss is freed once dead: it is followed through a weak reference.
    qzEntityRef ref;
    qzEntityRef::Set(&ref, boss);
    qzVec3 at;
    // The position is stored anew on each frame of the reveal, so the last one seen while the boss
    // lived is left for the comparison with the giant's spawn point. The wait ends when the boss
    // is dead or the reference has gone empty.
    ASSERT_TRUE(RunUntil([&] {
        const auto* live = static_cast<B*>(ref.Get());
        if (live && live->GetState() == B::kStateReveal) at = live->GetPosition();
        return !live || live->IsDead();
    }, 60 * 30)) << ::testing::PrintToString(trace.From(B::kStateDefeated));
    EXPECT_EQ(trace.From(B::kStateDefeated),
              (std::vector<int32_t>{B::kStateDefeated, B::kStateDown, B::kStateRumble, B::kStateReveal}));
    const std::vector<GigaPlagueBoss*> giants = Live<GigaPlagueBoss>();
    ASSERT_EQ(giants.size(), 1u);
    // The giant is there but still in its first state, so the boss brings it in without starting
    // its fight.
    EXPECT_EQ(giants[0]->GetState(), GigaPlagueBoss::kStateAppear) << "not started";
    EXPECT_NEAR(giants[0]->m_spawnPos.x, at.x, 0.01f);
    EXPECT_FLOAT_EQ(giants[0]->m_anchor.y, floorY);
    for (const PlagueEssence* left : Alive<PlagueEssence>(OBJECTTYPE_PLAGUE_ESSENCE)) {
        EXPECT_EQ(left->m_sourceType, B::kObjectType) << "the nine go with the reveal";
    }
}

// Knocked down in the tower, the boss has player 0 walk to the view's centre and stand there facing it.
TEST_F(PlagueOstrelTowerTest, ItsDefeatWalksTheFirstHeroToTheViewsCentreToFaceIt) {
    B* boss = Tower();
    Frames(1);
    boss->BeginTowerEncounter(true);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 600));
    boss->m_combat.m_health = 0.0f;
    boss->m_stateMachine.RequestState(B::kStateDefeated);
    Frames(2);
    // The goal is the view's centre, not the boss, so every distance below is measured from it.
    const float centre = m_env->m_camera->GetViewRect().m_centre.x;
    // Makes sure that the hero starts out of reach, since being within about 1.6 of the centre
    // counts as having arrived and no walk would be forced.
    ASSERT_LT(m_hero->GetPosition().x, centre - 1.6f);
    EXPECT_TRUE(m_hero->HasForced(Player::kForcedRight));
    EXPECT_FALSE(m_hero->HasForced(Player::kForcedLeft));
    // At 1.5 to the right of the centre the hero is just inside the stopping distance, and on the
    // side he would not have come from.
    m_hero->SetPosition(qzVec3(centre + 1.5f, m_hero->GetPosition().y, 0.0f));
    Frames(1);
    EXPECT_FALSE(m_hero->HasForced(Player::kForcedRight)) << "near enough, it stops";
    // Written as an equality, so it holds whichever side of him the boss fell on.
    EXPECT_EQ(m_hero->IsFacingLeft(), boss->GetPosition().x < m_hero->GetPosition().x) << "facing the boss";
    m_hero->SetPosition(qzVec3(centre + 5.0f, m_hero->GetPosition().y, 0.0f));
    Frames(1);
    EXPECT_TRUE(m_hero->HasForced(Player::kForcedLeft)) << "from the right it walks left";
}

// Only the tower's shadow is sent elsewhere by a jump into the ceiling.
TEST_F(PlagueOstrelTowerTest, AJumpIntoTheCeilingAsksForATeleportOnlyInTheTower) {
    for (const int32_t mode : {B::kModeTower, B::kModeStage}) {
        SCOPED_TRACE(mode);
        // The second solid is a ceiling with its underside at 6, low enough for the jump below to
        // reach.
        LoadLevel({}, {enemy_fixture::Solid(-60, -2, 60, kFloorTop), enemy_fixture::Solid(-60, 6, 60, 10)});
        B* boss = Build(nullptr, 0.0f, mode);
        boss->m_stateMachine.RequestState(B::kStateDrink);
        Frames(2);
        // Cleared after the boss has settled, so whatever is found later was raised by the jump
        // itself.
        boss->m_teleportRequest = false;
        boss->SetPosition(qzVec3(0.0f, kFloorTop + fixture::kPlagueBossHalfHeight + 0.05f, 0.0f));
        qzPhysicsCharacter* body = boss->m_pBody->AsCharacter();
        ASSERT_NE(body, nullptr);
        // At 30 a second with the acceleration cleared, the boss could rise 15 units in the 30
        // frames allowed, far more than it needs to reach the ceiling.
        body->SetVelocity(0.0f, 30.0f, 0.0f);
        body->SetAcceleration(qzVec3());
        bool touched = false;
        for (int i = 0; i < 30 && !touched; ++i) {
            Frames(1);
            // Stops at the first touch. The boss gets one more frame after the loop to answer it,
            // because the flag is set by physics and the request by the boss's own update.
            touched = (boss->m_pBody->m_touchingFlags & kTouching_Up) != 0;
        }
        ASSERT_TRUE(touched) << "the jump reached the ceiling";
        Frames(1);
        EXPECT_EQ(boss->m_teleportRequest, mode == B::kModeTower);
        boss->Kill();
        Frames(1);
    }
}

// The shadow appears in a black-out: the view goes black, back, black ... over growing steps, with one thunder clap.
TEST_F(PlagueOstrelTowerTest, ItAppearsInABlackOutThatFlickersOverGrowingStepsWithOneThunderClap) {
    B* boss = Tower();
    Frames(1);
    // The count of earlier plays is taken off at the end, so a clap heard before the encounter
    // doesn't matter.
    const int thunder = Plays(NamedSoundEvents::Id("EFFECT_THUNDER_CLAP"));
    boss->BeginTowerEncounter(true);
    std::vector<bool> covered;  // per frame of the appearance
    ASSERT_TRUE(RunUntil([&] {
        // The entry frame is left out, as the count of frames in the state is still zero then.
        if (boss->GetState() == B::kStateAppear && boss->m_stateMachine.m_framesInState > 0) {
            covered.push_back(boss->m_coverDraw->GetLastTriangleVertCount() > 0);
        }
        return boss->GetState() == B::kStateIdle;
    }, 600));
    // Runs of frames: on, off, on ... with steps of 0.025, 0.025, 0.0375, 0.0375, 0.05625, 0.05625, 0.084375 s.
    std::vector<int> runs;
    for (size_t i = 0; i < covered.size(); ++i) {
        // A new run starts at the first frame and at each change between covered and clear; the
        // last entry then grows with every frame. For example, on, off, off, on gives 1, 2, 1.
        if (i == 0 || covered[i] != covered[i - 1]) runs.push_back(0);
        ++runs.back();
    }
    // The appearance here is shorter than the whole flicker, which it ends.
    ASSERT_GE(runs.size(), 6u) << ::testing::PrintToString(covered);
    EXPECT_TRUE(covered.front()) << "black at once";
    // At 60 frames a second the growing steps cover 1, 2, 3, 3, 4 ... frames (the cover is drawn after the step).
    EXPECT_EQ(std::vector<int>(runs.begin(), runs.begin() + 5), (std::vector<int>{1, 2, 3, 3, 4}));
    EXPECT_EQ(Plays(NamedSoundEvents::Id("EFFECT_THUNDER_CLAP")) - thunder, 1);
}

// The shadow is black: in its appearance's black-out, and in the fight while the view flickers, white only while
// a hurt flash runs; its defeat takes the tint off and sets it against a black backdrop behind it, the lights black
// while the black-out covers the view and the tower's green between.
TEST_F(PlagueOstrelTowerTest, TheShadowIsBlackAgainstABlackBackdropWhenItGoesDown) {
    B* boss = Tower();
    Frames(1);
    auto tint = [&] {
        // Packs the four colour bytes with the first one lowest and alpha on top, the same layout
        // as the constants below.
        const uint8_t* c = boss->m_pAnim->m_sprite.m_colour;
        return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
    };
    constexpr uint32_t kBlack = 0xff000000u, kWhite = 0xffffffffu, kGreen = 0xff006400u;
    boss->BeginTowerEncounter(true);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateAppear; }, 120));
    Frames(1);
    EXPECT_EQ(tint(), kBlack) << "appearing";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateIdle; }, 600));
    // Half a second of flicker outlasts the two frames checked next, so the second check really
    // sees the flicker and the hurt flash at once, with the flash winning.
    boss->m_flicker.Start(0.5f);
    Frames(1);
    EXPECT_EQ(tint(), kBlack) << "flickering";
    boss->StartHurtFlash();
    Frames(1);
    EXPECT_EQ(tint(), kWhite) << "hurt while flickering";

    boss->m_combat.m_health = 0.0f;
    boss->m_stateMachine.RequestState(B::kStateDefeated);
    Frames(1);
    EXPECT_EQ(tint(), kWhite) << "the tint is off";
    ASSERT_EQ(boss->m_backdropDraw->GetRenderPass(), qzRenderPass::Get(qzRenderPass::kPass_World));
    const qzBox view = m_env->m_camera->GetViewRect();
    // Drawn means three things here: vertices were sent, the shape covers the view with 1.6 to
    // spare at the side, and its depth lies behind the boss. A count of zero returns early, before
    // the vertices are read.
    auto backdropDrawn = [&] {
        const qzShapeDraw& draw = *boss->m_backdropDraw;
        if (draw.GetLastTriangleVertCount() == 0) return false;
        // Over the whole view, behind the boss.
        const qzRenderObjectShape& shape = draw.GetShapeObject();
        // The corner is relative to the shape's own position, so its sideways distance is compared
        // with the view's half width, and its depth has the shape's added before it is set against
        // the boss's.
        const qzShapeVertex& corner = draw.GetTriangleVerts()[0];
        return std::fabs(shape.GetX() - view.m_centre.x) < 0.01f &&
               std::fabs(std::fabs(corner.x) - view.m_halfExtents.x - 1.6f) < 0.01f &&
               shape.GetZ() + corner.z < boss->GetPosition().z;
    };
    EXPECT_TRUE(backdropDrawn()) << "falling";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDown; }, 60 * 20));
    std::vector<uint32_t> lights;
    for (int frame = 0; frame < 30; ++frame) {
        Frames(1);
        ASSERT_TRUE(backdropDrawn()) << frame;
        const uint32_t light = ControllerLight::GetChannelColour(0);
        // Stores a colour only when it changes, so the list holds the order of the colours and not
        // how long each one lasted.
        if (lights.empty() || lights.back() != light) lights.push_back(light);
    }
    // Four black spells, each followed by green, and the list ends on green: the lights don't stay
    // dark once the black-out is over. Expected values go through the same filter as the lights,
    // so the test doesn't depend on what it does to a colour.
    EXPECT_EQ(lights, (std::vector<uint32_t>{ControllerLight::FilterColour(kBlack), ControllerLight::FilterColour(kGreen),
                                             ControllerLight::FilterColour(kBlack), ControllerLight::FilterColour(kGreen),
                                             ControllerLight::FilterColour(kBlack), ControllerLight::FilterColour(kGreen),
                                             ControllerLight::FilterColour(kBlack), ControllerLight::FilterColour(kGreen)}));
}

}  // namespace plague_ostrel_boss_test
