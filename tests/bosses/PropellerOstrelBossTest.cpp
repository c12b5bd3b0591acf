/*
 * Exercises a boss enemy end to end on a small synthetic stage: its build, its deck, its attack
 * cycle, its defeat and its second fight in the sky below the deck. A test builds a stage with
 * Arena, puts a boss in it, then drives it by requesting a state or writing its fields, steps
 * frames and reads the boss, the deck halves, the airship, skiffs, clouds and camera. A requested
 * state is taken up while a frame runs, so checks on it follow at least one Frames call. The
 * stage, the heroes and the state traces are shared through the fixture, and rebuilding the arena
 * starts them afresh. A few process-wide values outlive a test and are put back at its end.
 */
#include "bosses/PropellerOstrelBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/BossRoundTable.h"
#include "bosses/PropellerOstrelBoat.h"
#include "bosses/PropellerOstrelDeckFloor.h"
#include "combat/Bomb.h"
#include "combat/ParticleSpawn.h"
#include "fixture/qzAirshipBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzHazardBanks.h"
#include "fixture/qzTrapBanks.h"
#include "objects/FlyingSkiff.h"
#include "objects/TorvashCloud.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzCameraShake.h"
#include "qzGameCamera.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzSpawnPoint.h"

namespace propeller_ostrel_boss_test {

using B = PropellerOstrelBoss;
using Floor = PropellerOstrelDeckFloor;
constexpr float kDeckY = 4.0f;               // the deck's top
// The centre of the boss stands half its size above the deck's top, and the extra 0.05 keeps its
// body from starting in overlap with the floor.
constexpr float kStand = kDeckY + fixture::kPropellerBossHalfSize + 0.05f;  // the boss's body on it
constexpr float kLeft = -20.0f, kRight = 20.0f, kTop = 24.0f;

// Holds the stage and the shortcuts the tests start from. Fighting and FightingEx both jump over
// the intro, and the second also sets the campaign, adds a hero and rebuilds the arena, so a test
// can call it repeatedly to begin again.
class PropellerOstrelBossTest : public BossFixture {
protected:
    // The banks are written before the first arena is built, so that bosses, bombs and skiffs made
    // later find their animations. Tests that rebuild the arena don't write them again.
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::PropellerBossBanks()) WriteBank(bank.first, bank.second);
        WriteBank(fixture::kCannonballBank, fixture::CannonballRecipe());
        WriteBank(fixture::kDemoBombBank, fixture::DemoBombBank());
        WriteBank(fixture::kDemoExplosionBank, fixture::DemoExplosionBank());
        m_folder->Write(fixture::kDemoPoofBank, fixture::WriteAnb(fixture::DemoPoofBank()));
        WriteBank(fixture::kFlyingSkiffBank, fixture::FlyingSkiffRecipe());
        Arena();
    }
    // One room 40 x 24 and the deck: two halves 12.8 wide meeting at x 0, their top at kDeckY.
    // deckLayer: the deck's floor layer, which lets the harder variant's deck collapse.
    void Arena(bool deckLayer = true) {
        // Tests rebuild the arena inside their loops. Clearing the old heroes here keeps
        // m_players[0] the hero of the current stage, and clearing the traces keeps them from
        // following a boss of the previous one.
        m_traces.clear();
        m_players.clear();
        fixture::LevelDesc desc;
        // Each point is the centre of one deck half, not its edge: with a half width of 6.4, the
        // halves centred on -6.4 and 6.4 touch at x 0.
        desc.namedPoints = {enemy_fixture::Node(0, -fixture::kDeckHalfWidth, kDeckY, {}, B::kFloorLeft),
                            enemy_fixture::Node(0, fixture::kDeckHalfWidth, kDeckY, {}, B::kFloorRight)};
        // The room runs from y 0 to 24, so its centre is at 12 and its bottom at 0. The tests
        // derive the room below from this: 32 lower, centre -20, bottom -32.
        fixture::LevelRectDesc room = enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop);
        room.roomId = 1;
        // The wide hard floor has its top at -36, below even the lower room's bottom at -32. The
        // deck layer holds just a one-unit block at x 60, outside the room, so it is there for its
        // name and not as ground. Without deckLayer the same block goes under another name, which
        // leaves the name as the only difference between the two stages.
        desc.layers = {{"collision_hard1", 0x1, 0x2, {enemy_fixture::Solid(-60.0f, -40.0f, 60.0f, -36.0f)}},
                       {"cameraRooms", 0, 0x4, {room}},
                       {deckLayer ? B::kDeckCollisionLayer : "collision_hard2", 0x1, 0x2,
                        {enemy_fixture::Solid(60.0f, -40.0f, 61.0f, -39.0f)}}};
        BuildStage(desc, qzVec3(0.0f, 12.0f, 0.0f));
        // With culling off, things placed far from the camera, such as skiffs in the lower room,
        // go on being stepped.
        m_env->m_culling = 0;
    }
    // The root entity takes the boss as its child, so a test must not delete it, and the pointer
    // is good only as long as the environment. No frame is run here, which lets a test check what
    // the constructor alone has set.
    B* Build(qzSpawnPoint* point = nullptr, const qzVec3& at = qzVec3(4.0f, kStand, 0.0f)) {
        auto* boss = new B(m_env.get(), point, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // A boss standing on the deck in its fight, past the intro.
    B* Fighting() {
        B* boss = Build();
        boss->RequestState(B::kStateFightStart);
        Frames(2);
        return boss;
    }
    // The tests count on the order: index 0 is the left half and index 1 the right one.
    std::vector<Floor*> Floors() const { return Live<Floor>(); }
    // The harder variant's boss past its intro, with its catch floors; the deck still stands.
    B* FightingEx(uint32_t campaign = 3, bool deckLayer = true) {
        // The campaign is chosen before the stage and the boss are built, because the boss settles
        // on its variant from it. The hero is also there before the boss's first frame.
        Campaign(campaign);
        Arena(deckLayer);
        AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
        B* boss = Build();
        Frames(1);
        boss->RequestState(B::kStateFightStart);
        Frames(2);
        return boss;
    }
    // A skiff of the sky arena at rest.
    FlyingSkiff* Skiff(B* boss, const qzVec3& at) {
        // The frame steps the whole stage and not just the new skiff, so a test that makes seven
        // skiffs has also advanced its boss by seven frames.
        FlyingSkiff* skiff = boss->MakeSkiff(at);
        Frames(1);
        return skiff;
    }
    size_t Count(uint32_t type) const { return EntitiesOfType(type).size(); }
    static HitInfo Hit(int32_t kind, const qzVec3& at, qzEntity* source = nullptr, uint32_t flags = 0) {
        HitInfo hit;
        // The damage is not zero, so a target that cancels it, as the deck does, shows a change.
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.desc.source = source;
        hit.desc.flags = flags;
        hit.origin = at;
        return hit;
    }
    // The camera's shakes are sorted by its own update: a still one.
    float StrongestShake() const {
        // A step of zero sorts the shakes without letting any time pass, so the intensity read
        // next has not faded. With no shake running the answer is 0.
        m_env->m_camera->Update(0.0f);
        const qzCameraShake* shake = m_env->m_camera->GetStrongestShake();
        return shake ? shake->GetIntensity() : 0.0f;
    }
};

// ---- The class ----

TEST_F(PropellerOstrelBossTest, BuildingMakesTheDeckAndTheAirshipAndReadsHealthAndTheRetryMark) {
    // Two players raise the health from 20 to 26. The intro is skipped when the spawn point's
    // stored value is 1, while 0.5 does not count as seen, and mode 3 skips it even with nothing
    // stored.
    const struct {
        uint8_t twoPlayer;
        float introSeen;
        int32_t mode;
        float health;
        bool skip;
    } rows[] = {{0, 0.0f, 0, 20.0f, false}, {1, 0.0f, 0, 26.0f, false}, {0, 1.0f, 0, 20.0f, true},
                {0, 0.5f, 0, 20.0f, false}, {0, 0.0f, 3, 20.0f, true}};
    LoadPalettes();
    for (const auto& row : rows) {
        // A new environment in the row's mode replaces the last one, so the arena has to be built
        // again before anything is added to it.
        RebuildEnv(row.mode);
        Arena();
        // This has to be set before the boss is built: the health is checked straight after
        // construction, with no frame in between.
        m_env->m_bTwoPlayer = row.twoPlayer;
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = row.introSeen;
        B* boss = Build(point);
        EXPECT_FLOAT_EQ(boss->m_combat.m_maxHealth, row.health) << int(row.twoPlayer);
        EXPECT_EQ(boss->m_skipIntro, row.skip) << row.introSeen << " mode " << row.mode;
        EXPECT_EQ(B::Get(), boss);
    }
    Frames(1);
    const std::vector<Floor*> floors = Floors();
    ASSERT_EQ(floors.size(), 2u) << "one pair for the last boss built";
    EXPECT_NEAR(floors[0]->GetPosition().x, -fixture::kDeckHalfWidth, 1e-4f);
    // The right half sits 0.005 left of its point. Its left edge is then at 6.395 - 6.4 = -0.005,
    // a slight overlap with the left half that leaves no gap at x 0.
    EXPECT_NEAR(floors[1]->GetPosition().x, fixture::kDeckHalfWidth - 0.005f, 1e-4f);
    ASSERT_NE(B::Get()->GetShip(), nullptr);
    EXPECT_EQ(B::Get()->GetShip()->GetState(), PropellerOstrelBoat::kStateHidden);
    const qzTexture* palette = Palette(B::kPalette);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(B::Get()->m_pAnim->m_sprite.m_palette, palette);
    for (const qzAnimComponent* part : {B::Get()->m_pDeathPropeller, B::Get()->m_pDeathRose}) {
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->m_sprite.m_palette, palette) << "a defeat anim";
    }
    // Dropping the environment destroys the boss with it, and the static pointer must be cleared
    // then, or B::Get() would hand out a dead boss.
    m_env.reset();
    EXPECT_EQ(B::Get(), nullptr);
}

// The guard is not symmetrical. Facing right, the boss turns away a low hit in front of it even
// with its shield down; facing left, it has to be blocking already or be able to raise the shield.
TEST_F(PropellerOstrelBossTest, LowHitsAreGuardedMoreOnTheRightFacingSideAndBombsObeyTheBlowAway) {
    B* boss = Fighting();
    // The height comes from the body and not from the entity, because the limit for a low hit is
    // measured from the body's position.
    const float x = boss->GetPosition().x, y = boss->m_pBody->GetPosition().y;
    // t is the hit's x less 1.3 (facing right) or plus 1.3 (facing left).
    const struct {
        // For a boss facing right, a hit at dx 2 gives t = 2 - 1.3 = 0.7, which is in front and
        // guarded, while dx 1 gives -0.3 and lands. Facing left, dx -2 gives -2 + 1.3 = -0.7, also
        // in front, and there the shield decides.
        bool facingRight, blocking, canBlock;
        float dx, dy;
        uint32_t answer;
        bool raisesShield;
    } rows[] = {
        {true, false, false, 2.0f, 0.0f, kHitWantsSparks, false},   // in front of a right-facing boss, shield down
        {true, false, false, 1.0f, 0.0f, kHitDamage, false},        // within 1.3: it lands
        {false, true, false, -2.0f, 0.0f, kHitWantsSparks, false},  // in front of a left-facing one while blocking
        {false, false, false, -2.0f, 0.0f, kHitDamage, false},      // ... not blocking and unable to
        {false, false, true, -2.0f, 0.0f, kHitWantsSparks, true},   // ... raising the shield
        {true, false, false, 2.0f, 0.45f, kHitDamage, false},       // at the body's y + 0.45: not a low hit
    };
    for (const auto& row : rows) {
        if (row.facingRight) boss->FaceRight();
        else boss->FaceLeft();
        // Both flags are written for every row because asking for the response can itself raise
        // the shield, as the fifth row shows, and that would carry over into the next one.
        boss->m_blocking = row.blocking;
        boss->m_canBlock = row.canBlock;
        const uint32_t answer = boss->GetHitResponse(Hit(B::kCatchHitType, qzVec3(x + row.dx, y + row.dy, 0.0f)));
        // The answer may hold other bits as well, so only the two that tell a guarded hit from a
        // landed one are compared.
        EXPECT_EQ(answer & (kHitWantsSparks | kHitDamage), row.answer) << row.facingRight << " " << row.dx << " " << row.dy;
        EXPECT_EQ(boss->m_blocking, row.blocking || row.raisesShield) << row.dx;
    }

    // Bombs: one below the boss in the blow-away explodes; outside it, a bomb that no hero's bomb set off does nothing.
    boss->m_blocking = boss->m_canBlock = false;
    auto* bomb = new Bomb(m_env.get(), nullptr, qzVec3(x, y - 2.0f, 0.0f), false, -1);
    qzEntity::AddChild(m_env->GetRootEntity(), bomb);
    bomb->m_objectType = OBJECTTYPE_BOMB;
    boss->m_deflectBombs = true;
    // The boss takes nothing from the bomb, yet the call has a side effect: it sends the bomb into
    // its explosion, which shows after the next frame.
    EXPECT_EQ(boss->GetHitResponse(Hit(1, bomb->GetPosition(), bomb)), 0u);
    Frames(1);
    EXPECT_EQ(bomb->GetState(), Bomb::kStateExploding);
    auto* high = new Bomb(m_env.get(), nullptr, qzVec3(x, y + 4.0f, 0.0f), false, -1);
    qzEntity::AddChild(m_env->GetRootEntity(), high);
    high->m_objectType = OBJECTTYPE_BOMB;
    // For a bomb above the boss the blow-away makes no difference. Only the mark left by a hero's
    // bomb decides whether the hit counts, so both marks are tried under both settings.
    for (bool blowAway : {true, false}) {
        boss->m_deflectBombs = blowAway;
        // The mark is taken off again because the previous pass left it set.
        high->m_bHitByPlayerBomb = false;
        EXPECT_EQ(boss->GetHitResponse(Hit(1, high->GetPosition(), high)), 0u) << blowAway;
        high->m_bHitByPlayerBomb = true;
        EXPECT_NE(boss->GetHitResponse(Hit(1, high->GetPosition(), high)), 0u) << blowAway;
    }
    Frames(1);
    EXPECT_NE(high->GetState(), Bomb::kStateExploding);
}

TEST_F(PropellerOstrelBossTest, LanesSpanTheLowerRoomAndTheLandingPointFallsBackAboveTheCamera) {
    B* boss = Fighting();
    // The lower room lies 32 under the deck's room: x -20 to 20.
    EXPECT_NEAR(boss->m_lowerRoom.m_centre.y, 12.0f - 32.0f, 1e-4f);
    // The six lanes are spread evenly between margins of 2.4 at both walls: (40 - 4.8) / 5 = 7.04
    // apart, from x -17.6 to 17.6.
    EXPECT_NEAR(boss->GetLaneX(0), kLeft + 2.4f, 1e-4f);
    EXPECT_NEAR(boss->GetLaneX(5), kRight - 2.4f, 1e-4f);
    EXPECT_NEAR(boss->GetLaneX(1) - boss->GetLaneX(0), (40.0f - 4.8f) / 5.0f, 1e-4f);

    const qzBox view = m_env->m_camera->GetViewRect();
    const float top = view.m_centre.y + view.m_halfExtents.y;
    qzVec3 out;
    B::GetSkiffLandingPoint(out);
    EXPECT_NEAR(out.x, view.m_centre.x, 1e-4f);
    EXPECT_NEAR(out.y, view.m_centre.y + 6.4f, 1e-4f) << "no skiff";
    // Skiffs: one too near the top, two of which the higher one is taken.
    std::vector<qzEntity*> skiffs;
    // The skiffs stand at x 0, 3 and 6. The one at top - 1 falls inside the margin and is passed
    // over, and of the other two top - 6 is the higher, so the third is chosen. The search for the
    // leftmost skiff has no such margin and still returns the first.
    for (float y : {top - 1.0f, top - 9.0f, top - 6.0f}) {
        // Plain entities are enough here: the search goes by object type and position and needs
        // nothing of a real skiff.
        auto* skiff = new qzEntity(m_env.get(), nullptr);
        skiff->m_objectType = OBJECTTYPE_FLYING_SKIFF;
        skiff->SetPosition(qzVec3(3.0f * float(skiffs.size()), y, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), skiff);
        skiffs.push_back(skiff);
    }
    B::GetSkiffLandingPoint(out);
    EXPECT_NEAR(out.y, top - 6.0f, 1e-4f);
    EXPECT_EQ(boss->FindSkiffBelowViewTop(B::kLandingMargin), skiffs[2]);
    EXPECT_EQ(boss->FindLeftmostSkiff(), skiffs[0]);
    EXPECT_EQ(boss->FindRightmostSkiff(), skiffs[2]);
}

TEST_F(PropellerOstrelBossTest, SwitchingToTheAirBankPlaysTheSameSequenceFromTheNewBank) {
    Campaign(2);
    Arena();
    B* boss = Fighting();
    ASSERT_TRUE(boss->m_exVariant);
    boss->m_pAnim->Play("attackLungeLoop", -1, 1.0f, true);
    boss->SetAirBank(true);
    ASSERT_TRUE(boss->m_pAnim->IsAnb(fixture::kPropellerBossAirBank));
    // The index is looked up again by name in the bank now in use, because the same sequence need
    // not have the same index in both banks. Keeping the old number across the switch could play a
    // different animation.
    EXPECT_EQ(boss->m_pAnim->GetSequence(), boss->m_pAnim->GetBank()->FindSequenceByName("attackLungeLoop"));
    Frames(2);
    boss->SetAirBank(false);
    EXPECT_TRUE(boss->m_pAnim->IsAnb(fixture::kPropellerBossBank));
    EXPECT_EQ(boss->m_pAnim->GetSequence(), boss->m_pAnim->GetBank()->FindSequenceByName("attackLungeLoop"));
}

// ---- The deck ----

TEST_F(PropellerOstrelBossTest, ADeckHalfBreaksOnlyUnderTheBreakingFlagAndCarriesNoOneAfter) {
    // The campaign decides only how hard the camera shakes. What a half does when it breaks is the
    // same in both rows.
    const struct {
        uint32_t campaign;
        float shake;
    } rows[] = {{0, Floor::kShake}, {2, Floor::kHardShake}};
    for (const auto& row : rows) {
        Campaign(row.campaign);
        Arena();
        Build();
        Frames(1);
        const std::vector<Floor*> floors = Floors();
        ASSERT_EQ(floors.size(), 2u);
        Floor* floor = floors[0];
        EXPECT_EQ(floor->GetHitResponse(Hit(2, floor->GetPosition())), 0u) << "no breaking flag";
        HitInfo hit = Hit(2, floor->GetPosition(), nullptr, Floor::kBreakFlag);
        ASSERT_NE(floor->GetHitResponse(hit), 0u);
        // The calls are made by hand in the order of a hit: ask for the response, adjust the
        // damage, then report it. The damage drops to zero, so the half breaks through its state
        // and its health stays at 1.
        floor->AdjustDamage(hit);
        EXPECT_EQ(hit.desc.damage, 0.0f);
        floor->OnDamaged(hit);
        Frames(1);
        EXPECT_EQ(floor->GetState(), Floor::kStateBroken);
        EXPECT_FLOAT_EQ(floor->m_combat.m_health, 1.0f);
        EXPECT_TRUE(floor->m_pAnim->IsSequence("floorbroke"));
        EXPECT_EQ(floor->m_pBody->GetCategoryBits(), 0u) << "carries no one";
        EXPECT_FLOAT_EQ(StrongestShake(), row.shake) << row.campaign;
        // A hit breaks just the half it lands on. Both go together only through the boss's
        // collapse flag, which the next test covers.
        EXPECT_EQ(floors[1]->GetState(), Floor::kStateWhole);
        Frames(30);
        EXPECT_TRUE(floor->m_pAnim->m_visible) << "a broken half stays in view";
    }
}

// No hit is involved: the halves watch the boss's m_deckCollapsed and break on their own. Unlike a
// half broken by a hit, which stays in view, these are hidden, and clearing the flag does not
// restore them.
TEST_F(PropellerOstrelBossTest, TheCollapseBreaksBothHalvesInOneFrameAndHidesThemForGood) {
    Campaign(3);
    Arena();
    B* boss = Build();
    Frames(1);
    const std::vector<Floor*> floors = Floors();
    ASSERT_EQ(floors.size(), 2u);
    boss->m_deckCollapsed = true;
    Frames(2);
    for (Floor* floor : floors) {
        EXPECT_EQ(floor->GetState(), Floor::kStateBroken);
        EXPECT_FALSE(floor->m_pAnim->m_visible);
    }
    boss->m_deckCollapsed = false;  // nothing brings them back
    Frames(10);
    for (Floor* floor : floors) EXPECT_EQ(floor->GetState(), Floor::kStateBroken);
}

// ---- The deck fight ----

TEST_F(PropellerOstrelBossTest, ARetrySkipsTheIntroLineAndTheCrownedHeroWaitsForItsDialogue) {
    // The first row is a retry, with the intro stored as seen, and goes from the hover straight to
    // the flight to the start. The second is a first meeting in campaign 3, where the hover leads
    // into the dialogue.
    const struct {
        uint32_t campaign;
        float introSeen;
        int32_t after;  // the state after the hover
    } rows[] = {{0, 1.0f, B::kStateFlyToStart}, {3, 0.0f, Enemy::kStateDialogue}};
    for (const auto& row : rows) {
        Campaign(row.campaign);
        Arena();
        AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = row.introSeen;
        B* boss = Build(point);
        enemy_fixture::StateTrace& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == row.after; }, 150)) << row.campaign;
        const std::vector<int32_t> hovered = trace.From(B::kStateIntroHover);
        ASSERT_GE(hovered.size(), 2u);
        EXPECT_EQ(hovered[1], row.after);
        // The run stops as soon as the following state is entered, so the last two times in the
        // trace are the start of the hover and its end.
        const float hover = trace.times[trace.times.size() - 1] - trace.times[trace.times.size() - 2];
        EXPECT_NEAR(hover, 1.0f, 0.05f) << "a second of hovering";
    }
}

TEST_F(PropellerOstrelBossTest, TheCycleIsThreeLungeSeriesABlowAwayAndAFlyUpAndPhaseTwoSkipsEveryOtherFlyUp) {
    B* boss = Fighting();
    std::vector<int32_t> picked;
    // Asks for attacks back to back without running a frame. State and request are both put back
    // to idle each time, so ChooseAttack finds nothing pending and only its own cycle counters
    // carry over from one pick to the next.
    auto pick = [&](int count) {
        picked.clear();
        for (int i = 0; i < count; ++i) {
            boss->m_stateMachine.m_state = B::kStateIdle;
            boss->m_stateMachine.m_requestedState = B::kStateIdle;
            boss->ChooseAttack();
            picked.push_back(boss->m_stateMachine.m_requestedState);
        }
    };
    // The cycle has five slots, so ten picks go through it twice and show that it wraps around.
    pick(10);
    const std::vector<int32_t> cycle = {B::kStateLungeSeries, B::kStateLungeSeries, B::kStateLungeSeries,
                                        B::kStateWindIntro, B::kStateFlyUp};
    std::vector<int32_t> twice = cycle;
    twice.insert(twice.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(picked, twice);

    // Phase two (as the idle starts it): the fly-up slot restarts the cycle every second time.
    boss->m_cycleIndex = boss->m_cycleCount = 0;
    boss->m_phaseTwo = boss->m_skipFlyUp = true;
    // The skipped fly-up does not use up a pick: the call that reaches it returns the first lunge
    // series of the next cycle instead. That gives 4 picks for the first cycle and 5 for the
    // second, nine in total.
    pick(9);
    EXPECT_EQ(picked, (std::vector<int32_t>{B::kStateLungeSeries, B::kStateLungeSeries, B::kStateLungeSeries,
                                            B::kStateWindIntro, B::kStateLungeSeries, B::kStateLungeSeries,
                                            B::kStateLungeSeries, B::kStateWindIntro, B::kStateFlyUp}));
}

// Phase one is checked first as the reference: it pulls with strength 70. In phase two the
// strength falls to 40 and the direction alternates, starting with a push.
TEST_F(PropellerOstrelBossTest, PhaseTwoStartsAtSixTenthsWithAFlyUpAndItsFirstBlowAwayPushes) {
    B* boss = Fighting();
    AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
    boss->RequestState(B::kStateWindIntro);
    Frames(1);
    EXPECT_TRUE(boss->m_windReversed) << "phase one pulls";
    EXPECT_FLOAT_EQ(boss->m_windSource.m_maxSpeed, 18.0f);
    EXPECT_FLOAT_EQ(boss->m_windSource.m_strength, 70.0f);
    boss->RequestState(B::kStateIdle);
    Frames(1);
    // The health is set to exactly six tenths, so this also shows that reaching the limit is
    // enough and going below it is not needed.
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.6f;
    Frames(1);
    EXPECT_TRUE(boss->m_phaseTwo);
    EXPECT_EQ(boss->GetState(), B::kStateFlyUp);
    // A push blows at up to 18 and a pull at up to 16. The third row repeats the first, which
    // shows the direction turning back again.
    const struct {
        bool reversed;
        float maxSpeed;
    } winds[] = {{false, 18.0f}, {true, 16.0f}, {false, 18.0f}};
    for (const auto& wind : winds) {
        boss->RequestState(B::kStateWindIntro);
        Frames(1);
        EXPECT_EQ(boss->m_windReversed, wind.reversed);
        EXPECT_FLOAT_EQ(boss->m_windSource.m_maxSpeed, wind.maxSpeed);
        EXPECT_FLOAT_EQ(boss->m_windSource.m_strength, 40.0f);
        // The boss has to leave the wind state before it is asked for again, so that each row
        // enters it anew; the direction changes on entry.
        boss->RequestState(B::kStateLaugh);
        Frames(1);
    }
}

// Three visits to the idle differ in one thing at a time: a hero above who isn't bouncing, the
// same hero bouncing, and the bouncing hero again while the cooldown runs. Only the second brings
// the attack.
TEST_F(PropellerOstrelBossTest, OnlyAHeroBouncingOnItsHeadBringsTheBlowUpAndNotAgainDuringTheCooldown) {
    B* boss = Fighting();
    boss_fixture::BossPlayer* hero = AddBossPlayer(boss->GetPosition() + qzVec3(0.5f, 3.0f, 0.0f));
    // The long laugh keeps the boss from leaving it by itself, so the idle begins in the frame the
    // test picks.
    boss->m_laughTime = 100.0f;
    boss->RequestState(B::kStateLaugh);
    Frames(1);
    boss->RequestState(B::kStateIdle);
    boss->m_cycleIndex = 1;
    Frames(1);
    EXPECT_NE(boss->GetState(), B::kStateBlowUpIntro) << "the hero above is not bouncing";
    boss->RequestState(B::kStateIdle);
    Frames(1);
    hero->bouncing = true;
    hero->SetPosition(boss->GetPosition() + qzVec3(0.5f, 3.0f, 0.0f));
    Frames(1);
    EXPECT_EQ(boss->GetState(), B::kStateBlowUpIntro);
    EXPECT_FLOAT_EQ(boss->m_blowUpCooldown, B::kBlowUpCooldown);
    EXPECT_TRUE(boss->m_capturedPlayers[0]);
    boss->RequestState(B::kStateLaugh);
    Frames(1);
    boss->RequestState(B::kStateIdle);
    // The hero goes back to the same spot, since the frames in between may have moved him. The
    // running cooldown is then the only reason left for the attack not to start.
    hero->SetPosition(boss->GetPosition() + qzVec3(0.5f, 3.0f, 0.0f));
    Frames(1);
    EXPECT_NE(boss->GetState(), B::kStateBlowUpIntro) << "the cooldown runs";
}

// The count is the first frame plus up to 20 in the loop, so 21 means the walk was still going. A
// tenth of a second is 6 frames, which with the first makes 7 for a landed hit. The check allows
// one frame either way.
TEST_F(PropellerOstrelBossTest, TheStabUpEndsAtOnceOnAHitOrWithNoCaughtHeroAndAfterATenthOnALandedHit) {
    B* boss = Fighting();
    boss_fixture::BossPlayer* hero = AddBossPlayer(boss->GetPosition() + qzVec3(0.0f, 8.0f, 0.0f));
    const struct {
        const char* name;
        bool caught, hit, landed;
        int frames;  // frames spent walking; 21 walks on
    } rows[] = {{"walking", true, false, false, 21}, {"hit", true, true, false, 1},
                {"landed", true, false, true, 7}, {"nobody", false, false, false, 0}};
    for (const auto& row : rows) {
        boss->SetPosition(qzVec3(4.0f, kStand, 0.0f));
        hero->SetPosition(boss->GetPosition() + qzVec3(0.0f, 8.0f, 0.0f));
        boss->m_capturedPlayers[0] = row.caught;
        boss->RequestState(B::kStateStab);
        Frames(1);
        // The first frame is counted apart from the loop because with no caught hero the boss has
        // already left the state by then, which gives 0.
        int walked = boss->GetState() == B::kStateStab ? 1 : 0;
        if (row.landed) boss->OnAttackLanded(&hero->m_combat, kHitDamage);
        for (int i = 0; i < 20 && boss->GetState() == B::kStateStab; ++i) {
            // The mark is written again before every frame, so the walk sees the row's value
            // whatever the last frame did with it.
            boss->m_wasHit = row.hit;
            Frames(1);
            if (boss->GetState() == B::kStateStab) ++walked;
        }
        EXPECT_NEAR(walked, row.frames, 1) << row.name;
        boss->RequestState(B::kStateLaugh);
        Frames(1);
    }
}

// The slow pattern makes two passes and the other makes four. In the rows at 0.4 health, with the
// slow pattern already used, the choice flips: slow becomes fast, and fast becomes slow. The last
// row has exactly half health and stays fast, so the flipping needs less than half.
TEST_F(PropellerOstrelBossTest, AFlyUpCallsTheAirshipAndSwoopsItsPassesThenBlowsAndLowHealthAlternatesThePatterns) {
    B* boss = Fighting();
    AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
    const struct {
        float health;      // ratio
        bool slowBefore, usedBefore;
        bool slow;         // the pattern this fly-up uses
        int passes;
    } rows[] = {{1.0f, false, false, false, 4}, {1.0f, true, false, true, 2}, {0.4f, true, true, false, 4},
                {0.4f, false, true, true, 2}, {0.5f, false, true, false, 4}};
    for (const auto& row : rows) {
        boss->m_combat.m_health = boss->m_combat.m_maxHealth * row.health;
        boss->m_phaseTwo = true;  // no phase change under the test
        boss->m_slowVolleys = row.slowBefore;
        boss->m_slowVolleysUsed = row.usedBefore;
        boss->SetPosition(qzVec3(4.0f, kStand, 0.0f));
        boss->RequestState(B::kStateFlyUp);
        Frames(1);
        // The trace starts once the fly-up has been entered, so the swoops and hovers counted
        // below belong to this row alone. The wind state that ends the run is the blow-away
        // following the passes.
        enemy_fixture::StateTrace& trace = Trace(boss);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateWindIntro; }, 60 * 20)) << row.health;
        EXPECT_EQ(boss->m_slowVolleys, row.slow) << row.health << " " << row.slowBefore;
        EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), int32_t(B::kStateSwoop)), row.passes);
        EXPECT_EQ(std::count(trace.states.begin(), trace.states.end(), int32_t(B::kStateHover)), row.passes);
        PropellerOstrelBoat* ship = boss->GetShip();
        ASSERT_NE(ship, nullptr);
        EXPECT_TRUE(ship->m_isPresent) << "called in by the first fly-up";
        // The airship's mode follows the pattern the boss picked for this fly-up, so ship and boss
        // have to agree in every row.
        EXPECT_EQ(ship->m_volleyMode, row.slow ? 0 : 1);
        boss->RequestState(B::kStateLaugh);
        Frames(1);
    }
}

// The limit lies between 1.6 and 1.8 below the standing height. The cycle counters start at values
// other than zero, so the reset shows, and the long laugh rules out the boss leaving that state by
// itself.
TEST_F(PropellerOstrelBossTest, ABossFallenOffTheDeckFliesBackUpWithAFreshCycle) {
    B* boss = Fighting();
    boss->m_cycleIndex = 2;
    boss->m_cycleCount = 4;
    boss->m_laughTime = 100.0f;
    boss->RequestState(B::kStateLaugh);
    Frames(1);
    boss->SetPosition(qzVec3(4.0f, kStand - 1.6f, 0.0f));
    Frames(1);
    EXPECT_EQ(boss->GetState(), B::kStateLaugh) << "1.6 below: still on";
    boss->SetPosition(qzVec3(4.0f, kStand - 1.8f, 0.0f));
    Frames(1);
    EXPECT_EQ(boss->GetState(), B::kStateFlyUp);
    EXPECT_EQ(boss->m_cycleIndex, 0);
    EXPECT_EQ(boss->m_cycleCount, 0);
}

// At 60 frames a second, 25 frames are about 0.42 s and 35 about 0.58 s, one on each side of the
// half second.
TEST_F(PropellerOstrelBossTest, TheBossBarBindsHalfASecondIntoTheLaughAndLetsGoOfARemovedBoss) {
    AddBossPlayer(qzVec3(-6.0f, kStand, 0.0f));
    B* boss = Build();
    boss->RequestState(B::kStateLaughIntro);
    Frames(25);
    EXPECT_EQ(BoundBossHealth(), nullptr);
    Frames(10);
    // The bar holds the address of the boss's own health field. It must let go when the boss is
    // removed, or it would go on reading freed memory.
    ASSERT_EQ(BoundBossHealth(), &boss->m_combat.m_health);
    boss->Kill();
    Frames(1);
    EXPECT_EQ(BoundBossHealth(), nullptr);
}

// The table has to exist before the guest is built, because the guest look and its eating figure
// are checked straight after construction.
TEST_F(PropellerOstrelBossTest, AFlungRoundTableGuestLandsOnceAndThenOnlyTurnsToTheNearestHero) {
    AddRoundTable();
    B* guest = Build();
    ASSERT_TRUE(guest->IsRoundTableLook());
    ASSERT_NE(guest->m_pEatingAnim, nullptr);
    // Moved to the room's centre and up, it swoops about the node it was placed on (4 right of the centre).
    EXPECT_NEAR(guest->GetPosition().x, 0.0f, 1e-4f);
    const qzVec3 node(4.0f, kStand, 0.0f);
    // The offsets are taken from the node at x 4 and not from the guest, which was moved to x 0.
    // The low anchors come out at x -4 and 12, the high ones at -12 and 20.
    const std::pair<qzVec3, qzVec3> anchors[] = {{guest->m_anchorLowLeft, qzVec3(-8.0f, 2.3f, 0.0f)},
                                                 {guest->m_anchorLowRight, qzVec3(8.0f, 2.3f, 0.0f)},
                                                 {guest->m_anchorHighLeft, qzVec3(-16.0f, 11.0f, 0.0f)},
                                                 {guest->m_anchorHighRight, qzVec3(16.0f, 11.0f, 0.0f)}};
    for (const auto& [anchor, offset] : anchors) {
        EXPECT_NEAR(anchor.x, node.x + offset.x, 1e-4f);
        EXPECT_NEAR(anchor.y, node.y + offset.y, 1e-4f);
    }
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-8.0f, kStand, 0.0f));
    Frames(1);
    enemy_fixture::StateTrace& trace = Trace(guest);
    guest->RequestState(B::kStateFlingRequest);
    ASSERT_TRUE(RunUntil([&] { return guest->GetState() == B::kStateStandingGuest; }, 600));
    // The whole list is compared, so a detour or a state entered twice on the way down would fail
    // as well.
    EXPECT_EQ(trace.From(B::kStateFlingRequest),
              (std::vector<int32_t>{B::kStateFlingRequest, B::kStateFlung, B::kStateFlungFall, B::kStateStandingGuest}));
    ASSERT_NE(guest->m_pTalk, nullptr);
    EXPECT_STREQ(guest->m_pTalk->GetOverrideKey(), "RoundTableNPC_PRQ");
    // The number of landings is kept and compared again at the end, to show that turning toward
    // the hero does not set off a second one.
    const int landings = Plays(193);
    EXPECT_EQ(landings, 1);
    hero->SetPosition(guest->GetPosition() + qzVec3(6.0f, 0.0f, 0.0f));
    Frames(30);
    EXPECT_TRUE(guest->IsFacingRight());
    hero->SetPosition(guest->GetPosition() - qzVec3(6.0f, 0.0f, 0.0f));
    Frames(30);
    EXPECT_TRUE(guest->IsFacingLeft());
    EXPECT_EQ(guest->GetState(), B::kStateStandingGuest) << "final";
    EXPECT_EQ(Plays(193), landings) << "one landing";
    // The freeze is a static value that outlives this test, so it is cleared to keep it from
    // holding up enemies in the tests that follow.
    s_enemyFreeze = 0;
}

// The shared check is given this boss's states for the defeat, the end at the table, the fling and
// the standing guest, together with the floor's height. The guest starts on the deck at 4 but has
// to come to rest at -36.
TEST_F(PropellerOstrelBossTest, ABeatenRoundTableGuestStaysOnTheFloorAndItsFlingComesDownThere) {
    AddRoundTable();
    B* guest = Fighting();
    ASSERT_TRUE(guest->IsRoundTableLook());
    guest->m_celebrate = false;
    // The stage's floor is the hard layer's top at -36.
    ExpectBeatenGuestKeepsToTheFloor(guest, B::kStateDefeat, B::kStateTableEnd, B::kStateFlingRequest,
                                     B::kStateStandingGuest, -36.0f);
    s_enemyFreeze = 0;
}

// The order matters: the guest is beaten and at its table end before its fighting figure is taken
// away, and is flung only then. From that point m_pAnim is null, so any state that plays an
// animation on it would crash.
TEST_F(PropellerOstrelBossTest, ARetiredGuestWithoutItsFightingFigureIsFlungAndStaysAGuest) {
    AddRoundTable();
    B* guest = Fighting();
    guest->m_celebrate = false;
    AddBossPlayer(qzVec3(-8.0f, kStand, 0.0f));
    guest->RequestState(B::kStateDefeat);
    ASSERT_TRUE(RunUntil([&] { return guest->GetState() == B::kStateTableEnd; }, 60 * 20));
    BossRoundTable::RetireSeatBoss(guest);
    ASSERT_EQ(guest->m_pAnim, nullptr);
    guest->RequestState(B::kStateFlingRequest);
    ASSERT_TRUE(RunUntil([&] { return guest->GetState() == B::kStateStandingGuest; }, 60 * 5));
    // Asked back into the fight, it stays a standing guest instead of reaching for the figure it lost.
    for (int32_t state : {B::kStateFightStart, B::kStateLaughIntro, B::kStateBlowUpIntro, B::kStateStabIntro,
                          B::kStateWindIntro, B::kStateLungeSeries, B::kStateFlyUp, B::kStateVolleys, B::kStateSwoop,
                          B::kStateCollapse, B::kStateDefeat}) {
        guest->RequestState(state);
        // Three frames give a wrongly accepted request time to be entered and to show up as
        // another state.
        Frames(3);
        EXPECT_EQ(guest->GetState(), B::kStateStandingGuest) << state;
    }
    s_enemyFreeze = 0;
}

// ---- Defeat ----

TEST_F(PropellerOstrelBossTest, TheDefeatKnocksTheBossTowardTheCameraAndTheStageCompletesNineSecondsLater) {
    // The knock goes toward the middle of the view: at x -6 the speed is +20, at x 6 it is -20.
    // The boss faces the other way and so flies backward. The sky row has a weaker knock, 12
    // instead of 20 across and 20.25 instead of 27 up, and shows no rose.
    const struct {
        uint32_t campaign;
        bool skyArena;
        float bossX;
        float vx, vy;
        bool faceLeft, rose;
    } rows[] = {{0, false, -6.0f, 20.0f, 27.0f, true, true},
                {0, false, 6.0f, -20.0f, 27.0f, false, true},
                {2, true, -6.0f, 12.0f, 20.25f, true, false}};
    for (const auto& row : rows) {
        Campaign(row.campaign);
        Arena();
        B* boss = Fighting();
        boss->m_laneHunt = row.skyArena;
        // The boss starts 6 above its standing height, so it is well clear of the deck when the
        // knock is measured.
        boss->SetPosition(qzVec3(row.bossX, kStand + 6.0f, 0.0f));
        boss->m_celebrate = false;
        boss->RequestState(B::kStateDefeat);
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStateDefeat);
        EXPECT_EQ(boss->IsFacingLeft(), row.faceLeft) << row.bossX;
        EXPECT_NEAR(boss->Velocity().x, row.vx, 0.5f) << row.bossX;
        EXPECT_NEAR(boss->Velocity().y, row.vy, 2.0f) << row.bossX;
        EXPECT_EQ(boss->m_pDeathRose->m_visible, row.rose);
        // The stage counts the boss as beaten from the first frame of the defeat, long before it
        // lands, and from then on hits get no response.
        EXPECT_EQ(m_env->m_bossDefeated, 1);
        EXPECT_EQ(boss->GetHitResponse(Hit(2, boss->GetPosition())), 0u);
        // The sweat bursts where the knock began, in front of the boss, and stays there as it flies off.
        ParticleSpawn::Handle sweat = boss->m_defeatSweat;
        ASSERT_NE(sweat, nullptr);
        EXPECT_TRUE(sweat->GetEffect()->m_running);
        // This is a copy, so it still holds the starting point after the effect has been stepped
        // further. The effect's x is later compared exactly, while the boss must have moved by
        // more than 1.
        const qzVec3 burst = sweat->m_position;
        EXPECT_NEAR(burst.x, row.bossX + (row.faceLeft ? -0.5f : 0.5f), 0.4f) << row.bossX;
        EXPECT_NEAR(burst.y, kStand + 6.5f, 0.4f);
        Frames(20);
        EXPECT_GT(std::fabs(boss->GetPosition().x - row.bossX), 1.0f);
        EXPECT_EQ(sweat->m_position.x, burst.x) << "left standing";
    }
    // The timing is followed only for the boss of the last row, which is still in its defeat. The
    // clock starts here and not at the defeat, which is fine because only the difference between
    // two readings is used.
    B* boss = B::Get();
    int lands = 0;
    float defeatedAt = -1.0f, completeAt = -1.0f, clock = 0.0f;
    for (int i = 0; i < 60 * 20 && completeAt < 0.0f; ++i) {
        // The sequence is read before and after the frame, so a landing is counted when it begins
        // and not again for each frame it plays.
        const bool landing = boss->m_pAnim->IsSequence("deathLand");
        Frames(1);
        clock += enemy_fixture::kStep;
        if (!landing && boss->m_pAnim->IsSequence("deathLand")) ++lands;
        if (defeatedAt < 0.0f && boss->GetState() == B::kStateDefeated) defeatedAt = clock;
        if (m_env->m_bStageCompleteRequest) completeAt = clock;
    }
    EXPECT_EQ(lands, 1);
    ASSERT_GE(defeatedAt, 0.0f);
    ASSERT_GE(completeAt, 0.0f);
    EXPECT_NEAR(completeAt - defeatedAt, 9.0f, 0.1f) << "without the celebrate byte after 9 s regardless";
}

// ---- The sky arena ----

TEST_F(PropellerOstrelBossTest, TheDeckCollapsesFiveAndAHalfSecondsIntoTheFightWhateverTheBossDoesUnlessBeaten) {
    // The collapse runs on its own clock. Forcing a fly-up or a blow-away half a second before it
    // is due does not delay it, while a defeat at 3 s or a stage without the deck's layer prevents
    // it.
    const struct {
        int32_t forced;   // a state the boss is put in at 5 s, or 0
        float defeatAt;   // seconds into the fight, or never
        bool deckLayer;   // a stage without one has no sky below its deck
        bool collapses;
    } rows[] = {{0, -1.0f, true, true}, {B::kStateFlyUp, -1.0f, true, true}, {B::kStateWindIntro, -1.0f, true, true},
                {0, 3.0f, true, false}, {0, -1.0f, false, false}};
    for (const auto& row : rows) {
        B* boss = FightingEx(3, row.deckLayer);
        // FightingEx has already run two frames of the fight, so the clock starts with those two
        // steps counted.
        float clock = 2.0f * enemy_fixture::kStep, collapsedAt = -1.0f;
        for (int i = 0; i < 60 * 8 && collapsedAt < 0.0f; ++i) {
            // Added steps seldom hit 5 s exactly, so the request is made in the one frame that
            // lies within half a step of it.
            if (row.forced && std::fabs(clock - 5.0f) < 0.5f * enemy_fixture::kStep) boss->RequestState(row.forced);
            if (row.defeatAt > 0.0f && std::fabs(clock - row.defeatAt) < 0.5f * enemy_fixture::kStep) {
                boss->RequestState(B::kStateDefeat);
            }
            Frames(1);
            clock += enemy_fixture::kStep;
            if (boss->GetState() == B::kStateCollapse) collapsedAt = clock;
        }
        if (!row.collapses) {
            EXPECT_LT(collapsedAt, 0.0f) << "the deck stays: layer " << row.deckLayer;
            continue;
        }
        // One more frame lets the start of the collapse reach the airship, the skiffs and the
        // clouds before they are looked at.
        Frames(1);
        EXPECT_NEAR(collapsedAt, 5.5f, 0.05f) << row.forced;
        EXPECT_TRUE(boss->m_laneHunt);
        EXPECT_TRUE(boss->m_deckCollapsed);
        EXPECT_EQ(boss->GetShip()->GetState(), PropellerOstrelBoat::kStateLeaving) << "the airship sinks";
        EXPECT_EQ(Count(OBJECTTYPE_FLYING_SKIFF), 4u);
        EXPECT_GE(Count(OBJECTTYPE_TORVASH_CLOUD), 15u);
    }
}

// The name code is set before the boss is built because the boss makes its catch floors early on.
// The first floor goes from 8 below the deck's room, y -8, to 8 below the lower room, y -40. The
// second, if there is one, ends up at -32 - 12.8 = -44.8.
TEST_F(PropellerOstrelBossTest, OneNameCodeLeavesOneCatchFloorElseTheSecondFollowsTheFallToTheLowerRoom) {
    for (const bool oneFloor : {false, true}) {
        SessionManager::Get()->SetNameCode(B::kOneCatchFloorCode, oneFloor);
        B* boss = FightingEx();
        ASSERT_NE(boss->m_catchFloor, nullptr);
        EXPECT_EQ(boss->m_lowCatchFloor == nullptr, oneFloor);
        const float deckBottom = 0.0f, skyBottom = boss->m_lowerRoom.GetMin().y;
        EXPECT_NEAR(boss->m_catchFloor->GetPosition().y, deckBottom - 8.0f, 1e-3f);
        boss->RequestState(B::kStateCollapse);
        Frames(1);
        EXPECT_NEAR(boss->m_catchFloor->GetPosition().y, skyBottom - 8.0f, 1e-3f);
        if (!oneFloor) {
            EXPECT_NEAR(boss->m_lowCatchFloor->GetPosition().y, skyBottom - 12.8f, 1e-3f);
        }
    }
    // The session manager is one shared object, so the code would stay set for later tests.
    SessionManager::Get()->SetNameCode(B::kOneCatchFloorCode, false);
}

// Two separate runs. The first breaks the collapse off after a frame and checks that the time
// scale goes from 0.2 back to 1, which has to happen however the state is left. The second lets it
// finish and follows the boss to a skiff.
TEST_F(PropellerOstrelBossTest, LeavingTheCollapseEndsItsSlowMotionAndTheBossFliesOntoASkiff) {
    B* boss = FightingEx();
    m_env->m_timeScaling = 1;
    boss->RequestState(B::kStateCollapse);
    Frames(1);
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 0.2f);
    boss->m_laneHunt = false;
    boss->RequestState(B::kStateIdle);
    Frames(1);
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f) << "left early, the time scale still returns " << boss->GetState();

    // A fresh stage and boss replace the ones whose collapse was cut short, so nothing of that run
    // affects the flight.
    boss = FightingEx();
    m_env->m_timeScaling = 1;
    boss->RequestState(B::kStateCollapse);
    Frames(1);
    // The hero falls into the lower room and the camera follows him down.
    m_players[0]->SetPosition(qzVec3(-6.0f, boss->m_lowerRoom.m_centre.y, 0.0f));
    // With following off, the camera keeps the focus set next and isn't drawn back to a hero by
    // its own update.
    m_env->m_camera->SetFollowEnabled(false);
    m_env->m_camera->SetFocus(m_players[0]->GetPosition());
    // The fixture's stage leaves its camera alone: it is stepped here.
    ASSERT_TRUE(RunUntil([&] {
        m_env->m_camera->Update(enemy_fixture::kStep);
        return boss->GetState() == B::kStateEntryFlight;
    }, 60 * 6))
        << boss->GetState() << " camera " << m_env->m_camera->GetViewRect().m_centre.y << " room "
        << boss->m_lowerRoom.GetMin().y;
    EXPECT_TRUE(boss->m_skiffPhase);
    EXPECT_FLOAT_EQ(boss->m_cloudSpeed, 45.0f);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateSkiffIdle; }, 60 * 6));
    const FlyingSkiff* under = nullptr;
    for (qzEntity* skiff : EntitiesOfType(OBJECTTYPE_FLYING_SKIFF)) {
        const qzVec3 deck = static_cast<FlyingSkiff*>(skiff)->GetRiderPosition();
        // The boss counts as standing on a skiff when the skiff's rider position is less than 2
        // away from it in x; the height is left to the ground check below.
        if (std::fabs(deck.x - boss->GetPosition().x) < 2.0f) under = static_cast<FlyingSkiff*>(skiff);
    }
    ASSERT_NE(under, nullptr) << "it stands on a skiff";
    EXPECT_TRUE(boss->OnGround());
}

// The view does not snap down the hole: it holds its height, then drops after the hero faster than he falls.
TEST_F(PropellerOstrelBossTest, TheCollapseHoldsAStandingHerosViewAtItsHeightThenDropsItAfterHim) {
    B* boss = FightingEx();
    boss_fixture::BossPlayer* faller = AddBossPlayer(qzVec3(6.0f, kStand, 0.0f), 1);
    Frames(1);
    // The second hero is put in the falling state before the collapse. He is the contrast to the
    // first one, who is still standing when the deck goes.
    faller->m_stateMachine.ReplaceState(4);
    Player* hero = m_players[0].get();
    const float viewY = m_env->m_camera->GetViewRect().m_centre.y;
    // The view has to be well above the hero, or there would be no distance for it to drop and the
    // checks below would say nothing.
    ASSERT_GT(viewY, hero->GetPosition().y + 3.0f);
    const float bossX = boss->GetPosition().x;
    boss->RequestState(B::kStateCollapse);
    Frames(1);
    EXPECT_TRUE(hero->GetState() == 4 || hero->m_stateMachine.m_requestedState == 4) << "sent falling";
    // The anchor starts at the boss's x but at the height of the present view. The first camera
    // step moves x to the hero at once and lowers y by 70 a second, about 1.17 per frame.
    EXPECT_EQ(hero->m_anchorPos, qzVec3(bossX, viewY, boss->GetPosition().z));
    EXPECT_EQ(hero->m_anchorXFirst, 1);
    EXPECT_EQ(hero->m_anchorGliding, 0);
    // The fixture's stage leaves the heroes' camera step alone: it is taken here.
    hero->UpdateCameraAnchor(enemy_fixture::kStep);
    EXPECT_FLOAT_EQ(hero->m_anchorPos.x, hero->GetPosition().x) << "x keeps to the hero";
    EXPECT_NEAR(viewY - hero->m_anchorPos.y, 70.0f * enemy_fixture::kStep, 1e-3f);
    // An anchor equal to a default vector stands for none, so the loop ends when the view has
    // caught up and the anchor is given up. Thirty steps at 70 a second allow a drop of 35.
    for (int i = 0; i < 30 && !(hero->m_anchorPos == qzVec3()); ++i) hero->UpdateCameraAnchor(enemy_fixture::kStep);
    EXPECT_EQ(hero->m_anchorPos, qzVec3()) << "caught up, the view follows the hero";
    EXPECT_EQ(faller->m_anchorXFirst, 0) << "a hero already falling keeps his own view";
    EXPECT_FLOAT_EQ(faller->m_anchorSpeedY, 35.0f);
}

// A hero who stays on the floor beside the hole keeps the camera up there; the boss still goes on into the sky.
TEST_F(PropellerOstrelBossTest, ACollapseWatchedFromAboveStillTakesTheBossIntoTheSky) {
    B* boss = FightingEx();
    boss->RequestState(B::kStateCollapse);
    Frames(1);
    m_env->m_camera->SetFollowEnabled(false);
    const float cameraY = m_env->m_camera->GetViewRect().m_centre.y;
    // The lower edge of the view must still be above the lower room's bottom. If the camera had
    // already arrived, the test would not show that the boss goes on without it.
    ASSERT_GT(cameraY, boss->m_lowerRoom.GetMin().y + m_env->m_camera->GetViewRect().m_halfExtents.y);
    EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateEntryFlight; }, 60 * 8)) << boss->GetState();
}

// The first four skiffs take their speeds through m_laneOrder: if its second entry is 2, the
// second skiff rises at 3.25 and slows by 0.75 a second. The order is random, so the test reads it
// instead of expecting a fixed one.
TEST_F(PropellerOstrelBossTest, TheFirstSkiffsTakeTheirRiseFromTheShuffledLanesAndASeventhKeepsItsSpeed) {
    B* boss = FightingEx();
    boss->m_laneHunt = true;
    std::vector<FlyingSkiff*> skiffs;
    for (int i = 0; i < 7; ++i) skiffs.push_back(Skiff(boss, qzVec3(-15.0f + 5.0f * float(i), -20.0f, 0.0f)));
    // The last skiff gets values that appear in neither table, so taking a lane's speed by mistake
    // would be noticed.
    skiffs[6]->m_velocity.y = 1.0f;
    skiffs[6]->m_acceleration.y = -0.3f;
    boss->m_skiffTimer = 100.0f;  // the first spawn would shuffle the lanes again
    boss->RequestState(B::kStateSkiffPhase);
    Frames(1);
    const float rise[4] = {3.75f, 3.0f, 3.25f, 3.0f}, slowing[4] = {-0.9f, -0.6f, -0.75f, -0.9f};
    std::vector<int32_t> seen;
    for (int k = 0; k < 4; ++k) {
        const int32_t v = boss->m_laneOrder[k];
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 3);
        seen.push_back(v);
        // The rise has a tolerance because a frame of slowing has already acted on it, while the
        // slowing itself is exact. Some entries repeat in one table, but the pairs of rise and
        // slowing are all different.
        EXPECT_NEAR(skiffs[k]->m_velocity.y, rise[v], 0.1f) << k;
        EXPECT_FLOAT_EQ(skiffs[k]->m_acceleration.y, slowing[v]) << k;
        EXPECT_TRUE(skiffs[k]->m_needsView);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3})) << "a shuffle of the four";
    EXPECT_NEAR(skiffs[6]->m_velocity.y, 1.0f, 0.05f) << "no lane: unchanged";
    EXPECT_FLOAT_EQ(skiffs[6]->m_acceleration.y, -0.3f);
}

// The distance alone does not decide it: 1 to 4 and 2 to 5 are both three lanes apart, yet only
// the first makes two skiffs. The jump has to go from the two outer lanes on one side to the two
// on the other. Coming from 0 with a second lane of 3 stored, even the jump to 5 makes only one.
TEST_F(PropellerOstrelBossTest, ALaneJumpAcrossTheRoomMakesTwoSkiffsUnlessThePreviousSpawnMadeTwo) {
    const struct {
        int32_t lastLane, lastSecond, lane;
        size_t made;
    } rows[] = {{0, -1, 5, 2}, {1, -1, 4, 2}, {5, -1, 0, 2}, {0, 3, 5, 1}, {4, -1, 5, 1}, {2, -1, 5, 1}};
    for (const auto& row : rows) {
        B* boss = FightingEx();
        boss->m_laneHunt = true;
        // The lane under test sits at index 1, where m_laneIndex points. Its neighbours are 3
        // before and 2 after, and a second skiff must avoid both, so that it does not share a lane
        // with the spawn before or the one to come.
        const int32_t order[B::kLaneCount] = {3, row.lane, 2, 1, 0, 4};
        std::copy(order, order + B::kLaneCount, boss->m_laneOrder);
        boss->m_laneIndex = 1;
        boss->m_lastLane = row.lastLane;
        boss->m_lastSecondLane = row.lastSecond;
        const size_t before = Count(OBJECTTYPE_FLYING_SKIFF);
        boss->SpawnSkiffs();
        EXPECT_EQ(Count(OBJECTTYPE_FLYING_SKIFF) - before, row.made) << row.lastLane << " to " << row.lane;
        EXPECT_EQ(boss->m_lastLane, row.lane);
        if (row.made == 2) {
            EXPECT_NE(boss->m_lastSecondLane, order[0]) << "not the lane just before";
            EXPECT_NE(boss->m_lastSecondLane, order[2]) << "nor the one just after";
        } else {
            // With -1 stored the next jump across the room may make two again, so two pairs cannot
            // follow one another directly.
            EXPECT_EQ(boss->m_lastSecondLane, -1);
        }
    }
}

// The airship comes back only below half health, and one time only. After the defeat no more
// skiffs appear, while the clouds go on.
TEST_F(PropellerOstrelBossTest, TheDefeatStopsTheSkiffsButNotTheCloudsAndTheAirshipReturnsOnceAtHalfHealth) {
    B* boss = FightingEx();
    boss->m_laneHunt = boss->m_skiffsEnabled = boss->m_cloudsEnabled = true;
    boss->m_shipDelayTimer = 0.0f;
    PropellerOstrelBoat* ship = boss->GetShip();
    ASSERT_NE(ship, nullptr);
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.5f;
    Frames(1);
    EXPECT_FALSE(boss->m_shipReturned) << "half is not below half";
    boss->m_combat.m_health -= 0.1f;
    Frames(1);
    EXPECT_TRUE(boss->m_shipReturned);
    EXPECT_EQ(ship->GetState(), PropellerOstrelBoat::kStateArriving);
    // The airship is hidden again by hand, so a second return would show when the health drops
    // further.
    ship->m_stateMachine.RequestState(PropellerOstrelBoat::kStateHidden);
    boss->m_combat.m_health -= 1.0f;
    Frames(2);
    EXPECT_EQ(ship->GetState(), PropellerOstrelBoat::kStateHidden) << "only once";

    Frames(60 * 5);
    EXPECT_GE(boss->m_skiffSpawnCount, 1);
    boss->RequestState(B::kStateDefeat);
    Frames(1);
    const int32_t spawns = boss->m_skiffSpawnCount;
    const size_t clouds = Count(OBJECTTYPE_TORVASH_CLOUD);
    // With both timers run out, a skiff and a cloud would be due at once. The clouds increasing
    // shows that the stage is still running and that the skiffs are held back on purpose.
    boss->m_skiffTimer = boss->m_cloudTimer = 0.0f;  // both are due
    Frames(60);
    EXPECT_EQ(boss->m_skiffSpawnCount, spawns);
    EXPECT_GT(Count(OBJECTTYPE_TORVASH_CLOUD), clouds);
}

TEST_F(PropellerOstrelBossTest, ABossFallenOutOfTheSkyHidesASecondAndDropsOntoTheHighestSkiffWellBelowTheTop) {
    for (const bool skiffs : {true, false}) {
        B* boss = FightingEx();
        boss->m_laneHunt = true;
        // The fight has moved to the lower room: so has the view (the fixture's stage leaves its camera alone).
        m_env->m_camera->SetOverrideBounds(boss->m_lowerRoom);
        m_env->m_camera->SetFollowEnabled(false);
        m_env->m_camera->SetFocus(boss->m_lowerRoom.m_centre);
        // The camera moves toward its new bounds over several updates, so two seconds of steps are
        // taken before the view is measured.
        for (int i = 0; i < 120; ++i) m_env->m_camera->Update(enemy_fixture::kStep);
        const qzBox view = m_env->m_camera->GetViewRect();
        ASSERT_NEAR(view.m_centre.y, boss->m_lowerRoom.m_centre.y, 1.0f);
        const float top = view.m_centre.y + view.m_halfExtents.y;
        FlyingSkiff* low = nullptr;
        if (skiffs) {
            // Of the three, the skiff at top - 2 is too close to the view's top and the one at top
            // - 14 is lower than need be, which leaves the one at top - 8 as the target.
            Skiff(boss, qzVec3(-8.0f, top - 2.0f, 0.0f));  // too near the top
            low = Skiff(boss, qzVec3(8.0f, top - 8.0f, 0.0f));
            Skiff(boss, qzVec3(0.0f, top - 14.0f, 0.0f));
        }
        enemy_fixture::StateTrace& trace = Trace(boss);
        boss->SetPosition(qzVec3(0.0f, boss->m_lowerRoom.GetMin().y - 0.5f, 0.0f));
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateReturnToSkiff; }, 60 * 10))
            << skiffs << " " << ::testing::PrintToString(trace.states) << " y " << boss->GetPosition().y;
        const std::vector<int32_t> after = trace.From(B::kStateFallenOut);
        ASSERT_GE(after.size(), 3u);
        EXPECT_EQ(after[1], B::kStateHidden);
        const size_t n = trace.times.size();
        // The run stops on entering the return, so the last two times are the start and the end of
        // the hiding.
        EXPECT_NEAR(trace.times[n - 1] - trace.times[n - 2], 1.0f, 0.05f) << "hidden a second";
        EXPECT_TRUE(boss->m_pAnim->m_visible);
        // The boss steers by its centre, so its goal lies half its body height above the point it
        // should land on.
        const float h = boss->m_pBody->GetHalfExtents().y;
        if (!skiffs) {
            // Nothing to land on: it heads for the point a falling hero is caught at.
            const qzVec3 centre = m_env->m_camera->GetViewRect().m_centre;
            EXPECT_NEAR(boss->m_moveTo.x, centre.x, 0.5f);
            EXPECT_NEAR(boss->m_moveTo.y, centre.y + B::kLandingRise + h, 0.5f);
            continue;
        }
        // The target was picked while the skiffs are free to move, so the landing below is checked
        // against the skiff's present x and not the one it was made at.
        EXPECT_EQ(boss->m_targetSkiff.Get(), low);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateSkiffIdle; }, 60 * 4))
            << ::testing::PrintToString(trace.states) << " at " << boss->GetPosition().x << "," << boss->GetPosition().y
            << " skiff " << low->GetRiderPosition().x << "," << low->GetRiderPosition().y << " cause " << boss->m_deathCause << " hp " << boss->m_combat.m_health;
        EXPECT_NEAR(boss->GetPosition().x, low->GetPosition().x, 1.5f);
    }
}

}  // namespace propeller_ostrel_boss_test
