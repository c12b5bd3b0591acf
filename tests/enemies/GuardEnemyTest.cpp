/*
 * Follows a guard through its variants, entrance, hops, dash, hurt and death, and through the
 * rules that keep it out of the hall. Place loads a level with one guard on a wide floor and runs
 * its first frame; Rebuild makes a second guard from the same spawn point, which shows what the
 * point remembers. Tests request states or write fields, then step frames, since a requested state
 * starts on the next update. The game state, the museum counter and the save record are shared by
 * all guards, so they are set before a guard is built and the last two are reset afterwards.
 */
#include "enemies/GuardEnemy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "combat/AfterImage.h"
#include "combat/CombatShape.h"
#include "enemies/EnemyFixture.h"
#include "fixture/qzGuardBanks.h"
#include "game/ObjectFactory.h"
#include "objects/WaveSpawn.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace guard_enemy_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;
constexpr float kNodeY = 0.05f;  // the spawn position: the guard's feet, on the floor

class GuardEnemyTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kGuardEnemyBank, fixture::GuardEnemyBank());
    }
    // The counter and the record belong to singletons and would carry over into the next test,
    // where they decide whether a guard appears or enters.
    void TearDown() override {
        SessionManager::Get()->m_museumValue = 0;
        SaveManager::Get()->GetActiveRecord().uGhostRoomsCleared = 0;
        m_rebuilt.clear();  // before their stage goes
        EnemyFixture::TearDown();
    }
    // A guard of the type at (x, floor) on a wide floor (and the extra solids), built in its first frame.
    GuardEnemy* Place(uint16_t type, float x, Keys keys = {}, std::vector<fixture::LevelRectDesc> solids = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(type, x, kNodeY, std::move(keys));
        node.spawnKind = 3;
        // The floor's top is at y = 0 and it joins whatever solids the test passed in, so a test
        // needs to list just its extra walls.
        solids.push_back(enemy_fixture::Solid(-60, -2, 60, 0));
        m_rebuilt.clear();  // before their stage goes
        LoadLevel({node}, solids);
        Frames(1);
        std::vector<GuardEnemy*> guards = Objects<GuardEnemy>(type);
        return guards.empty() ? nullptr : guards[0];
    }
    // Built again by the factory for the same spawn point, as when its point comes back into view.
    GuardEnemy* Rebuild(qzSpawnPoint* point, uint16_t type) {
        qzEntity* made = ObjectFactory::Create(m_env.get(), point, type, point->GetSpawnPosition(), qzVec3(1, 1, 1), 0.0f, 0, 0);
        m_rebuilt.emplace_back(made);
        return static_cast<GuardEnemy*>(made);
    }
    static qzPhysicsCharacter* Body(GuardEnemy* guard) { return guard->m_pBody->AsCharacter(); }
    // The origin is at x = fromX and a height of 1, so a test picks the side the hit comes from.
    // By default the push is worked out from that position.
    static HitInfo Hit(float damage, float fromX, int32_t kind = 1, uint32_t flags = Enemy::kHitFlagPushFromPosition) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.attackKind = kind;
        hit.desc.flags = flags;
        hit.origin = qzVec3(fromX, 1.0f, 0.0f);
        return hit;
    }
    // Runs frames and collects every state the guard was in.
    std::set<int32_t> StatesOver(GuardEnemy* guard, int frames) {
        std::set<int32_t> seen;
        // States are sampled once after each frame, and the loop ends early when the guard is
        // dead.
        for (int i = 0; i < frames && !guard->IsDead(); ++i) {
            Frames(1);
            seen.insert(guard->GetState());
        }
        return seen;
    }

    // Owns the rebuilt guards, which belong to no entity tree. They are released before the stage
    // they were built on, both in Place and in TearDown.
    std::vector<std::unique_ptr<qzEntity>> m_rebuilt;
};

TEST_F(GuardEnemyTest, VariantTableAndTheNodesType) {
    ASSERT_EQ(std::size(GuardEnemy::kVariants), 3u);
    EXPECT_EQ(GuardEnemy::VariantRow(1).palette, 208);
    EXPECT_EQ(GuardEnemy::VariantRow(2).abilities, 7u);
    EXPECT_EQ(GuardEnemy::VariantRow(7).palette, 204) << "any other variant is the normal guard";
    struct Row {
        uint16_t type;
        Keys keys;
        int32_t variant;
        uint16_t palette;
        float health;
        bool afterImage;
    };
    // The node's "type" key wins over its object type: the same type is normal without a key and
    // gold with one, and a node of the third type becomes a normal guard through "normal".
    const Row rows[] = {
        {OBJECTTYPE_GUARD_ENEMY, {}, 0, 204, 2.0f, false},
        {OBJECTTYPE_GUARD_ENEMY, {{"type", "gold"}}, 2, 209, 5.0f, true},
        {OBJECTTYPE_GUARD_ENEMY_2, {{"type", "blue"}}, 1, 208, 3.0f, false},
        {OBJECTTYPE_GUARD_ENEMY_3, {{"type", "normal"}}, 0, 204, 2.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "type " << row.type);
        GuardEnemy* guard = Place(row.type, 0.0f, row.keys);
        ASSERT_NE(guard, nullptr);
        EXPECT_EQ(guard->m_variant, row.variant);
        EXPECT_EQ(guard->m_palette, row.palette);
        EXPECT_FLOAT_EQ(guard->m_combat.m_maxHealth, row.health);
        EXPECT_EQ(guard->m_pAfterImage != nullptr, row.afterImage);
        // Place has already run one frame, so a gold guard's 3 s are one step shorter here. The
        // other variants keep 0.
        EXPECT_FLOAT_EQ(guard->m_dashCountdown, row.afterImage ? 3.0f - enemy_fixture::kStep : 0.0f);
    }
}

TEST_F(GuardEnemyTest, ALowHealthGoldGuardDiesOfOneHitOfOne) {
    GuardEnemy* guard = Place(OBJECTTYPE_GUARD_ENEMY, 0.0f, {{"type", "gold"}, {"lowhealth", "1"}});
    ASSERT_NE(guard, nullptr);
    // The key lowers just the current health, to 1; the maximum stays at the gold guard's 5.
    EXPECT_FLOAT_EQ(guard->m_combat.m_maxHealth, 5.0f);
    EXPECT_FLOAT_EQ(guard->m_combat.m_health, 1.0f);
    HitInfo hit = Hit(1.0f, 3.0f);
    guard->m_combat.ReceiveHit(0, hit);
    Frames(1);
    EXPECT_EQ(guard->GetState(), Enemy::kStateDying);
    EXPECT_TRUE(guard->m_pAnim->IsSequence("death"));
    // A hurt guard is thrown up at 28. The speed here is read after a frame, and must still be
    // above that.
    EXPECT_GT(Body(guard)->m_velocity.y, 28.0f) << "thrown higher than a hurt guard";
}

TEST_F(GuardEnemyTest, AnEntranceFromBelowLandsOnItsSpawnPointOnceAndEnterOnceSkipsItAfterwards) {
    GuardEnemy* guard = Place(OBJECTTYPE_GUARD_ENEMY, 0.0f, {{"enter", "bottom"}, {"enterOnce", "1"}});
    ASSERT_NE(guard, nullptr);
    ASSERT_EQ(guard->GetState(), GuardEnemy::kStateWaitToEnter) << "no player yet";
    const qzVec3 target = guard->m_entranceTarget;
    // It waits 9.6 below its target, up to 2 to either side, and invisible. The target is copied
    // before the guard moves so that the landing can be compared with it.
    EXPECT_NEAR(guard->GetPosition().y, target.y - 9.6f, 1e-3f);
    EXPECT_LE(std::fabs(guard->GetPosition().x - target.x), 2.0f);
    EXPECT_FALSE(guard->m_pAnim->m_visible);
    enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(20.0f, 1.0f, 0.0f));
    // The input is switched off before any frame runs, so the guard does not see a hero with input
    // until the test allows it.
    hero->m_inputEnabled = 0;
    Frames(10);
    EXPECT_EQ(guard->GetState(), GuardEnemy::kStateWaitToEnter) << "waits while the first player has no input";
    hero->m_inputEnabled = 1;
    std::set<int32_t> seen;
    // Collects the states on the way up and stops once the guard is ready, or after 300 frames,
    // which is 5 s.
    for (int i = 0; i < 300 && guard->GetState() != GuardEnemy::kStateReady; ++i) {
        Frames(1);
        seen.insert(guard->GetState());
    }
    EXPECT_TRUE(seen.count(GuardEnemy::kStateEntranceLeap));
    EXPECT_TRUE(seen.count(GuardEnemy::kStateEntranceDescent));
    ASSERT_EQ(guard->GetState(), GuardEnemy::kStateReady);
    // It came up through the floor and stands where it was placed.
    EXPECT_NEAR(guard->GetPosition().x, target.x, 0.5f);
    EXPECT_NEAR(guard->GetPosition().y, target.y, 0.5f);
    EXPECT_TRUE(Body(guard)->IsGrounded());
    // The marker sits on the spawn point, not on the guard, and so outlives it. The rebuilt guard
    // below finds it there and skips the entrance.
    EXPECT_FLOAT_EQ(guard->m_spawnPoint->m_objectValues[1], GuardEnemy::kEnteredMarker);
    EXPECT_EQ(guard->m_pBody->GetCategoryBits(), 16u);

    GuardEnemy* again = Rebuild(guard->m_spawnPoint, OBJECTTYPE_GUARD_ENEMY);
    // This guard gets no frames, so an update of zero length is run by hand to bring its requested
    // state into force without any time passing.
    again->m_stateMachine.Update(0.0f);
    EXPECT_EQ(again->GetState(), GuardEnemy::kStateReady);
    EXPECT_NEAR(again->GetPosition().x, target.x, 1e-3f) << "at its place";
    EXPECT_NEAR(again->GetPosition().y, target.y, 1e-3f);
}

// A guard with a line waits hidden for its entrance. In the hall only the sprung trap (counter 1, or 5 on a later
// run) sends it in, and until then it leaves the heroes their input, which the trap needs to be reached; elsewhere
// it takes the input at once and comes in.
TEST_F(GuardEnemyTest, AGuardWithALineTakesTheInputOnlyOnceItGoes) {
    struct Row {
        int32_t state, museum;
        bool goes;
    };
    const Row rows[] = {{GAMESTATE_HALL_OF_CHAMPS, 0, false}, {GAMESTATE_HALL_OF_CHAMPS, 3, false},
                        {GAMESTATE_HALL_OF_CHAMPS, 4, false}, {GAMESTATE_HALL_OF_CHAMPS, 1, true},
                        {GAMESTATE_HALL_OF_CHAMPS, 5, true},  {GAMESTATE_ENEMY_GYM, 0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "state " << row.state << ", counter " << row.museum);
        // Both values are in place before the guard is built and stay the same for the 20 frames,
        // so each row tests one combination.
        qzWorldManager::s_currentState = row.state;
        SessionManager::Get()->m_museumValue = row.museum;
        GuardEnemy* guard = Place(OBJECTTYPE_GUARD_ENEMY, 0.0f, {{"enter", "top"}, {"dialogue", "HallOfChamps_02"}});
        ASSERT_NE(guard, nullptr);
        enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(20.0f, 1.0f, 0.0f));
        Frames(20);
        EXPECT_EQ(guard->GetState() != GuardEnemy::kStateWaitToEnter, row.goes);
        // One flag drives both checks: a guard that has left its wait must have taken the hero's
        // input, and one still waiting must have left it alone.
        EXPECT_EQ(hero->InputOn(), !row.goes) << "the input is the entrance's only once it goes";
    }
    SessionManager::Get()->m_museumValue = 0;
}

TEST_F(GuardEnemyTest, TheHallKeepsDefeatedGuardsAndThoseOfAnotherMuseumStageAway) {
    qzWorldManager::s_currentState = GAMESTATE_HALL_OF_CHAMPS;
    GuardEnemy* guard = Place(OBJECTTYPE_GUARD_ENEMY, 0.0f);
    ASSERT_NE(guard, nullptr);
    qzSpawnPoint* point = guard->m_spawnPoint;
    // A normal guard has 2 health, so damage of 5 kills it with one hit, and the defeat is written
    // to its spawn point.
    HitInfo lethal = Hit(5.0f, 3.0f);
    guard->m_combat.ReceiveHit(0, lethal);
    Frames(1);
    EXPECT_FLOAT_EQ(point->m_objectValues[1], 1.0f);
    EXPECT_TRUE(Rebuild(point, OBJECTTYPE_GUARD_ENEMY)->IsDead());
    point->m_objectValues[1] = 0.0f;
    EXPECT_FALSE(Rebuild(point, OBJECTTYPE_GUARD_ENEMY)->IsDead());
    // The point's value was set back to 0 above, so this guard stays away purely because of the
    // save record.
    SaveManager::Get()->GetActiveRecord().uGhostRoomsCleared = 0x1f;
    EXPECT_TRUE(Rebuild(point, OBJECTTYPE_GUARD_ENEMY)->IsDead()) << "none once the ghost hunt is done";
    SaveManager::Get()->GetActiveRecord().uGhostRoomsCleared = 0;

    struct Row {
        const char* appearOn;
        int32_t museum;
        bool hidden;
    };
    // "museumClear" hides the guard at 2 and shows it at 3, while "museumHauntedNoBigGhost" does
    // the reverse. A word the guard does not know hides nothing.
    const Row rows[] = {{"museumClear", 2, true},          {"museumClear", 3, false},
                        {"museumHauntedNoBigGhost", 2, false}, {"museumHauntedNoBigGhost", 3, true},
                        {"elsewhere", 0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.appearOn << " at " << row.museum);
        // Placed outside the hall, where the key means nothing, then built again in it.
        qzWorldManager::s_currentState = GAMESTATE_ENEMY_GYM;
        GuardEnemy* placed = Place(OBJECTTYPE_GUARD_ENEMY, 0.0f, {{"appearOn", row.appearOn}});
        ASSERT_NE(placed, nullptr);
        qzWorldManager::s_currentState = GAMESTATE_HALL_OF_CHAMPS;
        SessionManager::Get()->m_museumValue = row.museum;
        // The key is read from the spawn point, so it is enough to change the game state and the
        // counter and then build again.
        EXPECT_EQ(Rebuild(placed->m_spawnPoint, OBJECTTYPE_GUARD_ENEMY)->IsDead(), row.hidden);
        SessionManager::Get()->m_museumValue = 0;
    }
}

TEST_F(GuardEnemyTest, HopBackDodgesEverythingAndTheDashAndSlideBlock) {
    GuardEnemy* guard = Place(OBJECTTYPE_GUARD_ENEMY_3, 0.0f);
    ASSERT_NE(guard, nullptr);
    // An active hero is needed even though he is far off: with none, the guard would take all
    // players to be down and celebrate.
    AddPlayer(qzVec3(30.0f, 1.0f, 0.0f));
    const HitInfo hit = Hit(1.0f, 3.0f);
    guard->m_stateMachine.RequestState(GuardEnemy::kStateHopBack);
    Frames(1);
    ASSERT_EQ(guard->GetState(), GuardEnemy::kStateHopBack);
    // The two answers differ: 0 during the hop means the hit does nothing to it, and 2 during the
    // slide and the dash is a block.
    EXPECT_EQ(guard->GetHitResponse(hit), 0u);
    EXPECT_FALSE(guard->m_combat.m_pAttackShape->m_bActive) << "its touch does no harm";
    for (int32_t state : {GuardEnemy::kStateGlowSlide, GuardEnemy::kStateDash}) {
        guard->m_stateMachine.RequestState(state);
        Frames(1);
        ASSERT_EQ(guard->GetState(), state);
        EXPECT_EQ(guard->GetHitResponse(hit), 2u) << state;
    }
    // The attack shape is switched off for the hop, so it has to be on again in the states that
    // follow.
    EXPECT_TRUE(guard->m_combat.m_pAttackShape->m_bActive) << "back on once the hop ended";
}

TEST_F(GuardEnemyTest, ADamagingHitFromBehindTurnsItAndThrowsItAway) {
    GuardEnemy* guard = Place(OBJECTTYPE_GUARD_ENEMY_2, 0.0f);
    ASSERT_NE(guard, nullptr);
    AddPlayer(qzVec3(30.0f, 1.0f, 0.0f));
    Frames(5);
    // The hero is on the right and the hit will come from 2 to the left, so facing right puts it
    // behind the guard.
    guard->FaceRight();
    HitInfo hit = Hit(1.0f, guard->GetPosition().x - 2.0f);
    guard->m_combat.ReceiveHit(0, hit);
    // The turn and the throw happen inside ReceiveHit and are checked before a frame runs, while
    // gravity has not yet changed the speed. The change to the hurt state needs the next frame.
    EXPECT_TRUE(guard->IsFacingLeft()) << "toward the hit";
    EXPECT_FLOAT_EQ(Body(guard)->m_velocity.x, 14.0f) << "away from the hit";
    EXPECT_FLOAT_EQ(Body(guard)->m_velocity.y, 28.0f);
    Frames(1);
    EXPECT_EQ(guard->GetState(), GuardEnemy::kStateHurt);
}

TEST_F(GuardEnemyTest, JumpsByVariantAndOnlyTheGoldGuardDashesAfterThreeSecondsAndFiveBetween) {
    struct Row {
        uint16_t type;
        bool shortJump, highJump, dash;
    };
    // The first type makes short jumps, the second high ones, and the third does both and also
    // dashes. Both directions are checked, so a jump that a variant should not have fails the row
    // too.
    const Row rows[] = {{OBJECTTYPE_GUARD_ENEMY, true, false, false},
                        {OBJECTTYPE_GUARD_ENEMY_2, false, true, false},
                        {OBJECTTYPE_GUARD_ENEMY_3, true, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "type " << row.type);
        // Walled in, so that no hop or dash carries it off the floor.
        GuardEnemy* guard = Place(row.type, 0.0f, {}, {enemy_fixture::Solid(-22, 0, -20, 20), enemy_fixture::Solid(20, 0, 22, 20)});
        ASSERT_NE(guard, nullptr);
        AddPlayer(qzVec3(9.0f, 1.0f, 0.0f));
        std::set<int32_t> seen;
        std::vector<float> dashes;
        float time = 0.0f;
        // 1500 frames are 25 s, long enough for several jumps and, for the gold guard, more than
        // one dash.
        for (int i = 0; i < 60 * 25; ++i) {
            Frames(1);
            time += enemy_fixture::kStep;
            const int32_t state = guard->GetState();
            // The slide comes before each dash, so its first frame marks the start of one.
            // Checking the frame count keeps a slide that lasts many frames from being counted
            // again.
            if (state == GuardEnemy::kStateGlowSlide && guard->m_stateMachine.m_framesInState == 1) {
                dashes.push_back(time);
            }
            seen.insert(state);
        }
        EXPECT_EQ(seen.count(GuardEnemy::kStateShortJump) > 0, row.shortJump);
        EXPECT_EQ(seen.count(GuardEnemy::kStateHighJump) > 0, row.highJump);
        EXPECT_EQ(!dashes.empty(), row.dash);
        if (!dashes.empty()) {
            EXPECT_GE(dashes[0], 3.0f);
        }
        // The 5 s run from the end of the dash: 0.7 s of slide and 0.7 s of dash before them.
        for (size_t i = 1; i < dashes.size(); ++i) EXPECT_GE(dashes[i] - dashes[i - 1], 6.4f - 0.02f) << i;
    }
}

TEST_F(GuardEnemyTest, HopBacksAgainstAWallGoHigherThenTurnAndACloseHeroSendsItBackAtOnce) {
    // A wall just behind the guard (on its left) while it faces the hero on its right.
    GuardEnemy* guard = Place(OBJECTTYPE_GUARD_ENEMY, 0.0f, {}, {enemy_fixture::Solid(-3.0f, 0, -0.8f, 10)});
    ASSERT_NE(guard, nullptr);
    AddPlayer(qzVec3(20.0f, 1.0f, 0.0f));
    Frames(30);
    ASSERT_FALSE(guard->IsFacingLeft());
    // Clears what the guard may have picked up in the first 30 frames, so the next hop is an
    // ordinary one, at most 22 up.
    guard->m_dodgeMemory = GuardEnemy::kDodgeNone;
    guard->m_stateMachine.RequestState(GuardEnemy::kStateHopBack);
    Frames(1);
    EXPECT_LE(Body(guard)->m_velocity.y, 22.0f);
    while (guard->GetState() == GuardEnemy::kStateHopBack) Frames(1);
    // The memory climbs with each hop that lands against the wall: none, blocked, blocked twice.
    // The value is used by the next hop, which goes higher after one block and turns round after
    // two, then starts again from none.
    EXPECT_EQ(guard->m_dodgeMemory, GuardEnemy::kDodgeBlocked) << "it landed against the wall";
    EXPECT_FLOAT_EQ(guard->m_dodgeCooldown, 0.4f) << "and goes back to deciding";

    guard->m_stateMachine.RequestState(GuardEnemy::kStateHopBack);
    Frames(1);
    // The hop starts at 36, and the check is lower because a frame has already run.
    EXPECT_GT(Body(guard)->m_velocity.y, 30.0f) << "36 up after a blocked hop";
    EXPECT_FALSE(guard->IsFacingLeft());
    while (guard->GetState() == GuardEnemy::kStateHopBack) Frames(1);
    EXPECT_EQ(guard->m_dodgeMemory, GuardEnemy::kDodgeBlockedTwice);
    guard->m_stateMachine.RequestState(GuardEnemy::kStateHopBack);
    Frames(1);
    EXPECT_TRUE(guard->IsFacingLeft()) << "turned about on the next hop";
    EXPECT_EQ(guard->m_dodgeMemory, GuardEnemy::kDodgeNone);

    // A hero closer than 3.2 when it lands: the hop starts again at once.
    Frames(60);
    // Loading a new level leaves the wall out, so this hop lands freely. The earlier guard pointer
    // is not used from here on.
    GuardEnemy* fresh = Place(OBJECTTYPE_GUARD_ENEMY, 0.0f);
    enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(20.0f, 1.0f, 0.0f));
    Frames(30);
    fresh->m_stateMachine.RequestState(GuardEnemy::kStateHopBack);
    Frames(1);
    int entries = 0;
    for (int i = 0; i < 240 && entries == 0 && fresh->GetState() == GuardEnemy::kStateHopBack; ++i) {
        // The guard moves as it hops, so the hero is put back 2 to its right before each frame.
        // That keeps him under the 3.2 at whatever moment it lands.
        hero->SetPosition(fresh->GetPosition() + qzVec3(2.0f, 0.0f, 0.0f));
        Frames(1);
        // A fresh entry shows as the first frame counted in the state.
        if (fresh->GetState() == GuardEnemy::kStateHopBack && fresh->m_stateMachine.m_framesInState == 1) ++entries;
    }
    EXPECT_EQ(entries, 1) << "hopped back again on landing, without deciding first";
    EXPECT_EQ(fresh->GetState(), GuardEnemy::kStateHopBack);
}

TEST_F(GuardEnemyTest, TheGlowingSlideTakesItBackThenTheDashThrowsItForward) {
    GuardEnemy* guard = Place(OBJECTTYPE_GUARD_ENEMY_3, 0.0f);
    ASSERT_NE(guard, nullptr);
    AddPlayer(qzVec3(12.0f, 1.0f, 0.0f));
    Frames(20);
    guard->m_stateMachine.RequestState(GuardEnemy::kStateGlowSlide);
    Frames(1);
    ASSERT_EQ(guard->GetState(), GuardEnemy::kStateGlowSlide);
    // The start is taken from the guard's own record, as its position has already had a frame in
    // which to change.
    const float start = guard->m_slideStart.x;
    while (guard->GetState() == GuardEnemy::kStateGlowSlide) Frames(1);
    // The hero is on the right, so "back" is toward -x and the 1.2 is subtracted.
    EXPECT_NEAR(guard->GetPosition().x, start - 1.2f, 0.05f) << "1.2 back, away from the hero";
    EXPECT_GT(guard->m_pAnim->m_sprite.m_paletteRow, 0.0f) << "it glows";
    ASSERT_EQ(guard->GetState(), GuardEnemy::kStateDash);
    EXPECT_TRUE(guard->m_pAfterImage->m_enabled);
    const float dashFrom = guard->GetPosition().x;
    while (guard->GetState() == GuardEnemy::kStateDash) Frames(1);
    EXPECT_GT(guard->GetPosition().x, dashFrom + 5.0f);
    // The countdown restarts at 5 when the dash ends, not when it begins. The glow and the
    // after-image are switched off at the same point.
    EXPECT_FLOAT_EQ(guard->m_dashCountdown, 5.0f);
    EXPECT_FLOAT_EQ(guard->m_pAnim->m_sprite.m_paletteRow, 0.0f);
    EXPECT_FALSE(guard->m_pAfterImage->m_enabled);
}

TEST_F(GuardEnemyTest, AGuardOfAWaitingWaveSpawnStartsWithAHighJump) {
    GuardEnemy* guard = Place(OBJECTTYPE_GUARD_ENEMY, 0.0f);
    ASSERT_NE(guard, nullptr);
    const WaveSpawnDesc desc;
    // This spawner is on the stack and outside the entity tree, so it does nothing by itself; the
    // test writes the state that the guard will read.
    WaveSpawn spawn(m_env.get(), qzVec3(), &desc);
    for (const int32_t state : {int32_t(WaveSpawn::kState_Waiting), int32_t(WaveSpawn::kState_Done)}) {
        spawn.m_stateMachine.m_state = state;
        guard->m_pTracker = &spawn;
        // The guard had its first update in Place, before it had a tracker, so the call is
        // repeated by hand for both spawner states.
        guard->OnFirstUpdate();
        Frames(1);
        EXPECT_EQ(guard->GetState(), state == WaveSpawn::kState_Waiting ? GuardEnemy::kStateHighJump
                                                                          : GuardEnemy::kStateReady)
            << state;
    }
    // The spawner ends with this function while the guard lives until the level goes. Without this
    // line the guard would be left pointing at a destroyed object.
    guard->m_pTracker = nullptr;
}

TEST_F(GuardEnemyTest, ALandedTouchHoldsTheHopBackForASecond) {
    GuardEnemy* guard = Place(OBJECTTYPE_GUARD_ENEMY, 0.0f);
    ASSERT_NE(guard, nullptr);
    AddPlayer(qzVec3(2.0f, 1.0f, 0.0f));
    // Starts from 0, so the value of 1 that follows can come only from the landed touch.
    guard->m_dodgeCooldown = 0.0f;
    guard->OnAttackLanded(nullptr, 0);
    EXPECT_FLOAT_EQ(guard->m_dodgeCooldown, 1.0f);
    // The hero at 2 is near enough for a dodge both times. The first call is refused because the
    // cooldown is still running, and the second succeeds once it is back at 0.
    EXPECT_FALSE(guard->CheckDodge());
    guard->m_dodgeCooldown = 0.0f;
    EXPECT_TRUE(guard->CheckDodge()) << "the hero is within 4";
}

TEST_F(GuardEnemyTest, WithEveryPlayerDownItCelebratesButNeverInTheArmoryCinema) {
    GuardEnemy* guard = Place(OBJECTTYPE_GUARD_ENEMY, 0.0f);
    ASSERT_NE(guard, nullptr);
    Frames(90);  // no player is active: all are down
    EXPECT_EQ(guard->GetState(), GuardEnemy::kStateCelebrate);
    enemy_fixture::FixturePlayer* hero = AddPlayer(qzVec3(30.0f, 1.0f, 0.0f));
    Frames(60);
    EXPECT_EQ(guard->GetState(), GuardEnemy::kStateCelebrate) << "two seconds first";
    // 60 frames after the hero arrives are 1 s, and the guard still celebrates. 70 more make 130
    // frames, just over the two seconds it holds this state.
    Frames(70);
    EXPECT_NE(guard->GetState(), GuardEnemy::kStateCelebrate);
    (void)hero;

    // Set before Place, because the guard takes its walking speed of 2 from this state when it is
    // built.
    qzWorldManager::s_currentState = GAMESTATE_CINEMA_ENDING_ARMORY;
    GuardEnemy* actor = Place(OBJECTTYPE_GUARD_ENEMY, 0.0f);
    EXPECT_FLOAT_EQ(actor->m_walkSpeed, 2.0f);
    // No player is active here either, and 180 frames are twice the time after which the guard
    // above was celebrating.
    EXPECT_EQ(StatesOver(actor, 180).count(GuardEnemy::kStateCelebrate), 0u);
}

}  // namespace guard_enemy_test
