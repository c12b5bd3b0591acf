/*
 * Tests the treasure boss from its building through the opening, its choice of attacks and the
 * attacks themselves to its defeat, alone or as a guest at the round table. A test builds a walled
 * room, puts the boss into a state by request and runs frames until a condition holds, then reads
 * the boss's fields and the anchors, coins, waves and chests around it. The campaign number
 * selects the arena variant, so it has to be set before the stage and the boss are built. Heroes
 * are not updated by the stage; a test whose hero must act updates him itself.
 */
#include "bosses/TreasureOstrelBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/CoinWave.h"
#include "bosses/DiamondBubble.h"
#include "bosses/TreasureAnchor.h"
#include "bosses/TreasureAnchorDebris.h"
#include "bosses/TreasureCoinShot.h"
#include "bosses/VortexChest.h"
#include "fixture/qzLayerWriter.h"
#include "fixture/qzPaletteWriter.h"
#include "fixture/qzTreasureOstrelBanks.h"
#include "objects/LayerMoveComponent.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzCameraShake.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace treasure_ostrel_boss_test {

using B = TreasureOstrelBoss;
// The room's inner sides. The expected places near a wall or an edge are worked out from these.
constexpr float kLeft = -20.0f, kRight = 20.0f, kTop = 24.0f;
constexpr float kStand = fixture::kTreasureBossHalfHeight + 0.05f;  // the body's centre on the floor

// Gives the tests a boss at three stages: just built (Build), past its opening and deciding
// (Fighting), or in a chosen state (Enter).
class TreasureOstrelBossTest : public BossFixture {
protected:
    // The banks come before the stage. Campaign 0 is the plain fight; a test of the arena variant
    // sets another campaign and calls Arena() again.
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::TreasureOstrelBanks()) WriteBank(bank.first, bank.second);
        Campaign(0);
        Arena();
    }
    // One room 40 x 24 (the view's size) on a floor at y 0 with walls at its sides; the tile layers "PF_HIDDEN"
    // and "PF_WATER_TRQ" and the water's collision layer "water_TRQ".
    void Arena() {
        // A test may call this several times. The traces and players kept so far belong to the
        // stage that is about to be replaced.
        m_traces.clear();
        m_players.clear();
        fixture::LevelDesc desc;
        fixture::LevelRectDesc room = enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop);
        room.roomId = 1;
        // The walls rise to 40, well above the room's top at 24, so a jumping boss cannot pass
        // over them. The water fills the room from the floor up to 16.
        desc.layers = {{"collision_hard1", 0x1, 0x2,
                        {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f), enemy_fixture::Solid(-44.0f, -4.0f, kLeft, 40.0f),
                         enemy_fixture::Solid(kRight, -4.0f, 44.0f, 40.0f)}},
                       {"water_TRQ", 0x100, 0x3, {enemy_fixture::Solid(kLeft, 0.0f, kRight, 16.0f)}},
                       {"cameraRooms", 0, 0x4, {room}}};
        // Rows below 12 get tile 2 and the others -1. The two layers then take the names by which
        // the hidden floor and the moving water are looked up.
        fixture::LayerFileDesc tiles = fixture::OutdoorLayers(2, [](uint32_t, uint32_t y) { return y > 12 ? 2 : -1; });
        tiles.layers[1].name = B::kHiddenLayer;
        tiles.layers[2].name = LayerMoveComponent::kTileLayerName;
        // The view's foot lies 2 below the floor, so shots along the floor stay inside it.
        BuildStage(desc, qzVec3(0.0f, 10.0f, 0.0f), &tiles);
        m_env->m_culling = 0;
    }
    // Without a spawn point the boss has no record of its intro. No frame is run here, so a test
    // can read what the constructor set or attach a trace before the first state.
    B* Build(qzSpawnPoint* point = nullptr, const qzVec3& at = qzVec3(4.0f, kStand, 0.0f)) {
        auto* boss = new B(m_env.get(), point, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // A boss in its fight, past the opening, deciding its next move.
    B* Fighting(const qzVec3& at = qzVec3(4.0f, kStand, 0.0f)) {
        // A new boss would first make one or two moves; with the counter at 0 its next decision is
        // an attack. The request is taken up in the frame that follows.
        B* boss = Build(nullptr, at);
        boss->m_movesBeforeAttack = 0;
        boss->RequestState(B::kStateDecide);
        Frames(1);
        // A boss started above the floor is returned still in the air, as the in-air shot needs.
        // The check is an EXPECT because an ASSERT cannot be used in a function that returns a
        // value.
        if (at.y <= kStand) {
            EXPECT_TRUE(RunUntil([&] { return boss->m_pBody->IsGrounded(); }, 10));
        }
        return boss;
    }
    // Enters the state from where the boss is, on the next frame.
    void Enter(B* boss, int32_t state) {
        // The request is carried out at the start of a frame, so one frame is enough. A failed
        // ASSERT leaves only this helper, and the calling test runs on.
        boss->RequestState(state);
        Frames(1);
        ASSERT_EQ(boss->GetState(), state);
    }
    // The push direction is to the right whatever fromX is; fromX only places the hit's origin.
    static HitInfo Hit(int32_t kind, float fromX) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.origin = qzVec3(fromX, kStand, 0.0f);
        return hit;
    }
    // Frames in which the stage and the hero (which the stage does not update) run, until the condition holds.
    bool RunWith(enemy_fixture::FixturePlayer* hero, const std::function<bool()>& condition, int maxFrames) {
        // The condition is tested before each frame and once more after the last, so reaching it
        // on the final frame still counts.
        for (int i = 0; i < maxFrames; ++i) {
            if (condition()) return true;
            Frames(1);
            hero->Update(enemy_fixture::kStep);
        }
        return condition();
    }
    // Reads the layer itself, while the boss keeps its own copy in m_hiddenLayerPos; the test of
    // the sinking floor checks both.
    float HiddenLayerY() const {
        return m_layers->GetLayerPosition(m_layers->FindLayer(B::kHiddenLayer)).y;
    }
};

// ---- The class ----

// The boss's sprite draws through its palette, whose entry the image's red byte picks: the player must see it
// against the dark water.
TEST_F(TreasureOstrelBossTest, ItsBodyImageDrawsThroughABrightEntryOfItsPalette) {
    const fixture::AnbImage body = fixture::TreasureOstrelRecipe().images.at(1);
    ASSERT_GE(body.pixels.size(), 4u);
    const std::vector<uint32_t> palette = fixture::PaletteColours(B::kPalette);
    // Scales the byte's 0 to 255 onto the palette: in one of 16 colours, 128 gives entry 8, and
    // anything below 16 falls on entry 0.
    const size_t entry = size_t(body.pixels[0]) * palette.size() / 256;
    ASSERT_GT(entry, 0u) << "entry 0 is transparent";
    const uint32_t c = palette.at(entry);
    // Weighted brightness from 0 to 255, with red in the low byte. Full red alone gives 76 and
    // would not pass, full green alone gives 150.
    const uint32_t luma = ((c & 0xff) * 30 + (c >> 8 & 0xff) * 59 + (c >> 16 & 0xff) * 11) / 100;
    EXPECT_GT(luma, 90u) << "palette entry " << entry;
}

// A second player doubles the health from 20 to 40. The intro is skipped when the record is 1 or
// the mode is 3, but not at 0.5. Campaigns 2 and 3 are the arena variant, which has a water mover
// and makes one move before an attack instead of two.
TEST_F(TreasureOstrelBossTest, BuildingReadsHealthTheIntroMarkAndTheArenaVariant) {
    const struct {
        uint8_t twoPlayer;
        float introSeen;
        int32_t mode;
        uint32_t campaign;
        float health;
        bool skip, arena;
    } rows[] = {{0, 0.0f, 0, 0, 20.0f, false, false}, {1, 0.0f, 0, 0, 40.0f, false, false}, {0, 1.0f, 0, 1, 20.0f, true, false},
                {0, 0.5f, 0, 0, 20.0f, false, false}, {0, 0.0f, 3, 0, 20.0f, true, false}, {0, 0.0f, 0, 2, 20.0f, false, true},
                {0, 0.0f, 0, 3, 20.0f, false, true}};
    for (const auto& row : rows) {
        Campaign(row.campaign);
        RebuildEnv(row.mode);
        Arena();
        // This and the record are set before Build, because the boss is checked straight after it,
        // without a frame in between.
        m_env->m_bTwoPlayer = row.twoPlayer;
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = row.introSeen;
        B* boss = Build(point);
        EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, row.health) << int(row.twoPlayer);
        EXPECT_EQ(boss->m_skipIntro, row.skip) << row.introSeen << " mode " << row.mode;
        EXPECT_EQ(boss->m_arenaVariant, row.arena) << row.campaign;
        EXPECT_EQ(boss->m_pWaterMover != nullptr, row.arena) << row.campaign;
        EXPECT_EQ(boss->m_movesBeforeAttack, row.arena ? 1 : 2);
        // Outside the arena variant the water stays, and so does the mode.
        boss->SetWaterMode(B::kWaterDrained);
        EXPECT_EQ(boss->m_waterMode, row.arena ? B::kWaterDrained : B::kWaterUp) << row.campaign;
        if (row.arena) {
            // Only the arena variant has a mover, so the target can be read only here.
            EXPECT_FLOAT_EQ(boss->m_pWaterMover->m_target.y, B::kDrainDrop);
        }
    }
}

TEST_F(TreasureOstrelBossTest, HitsPushUnlessTheAnchorHoldsTheBossOrTheKindIs4AndNoneLandAfterTheDefeat) {
    B* boss = Fighting();
    const float x = boss->GetPosition().x;
    const struct {
        int32_t anchorState;  // -1: no anchor
        int32_t kind;
        bool pushed;
    } rows[] = {{-1, 2, true},
                {TreasureAnchor::kStateFlying, 2, true},
                {TreasureAnchor::kStateHooked, 2, false},
                {TreasureAnchor::kStatePulling, 2, false},
                {TreasureAnchor::kStateRetracting, 2, true},
                {-1, 4, false}};
    for (const auto& row : rows) {
        // A start with zero values ends the push of the row before, so IsActive() tells about this
        // row's hit alone.
        boss->m_knockback.Start(0.0f, 0.0f, 0.0f);
        boss->m_wasHit = false;
        boss->m_pAnchor = nullptr;
        TreasureAnchor anchor(m_env.get(), boss, qzVec3(), qzVec3(1.0f, 0.0f, 0.0f));
        // The state is set directly and no frame runs: only the boss's reading of the anchor's
        // state is tested. In the rows with -1 the boss is not given the anchor at all.
        anchor.m_stateMachine.m_state = row.anchorState;
        if (row.anchorState >= 0) boss->m_pAnchor = &anchor;
        // The hit comes from 2 to the right of the boss but points right. A positive speed
        // therefore shows that the push follows the hit's direction, not the side it came from.
        HitInfo hit = Hit(row.kind, x + 2.0f);
        boss->OnDamaged(hit);
        EXPECT_TRUE(boss->m_wasHit);
        EXPECT_EQ(boss->m_knockback.IsActive(), row.pushed) << row.anchorState << " kind " << row.kind;
        if (row.pushed) {
            EXPECT_GT(boss->m_knockback.m_velocity, 0.0f) << "pushed along the hit's direction";
        }
        // The anchor lives on the stack and ends with this pass of the loop, so the boss must let
        // go of it first.
        boss->m_pAnchor = nullptr;
    }
    EXPECT_NE(boss->GetHitResponse(Hit(2, x + 2.0f)), 0u);
    Enter(boss, B::kStateDefeat);
    EXPECT_EQ(boss->GetHitResponse(Hit(2, x + 2.0f)), 0u);
}

TEST_F(TreasureOstrelBossTest, TheDrainedCycleRequestsItsEightStepsAndTheChestTestMovesOnlyTheCounters) {
    B* boss = Fighting();
    // The eighth step requests nothing, shown as -1, and takes the index back to 0.
    const int32_t expected[] = {B::kStateCoinVolley, B::kStateJumpSlam, B::kStateJump, B::kStateDiamonds,
                                B::kStateJump, B::kStateJumpSlam, B::kStateSlam, -1};
    // Both plain jumps of the cycle lead on to a shot; the jump slams leave the kind at 0.
    const int32_t jumpKind[] = {0, 0, B::kJumpThenShoot, 0, B::kJumpThenShoot, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        // No frame runs between the calls, so the last request would still be pending. Clearing it
        // lets the eighth step show up as one without a request.
        boss->m_stateMachine.m_requestPending = 0;
        boss->m_stateMachine.m_requestedState = -1;
        boss->NextDrainedAttack();
        EXPECT_EQ(boss->m_stateMachine.m_requestPending ? boss->m_stateMachine.m_requestedState : -1, expected[i]) << i;
        EXPECT_EQ(boss->m_jumpKind, jumpKind[i]) << i;
    }
    EXPECT_EQ(boss->m_drainedPatternIndex, 0);

    const struct {
        float cooldown, health;
        bool changed;
    } rows[] = {{0.0f, 8.0f, true}, {0.5f, 8.0f, false}, {0.0f, 8.2f, false}, {-0.1f, 2.0f, true}};
    // Index 6 is the slam. The chest test passes when the cooldown is at or below 0 and the health
    // is low: 8 of 20 still passes, 8.2 does not. Passing takes one from the attacks and sets the
    // moves to 0, and the slam is requested all the same.
    for (const auto& row : rows) {
        boss->m_drainedPatternIndex = 6;
        boss->m_attacksBeforeSlam = boss->m_movesBeforeAttack = 2;
        boss->m_chestCooldown = row.cooldown;
        boss->m_combat.m_health = row.health;
        boss->m_stateMachine.m_requestPending = 0;
        boss->NextDrainedAttack();
        EXPECT_EQ(boss->m_stateMachine.m_requestedState, B::kStateSlam) << row.cooldown << " " << row.health;
        EXPECT_EQ(boss->m_attacksBeforeSlam, row.changed ? 1 : 2) << row.cooldown << " " << row.health;
        EXPECT_EQ(boss->m_movesBeforeAttack, row.changed ? 0 : 2) << row.cooldown << " " << row.health;
    }
}

// ---- Fight flow ----

TEST_F(TreasureOstrelBossTest, TheOpeningWalksTheHeroInGreetsAndTheCrownedHeroPassesTheFreeze) {
    const struct {
        uint32_t campaign;
        float introSeen;
        std::vector<int32_t> order;
        bool dialogueClosed;  // the stage is the first the game plays: nothing has opened the dialogue table yet
    } rows[] = {
        {0, 0.0f, {B::kStateIntro, B::kStateMusic, B::kStateFightStart, B::kStateShotForward}, false},
        {3, 0.0f, {B::kStateIntro, B::kStateDialogueFreeze, B::kStateMusic}, false},
        {3, 1.0f, {B::kStateIntro, B::kStateMusic}, false},
        {0, 0.0f, {B::kStateIntro, B::kStateMusic, B::kStateFightStart, B::kStateShotForward}, true},
    };
    for (const auto& row : rows) {
        Campaign(row.campaign);
        Arena();
        LoadDialogue({"DEF_TrQ_BossIntro_01"});
        // Done before the boss is built, so the greeting has to cope with a closed table and still
        // be heard.
        if (row.dialogueClosed) DialogueManager::Get().Close();
        auto* hero = AddBossPlayer(qzVec3(-12.0f, 1.0f, 0.0f));
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = row.introSeen;
        B* boss = Build(point);
        // Attached before the first frame, so that no state of the opening is missed.
        enemy_fixture::StateTrace& trace = Trace(boss);
        ASSERT_TRUE(RunWith(hero, [&] { return boss->GetState() == B::kStateIntro; }, 120));
        // 55 frames are about 0.92 s, just past the 0.8 s at which the boss either greets or moves
        // on.
        Frames(55);
        if (row.introSeen < 1.0f) {
            EXPECT_TRUE(Talking()) << "the greeting starts after 0.8 s";
            EXPECT_EQ(boss->GetState(), B::kStateIntro) << "and holds the boss";
            DialogueManager::Get().SkipToEnd();
        } else {
            EXPECT_FALSE(Talking());
            EXPECT_NE(boss->GetState(), B::kStateIntro) << "a started record leaves at 0.8 s";
        }
        // The result is not checked here: if the states do not come in time, the trace is too
        // short and the comparison below fails. A longer trace is cut to the expected length, as
        // later states depend on the fight.
        RunUntil([&] { return trace.From(B::kStateIntro).size() >= row.order.size(); }, 600);
        std::vector<int32_t> seen = trace.From(B::kStateIntro);
        seen.resize(std::min(seen.size(), row.order.size()));
        EXPECT_EQ(seen, row.order) << "campaign " << row.campaign << ", intro seen " << row.introSeen;
        // Only these rows are followed as far as the fight's start; those of campaign 3 stop at
        // the music, before the record is marked.
        if (row.campaign == 0) {
            EXPECT_FLOAT_EQ(point->m_objectValues[0], 1.0f) << "the fight's start marks the record";
        }
        DialogueManager::Get().Close();
        // Lets the next row load its dialogue afresh after the table has been closed.
        m_dialogueLoaded = false;
    }
}

TEST_F(TreasureOstrelBossTest, TheHiddenFloorSinksToExactlyMinus6_4WithOneShakeAndOneLandingSound) {
    AddBossPlayer(qzVec3(-12.0f, 1.0f, 0.0f));
    B* boss = Build();
    Frames(1);
    m_sounds->Clear();
    Enter(boss, B::kStateMusic);
    int shakes = 0;
    for (int i = 0; i < 150 && boss->GetState() == B::kStateMusic; ++i) {
        // Shakes are cleared before each frame, so a shake that lasts several frames is counted
        // once, in the frame that starts it.
        m_camera->ClearShakes();
        Frames(1);
        m_camera->Update(0.0f);
        if (m_camera->GetStrongestShake()) {
            ++shakes;
            EXPECT_FLOAT_EQ(m_camera->GetStrongestShake()->GetIntensity(), 5.0f);
        }
        // Checked in each frame: the floor must not overshoot its lowest place and come back. The
        // exact comparison after the loop asks for the very value, not one near it.
        EXPECT_GE(boss->m_hiddenLayerPos.y, B::kHiddenLayerLow);
    }
    EXPECT_EQ(boss->m_hiddenLayerPos.y, B::kHiddenLayerLow);
    EXPECT_EQ(HiddenLayerY(), B::kHiddenLayerLow);
    EXPECT_EQ(shakes, 1);
    EXPECT_EQ(m_sounds->Count(200), 1);
    // The health display must point at the boss's own field, not at a copy, so that it follows the
    // damage. It is bound by the time the music state ends.
    EXPECT_EQ(BoundBossHealth(), &boss->m_combat.m_health);
}

TEST_F(TreasureOstrelBossTest, LowHealthDashesToTheEdgeThenTossesTheChestAndTheDiamondsNearTheCentreBecomeADash) {
    B* boss = Fighting();
    AddBossPlayer(qzVec3(-8.0f, 1.0f, 0.0f));
    // The highest health at which the chest test still passes. At x = 4 the boss is too far from
    // the edge for the toss, so it dashes there first and tosses at its next decision.
    boss->m_combat.m_health = 8.0f;
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateDecide; }, 60));
    EXPECT_EQ(boss->GetState(), B::kStateDashToEdge);
    EXPECT_EQ(boss->m_attacksBeforeSlam, 2) << "the dash changes no counter";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDecide; }, 120));
    EXPECT_NEAR(std::fabs(boss->GetPosition().x), 20.0f - 4.0f, 0.3f) << "at the edge";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateDecide; }, 120));
    EXPECT_EQ(boss->GetState(), B::kStateChestToss);

    // Rotation 2 (the diamonds) within 8 of the centre: a dash, the rotation kept.
    B* other = Fighting(qzVec3(3.0f, kStand, 0.0f));
    // The first boss is flagged dead so that it takes no further part beside the second one.
    boss->m_flags |= kEntityFlag_Dead;
    other->m_attackRotation = 2;
    ASSERT_TRUE(RunUntil([&] { return other->GetState() != B::kStateDecide; }, 60));
    EXPECT_EQ(other->GetState(), B::kStateDash);
    EXPECT_EQ(other->m_attackRotation, 2);
    // A new boss starts at 2, so this dash counts as an attack, unlike the dash to the edge. The
    // rotation stays at 2, and the diamonds are still to come.
    EXPECT_EQ(other->m_attacksBeforeSlam, 1);
}

TEST_F(TreasureOstrelBossTest, ADashIntoAWallEndsAtOnceAndOnTheGroundDecidesAgain) {
    // With the view's centre at x 12 the boss near the right wall dashes forward, into it.
    PlaceCamera(qzVec3(12.0f, 12.0f, 0.0f));
    // The body's right side starts 0.05 from the wall, so the dash is blocked almost at once.
    B* boss = Fighting(qzVec3(kRight - fixture::kTreasureBossHalfWidth - 0.05f, kStand, 0.0f));
    boss->FaceRight();
    Frames(1);
    boss->m_movesBeforeAttack = 1;
    Enter(boss, B::kStateDash);
    // Blocked, it rises no more, settles and decides again, long before the tween's 0.48 s to 0.9.
    EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDecide; }, 12));
}

// ---- Attacks ----

TEST_F(TreasureOstrelBossTest, TheForwardShotReelsForALevelHeroNearbyAndPullsOtherwise) {
    const struct {
        uint32_t campaign;
        bool inAir;
        float heroDx, heroDy;
        bool hitInHold;
        bool pulls;
        float decidedBy;  // hooked time at the decision, at most
    } rows[] = {
        {0, false, -5.0f, 0.0f, false, false, 1.4f},   // close and level: reeled back at the hold time
        {0, false, -5.0f, 5.0f, false, true, 1.4f},    // well above: the boss pulls itself
        {0, false, -5.0f, 0.0f, true, true, 0.2f},     // a hit in the hold decides early (1/2 pull; seeded)
        {0, true, -5.0f, 0.0f, false, true, 0.0f},     // in the air: at once
        {2, false, -5.0f, 0.0f, false, true, 0.2f},    // the arena variant always pulls
    };
    for (const auto& row : rows) {
        Campaign(row.campaign);
        RebuildEnv();
        Arena();
        const float y = row.inAir ? 8.0f : kStand;
        // The hero stands to the left while the boss faces right, so the anchor flies away from
        // him and hooks into the right wall.
        B* boss = Fighting(qzVec3(0.0f, y, 0.0f));
        auto* hero = AddBossPlayer(qzVec3(row.heroDx, kStand + row.heroDy, 0.0f));
        (void)hero;
        boss->FaceRight();
        Enter(boss, B::kStateShotForward);
        ASSERT_TRUE(RunUntil([&] { return boss->m_pAnchor != nullptr; }, 30));
        TreasureAnchor* anchor = boss->m_pAnchor;
        float hooked = 0.0f;
        bool hit = false;
        ASSERT_TRUE(RunUntil([&] {
            // The condition runs once a frame, so this keeps the longest hooked time seen up to
            // the frame of the decision.
            hooked = std::max(hooked, anchor->GetHookedTime());
            // The hit is given once, in the first frame that finds the anchor hooked, since a hit
            // earlier would not fall in the hold.
            if (row.hitInHold && !hit && anchor->GetState() == TreasureAnchor::kStateHooked) {
                HitInfo h = Hit(2, -5.0f);
                boss->OnDamaged(h);
                hit = true;
            }
            return boss->m_decided;
        }, 180)) << row.campaign << " " << row.heroDy;
        EXPECT_LE(hooked, row.decidedBy) << row.campaign << " " << row.heroDy << " " << row.inAir;
        // Together with the upper limit this puts an undisturbed decision on the ground between
        // 1.3 and 1.4 s of hold.
        if (!row.inAir && !row.hitInHold && row.campaign == 0) {
            EXPECT_GE(hooked, 1.3f);
        }
        // After a hit in the hold the choice is random, so only its time is checked and not which
        // way it went.
        if (!row.hitInHold) {
            EXPECT_EQ(boss->m_pullBoss, row.pulls) << row.campaign << " " << row.heroDy;
        }
        // The boss decides in one frame and the anchor takes up its new state by the next.
        Frames(1);
        EXPECT_EQ(anchor->GetState(), boss->m_pullBoss ? TreasureAnchor::kStatePulling : TreasureAnchor::kStateRetracting);
    }
}

TEST_F(TreasureOstrelBossTest, ThePulledBossReachesItsAnchorAndLeavingTheShotKillsTheAnchor) {
    B* boss = Fighting(qzVec3(0.0f, kStand, 0.0f));
    // A hero 6 above the boss's level makes it pull itself instead of reeling the anchor back.
    AddBossPlayer(qzVec3(-5.0f, kStand + 6.0f, 0.0f));
    boss->FaceRight();
    Enter(boss, B::kStateShotForward);
    ASSERT_TRUE(RunUntil([&] { return boss->m_pAnchor && boss->m_pAnchor->GetState() == TreasureAnchor::kStatePulling; }, 200));
    // The anchor is deleted during the test. A raw pointer would be left dangling, while the
    // reference turns null.
    qzEntityRef anchor(boss->m_pAnchor);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateShotForward; }, 120));
    EXPECT_GT(boss->GetPosition().x, kRight - 4.0f) << "pulled to the wall";
    EXPECT_EQ(boss->GetState(), B::kStateDecide);
    EXPECT_EQ(boss->m_pAnchor, nullptr);
    Frames(1);
    EXPECT_EQ(anchor.Get(), nullptr) << "killed when the boss left the shot";
}

TEST_F(TreasureOstrelBossTest, TheCoinVolleyFiresThreeCoinsFastestFirst) {
    B* boss = Fighting();
    AddBossPlayer(qzVec3(12.0f, kStand, 0.0f));
    Enter(boss, B::kStateCoinVolley);
    std::vector<float> vx;
    // Each coin is noted when first seen, so its speed is read once, close to the launch and
    // before it can change.
    std::vector<TreasureCoinShot*> seen;
    ASSERT_TRUE(RunUntil([&] {
        for (TreasureCoinShot* coin : Live<TreasureCoinShot>()) {
            if (std::find(seen.begin(), seen.end(), coin) != seen.end()) continue;
            seen.push_back(coin);
            vx.push_back(coin->m_pBody->GetVelocity().x);
        }
        return boss->GetState() != B::kStateCoinVolley;
    }, 240));
    EXPECT_EQ(vx, (std::vector<float>{22.0f, 15.0f, 8.0f}));
    EXPECT_EQ(boss->GetState(), B::kStateDecide);
    EXPECT_FLOAT_EQ(boss->m_combat.GetAttackHitInfo().desc.damage, 1.0f) << "the attack is restored";
}

// The same state does both: a slam with the water up drains it, and one with the water drained
// brings it back. The mover's target is the drop or 0, and bubbles rise only while the water is
// up.
TEST_F(TreasureOstrelBossTest, TheArenaSlamDrainsTheWaterAndTheNextRefillsIt) {
    Campaign(3);
    Arena();
    B* boss = Fighting();
    for (int32_t mode : {B::kWaterDrained, B::kWaterUp}) {
        size_t waves = 0;
        Enter(boss, B::kStateSlam);
        ASSERT_TRUE(RunUntil([&] {
            // The waves come and go during the slam, so the largest number present at one time is
            // kept.
            waves = std::max(waves, Live<CoinWave>().size());
            return boss->GetState() != B::kStateSlam;
        }, 240));
        EXPECT_EQ(waves, 3u) << "a splash at the boss and two beside it";
        EXPECT_EQ(boss->m_waterMode, mode);
        EXPECT_FLOAT_EQ(boss->m_pWaterMover->m_target.y, mode == B::kWaterDrained ? B::kDrainDrop : 0.0f);
        EXPECT_EQ(boss->m_pBubbleEmitter->m_enabled, mode == B::kWaterUp);
        boss->RequestState(B::kStateLand);
        Frames(1);
    }
}

TEST_F(TreasureOstrelBossTest, AHeroHeldInTheChestOver2SecondsTurnsTheBossToItForAForwardShot) {
    B* boss = Fighting(qzVec3(-6.0f, kStand, 0.0f));
    auto* hero = AddBossPlayer(qzVec3(8.0f, kStand, 0.0f));
    auto* chest = new VortexChest(m_env.get(), qzVec3(8.0f, 1.0f, 0.0f), 1.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), chest);
    ASSERT_TRUE(RunUntil([&] { return chest->GetState() == VortexChest::kStateWhirl; }, 240));
    // Facing away from the chest at x = 8, so that the turn toward it can be seen.
    boss->FaceLeft();
    qzEntityRef::Set(&boss->m_chest, chest);
    Enter(boss, B::kStateChestWait);
    // The catch is reported by hand instead of waiting for the whirl to touch the hero. The chest
    // has to be whirling by then, hence the wait above.
    chest->OnAttackLanded(&hero->m_combat, kHitDamage);
    ASSERT_TRUE(RunUntil([&] { return chest->GetState() == VortexChest::kStatePrisoner; }, 10));
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateChestWait; }, 300));
    EXPECT_GT(chest->GetStateTime(), 2.0f);
    EXPECT_EQ(boss->GetState(), B::kStateShotForward);
    EXPECT_TRUE(boss->IsFacingRight()) << "toward the chest";
    // From here on the chest runs without the boss, which has only dropped its reference.
    EXPECT_EQ(boss->Chest(), nullptr) << "the boss forgets the chest, which lives on";
    EXPECT_FALSE(chest->IsDead());
}

// The chest goes by itself (after its whirl, or smashed) while the boss may still wait on it: the boss forgets it
// and waits on, then leaves the wait and is beaten without it.
TEST_F(TreasureOstrelBossTest, AChestGoneDuringTheWaitIsForgottenByTheBoss) {
    B* boss = Fighting(qzVec3(-6.0f, kStand, 0.0f));
    AddBossPlayer(qzVec3(8.0f, kStand, 0.0f));
    auto* chest = new VortexChest(m_env.get(), qzVec3(8.0f, 1.0f, 0.0f), 1.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), chest);
    qzEntityRef::Set(&boss->m_chest, chest);
    Enter(boss, B::kStateChestWait);
    Frames(1);
    // The local pointer must not be used after this. The boss holds the chest through a reference,
    // which reads null from now on.
    chest->DetachAndDelete();
    EXPECT_EQ(boss->Chest(), nullptr);
    Frames(2);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateChestWait; }, 400));
    EXPECT_EQ(boss->GetState(), B::kStateDecide);
    // The defeat normally releases the chest's prisoner; here it has to run through with no chest
    // to ask.
    Enter(boss, B::kStateDefeat);
    Frames(1);
}

// Sets up everything the defeat must clean up, a hero held in a chest and a diamond bubble, and
// then follows the fall to the stage's end.
TEST_F(TreasureOstrelBossTest, TheDefeatDropsTheAnchorReleasesTheChestsPrisonerAndEndsTheStage) {
    B* boss = Fighting(qzVec3(-6.0f, kStand, 0.0f));
    auto* hero = AddBossPlayer(qzVec3(8.0f, kStand, 0.0f));
    auto* chest = new VortexChest(m_env.get(), qzVec3(8.0f, 1.0f, 0.0f), 1.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), chest);
    ASSERT_TRUE(RunUntil([&] { return chest->GetState() == VortexChest::kStateWhirl; }, 240));
    qzEntityRef::Set(&boss->m_chest, chest);
    Enter(boss, B::kStateChestWait);
    chest->OnAttackLanded(&hero->m_combat, kHitDamage);
    Frames(2);
    ASSERT_EQ(chest->GetTrappedPlayer(), hero);
    auto* bubble = new DiamondBubble(m_env.get(), qzVec3(0.0f, 8.0f, 0.0f), 1.0f, 0.5f, false);
    qzEntity::AddChild(m_env->GetRootEntity(), bubble);
    // The chest and the bubble may be gone once the defeat has run: they are followed by reference.
    const qzEntityRef chestRef(chest), bubbleRef(bubble);
    // Only sounds made from the defeat on are to be counted.
    m_sounds->Clear();
    Enter(boss, B::kStateDefeat);
    EXPECT_TRUE(!bubbleRef.Get() || bubbleRef.Get()->IsDead());
    // If the chest is already gone there is nothing left to read, and the hero's own state below
    // still shows the release.
    if (const auto* left = static_cast<const VortexChest*>(chestRef.Get())) {
        EXPECT_EQ(left->m_bossDead, 1);
        EXPECT_EQ(left->GetTrappedPlayer(), nullptr) << "released before the chest goes";
    }
    // The stage does not update the hero, so the release reaches his state only through this call.
    hero->Update(enemy_fixture::kStep);
    EXPECT_NE(hero->GetState(), VortexChest::kPlayerStateHeld) << "the hero had the release hit";
    EXPECT_EQ(Live<TreasureAnchorDebris>().size(), 1u);
    EXPECT_EQ(m_sounds->Count(719), 1);
    EXPECT_EQ(static_cast<tqEnv*>(m_env.get())->m_bossDefeated, 1);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDefeatLanding; }, 240));
    boss->m_celebrate = false;  // the fixture's heroes strike no victory pose
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateStageEnd; }, 60 * 14));
    EXPECT_TRUE(static_cast<tqEnv*>(m_env.get())->m_bStageCompleteRequest);
}

TEST_F(TreasureOstrelBossTest, AsARoundTableGuestItsDefeatSkipsTheLandingAndEndsInTheTablesEndPose) {
    B* boss = Fighting();
    // This flag makes the boss a table guest: its defeat then leads to the victory wait and the
    // end pose instead of the landing and the stage's end.
    boss->m_enemyFlags |= Enemy::kFlagFrozen;
    boss->m_celebrate = false;
    enemy_fixture::StateTrace& trace = Trace(boss);
    Enter(boss, B::kStateDefeat);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateTableEnd; }, 60 * 20));
    // The whole path is compared, so a landing state slipped in between would fail.
    EXPECT_EQ(trace.From(B::kStateDefeat), (std::vector<int32_t>{B::kStateDefeat, B::kStateVictoryWait, B::kStateTableEnd}));
    EXPECT_GT(boss->GetPosition().y, 0.0f) << "the beaten guest stays on the floor";
    // Flung off the table, it comes down on the floor and stands to talk.
    ExpectFlungGuestLands(boss, B::kStateFlingRequest, B::kStateTalk, kStand);
}

}  // namespace treasure_ostrel_boss_test
