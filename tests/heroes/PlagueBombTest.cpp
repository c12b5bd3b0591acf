// The alchemist's composed bomb: its fuses, bounces and clinging states, and what its detonation leaves.
#include "heroes/PlagueBomb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "combat/AnimEffect.h"
#include "combat/BlastFixture.h"
#include "combat/CombatShape.h"
#include "combat/Projectile.h"
#include "fixture/qzPlagueEffectBanks.h"
#include "fixture/qzPlagueBankWriter.h"
#include "fixture/qzRelicBanks.h"
#include "fixture/qzTolvinBossBanks.h"
#include "bosses/TolvinOstrelBoss.h"
#include "heroes/ExplosionChain.h"
#include "heroes/PlagueOstrel.h"
#include "heroes/PlagueTracer.h"
#include "heroes/SmokeBombPoof.h"
#include "heroes/StickyFuseShield.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzWorldManager.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace plague_bomb_test {
using Parts = PlagueBomb::Parts;

class PlagueBombTest : public BlastFixture {
protected:
    // The base SetUp runs first because it provides m_folder and m_env. The banks written here
    // cover casings, smoke and sparkler for the whole suite. Tests that need a sticky fuse,
    // component or boss bank write it themselves before creating the entity.
    void SetUp() override {
        BlastFixture::SetUp();
        m_folder->Write(fixture::kBombCasesBank, fixture::WriteAnb(fixture::BombCasesRecipe()));
        m_folder->Write(fixture::kSmokeBubbleBank, fixture::WriteAnb(fixture::SmokeBubbleRecipe()));
        m_folder->Write(fixture::kFishingBombBank, fixture::WriteAnb(fixture::FishingBombRecipe()));
        m_folder->Write(fixture::kSparklerBank, fixture::WriteAnb(fixture::SparklerRecipe()));
        m_folder->Write(fixture::kSmokePoofBank, fixture::WriteAnb(fixture::SmokePoofRecipe()));
        m_folder->Write(fixture::kBombDropBank, fixture::WriteAnb(fixture::BombDropRecipe()));
        SessionManager::Get()->m_nameCodesActive = 1;
        // GetActiveRecord returns a reference to the live record, so this assignment takes a full
        // copy. The remote fuse test edits the live record, and TearDown puts the copy back.
        m_savedRecord = SaveManager::Get()->GetActiveRecord();
    }
    // The save and session managers are singletons that outlive a test, so edited equipment and
    // name codes would leak into the next one. They are put back before the base tears down.
    void TearDown() override {
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
        SessionManager::Get()->Reset();
        BlastFixture::TearDown();
    }
    // The parameters run position, velocity, fallback, while the constructor takes position,
    // fallback, velocity. The root entity holds the bomb and the caller gets a plain pointer, to
    // be used only while the bomb is still in the tree. A bomb is cleared early by setting
    // kEntityFlag_Dead and running one frame.
    PlagueBomb* Throw(const Parts& parts, const qzVec3& at = qzVec3(), const qzVec3& velocity = qzVec3(),
                      const qzVec3& fallback = qzVec3(0.0f, 8.0f, 0.0f)) {
        auto* bomb = new PlagueBomb(m_env.get(), at, fallback, velocity, parts, false, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), bomb);
        return bomb;
    }
    std::vector<PlagueBomb*> Bombs() const { return Children<PlagueBomb>(PlagueBomb::kObjectType); }
    std::vector<PlagueTracer*> Flames() const { return Children<PlagueTracer>(PlagueTracer::kObjectType); }
    // Frames until the first explosion shows, -1 past the limit.
    int FramesToBlast(int limit) {
        // A frame is run before the first look, so the smallest result is 1. An explosion left
        // from an earlier throw would also give 1, which is why callers that reuse the scene let
        // old blasts run out first.
        for (int frame = 1; frame <= limit; ++frame) {
            Run(1);
            if (!Explosions().empty()) return frame;
        }
        return -1;
    }
    // Holds the active save record as it was before the test; written in SetUp and copied back in
    // TearDown.
    SaveSlotRecord m_savedRecord;
};

// Each row throws one bomb and measures its fuse in frames: 0.8667 s is 52, 1.2 s is 72 and 0.56 s
// is 33.6, each within 1.5. The impact fuse is tried twice, first with nothing to hit and then
// above a floor.
TEST_F(PlagueBombTest, FusesBurnByCasingAndTheImpactFuseOnlyGoesOffOnContact) {
    struct Case {
        Parts parts;
        float seconds;  // 0: never on time
    } cases[] = {{{PlagueBomb::kCaseBounce, PlagueBomb::kFuseStandard, 0}, 0.8667f},
                 {{PlagueBomb::kCaseLob, PlagueBomb::kFuseLong, 0}, 1.2f},
                 {{PlagueBomb::kCaseDrop, PlagueBomb::kFuseQuick, 0}, 0.56f},
                 {{PlagueBomb::kCaseBounce, PlagueBomb::kFuseImpact, 0}, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The scene has no floor yet, so the impact fuse meets nothing and its row must reach the
        // limit of 100 frames without a blast.
        Throw(c.parts, qzVec3(), qzVec3(0.0f, 40.0f, 0.0f));
        const int frames = FramesToBlast(c.seconds > 0.0f ? 200 : 100);
        if (c.seconds > 0.0f) {
            EXPECT_NEAR(frames, c.seconds * 60.0f, 1.5f);
        } else {
            EXPECT_EQ(frames, -1);
        }
        // Sixty frames let the blast disappear, so the next row starts with no explosions. The
        // impact bomb has not gone off and must be removed by hand.
        Run(60);
        for (PlagueBomb* bomb : Bombs()) bomb->m_flags |= kEntityFlag_Dead;
        Run(1);
    }
    // The second vector holds half extents, so the top of this floor is at -2.5. A bomb reaching
    // 0.4 from its centre rests at -2.1, the height expected of the blast below. It must be added
    // after the loop, or the impact row would land.
    AddFloor(qzVec3(0.0f, -3.0f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseImpact, 0});
    const int frames = FramesToBlast(100);
    EXPECT_GT(frames, 10) << "on landing";
    EXPECT_NEAR(Explosions()[0]->GetPosition().y, -2.1f, 0.3f);
}

TEST_F(PlagueBombTest, TheFourthWallBounceExplodes) {
    // The walls' inner faces are at -2.0 and 2.0, and a bomb reaching 0.4 from its centre meets
    // them at about 1.6. The blast must therefore lie more than 1.4 from the middle.
    AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    AddFloor(qzVec3(-2.5f, 3.0f, 0.0f), qzVec3(0.5f, 4.0f, 1.0f));
    AddFloor(qzVec3(2.5f, 3.0f, 0.0f), qzVec3(0.5f, 4.0f, 1.0f));
    PlagueBomb* bomb = Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseStandard, 0}, qzVec3(0.0f, 1.0f, 0.0f),
                             qzVec3(20.0f, 5.0f, 0.0f));
    bomb->m_fuseTimer = 0.0f;  // walls alone
    int bounces = 0;
    // The loop stops at the first blast or after 900 frames. The counter is copied each frame
    // while the bomb is in the tree, so the last value seen is 3 and the fourth bounce shows only
    // as the explosion.
    for (int frame = 0; frame < 900 && Explosions().empty(); ++frame) {
        Run(1);
        if (!Bombs().empty()) bounces = bomb->m_wallBounces;  // removed the frame it goes off
    }
    ASSERT_EQ(Explosions().size(), 1u);
    EXPECT_EQ(bounces, 3) << "seen before the frame it went off";
    EXPECT_GT(std::fabs(Explosions()[0]->GetPosition().x), 1.4f) << "against a wall";
}

// Two limits are measured. A bomb that finds nothing burns 0.6 s of fuse and then waits 4.0 s, so
// 276 frames. One that homes on a player gives up after 3.0 s, so 180 frames.
TEST_F(PlagueBombTest, AStickyBombWaitsFourSecondsOnNothingAndAtMostThreeOnAPlayer) {
    Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseSticky, 0}, qzVec3(), qzVec3(0.0f, 5.0f, 0.0f));
    EXPECT_NEAR(FramesToBlast(400), (0.6f + 4.0f) * 60.0f, 2.0f) << "fuse, then 4.0 s stuck";
    Run(60);

    // A target that runs away faster than the bomb homes.
    auto* runner = new LevelObject("Runner", m_env.get(), nullptr, qzVec3(3.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), runner);
    PlagueBomb* bomb = Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseSticky, 0});
    // A zero timer switches the flight fuse off, so the time measured below belongs to the stuck
    // state alone.
    bomb->m_fuseTimer = 0.0f;
    Run(1);
    // The target is set before the state is requested, so the bomb already has a player to home on
    // when the state begins.
    qzEntityRef::Set(&bomb->m_stuckPlayer, runner);
    bomb->RequestState(PlagueBomb::kStateStuckToPlayer);
    int frames = -1;
    for (int frame = 1; frame <= 400 && frames < 0; ++frame) {
        // The runner is moved by writing its position, 40 units per second, before each frame. The
        // gap keeps growing, so the blast comes from the time limit and not from a catch.
        runner->m_transform.m_position.x += 40.0f * kStep;
        Run(1);
        if (!Explosions().empty()) frames = frame;
    }
    EXPECT_NEAR(frames, 3.0f * 60.0f, 2.0f);
}

// Waiting, the sticky bomb keeps two attack boxes and its sparkle starts over; stuck, one box, and its shield
// closes in.
TEST_F(PlagueBombTest, AStickyBombNarrowsItsAttackAndClosesItsShieldOnceStuck) {
    // The bank has to be in the folder before the bomb is constructed, since the shield is
    // expected right after the bomb joins the tree.
    m_folder->Write(fixture::kDemoStickyFuseBank, fixture::WriteAnb(fixture::StickyFuseBankRecipe()));
    auto* bomb = new PlagueBomb(m_env.get(), qzVec3(), qzVec3(0.0f, 8.0f, 0.0f), qzVec3(0.0f, 5.0f, 0.0f),
                                PlagueBomb::kCaseFloat, PlagueBomb::kFuseSticky, PlagueBomb::kPowderBlack, 0, 0);
    qzEntity::AddChild(m_env->GetRootEntity(), bomb);
    ASSERT_NE(bomb->m_pShield, nullptr);
    // The count starts at 3, a value neither state uses. Finding 2 and then 1 shows that each
    // state set its own count instead of keeping an old one.
    bomb->m_combat.SetAttackBoxCount(3);
    bomb->RequestState(PlagueBomb::kStateStickyWait);
    Run(1);
    ASSERT_EQ(bomb->GetState(), PlagueBomb::kStateStickyWait);
    EXPECT_EQ(bomb->m_combat.m_attackBoxCount, 2);
    EXPECT_EQ(bomb->m_pShield->m_bClosing, 0);
    // The anchor lies 5 units to the right and is set before the stuck state is requested. One
    // frame later the bomb must still be in that state with its shield closing.
    bomb->m_anchor = bomb->GetPosition() + qzVec3(5.0f, 0.0f, 0.0f);
    bomb->RequestState(PlagueBomb::kStateStuck);
    Run(1);
    ASSERT_EQ(bomb->GetState(), PlagueBomb::kStateStuck);
    EXPECT_EQ(bomb->m_combat.m_attackBoxCount, 1);
    EXPECT_EQ(bomb->m_pShield->m_bClosing, 1);
}

TEST_F(PlagueBombTest, ARestingRemoteBombVanishesOnceItsFuseIsNoLongerEquipped) {
    AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    // This is a reference into the live record, so the assignment further down changes what the
    // player has equipped while the bomb lies on the floor.
    uint32_t& fuse = SaveManager::Get()->GetActiveRecord().rPlayerEquipment[PlagueBomb::kFuseEquipmentWord];
    fuse = PlagueBomb::kRemoteFuseItem;
    PlagueBomb* bomb = Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseRemote, 0});
    // The bomb starts just above the floor, whose top is at -0.5, and has 60 frames to settle and
    // reach the armed state. Both asserts must hold first, or its later disappearance would prove
    // nothing.
    Run(60);
    ASSERT_EQ(bomb->GetState(), PlagueBomb::kStateRemoteArmed);
    ASSERT_EQ(Bombs().size(), 1u);
    // The word now differs from kRemoteFuseItem. Within two frames the bomb must be gone, and the
    // missing explosion tells removal from detonation.
    fuse = 76;
    Run(2);
    EXPECT_TRUE(Bombs().empty());
    EXPECT_TRUE(Explosions().empty()) << "gone without a blast";
}

// OnKilled is called directly with a blow of kind 5 pointing left, and no source is set. The blast
// must then be that of black powder, although the bomb was built with tracer powder.
TEST_F(PlagueBombTest, ADeflectedTracerBombGoesOffAsBlackPowderThatHurtsPlayersNotEnemies) {
    AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    PlagueBomb* bomb = Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseLong, PlagueBomb::kPowderTracer},
                             qzVec3(0.0f, 2.0f, 0.0f));
    Run(1);
    HitInfo hit;
    hit.desc.attackKind = 5;
    hit.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
    bomb->OnKilled(hit);
    EXPECT_FLOAT_EQ(bomb->m_pBody->m_velocity.x, -15.0f);
    ASSERT_GT(FramesToBlast(120), 0);
    const std::vector<Explosion*> blasts = Explosions();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0]->m_kind, 7);
    // Bit 0 of the attack mask stands for players and bit 1 for enemies, so the deflected blast
    // has swapped sides.
    EXPECT_TRUE(blasts[0]->m_combat.GetAttackMask() & 1u) << "players";
    EXPECT_FALSE(blasts[0]->m_combat.GetAttackMask() & 2u) << "not enemies";
    // Tracer powder lays flames along a surface when it goes off. None here, with a floor below,
    // shows that the powder itself was changed and not just the look of the blast.
    EXPECT_TRUE(Flames().empty());
}

// Who struck the bomb down: a polar snowball never does, the armoured boss lobs a fast bomb back gently (not in
// the end tower's duel), and a stomper, a rolling death or a thrown scythe sets it off.
TEST_F(PlagueBombTest, TheAttackerDecidesHowAStruckBombGoes) {
    // launchX separates the boss rows. At 25 the bomb returns at -7.5, which is -0.3 times its
    // speed, while at 15 it gets the ordinary -15 and 10. The plain blow also launches at 25 and
    // still gives -15, so speed matters only together with the boss.
    struct Case {
        const char* name;
        uint32_t attacker;
        int32_t attackKind;
        float launchX;
        int32_t gameState;
        uint32_t response;
        float vx, vy;  // after the strike; vy NAN: the old vertical speed times -0.9
        bool detonates;
    } cases[] = {
        {"a snowball", OBJECTTYPE_POLAR_SNOWBALL, 5, 10.0f, 0, 0, 0.0f, 0.0f, false},
        {"a deflecting blow", 0, 5, 25.0f, 0, kHitDamage, -15.0f, 10.0f, false},
        {"the armoured boss, a fast bomb", OBJECTTYPE_TOLVIN_OSTREL_BOSS, 5, 25.0f, 0, kHitDamage, -7.5f, NAN, false},
        {"the armoured boss, a slow bomb", OBJECTTYPE_TOLVIN_OSTREL_BOSS, 5, 15.0f, 0, kHitDamage, -15.0f, 10.0f,
         false},
        {"the armoured boss in the duel", OBJECTTYPE_TOLVIN_OSTREL_BOSS, 5, 25.0f, GAMESTATE_TOWER_OF_END_3,
         kHitDamage, -15.0f, 10.0f, false},
        {"a stomper", OBJECTTYPE_FLYING_STOMPER, 0, 10.0f, 0, kHitDamage, 0.0f, 0.0f, true},
        {"a rolling death", OBJECTTYPE_ROLLING_DEATH, 0, 10.0f, 0, kHitDamage, 0.0f, 0.0f, true},
        {"a thrown scythe", OBJECTTYPE_VOROZER_OSTREL_SCYTHE, 0, 10.0f, 0, kHitDamage, 0.0f, 0.0f, true},
    };
    // The current game state is a static that the rows overwrite. The loop uses EXPECT, which does
    // not return early, so the restore at the end is reached. An ASSERT inside the loop could skip
    // it.
    const int32_t savedState = qzWorldManager::s_currentState;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qzWorldManager::s_currentState = c.gameState;
        PlagueBomb* bomb = Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseLong, PlagueBomb::kPowderBlack},
                                 qzVec3(0.0f, 6.0f, 0.0f), qzVec3(c.launchX, 4.0f, 0.0f));
        Run(1);
        // The attacker lives on the stack and is never added to the tree. The rows set nothing on
        // it but its object type, and it stays alive through both calls that receive the hit.
        qzEntity attacker(m_env.get(), nullptr);
        attacker.m_objectType = c.attacker;
        HitInfo hit;
        hit.desc.attackKind = c.attackKind;
        hit.desc.direction = qzVec3(-1.0f, 0.0f, 0.0f);
        hit.desc.source = c.attacker ? &attacker : nullptr;
        EXPECT_EQ(bomb->GetHitResponse(hit), c.response);
        // A response of 0 means the bomb ignores the hit, so OnKilled is not called and the bomb
        // must fly on. The snowball row takes this path.
        if (c.response) {
            // The vertical speed is read just before the strike because a frame has already passed
            // since launch and it need not still be 4. The NAN row compares the result with -0.9
            // times this value.
            const float vy = bomb->m_pBody->m_velocity.y;
            bomb->OnKilled(hit);
            // Only blows of kind 5 throw the bomb back. For the other struck rows the zero speeds
            // in the table are fillers and are not compared.
            if (c.attackKind == 5) {
                EXPECT_FLOAT_EQ(bomb->m_pBody->m_velocity.x, c.vx);
                EXPECT_FLOAT_EQ(bomb->m_pBody->m_velocity.y, std::isnan(c.vy) ? -0.9f * vy : c.vy);
            }
            // A requested state is taken up in the following update, so one frame must pass before
            // the state is read. The comparison works both ways: a row marked false fails if the
            // bomb detonates.
            Run(1);
            EXPECT_EQ(bomb->GetState() == PlagueBomb::kStateDetonating, c.detonates);
        }
        bomb->m_flags |= kEntityFlag_Dead;
        Run(1);
    }
    qzWorldManager::s_currentState = savedState;
}

// A landed hit sets off a bomb in any state but the sticky wait, unless its powder is the sparkler: a deflected
// bomb striking a hero, a fish bomb walking or hopping into an enemy.
TEST_F(PlagueBombTest, ALandedHitSetsOffADeflectedBombAndAWalkingFishBomb) {
    struct Case {
        const char* name;
        bool fish;
        int32_t powder, state;
        bool detonates;
    } cases[] = {
        {"deflected", false, PlagueBomb::kPowderBlack, PlagueBomb::kStateDeflected, true},
        {"deflected sparkler", false, PlagueBomb::kPowderSparkler, PlagueBomb::kStateDeflected, false},
        {"fish walking", true, PlagueBomb::kPowderBlack, PlagueBomb::kStateFishWalk, true},
        {"fish hopping", true, PlagueBomb::kPowderBlack, PlagueBomb::kStateFishHop, true},
    };
    // The floor gives the walking fish bomb ground to stand on, so it neither falls nor meets a
    // ledge. The other bombs start 6 units up and stay clear of it for the few frames used.
    AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(100.0f, 0.5f, 1.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlagueBomb* bomb = c.fish ? new PlagueBomb(m_env.get(), qzVec3(0.0f, 1.0f, 0.0f), qzVec3(), qzVec3(),
                                                   PlagueBomb::kKindFish, 0)
                                  : Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseLong, c.powder},
                                          qzVec3(0.0f, 6.0f, 0.0f), qzVec3(10.0f, 4.0f, 0.0f));
        // Throw has already added its bomb to the tree, so only the fish bomb, built by its own
        // constructor, is added here.
        if (c.fish) qzEntity::AddChild(m_env->GetRootEntity(), bomb);
        // The state is forced and then asserted, so the landed hit is known to arrive in the state
        // named by the row. Otherwise a pass could come from ordinary flight.
        bomb->RequestState(c.state);
        Run(1);
        ASSERT_EQ(bomb->GetState(), c.state);
        bomb->OnAttackLanded(nullptr, 0);
        Run(1);
        // Either sign of going off counts: the bomb is in the detonating state, or it has already
        // left the tree. The sparkler row must show neither.
        EXPECT_EQ(bomb->GetState() == PlagueBomb::kStateDetonating || Bombs().empty(), c.detonates);
        for (PlagueBomb* left : Bombs()) left->m_flags |= kEntityFlag_Dead;
        Run(60);
    }
}

// The orbit casing circles its thrower at 3.2 and follows it as it moves; once the thrower is gone it stays put.
TEST_F(PlagueBombTest, AnOrbitBombCirclesItsThrowerWhereverItGoes) {
    auto* thrower = new LevelObject("Thrower", m_env.get(), nullptr, qzVec3());
    qzEntity::AddChild(m_env->GetRootEntity(), thrower);
    PlagueBomb* bomb = Throw({PlagueBomb::kCaseOrbit, PlagueBomb::kFuseLong, PlagueBomb::kPowderBlack});
    // Throw takes no thrower, so the owner is set on the finished bomb before the first frame
    // runs.
    qzEntityRef::Set(&bomb->m_owner, thrower);
    bomb->m_orbitDirection = 1.0f;
    Run(10);
    const qzVec3 first = bomb->GetPosition();
    EXPECT_NEAR(qzVec3Length(first), PlagueBomb::kOrbitRadius, 0.01f);
    EXPECT_LT(first.x, -1.0f) << "counter-clockwise from straight above";
    // The thrower jumps to a new place in one step. Ten frames later the distance is measured from
    // there, so a bomb still circling the old centre would fail.
    thrower->SetPosition(qzVec3(5.0f, 2.0f, 0.0f));
    Run(10);
    EXPECT_NEAR(qzVec3Length(bomb->GetPosition() - thrower->GetPosition()), PlagueBomb::kOrbitRadius, 0.01f);
    // Twenty frames have run by now, a third of a second at kOrbitTurnRate. The angle must have
    // kept growing through the jump instead of starting over.
    EXPECT_NEAR(bomb->m_orbitAngle, 20.0f / 60.0f * PlagueBomb::kOrbitTurnRate, 0.15f);
    thrower->m_flags |= kEntityFlag_Dead;
    // One frame passes so that the bomb notices its thrower is gone. The position taken after it
    // is the one it must hold for five more frames, without going off.
    Run(1);
    const qzVec3 left = bomb->GetPosition();
    Run(5);
    EXPECT_NEAR(bomb->GetPosition().x, left.x, 0.01f);
    EXPECT_TRUE(Explosions().empty());
}

// The wire casing runs out, is hauled back and is caught by its thrower before its fuse burns down.
TEST_F(PlagueBombTest, AWireBombRunsOutAndIsCaughtOnItsWayBack) {
    auto* thrower = new LevelObject("Thrower", m_env.get(), nullptr, qzVec3());
    qzEntity::AddChild(m_env->GetRootEntity(), thrower);
    PlagueBomb* bomb = Throw({PlagueBomb::kCaseWire, PlagueBomb::kFuseLong, PlagueBomb::kPowderBlack},
                             qzVec3(0.5f, 0.0f, 0.0f), qzVec3(PlagueBomb::kWireMaxSpeed, 0.0f, 0.0f));
    qzEntityRef::Set(&bomb->m_owner, thrower);
    float farthest = 0.0f;
    int frames = 0;
    // The position is read before the frame is run, while the loop condition has just confirmed
    // that the bomb is in the tree. The loop ends when the bomb is caught or after 200 frames.
    for (; frames < 200 && !Bombs().empty(); ++frames) {
        farthest = std::max(farthest, bomb->GetPosition().x);
        Run(1);
    }
    ASSERT_TRUE(Bombs().empty());
    EXPECT_LT(frames, 3.0f * 60.0f) << "before the fuse";
    // The reach is a band, not an exact value: the wire must let the bomb past 6 units and turn it
    // before 9.
    EXPECT_GT(farthest, 6.0f);
    EXPECT_LT(farthest, 9.0f);
    EXPECT_TRUE(Explosions().empty()) << "caught, not blown";
}

// While the armoured boss is about, every bomb but the smoke bubble meets only the plain level, even the orbit.
TEST_F(PlagueBombTest, TheArmouredBossNarrowsWhatABombCollidesWith) {
    struct Case {
        Parts parts;
        uint32_t alone, withBoss;
    } cases[] = {{{PlagueBomb::kCaseBounce, PlagueBomb::kFuseLong, 0}, PlagueBomb::kWorldMask, 1u},
                 {{PlagueBomb::kCaseOrbit, PlagueBomb::kFuseLong, 0}, 0u, 1u},
                 {{PlagueBomb::kCaseWire, PlagueBomb::kFuseImpact, 0}, PlagueBomb::kWorldMask, 1u}};
    // The mask is read straight after the throw without running a frame, so it must be settled by
    // the time the bomb has joined the tree. The boss therefore has to exist before the second
    // round of throws.
    auto mask = [](PlagueBomb* bomb) { return bomb->m_pBody->GetMaskBits(); };
    for (const Case& c : cases) EXPECT_EQ(mask(Throw(c.parts)), c.alone) << c.parts.casing;
    for (const auto& bank : fixture::TolvinBossBanks()) m_folder->Write(bank.first, fixture::WriteAnb(bank.second));
    auto* boss = new TolvinOstrelBoss(m_env.get(), nullptr, qzVec3(40.0f, 0.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), boss);
    for (const Case& c : cases) EXPECT_EQ(mask(Throw(c.parts)), c.withBoss) << c.parts.casing;
    auto* bubble = new PlagueBomb(m_env.get(), qzVec3(), qzVec3(), qzVec3(), PlagueBomb::kKindSmoke, 0);
    qzEntity::AddChild(m_env->GetRootEntity(), bubble);
    EXPECT_EQ(mask(bubble), 0u);
}

// The row burst: three small blasts 1.6 apart, 0.8 below the point, striking a target once between them.
TEST_F(PlagueBombTest, TheRowBurstLaysThreeBlastsThatShareOneStrike) {
    // From the point (1, 2) the blasts are due at x -0.6, 1.0 and 2.6, which is 1 minus and plus
    // 1.6, and at y 1.2, which is 2 minus 0.8.
    PlagueOstrel::SpawnSpecialBombBurst(2, qzVec3(1.0f, 2.0f, 0.0f), m_env.get(), 1.0f, 0.0f, 0.0f, 0);
    const std::vector<Explosion*> blasts = Explosions();
    ASSERT_EQ(blasts.size(), 3u);
    std::set<float> xs;
    for (Explosion* blast : blasts) {
        EXPECT_EQ(blast->m_kind, 3);
        EXPECT_NEAR(blast->GetPosition().y, 1.2f, 1e-4f);
        // A shared attack id is what ties the three blasts into one strike.
        EXPECT_EQ(blast->m_combat.GetAttackHitInfo().attackId, blasts[0]->m_combat.GetAttackHitInfo().attackId);
        // Rounding to tenths removes float error, so the set can be compared exactly. A set also
        // ignores the order of the blasts, and two at the same place would leave it one short.
        xs.insert(std::round(blast->GetPosition().x * 10.0f) / 10.0f);
    }
    EXPECT_EQ(xs, (std::set<float>{-0.6f, 1.0f, 2.6f}));
}

// A component bomb that flies, or lies stuck, inside a chain's open window is taken in: the chain grows a stage
// and no second chain starts.
TEST_F(PlagueBombTest, AComponentBombInsideAChainsWindowIsTakenIn) {
    m_folder->Write(fixture::kDemoComponentBank, fixture::WriteAnb(fixture::ComponentBankRecipe()));
    const Parts flying{PlagueBomb::kCaseBounce, PlagueBomb::kFuseLong, PlagueBomb::kPowderComponent};
    const Parts stuck{PlagueBomb::kCaseBounce, PlagueBomb::kFuseSticky, PlagueBomb::kPowderComponent};
    for (const Parts& parts : {flying, stuck}) {
        SCOPED_TRACE(parts.fuse);
        auto* chain = new ExplosionChain(m_env.get(), qzVec3(0.5f, 6.0f, 0.0f), 0);
        qzEntity::AddChild(m_env->GetRootEntity(), chain);
        // The window counts as open once the chain's animation has the "chain" property. It gets
        // up to four frames to appear, and the assert stops the test if it does not.
        for (int i = 0; i < 4 && !chain->m_pAnim->HasProperty("chain"); ++i) Run(1);
        ASSERT_TRUE(chain->m_pAnim->HasProperty("chain"));
        PlagueBomb* bomb = Throw(parts, qzVec3(0.0f, 6.0f, 0.0f));
        // With the fuse off, the bomb cannot go off on time during the next two frames, so its
        // disappearance is the chain's doing. The chain stands only half a unit away.
        bomb->m_fuseTimer = 0.0f;
        if (parts.fuse == PlagueBomb::kFuseSticky) bomb->RequestState(PlagueBomb::kStateStickyWait);
        Run(2);
        EXPECT_TRUE(Bombs().empty());
        EXPECT_EQ(chain->m_stage, 2);
        EXPECT_EQ(Children<ExplosionChain>(ExplosionChain::kObjectType).size(), 1u);
        // The chain needs time to play out. If it were still in the tree, the next row would count
        // two chains.
        Run(120);
    }
}

// Four bosses knock a bomb that lands on them back, away from them; any other victim sets it off.
TEST_F(PlagueBombTest, FourBossesKnockALandedBombBackAwayFromThem) {
    // The boss stands 2 units to one side, and the bomb must leave the other way: -20 with the
    // boss on the right, 20 with it on the left. The last two rows show that both conditions are
    // needed, a deflecting response and one of the four bosses.
    struct Case {
        const char* name;
        uint32_t victim;
        uint32_t response;
        float bossX;
        float vx;  // 0: it detonates instead
        bool hurtsPlayers;
    } cases[] = {
        {"the propeller boss", OBJECTTYPE_PROPELLER_OSTREL_BOSS, PlagueBomb::kResponseDeflects, 2.0f, -20.0f, true},
        {"the bolt boss, blocked", OBJECTTYPE_BOLT_BOSS, PlagueBomb::kResponseDeflectsBlocked, 2.0f, -20.0f, true},
        {"the wizard boss, on its left", OBJECTTYPE_ZUBAZ_BOSS, PlagueBomb::kResponseDeflects | kHitDamage, -2.0f,
         20.0f, true},
        {"the giant enchantress", OBJECTTYPE_GIGA_ENCHANTRESS_BOSS, PlagueBomb::kResponseDeflects, 2.0f, -10.0f,
         false},
        {"a boss that took the hit", OBJECTTYPE_BOLT_BOSS, kHitDamage, 2.0f, 0.0f, false},
        {"another boss", OBJECTTYPE_TOLVIN_OSTREL_BOSS, PlagueBomb::kResponseDeflects, 2.0f, 0.0f, false},
    };
    // CombatCore needs a listener, and this one overrides nothing because the test passes the core
    // only as the struck party.
    struct Quiet : CombatListener {
    } quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlagueBomb* bomb = Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseLong, PlagueBomb::kPowderBlack},
                                 qzVec3(0.0f, 6.0f, 0.0f), qzVec3(10.0f, 4.0f, 0.0f));
        Run(1);
        LevelObject boss("Boss", m_env.get(), nullptr, qzVec3(c.bossX, 6.0f, 0.0f));
        boss.m_objectType = c.victim;
        CombatCore core(&quiet);
        // The bomb gets just the core and the response, so this pointer is how it reaches the type
        // and position of its victim.
        core.m_pHitSource = &boss;
        bomb->OnAttackLanded(&core, c.response);
        Run(1);
        if (c.vx != 0.0f) {
            EXPECT_EQ(bomb->GetState(), PlagueBomb::kStateDeflected);
            EXPECT_FLOAT_EQ(bomb->m_pBody->m_velocity.x, c.vx);
            EXPECT_EQ(bomb->m_combat.GetAttackMask() & 1u, c.hurtsPlayers ? 1u : 0u);
        } else {
            EXPECT_EQ(bomb->GetState(), PlagueBomb::kStateDetonating);
        }
        bomb->m_flags |= kEntityFlag_Dead;
        Run(1);
    }
}

// The float casing rises until it touches something: its bubble bursts there, once, not again when the bomb then
// drops to the floor.
TEST_F(PlagueBombTest, AFloatBombsBubbleBurstsOnItsFirstContactOnly) {
    // The ceiling's underside is at 2.5 and the floor's top at -0.5. The bomb starts between them
    // at 1 and has to rise to touch anything.
    AddFloor(qzVec3(0.0f, 3.0f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    PlagueBomb* bomb = Throw({PlagueBomb::kCaseFloat, PlagueBomb::kFuseLong, PlagueBomb::kPowderBlack},
                             qzVec3(0.0f, 1.0f, 0.0f), qzVec3(2.0f, 0.0f, 0.0f), qzVec3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(bomb->m_pAnim->IsSequence("float"));
    // Counts the burst effects alive under the root at this moment. A burst that has finished
    // drops out of the count, so the later check allows 0 or 1 but never 2.
    const auto bursts = [&] {
        int count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* effect = dynamic_cast<AnimEffect*>(child);
            count += effect && !child->IsDead() && effect->m_pAnim && effect->m_pAnim->IsSequence("bubble_burst");
        });
        return count;
    };
    for (int frame = 0; frame < 90 && bursts() == 0; ++frame) Run(1);
    ASSERT_EQ(bursts(), 1);
    EXPECT_TRUE(bomb->m_pAnim->IsSequence("float_popped"));
    EXPECT_GT(bomb->GetPosition().y, 1.5f) << "at the ceiling";
    bool landed = false;
    for (int frame = 0; frame < 40 && !landed; ++frame) {
        Run(1);
        // Bit 0 of the touching flags serves here as the sign of floor contact. The loop runs up
        // to the landing itself, the moment a second burst would appear.
        landed = (bomb->m_pBody->m_touchingFlags & 1u) != 0;
        EXPECT_LE(bursts(), 1) << "one burst only, frame " << frame;
    }
    EXPECT_TRUE(landed);
}

TEST_F(PlagueBombTest, TracerFlamesRunBothWaysAlongTheSurfaceUnlessTheStartIsBlocked) {
    // The wall's right face is at -2.5, so a bomb flying left at 30 hits it within a few frames.
    // The surface is upright, which is why the flames must run up and down instead of left and
    // right.
    AddFloor(qzVec3(-3.0f, 3.0f, 0.0f), qzVec3(0.5f, 6.0f, 1.0f));
    Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseImpact, PlagueBomb::kPowderTracer}, qzVec3(0.0f, 2.0f, 0.0f),
          qzVec3(-30.0f, 0.0f, 0.0f));
    ASSERT_GT(FramesToBlast(60), 0);
    std::vector<PlagueTracer*> flames = Flames();
    ASSERT_EQ(flames.size(), 2u);
    EXPECT_LT(flames[0]->GetAcceleration().x, 0.0f) << "pulled toward the wall on its left";
    // Opposite directions cancel, so a sum of 0 together with a length of 1 means one flame goes
    // up and the other down, whichever comes first in the list.
    EXPECT_FLOAT_EQ(flames[0]->m_direction.y + flames[1]->m_direction.y, 0.0f) << "one up, one down";
    EXPECT_FLOAT_EQ(std::fabs(flames[0]->m_direction.y), 1.0f);
    EXPECT_EQ(flames[0]->GetAttackId(), Explosions()[0]->m_combat.GetAttackHitInfo().attackId);
    Run(60);
    for (PlagueTracer* flame : flames) flame->m_flags |= kEntityFlag_Dead;
    Run(1);

    // The bomb is thrown before the obstacle is placed. A bomb created overlapping the level moves
    // to its fallback or goes off at once, so the other order would not test the flames.
    PlagueBomb* bomb = Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseLong, PlagueBomb::kPowderTracer},
                             qzVec3(6.0f, 0.0f, 0.0f));
    AddFloor(qzVec3(6.0f, 0.2f, 0.0f), qzVec3(0.1f, 0.1f, 1.0f));  // over the flames' start point
    Run(1);
    bomb->RequestState(PlagueBomb::kStateDetonating);
    Run(1);
    EXPECT_TRUE(Flames().empty());
}

TEST_F(PlagueBombTest, TheGridCodeAddsNineBlastsWhoseUpperRightCornerIsTheBomb) {
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid);
        SessionManager::Get()->SetNameCode(PlagueBomb::kCodeGridBlast, grid);
        PlagueBomb* bomb = Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseLong, 0}, qzVec3(20.0f, 20.0f, 0.0f));
        Run(1);
        // The bomb is stopped so that the position read next is still the place where it goes off.
        // The offsets from it are later compared with exactly 0.
        bomb->Stop();
        Run(1);
        const qzVec3 at = bomb->GetPosition();
        bomb->RequestState(PlagueBomb::kStateDetonating);
        Run(1);
        int corners = 0, atBomb = 0;
        for (Explosion* e : Explosions()) {
            const qzVec3 d = e->GetPosition() - at;
            // Maps an offset to grid steps of 3.2: -6.4 gives 0, -3.2 gives 1 and 0 gives 2. A
            // blast counts if both values are whole within 0.001 and lie from 0 to 2.
            const float col = (d.x + 6.4f) / 3.2f, row = (d.y + 6.4f) / 3.2f;
            const bool onGrid = std::fabs(col - std::round(col)) < 1e-3f && std::fabs(row - std::round(row)) < 1e-3f &&
                                col > -0.5f && col < 2.5f && row > -0.5f && row < 2.5f;
            corners += onGrid;
            atBomb += d.x == 0.0f && d.y == 0.0f;
        }
        // The bomb's own blast also sits on the upper right corner. With the code on that makes 9
        // + 1 = 10 on the grid and 2 at the bomb, and with it off 1 and 1.
        EXPECT_EQ(corners, grid ? 10 : 1) << "nine grid points and the bomb's own blast";
        EXPECT_EQ(atBomb, grid ? 2 : 1);
        Run(60);
    }
}

// Gone off in the air, cascade powder strikes once and falls as a drop of fire that spreads both ways where it
// lands, harmlessly flashing; gone off against the floor it spreads at once.
TEST_F(PlagueBombTest, CascadePowderFallsAsFireAndSpreadsWhereItLands) {
    AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    for (const bool inAir : {true, false}) {
        SCOPED_TRACE(inAir);
        // In the air a long fuse keeps the bomb whole until the test detonates it. Near the floor
        // an impact fuse sets it off as it lands.
        const Parts parts{PlagueBomb::kCaseBounce, inAir ? PlagueBomb::kFuseLong : PlagueBomb::kFuseImpact,
                          PlagueBomb::kPowderCascade};
        PlagueBomb* bomb = Throw(parts, qzVec3(0.0f, inAir ? 6.0f : 0.5f, 0.0f));
        Run(1);
        if (inAir) {
            bomb->RequestState(PlagueBomb::kStateDetonating);
            Run(1);
            ASSERT_EQ(Explosions().size(), 1u);
            EXPECT_TRUE(Explosions()[0]->m_bDamaging);
            ASSERT_EQ(Bombs().size(), 1u) << "falling";
            EXPECT_TRUE(Flames().empty());
            // The falling fire keeps the attack id of the blast it came from, so the two belong to
            // the same strike.
            EXPECT_EQ(bomb->m_combat.GetAttackHitInfo().attackId,
                      Explosions()[0]->m_combat.GetAttackHitInfo().attackId);
        }
        // This one loop covers both rows: the drop of fire falling from 6, and the impact bomb
        // covering the short way to the floor. Either way the bomb must be gone before the flames
        // are counted.
        for (int frame = 0; frame < 120 && !Bombs().empty(); ++frame) Run(1);
        EXPECT_TRUE(Bombs().empty());
        const std::vector<PlagueTracer*> flames = Flames();
        ASSERT_EQ(flames.size(), 2u);
        EXPECT_LT(flames[0]->GetPosition().y, 0.5f) << "on the floor";
        // Only explosions of kind 8 that do no damage are counted, so the damaging blast in the
        // air cannot be taken for the flash on the floor.
        int harmless = 0;
        for (Explosion* e : Explosions()) harmless += e->m_kind == 8 && !e->m_bDamaging;
        EXPECT_EQ(harmless, 1);
        Run(240);
    }
}

TEST_F(PlagueBombTest, ADropCasingLeavesABlinkingEmptyCasingExceptWithCascadePowder) {
    for (const int32_t powder : {int32_t(PlagueBomb::kPowderBlack), int32_t(PlagueBomb::kPowderCascade)}) {
        SCOPED_TRACE(powder);
        PlagueBomb* bomb = Throw({PlagueBomb::kCaseDrop, PlagueBomb::kFuseLong, powder}, qzVec3(0.0f, 10.0f, 0.0f));
        Run(1);
        bomb->RequestState(PlagueBomb::kStateDetonating);
        Run(1);
        // With cascade powder the bomb stays in the tree as falling fire. This scene has no floor
        // for it to land on, so it is removed by hand before the loop ends.
        if (powder == PlagueBomb::kPowderCascade) {
            ASSERT_EQ(Bombs().size(), 1u);
            EXPECT_FALSE(bomb->m_pAnim->IsSequence("dropEmpty")) << "the falling fire, no empty casing";
            bomb->m_flags |= kEntityFlag_Dead;
            Run(1);
            continue;
        }
        ASSERT_EQ(Bombs().size(), 1u);
        EXPECT_TRUE(bomb->m_pAnim->IsSequence("dropEmpty"));
        // The count starts at 1 because the frame that detonated the bomb is already part of the
        // casing's 0.9 s, which makes 54 frames in all.
        int shown = 0, hidden = 0, frames = 1;
        for (; frames < 120 && !Bombs().empty(); ++frames) {
            Run(1);
            // Visibility is read only while the casing is still in the tree, and each frame goes
            // to one of the two counters.
            if (!Bombs().empty()) (bomb->m_pAnim->m_visible ? shown : hidden)++;
        }
        EXPECT_NEAR(frames, 0.9f * 60.0f, 2.0f);
        EXPECT_GT(shown, 10);
        EXPECT_GT(hidden, 10) << "blinks";
    }
}

TEST_F(PlagueBombTest, SizeCodesGrowTheBombOnlyWhileItUpdates) {
    // The two codes multiply when both are on, 2 times 4 giving 8. The attack box's half width of
    // 0.4 should thus become 0.8, 1.6 or 3.2.
    struct Case {
        bool twice, four;
        float factor;
    } cases[] = {{false, false, 1.0f}, {true, false, 2.0f}, {false, true, 4.0f}, {true, true, 8.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        SessionManager::Get()->SetNameCode(PlagueBomb::kCodeDoubleSize, c.twice);
        SessionManager::Get()->SetNameCode(PlagueBomb::kCodeQuadSize, c.four);
        PlagueBomb* bomb = Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseLong, 0}, qzVec3(0.0f, 30.0f, 0.0f));
        Run(3);
        // The box keeps the size it was given during the update, while the bomb's own scale is
        // back at 1 by the time it is read. Checking both shows that the growth lasts no longer
        // than the update.
        const qzBox* box = bomb->m_combat.m_pAttackShape->m_boxes[0];
        ASSERT_NE(box, nullptr);
        EXPECT_NEAR(box->m_halfExtents.x, 0.4f * c.factor, 1e-3f);
        EXPECT_FLOAT_EQ(bomb->m_transform.m_scale.y, 1.0f) << "restored after the update";
        bomb->m_flags |= kEntityFlag_Dead;
        Run(1);
    }
}

TEST_F(PlagueBombTest, ABombSpawnedInsideTheLevelMovesToItsFallbackOrGoesOffAtOnce) {
    // The block reaches from -1 to 1 on both axes, so the origin lies inside it. The first
    // fallback, at height 6, is clear, while the second, at x 0.5, is inside as well.
    AddFloor(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
    PlagueBomb* moved = Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseLong, 0}, qzVec3(), qzVec3(),
                              qzVec3(0.0f, 6.0f, 0.0f));
    // The height is checked before a frame is run, so the move must happen while the bomb is being
    // created and added.
    EXPECT_FLOAT_EQ(moved->GetPosition().y, 6.0f);
    Run(1);
    EXPECT_EQ(moved->GetState(), PlagueBomb::kStateFlying);
    EXPECT_TRUE(Explosions().empty());
    moved->m_flags |= kEntityFlag_Dead;
    Throw({PlagueBomb::kCaseBounce, PlagueBomb::kFuseLong, 0}, qzVec3(), qzVec3(), qzVec3(0.5f, 0.0f, 0.0f));
    Run(1);
    EXPECT_EQ(Explosions().size(), 1u) << "both places blocked";
}

TEST_F(PlagueBombTest, ASmokeBubbleBurstsIntoASmokeCloudDriftingTheWayItFlew) {
    auto* bubble = new PlagueBomb(m_env.get(), qzVec3(), qzVec3(), qzVec3(-2.0f, 0.0f, 0.0f),
                                  PlagueBomb::kKindSmoke, 0);
    qzEntity::AddChild(m_env->GetRootEntity(), bubble);
    std::vector<SmokeBombPoof*> clouds;
    int frames = 0;
    // The counter rises before each frame is run and stops as soon as a cloud is found, so it
    // equals the frames run. The bubble is due to burst after 0.6333 s, which is 38 frames.
    while (clouds.empty() && ++frames < 120) {
        Run(1);
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* cloud = dynamic_cast<SmokeBombPoof*>(child)) clouds.push_back(cloud);
        });
    }
    EXPECT_NEAR(frames, 0.6333f * 60.0f, 1.5f);
    ASSERT_EQ(clouds.size(), 1u);
    EXPECT_TRUE(clouds[0]->IsFacingLeft());
    EXPECT_TRUE(Explosions().empty()) << "smoke strikes nothing";
}

// Walking, the fish bomb burns no fuse: on a floor 200 wide it is still whole and walking well past its 4.0 s.
TEST_F(PlagueBombTest, ALandedFishBombWalksWithoutAFuse) {
    AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(100.0f, 0.5f, 1.0f));
    auto* fish = new PlagueBomb(m_env.get(), qzVec3(0.0f, 1.0f, 0.0f), qzVec3(), qzVec3(), PlagueBomb::kKindFish, 0);
    qzEntity::AddChild(m_env->GetRootEntity(), fish);
    // The wait is 4.5 s, or 270 frames, against a fuse of 4.0 s, or 240. A fuse still burning
    // during the walk would show as a blast in that time.
    EXPECT_EQ(FramesToBlast(int(4.5f * 60.0f)), -1) << "only a ledge or a wall ends the walk";
    ASSERT_EQ(Bombs().size(), 1u);
    EXPECT_EQ(fish->GetState(), PlagueBomb::kStateFishWalk);
}

// Landed, the fish bomb steps back, runs the way it was thrown, hops off the ledge without stepping back again,
// and goes off against the wall it runs into, long before its fuse.
TEST_F(PlagueBombTest, ALandedFishBombRunsHopsOffTheLedgeAndBlowsUpAtTheWall) {
    // The upper floor ends at x -4 with its top at -0.5. The lower one runs from -5 to -18 with
    // its top at -3.5, and the wall's face stands at -14. Running left, the bomb meets a ledge, a
    // drop and then the wall.
    AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(4.0f, 0.5f, 1.0f));
    AddFloor(qzVec3(-11.5f, -4.0f, 0.0f), qzVec3(6.5f, 0.5f, 1.0f));
    AddFloor(qzVec3(-14.5f, 0.0f, 0.0f), qzVec3(0.5f, 4.0f, 1.0f));
    auto* fish =
        new PlagueBomb(m_env.get(), qzVec3(0.0f, 1.0f, 0.0f), qzVec3(), qzVec3(-1.0f, 0.0f, 0.0f), PlagueBomb::kKindFish, 0);
    qzEntity::AddChild(m_env->GetRootEntity(), fish);
    bool steppedBack = false, hopped = false, steppedBackAfterHop = false, ranAfterHop = false;
    int frame = 0;
    for (; frame < 300 && Explosions().empty(); ++frame) {
        Run(1);
        // The loop leaves here once the bomb has left the tree, because the lines below read its
        // state and velocity.
        if (Bombs().empty()) break;
        const int32_t state = fish->GetState();
        const float vx = fish->m_pBody->m_velocity.x;
        if (state == PlagueBomb::kStateFishHop) hopped = true;
        // The bomb was thrown to the left, so a positive speed while walking is a step back. The
        // conditional picks the flag to set, which keeps a step back before the hop apart from one
        // after it.
        if (state == PlagueBomb::kStateFishWalk && vx > 0.0f) (hopped ? steppedBackAfterHop : steppedBack) = true;
        if (state == PlagueBomb::kStateFishWalk && hopped && vx <= -PlagueBomb::kFishRunSpeed) ranAfterHop = true;
    }
    EXPECT_TRUE(steppedBack);
    EXPECT_TRUE(hopped);
    EXPECT_FALSE(steppedBackAfterHop);
    EXPECT_TRUE(ranAfterHop);
    ASSERT_EQ(Explosions().size(), 1u);
    // The limit is 180 frames, while the fuse of 4.0 s would need 240. The blast must also lie
    // left of -12.5, close to the wall.
    EXPECT_LT(frame, 3 * 60) << "the wall, not the fuse";
    EXPECT_LT(Explosions()[0]->GetPosition().x, -12.5f);
}

TEST_F(PlagueBombTest, ASparklerFiresAtMostFiveVolleysInFlightAndOneMoreWhenItGoesOff) {
    // The orbit casing flies 4.8 s on a long fuse: time for many more than five volleys.
    Throw({PlagueBomb::kCaseOrbit, PlagueBomb::kFuseLong, PlagueBomb::kPowderSparkler});
    // Sparks of one volley share an attack id, so the set counts volleys, not sparks. It is filled
    // every frame because a spark may be gone before the bomb goes off.
    std::set<uint32_t> volleys;
    int blastFrame = -1;
    // The blast is due at 4.8 s, or frame 288. The loop runs on to 360 so that the volley fired by
    // the detonation is collected too.
    for (int frame = 1; frame <= 360; ++frame) {
        Run(1);
        for (Projectile* spark : Children<Projectile>(Projectile::kObjectType)) {
            volleys.insert(spark->m_combat.GetAttackHitInfo().attackId);
        }
        if (blastFrame < 0 && !Explosions().empty()) blastFrame = frame;
    }
    EXPECT_NEAR(blastFrame, 4.8f * 60.0f, 1.5f);
    EXPECT_EQ(volleys.size(), 6u) << "five in flight and the forced one";
}

}  // namespace plague_bomb_test
