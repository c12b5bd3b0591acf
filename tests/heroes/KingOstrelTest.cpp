// The crowned hero as the player factory builds him: his card abilities and their console command, the charge,
// the bottle throw, the rat rescue, the swings, the shoulder bash with its impact and shockwaves, and the spin.
#include "heroes/KingOstrel.h"
#include "combat/AnimEffect.h"
#include "combat/CombatManager.h"
#include "objects/Chest.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>
#include <utility>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bosses/CardBottle.h"
#include "bosses/ShineSparkle.h"
#include "combat/Debris.h"
#include "enemies/FlyingRatPropeller.h"
#include "objects/SilhouetteComponent.h"
#include "combat/HitInfo.h"
#include "combat/Projectile.h"
#include "fixture/qzKingBankWriter.h"
#include "game/ObjectFactory.h"
#include "heroes/LeechOrb.h"
#include "player/PlayerFixture.h"
#include "player/PlayerStateTable.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "qzConsole.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "support/qzConsoleRun.h"
#include "towns/NPCTalkComponent.h"
#include "qzHashString.h"
#include "qzSpawnPoint.h"

namespace king_ostrel_test {

using player_test::kFrame;

// The heroes belong to m_heroes, while what they throw, drop or spawn hangs under the root. Card
// levels, name codes, the console and the random generator are global, so each is reset or shut
// down after a test. Tests drive a hero frame by frame and read his state, his pending request and
// the root's children.
class KingOstrelTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The generator is shared by the whole process: it is kept aside here and restored in
        // TearDown, so the fixed seed affects this fixture's tests alone.
        m_savedRandom = g_random;
        g_random.Seed(1);
        // The console must be up before a hero is built, since player 0 registers his command
        // while being built.
        qzConsole::Init();
        slot().uPlayerType = PLAYERTYPE_KING;
        // The beam, spark, rat and orb banks are written up front, because effects are spawned in
        // the middle of a test's frames. The spark is a single 2 by 2 image shown for 0.05 s.
        m_folder->Write(fixture::kDemoKingBeamBank, fixture::WriteAnb(fixture::KingBeamBankRecipe()));
        fixture::AnbRecipe spark;
        spark.images = {fixture::SolidAnbImage(2, 2, 0xffffffffu)};
        spark.sequences = {{"downThrust", {{0, 0.05f, {}}}, {}}};
        m_folder->Write("effects/downThrustSpak.anb", fixture::WriteAnb(spark));
        m_folder->Write(fixture::kDemoFlyingRatBank, fixture::WriteAnb(fixture::DemoFlyingRatBank()));
        m_folder->Write(fixture::kDemoLeechOrbBank, fixture::WriteAnb(fixture::OrbBankRecipe(0xff00ff00u)));
    }
    void TearDown() override {
        // The heroes go first, while the console is still up, because player 0 takes his console
        // command with him.
        m_heroes.clear();
        // Codes and levels live in a singleton that outlasts the test; a level left at 4 would
        // change the health and moves of the next test's hero.
        std::fill(std::begin(SessionManager::Get()->m_nameCodes), std::end(SessionManager::Get()->m_nameCodes), 0);
        for (int32_t& level : SessionManager::Get()->m_cardAbilityLevels) level = 0;
        qzConsole::Shutdown();
        g_random = m_savedRandom;
        PlayerTest::TearDown();
    }
    // Builds through the factory, so what the tests see includes the factory's own setup. The cast
    // is checked with EXPECT because ASSERT can't be used in a function that returns a value.
    // Gravity is switched off, so a hero hangs where he is put until something moves him.
    KingOstrel* Build(int32_t index = 0) {
        Player* hero = CreatePlayer(PLAYERTYPE_KING, index, m_env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f));
        auto* king = dynamic_cast<KingOstrel*>(hero);
        EXPECT_NE(king, nullptr);
        m_heroes.emplace_back(king);
        if (king) king->SetGravityY(0.0f);
        return king;
    }
    // A reference, so tests write levels straight into the session, past the limits that the
    // console command applies.
    static int32_t& Level(int32_t category) { return SessionManager::Get()->m_cardAbilityLevels[category]; }
    // The requested state counts only while a request is pending, so -1 stands for none. A request
    // is not yet the current state, which GetState reports.
    static int32_t Requested(const Player* p) {
        return p->m_stateMachine.m_requestPending ? p->m_stateMachine.m_requestedState : -1;
    }
    // Projectiles under the root, oldest first.
    std::vector<Projectile*> Projectiles() const {
        std::vector<Projectile*> found;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* p = dynamic_cast<Projectile*>(child)) found.push_back(p);
        });
        return found;
    }
    template <typename T>
    int Count() const {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { n += dynamic_cast<T*>(child) != nullptr; });
        return n;
    }
    // Frames until the predicate holds, -1 past the limit.
    template <typename Fn>
    int FramesUntil(KingOstrel* hero, Fn done, int limit, std::initializer_list<int> held = {}) {
        for (int frame = 1; frame <= limit; ++frame) {
            Frame(hero, held);
            if (done()) return frame;
        }
        return -1;
    }
    // The heroes and everything under the root go, for the next row of a table.
    void ClearRoot() {
        m_heroes.clear();
        // The children are copied out first, since deleting one changes the list being walked.
        std::vector<qzEntity*> children;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { children.push_back(child); });
        for (qzEntity* child : children) delete child;
    }
    static void SetTouching(Player* player, uint8_t flags) {
        // The previous frame's flags are set as well, so the contact reads as a lasting one and
        // not as one that has just begun.
        player->GetBody()->m_touchingFlags = flags;
        player->GetBody()->m_prevTouchingFlags = flags;
    }

    std::vector<std::unique_ptr<KingOstrel>> m_heroes;
    qzRandom m_savedRandom{1};
};

TEST_F(KingOstrelTest, TheFactoryBuildsTheCrownedHeroWithHisBottlesUnlessSubWeaponsAreOff) {
    struct Case {
        bool noSubWeapon;
        int32_t subWeapon;
        uint32_t potions;
    };
    for (const Case& c : {Case{false, 8, 10}, Case{true, 0, 3}}) {
        SCOPED_TRACE(c.noSubWeapon ? "no sub-weapons" : "plain");
        // The code is set before the hero is built, since he picks his sub-weapon and fills his
        // bottles while being built: 3 bottles become 10, or stay 3 with sub-weapons off.
        SessionManager::Get()->SetNameCode(KingOstrel::kCodeNoSubWeapon, c.noSubWeapon);
        slot().uPlayerPotion = 3;
        KingOstrel* king = Build();
        ASSERT_NE(king, nullptr);
        EXPECT_EQ(king->m_playerType, PLAYERTYPE_KING);
        EXPECT_EQ(king->m_subWeapon, c.subWeapon);
        EXPECT_EQ(slot().uPlayerPotion, c.potions);
        ASSERT_NE(king->GetAnim(), nullptr);
        EXPECT_TRUE(king->GetAnim()->IsAnb(fixture::kDemoKingBank)) << "anim-bank row 36";
        EXPECT_FLOAT_EQ(king->m_tuning[0], 9.5f);
        EXPECT_FLOAT_EQ(king->m_tuning[6], 24.0f);
        EXPECT_FLOAT_EQ(king->m_pickupMagnet.m_radius, 6.8f);
        EXPECT_FLOAT_EQ(king->m_combat.m_maxHealth, 8.0f);
        EXPECT_FLOAT_EQ(king->m_combat.m_health, 8.0f);
        uint8_t colour[4] = {};
        king->GetPlayerColour(colour);
        EXPECT_EQ(std::vector<int>(colour, colour + 4), (std::vector<int>{252, 184, 0, 255}));
        m_heroes.clear();
    }
}

TEST_F(KingOstrelTest, SetAblSetsLevelsTogglesAllAndGoesWithTheHero) {
    KingOstrel* king = Build();
    struct Case {
        const char* line;
        int32_t category;
        int32_t level;
        const char* lastLine;
    };
    // The rows share one session and run in order. A level outside the range, or none at all,
    // gives 4; the last two rows change nothing, so bash still has the 2 of the row before them.
    const Case cases[] = {
        {"setabl health 9", KingOstrel::kHealth, 4, "health set lvl 4"},
        {"setabl health -3", KingOstrel::kHealth, 4, "health set lvl 4"},
        {"setabl spin", KingOstrel::kSpin, 4, "spin set lvl 4"},
        {"setabl bash 2", KingOstrel::kBash, 2, "bash set lvl 2"},
        {"setabl", KingOstrel::kBash, 2, "setabl all - toggles on off all abilities"},
        {"setabl crown 3", KingOstrel::kBash, 2, "setabl all - toggles on off all abilities"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(qzConsoleRun(c.line)) << c.line;
        EXPECT_EQ(Level(c.category), c.level) << c.line;
        EXPECT_EQ(qzConsoleLastLine(), c.lastLine) << c.line;
    }
    // The command changes just the level; the hero's maximum follows on his next frame.
    Frame(king);
    EXPECT_FLOAT_EQ(king->m_combat.m_maxHealth, 20.0f) << "health level 4";

    // All levels start from 0, so the first call switches everything on and the second switches it
    // off again.
    for (int32_t& level : SessionManager::Get()->m_cardAbilityLevels) level = 0;
    for (int32_t expected : {4, 0}) {
        qzConsoleRun("setabl all");
        for (int32_t category = 0; category < SessionManager::kCard_Abilities_Count; ++category) {
            EXPECT_EQ(Level(category), expected) << "category " << category;
        }
    }
    m_heroes.clear();
    EXPECT_FALSE(qzConsoleRun("setabl spin")) << "the command goes with its hero";
    Build(1);
    EXPECT_FALSE(qzConsoleRun("setabl spin")) << "only player 0 registers it";
}

TEST_F(KingOstrelTest, MaxHealthFollowsTheHealthLevelOnTheNextFrame) {
    // A level set before building already counts, and he starts at full health, 14 of 14. Lowering
    // it afterwards must pull the current health down with the maximum, or the hero would stand
    // above his limit.
    Level(KingOstrel::kHealth) = 2;
    KingOstrel* king = Build();
    EXPECT_FLOAT_EQ(king->m_combat.m_maxHealth, 14.0f);
    EXPECT_FLOAT_EQ(king->m_combat.m_health, 14.0f);
    Level(KingOstrel::kHealth) = 0;
    Frame(king);
    EXPECT_FLOAT_EQ(king->m_combat.m_maxHealth, 8.0f);
    EXPECT_FLOAT_EQ(king->m_combat.m_health, 8.0f);
    EXPECT_TRUE(king->IsAbilityActive(182) == false && king->IsAbilityActive(999) == false);
    Level(KingOstrel::kSpin) = 3;
    EXPECT_TRUE(king->IsAbilityActive(195));
    EXPECT_FALSE(king->IsAbilityActive(196));
}

// The sky arena's tuning takes the body's gravity scale away: off the ground it no longer drops its friction.
TEST_F(KingOstrelTest, TheArenaTuningKeepsTheBodysFrictionOffTheGround) {
    KingOstrel* king = Build();
    qzPhysicsCharacter* body = king->GetBody();
    const float friction = body->m_primaryFriction;
    ASSERT_GT(friction, 0.0f);
    // Forces the contact flags, steps the body once and reads the friction of its shape. The
    // friction to return to stays in m_primaryFriction, which is how a suspended value can come
    // back on the ground.
    auto frictionAfterAStep = [&](uint8_t touching) {
        body->m_touchingFlags = touching;
        body->Update(1.0f / 60.0f);
        return body->m_primaryShape.Get()->GetFriction();
    };
    EXPECT_EQ(frictionAfterAStep(0), 0.0f) << "untuned, the airborne hero's friction is suspended";
    EXPECT_EQ(frictionAfterAStep(kTouching_Down), friction);
    // Comes last because the untuned behaviour has to be seen first. The gravity scale is then 0
    // while the body holds a gravity of its own of -40, and the same airborne step now keeps the
    // friction.
    king->ApplyMovementTuning();
    EXPECT_EQ(body->m_pPhysicsBody->GetGravityScale(), 0.0f);
    EXPECT_FLOAT_EQ(body->m_gravity.y, -40.0f);
    EXPECT_EQ(frictionAfterAStep(0), friction);
}

// A crown's sum can pass the top level or fall below none: the hero reads it capped.
TEST_F(KingOstrelTest, MaxHealthByHealthLevelAndACrownsSumCapped) {
    KingOstrel* king = Build();
    // Levels 7 and -2 give the same health as 4 and 0. They are written past the console's limits,
    // so the capping has to happen where the hero reads them.
    const std::pair<int32_t, float> rows[] = {{0, 8.0f}, {1, 12.0f}, {2, 14.0f}, {3, 16.0f}, {4, 20.0f}, {7, 20.0f}, {-2, 8.0f}};
    for (const auto& [level, health] : rows) {
        Level(KingOstrel::kHealth) = level;
        Frame(king);
        EXPECT_FLOAT_EQ(king->m_combat.m_maxHealth, health) << level;
    }
    Level(KingOstrel::kScepter) = 6;
    EXPECT_TRUE(king->IsAbilityActive(189));
}

TEST_F(KingOstrelTest, TheBottleThrowSpendsABottleOrBuysOneWithTheJuiceOfLevelFour) {
    StartSound();
    struct Case {
        uint32_t potions;
        int32_t juice;
        uint32_t money;
        bool thrown;
        uint32_t moneyAfter;
        int32_t sound;  // -1 none
    };
    // A bottle costs 250: 249 is refused and 250 leaves nothing. Level 3 can't buy even with 900
    // in hand, and a hero who still has bottles pays nothing. Refusals expect sound 316 and the
    // purchase 383.
    const Case cases[] = {
        {0, 4, 249, false, 249, 316},
        {0, 4, 250, true, 0, 383},
        {0, 3, 900, false, 900, 316},
        {2, 0, 100, true, 100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "potions " << c.potions << " juice " << c.juice << " money " << c.money);
        KingOstrel* king = Build();
        slot().uPlayerPotion = c.potions;
        Level(KingOstrel::kJuice) = c.juice;
        king->m_money = c.money;
        king->UseSubWeapon(king->m_subWeapon);
        king->UseSubWeapon(king->m_subWeapon);  // a second press while the first sound plays
        EXPECT_EQ(Requested(king), c.thrown ? KingOstrel::kStateBottle : -1);
        EXPECT_EQ(king->m_money, c.moneyAfter);
        if (c.sound != -1) {
            EXPECT_EQ(CountSounds(king, c.sound), 1) << "not restarted while it plays";
        }
        m_heroes.clear();
    }
    // Entering the throw spends a bottle; the bottle leaves on the frame whose "throw" point shows.
    KingOstrel* king = Build();
    Level(KingOstrel::kJuice) = 3;
    SetGrounded(king, true);
    EXPECT_EQ(slot().uPlayerPotion, 10u);
    // Building filled the stock to 10. One bottle is taken off on entering the state, before the
    // thrown one exists.
    Enter(king, KingOstrel::kStateBottle);
    EXPECT_EQ(slot().uPlayerPotion, 9u);
    ASSERT_GT(FramesUntil(king, [&] { return Count<CardBottle>() > 0; }, 30), 0);
    CardBottle* bottle = nullptr;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) { if (!bottle) bottle = dynamic_cast<CardBottle*>(e); });
    ASSERT_NE(bottle, nullptr);
    // The three levels each set one bit: 1 + 2 + 4 = 7.
    EXPECT_EQ(bottle->m_bottleFlags, 7u) << "juice levels 1 to 3";
    EXPECT_FLOAT_EQ(bottle->m_launchVelocity.y, 30.0f);
    EXPECT_FLOAT_EQ(bottle->m_launchVelocity.x, 9.5f) << "facing right, no momentum";
    EXPECT_GT(FramesUntil(king, [&] { return king->GetState() == Player::kStateIdle; }, 60), 0);
}

// A bottle made inside a wall goes back to its thrower, or bursts where it was made when that is blocked too; its
// burst covers the wide box with the wide flag; other bottles' strikes pass through it.
TEST_F(KingOstrelTest, ABottleMadeInAWallFallsBackToItsThrowerOrBurstsAtOnce) {
    m_folder->Write(fixture::kDemoCardBottleBank, fixture::WriteAnb(fixture::CardBottleBankRecipe()));
    // The wall spans x from 9 to 11, so a bottle made at 10 starts inside it, while 0 and -3 are
    // clear.
    std::unique_ptr<qzPhysicsComponent> wall(qzPhysicsUtils::CreateBox(
        m_env->m_physicsWorld, qzVec3(1.0f, 4.0f, 1.0f), qzVec3(10.0f, 0.0f, 0.0f), nullptr, 0.0f, 1, true));
    const qzVec3 open(0.0f, 0.0f, 0.0f), inWall(10.0f, 0.0f, 0.0f), thrower(-3.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        qzVec3 made, fallback;
        uint32_t flags;
        qzVec3 at;
        int32_t state;
        float burstHalfX;
    };
    // The fallback is used when the first place is blocked, and the burst comes at once when both
    // are. The wide flag adds 2 to the burst's half width, from 2.8 to 4.8.
    const Case cases[] = {
        {"in the open", open, thrower, 0, open, CardBottle::kStateFlight, 2.8f},
        {"in the wall", inWall, thrower, CardBottle::kFlagWide, thrower, CardBottle::kStateFlight, 4.8f},
        {"in the wall, its thrower too", inWall, inWall, 0, inWall, CardBottle::kStateBurst, 2.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* bottle = new CardBottle(m_env, c.made, c.fallback, c.flags);
        qzEntity::AddChild(m_env->GetRootEntity(), bottle);
        EXPECT_FLOAT_EQ(bottle->GetPosition().x, c.at.x);
        // A step of no length brings in the starting state without any time passing for the
        // bottle.
        bottle->Update(0.0f);
        EXPECT_EQ(bottle->GetState(), c.state);
        EXPECT_FLOAT_EQ(bottle->BurstHalfExtents().x, c.burstHalfX);
        HitInfo hit;
        hit.desc.attackKind = 37;
        EXPECT_EQ(bottle->GetHitResponse(hit), 0u) << "a bottle's strike";
        hit.desc.attackKind = 1;
        EXPECT_EQ(bottle->GetHitResponse(hit), uint32_t(kHitDamage));
        ClearRoot();
    }
    // One that falls below the view (into a pit) goes.
    auto* bottle = new CardBottle(m_env, open, thrower, 0);
    qzEntity::AddChild(m_env->GetRootEntity(), bottle);
    bottle->Update(kFrame);
    EXPECT_FALSE(bottle->IsDead());
    const qzBox view = m_camera->GetViewRect();
    // This is 10 units under the bottom edge, which is the view's centre less its half height. The
    // update before it shows that a bottle in view lives on.
    bottle->SetPosition(qzVec3(0.0f, view.m_centre.y - view.m_halfExtents.y - 10.0f, 0.0f));
    bottle->Update(kFrame);
    EXPECT_TRUE(bottle->IsDead()) << "a bottle fallen into a pit";
    ClearRoot();
}

// Struck, a bottle bursts under the attack id of its flight, so what the flight already hit is not hit again; the
// burst stops taking blows.
TEST_F(KingOstrelTest, ABottlesBurstKeepsTheAttackIdOfItsFlight) {
    m_folder->Write(fixture::kDemoCardBottleBank, fixture::WriteAnb(fixture::CardBottleBankRecipe()));
    auto* bottle = new CardBottle(m_env, qzVec3(), qzVec3(-3.0f, 0.0f, 0.0f), CardBottle::kFlagStrong);
    qzEntity::AddChild(m_env->GetRootEntity(), bottle);
    bottle->Update(0.0f);
    // Read once the flight is armed and before the blow; a later reading would compare the burst
    // with itself.
    const uint32_t flightId = bottle->m_combat.GetAttackHitInfo().attackId;
    HitInfo blow;
    // Being killed doesn't end the bottle here: the burst begins in the following update. The
    // force and damage checked below show that the attack was armed again, while the id is carried
    // over.
    bottle->OnKilled(blow);
    bottle->Update(kFrame);
    ASSERT_EQ(bottle->GetState(), CardBottle::kStateBurst);
    const HitInfo& burst = bottle->m_combat.GetAttackHitInfo();
    EXPECT_EQ(burst.attackId, flightId);
    EXPECT_FLOAT_EQ(burst.desc.force, 100.0f) << "armed as the burst";
    EXPECT_FLOAT_EQ(burst.desc.damage, 1.0f) << "a strong bottle";
    EXPECT_EQ(bottle->m_combat.GetDefenseMask(), 0u);
    ClearRoot();
}

TEST_F(KingOstrelTest, ThePropellerRatRescuesOncePerStageAndLetsGoAfterItsHover) {
    KingOstrel* king = Build();
    EXPECT_FALSE(king->TrySavePitFall()) << "without safety level 4";
    Level(KingOstrel::kSafety) = 4;
    // The call only requests the lift. The rescue is counted on entering that state, and from then
    // on the count refuses another.
    EXPECT_TRUE(king->TrySavePitFall());
    EXPECT_EQ(Requested(king), KingOstrel::kStateRatLift);
    Enter(king, KingOstrel::kStateRatLift);
    EXPECT_EQ(king->m_ratRescueCount, 1);
    EXPECT_FALSE(king->TrySavePitFall()) << "the second pit fall of the stage is an ordinary one";
    // The hover lets go by itself after 2.5 s.
    Enter(king, KingOstrel::kStateRatHover);
    // 2.5 s is 150 frames; the limit of 400 is there to end a hover that doesn't let go.
    const int frames = FramesUntil(king, [&] { return king->GetState() != KingOstrel::kStateRatHover; }, 400);
    EXPECT_EQ(king->GetState(), Player::kStateJump);
    EXPECT_NEAR(frames * kFrame, 2.5f, 2.0f * kFrame);
    // The rat flies off lit by the storm like the stage's figures.
    std::vector<FlyingRatPropeller*> rats;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (auto* rat = dynamic_cast<FlyingRatPropeller*>(child)) rats.push_back(rat);
    });
    ASSERT_EQ(rats.size(), 1u);
    EXPECT_NE(rats[0]->FindComponent<SilhouetteComponent>(), nullptr);
}

TEST_F(KingOstrelTest, TheNinthCardPlayerNearbyStopsTheGame) {
    KingOstrel* king = Build();
    NPCTalkComponent* talks[9];
    // Made-up addresses will do, because the list stores and compares the pointers without reading
    // what they point to. They only have to differ; reading a talk through one of them would
    // crash.
    for (int i = 0; i < 9; ++i) talks[i] = reinterpret_cast<NPCTalkComponent*>(uintptr_t(0x1000 + 16 * i));
    for (int i = 0; i < 8; ++i) king->SetCardGameNearby(talks[i], true);
    king->SetCardGameNearby(talks[3], true);
    EXPECT_EQ(king->m_nearbyCount, 8) << "present already";
    // Removal fills the gap with the last entry, so the list keeps no order: talks[7] lands in
    // place 0 and the count drops from 8 to 7.
    king->SetCardGameNearby(talks[0], false);
    EXPECT_EQ(king->m_nearbyCount, 7);
    EXPECT_EQ(king->m_nearby[0], talks[7]) << "the last moves into the gap";
    king->SetCardGameNearby(talks[0], true);
    // The list is full again with 8. The assertion fires in the child process that EXPECT_DEATH
    // starts, so this hero's list is untouched.
    EXPECT_DEATH(king->SetCardGameNearby(talks[8], true), "m_nearbyCount < kCardGameNearby_Max");
}

TEST_F(KingOstrelTest, ACardPlayersTalkTellsTheHeroAsHeComesAndGoesAndWhenItIsDestroyed) {
    KingOstrel* king = Build();
    king->Activate();
    // The talks find the hero through this slot. It is cleared at the end, before he is destroyed,
    // so that the environment keeps no pointer to him.
    m_env->m_pPlayer[0] = king;
    const qzLevelProperty cardKeys[] = {{qzHashString("cardGame"), "board_a"}};
    qzSpawnPoint cardPoint, plainPoint;
    cardPoint.m_properties = cardKeys;
    // The property is what makes the talk a card player's. The plain one stands at the same place
    // without it, so counting both would give 2.
    cardPoint.m_propertyCount = 1;
    qzEntity cardOwner(m_env, &cardPoint), plainOwner(m_env, &plainPoint);
    auto card = std::make_unique<NPCTalkComponent>();
    NPCTalkComponent plain;
    card->Setup(nullptr, &cardOwner, nullptr);
    plain.Setup(nullptr, &plainOwner, nullptr);
    // Where the hero stands (the owners at the origin, their boxes 3.2 to either side and 3.2 up and down from
    // its centre, whatever the talk box's height) and whom he then has nearby.
    struct Step {
        float x, above;
        int32_t count;
    };
    // The steps build on each other: he enters, stays without being added twice, leaves, comes
    // back 2.0 above the centre, leaves at 3.3 past the limit of 3.2, and returns on the other
    // side.
    for (const Step& step : {Step{2.0f, 0.0f, 1}, Step{2.5f, 0.0f, 1}, Step{6.0f, 0.0f, 0}, Step{0.5f, 2.0f, 1},
                             Step{0.5f, 3.3f, 0}, Step{-1.0f, 0.0f, 1}}) {
        SCOPED_TRACE(std::to_string(step.x) + " " + std::to_string(step.above));
        king->SetPosition(qzVec3(step.x, NPCTalkComponent::kBoxLift + step.above, 0.0f));  // the box stands 1.2 up
        card->Update(kFrame);
        plain.Update(kFrame);
        EXPECT_EQ(king->m_nearbyCount, step.count) << "only a talk with a card game counts";
        if (step.count) {
            EXPECT_EQ(king->m_nearby[0], card.get());
        }
    }
    // The last step left him in reach, so the list empties through the talk's destruction and not
    // by his walking away.
    card.reset();
    EXPECT_EQ(king->m_nearbyCount, 0) << "a card player going away leaves the list";
    m_env->m_pPlayer[0] = nullptr;
}

TEST_F(KingOstrelTest, TheChargeThresholdAndAReleaseDuringAFullSpeedBash) {
    KingOstrel* king = Build();
    struct Case {
        bool quick;
        float held;
        bool charged;
    };
    // The press has to outlast the threshold: exactly 26 frames (0.4333 s) is too short and 0.44 s
    // is enough. With the quick code 10 frames (1/6 s) are too short and 0.17 s passes.
    const Case cases[] = {{false, 0.43333334f, false}, {false, 0.44f, true}, {true, 1.0f / 6.0f, false},
                          {true, 0.17f, true}};
    for (const Case& c : cases) {
        SessionManager::Get()->SetNameCode(KingOstrel::kCodeQuickCharge, c.quick);
        Enter(king, Player::kStateIdle);
        king->m_chargeEligible = 1;
        EXPECT_EQ(king->TryChargeAttack(c.held), c.charged) << c.held << (c.quick ? " quick" : "");
        EXPECT_EQ(Requested(king), c.charged ? KingOstrel::kStateBashStart : -1) << c.held;
        // Spent whether or not the charge was long enough, which is why every row sets it again.
        EXPECT_EQ(king->m_chargeEligible, 0);
    }
    SessionManager::Get()->SetNameCode(KingOstrel::kCodeQuickCharge, false);
    SetGrounded(king, true);
    // A bash at its full speed of 25 swallows the charge: the call returns true, so the release is
    // dealt with, yet no second bash is requested.
    Enter(king, KingOstrel::kStateBash);
    ASSERT_FLOAT_EQ(king->m_bashSpeed, 25.0f);
    king->m_chargeEligible = 1;
    EXPECT_TRUE(king->TryChargeAttack(1.0f)) << "the charge is consumed";
    EXPECT_EQ(Requested(king), -1) << "without a new bash";
}

TEST_F(KingOstrelTest, TheBashRunsAtFullSpeedThenEasesAndAWallStopsItOnlyAfterItsFirstThirtiethOfASecond) {
    KingOstrel* king = Build();
    SetTouching(king, 0);
    Enter(king, KingOstrel::kStateBash);
    std::vector<float> speeds;
    for (int i = 0; i < 30 && king->GetState() == KingOstrel::kStateBash; ++i) {
        Frame(king);
        // speeds[i] is the speed after i + 1 frames: index 16 is 17 frames or 0.283 s, index 20 is
        // 21 frames or 0.35 s. The whole bash of 0.4 s gives about 24 entries.
        speeds.push_back(king->m_bashSpeed);
    }
    ASSERT_GE(speeds.size(), 21u);
    EXPECT_FLOAT_EQ(speeds[16], 25.0f) << "0.28 s: still at full speed";
    EXPECT_LT(speeds[20], 25.0f) << "0.35 s: easing";
    EXPECT_NEAR(speeds.size() * kFrame, 0.4f, 1.5f * kFrame) << "0.3 s at full speed, 0.1 s easing";
    EXPECT_NEAR(speeds.back(), 15.0f, 0.01f) << "settled";
    EXPECT_EQ(king->GetState(), Player::kStateFall) << "the tween ended in the air";

    struct Case {
        int frames;  // in the bash before the wall
        bool impact;
    };
    // The wall is touched on the frame numbered c.frames. Frame 1 is at 1/60 s, inside the first
    // 1/30 s, and the contact is ignored; frame 3, at 3/60 s, gives the impact.
    for (const Case& c : {Case{1, false}, Case{3, true}}) {
        Enter(king, KingOstrel::kStateBash);
        for (int i = 0; i < c.frames - 1; ++i) Frame(king);
        SetTouching(king, kTouching_Right);
        Frame(king);
        EXPECT_EQ(king->GetState() == KingOstrel::kStateBashImpact, c.impact) << c.frames << " frames";
        SetTouching(king, 0);
    }
}

TEST_F(KingOstrelTest, AGroundBashKeepsItsGroundWhileTheProbeFindsItAndRunsOn) {
    // A body under the hero's feet (the hero's own contacts cleared): what the bash ends in.
    struct Case {
        const char* name;
        uint32_t category;
        float topAboveFeet;  // 0: none
        int32_t ended;
    };
    // The probe finds ground 0.05 below the feet but not 0.15 below. A platform holds him when its
    // top is at his feet, but not when it is already 0.08 above them.
    const Case cases[] = {
        {"nothing below", 0, 0.0f, Player::kStateFall},
        {"ground just below", 1, -0.05f, Player::kStateRun},
        {"ground too far below", 1, -0.15f, Player::kStateFall},
        {"a platform at the feet", 2, 0.0f, Player::kStateRun},
        {"a platform he is sinking into", 2, 0.08f, Player::kStateFall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KingOstrel* king = Build();
        const qzVec3 body = king->GetBody()->GetPosition();
        const float feet = body.y - king->GetBody()->GetHalfExtents().y;
        std::unique_ptr<qzPhysicsComponent> below;
        if (c.category) {
            // The box measures 0.5 from centre to top, so its centre goes 0.5 under the wanted
            // height: for a top at -0.05 the centre is 0.55 below the feet.
            below.reset(qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(4.0f, 0.5f, 1.0f),
                                                  qzVec3(body.x, feet + c.topAboveFeet - 0.5f, 0.0f), nullptr, 0.0f,
                                                  c.category, true));
        }
        SetTouching(king, 0);
        Enter(king, KingOstrel::kStateBash);
        for (int i = 0; i < 40 && king->GetState() == KingOstrel::kStateBash; ++i) {
            king->GetBody()->m_touchingFlags = 0;  // no contact of its own: only the probe can ground him
            Frame(king);
        }
        EXPECT_EQ(king->GetState(), c.ended);
        m_heroes.clear();
    }
}

TEST_F(KingOstrelTest, AnUpwardBashHoldsLongerWhenItMissedAndSpinsUpWhenItHit) {
    KingOstrel* king = Build();
    Level(KingOstrel::kBash) = 4;
    struct Case {
        uint8_t landed;
        float hold;
        int32_t next;
    };
    for (const Case& c : {Case{0, 0.15f, Player::kStateFall}, Case{1, 0.05f, KingOstrel::kStateSpin}}) {
        Enter(king, KingOstrel::kStateBashUp);
        // Set after the upward bash is entered and before the impact is, since the impact takes
        // its hold and its next state from whether the attack landed: 9 frames and then a fall, or
        // 3 frames and then the spin.
        king->m_combat.m_bAttackLanded = c.landed;
        Enter(king, KingOstrel::kStateBashImpact);
        const int frames = FramesUntil(king, [&] { return king->GetState() != KingOstrel::kStateBashImpact; }, 30);
        EXPECT_NEAR(frames * kFrame, c.hold, 1.5f * kFrame) << "landed " << int(c.landed);
        EXPECT_EQ(king->GetState(), c.next);
        if (c.next == KingOstrel::kStateSpin) {
            EXPECT_EQ(king->m_spinMode, 1);
            EXPECT_NEAR(king->GetVelocity().y, 34.0f, 1.0f) << "bounced up into the spin";
        }
    }
}

// His swing (attack kind 33) and his spin (4) both open a chest: struck beside him, a closed chest opens.
TEST_F(KingOstrelTest, HisSwingAndHisSpinStrikeAChestBesideHimOpen) {
    KingOstrel* king = Build();
    ASSERT_NE(m_env->m_pCombatManager, nullptr);
    // Each call puts a new chest 1 unit to his right. After each hero frame the combat manager is
    // updated to find the hit, then the chest to answer it; in that order an opening shows within
    // the same frame. The chest is removed afterwards, so the spin meets just its own.
    auto strike = [&](int32_t state) {
        const qzVec3 beside = king->GetPosition() + qzVec3(1.0f, 0.0f, 0.0f);
        auto* chest = new Chest(m_env, nullptr, beside, qzVec3(1.0f, 1.0f, 1.0f), false);
        qzEntity::AddChild(m_env->GetRootEntity(), chest);
        Enter(king, state);
        const int frames = FramesUntil(king, [&] {
            m_env->m_pCombatManager->Update(kFrame);
            chest->Update(kFrame);
            return chest->GetState() != Chest::kStateClosed;
        }, 20);
        chest->DetachAndDelete();
        return frames;
    };
    EXPECT_GT(strike(KingOstrel::kStateSwing), 0) << "the swing struck nothing";
    king->m_spinMode = 3;
    EXPECT_GT(strike(KingOstrel::kStateSpin), 0) << "the spin struck nothing";
}

TEST_F(KingOstrelTest, BashShockwavesGoFarAfterAHitAndNearAfterABareWallThroughTheLevel) {
    KingOstrel* king = Build();
    struct Case {
        bool missed;
        float reach;
        float time;
    };
    for (const Case& c : {Case{false, 20.0f, 0.23333333f}, Case{true, 8.0f, 0.3f}}) {
        for (Projectile* p : Projectiles()) p->DetachAndDelete();
        KingOstrel::SpawnWallShockwaves(king, c.missed);
        const std::vector<Projectile*> waves = Projectiles();
        ASSERT_EQ(waves.size(), 2u);
        const float start[2] = {waves[0]->m_pPhysics->GetPosition().y, waves[1]->m_pPhysics->GetPosition().y};
        EXPECT_EQ(waves[0]->m_pPhysics->GetMaskBits(), 0u) << "passes through the level";
        float t = 0.0f;
        // The small margin keeps rounding from adding a frame: 0.2333 s is 14 frames and 0.3 s is
        // 18. The first wave goes up and the second down, 20 units after a hit and 8 after a miss.
        for (; t < c.time - 1e-4f; t += kFrame) {
            for (Projectile* wave : waves) wave->Update(kFrame);
        }
        EXPECT_NEAR(waves[0]->m_pPhysics->GetPosition().y - start[0], c.reach, 0.05f) << "up the wall";
        EXPECT_NEAR(waves[1]->m_pPhysics->GetPosition().y - start[1], -c.reach, 0.05f) << "down the wall";
    }
}

TEST_F(KingOstrelTest, ThreePressesDuringASwingAtScepterThreeGiveTheRapidAttackInTurn) {
    KingOstrel* king = Build();
    Level(KingOstrel::kScepter) = 3;
    SetGrounded(king, true);
    Enter(king, KingOstrel::kStateSwing);
    // A frame with the button and one without make each of the three a new press; holding it for
    // six frames would be one.
    for (int i = 0; i < 3; ++i) {
        Frame(king, {player_test::kB});
        Frame(king);
    }
    EXPECT_EQ(king->m_tapCount, 3);
    king->StartAttack();
    EXPECT_EQ(Requested(king), KingOstrel::kStateRapid);
    std::vector<std::string> played;
    for (int i = 0; i < 4; ++i) {
        Enter(king, KingOstrel::kStateRapid);
        for (const char* name : {"rapidAttack1", "rapidAttack2", "rapidAttack3", "rapidAttack4"}) {
            if (king->GetAnim()->IsSequence(name)) played.push_back(name);
        }
    }
    EXPECT_EQ(played, (std::vector<std::string>{"rapidAttack1", "rapidAttack2", "rapidAttack3", "rapidAttack4"}));
}

TEST_F(KingOstrelTest, OneBeamFliesAtATimeAndTheSwingSpendsItsChargeEvenWithoutFiring) {
    KingOstrel* king = Build();
    Level(KingOstrel::kScepter) = 2;
    SetGrounded(king, true);
    // The first beam is still under the root during the second swing and holds its slot. That
    // swing uses up its charge all the same, and the count stays at one beam.
    for (int swing = 0; swing < 2; ++swing) {
        Enter(king, KingOstrel::kStateSwing);
        EXPECT_EQ(king->m_beamCharges, 1) << "full health";
        ASSERT_GT(FramesUntil(king, [&] { return king->m_beamCharges == 0; }, 20), 0) << "swing " << swing;
        EXPECT_EQ(Projectiles().size(), 1u) << "swing " << swing;
    }
    EXPECT_TRUE(king->m_spawnSlots.IsAnySlotBUsed());
    // 7 of 8 is enough to lose the charge. He passes through idle so that the swing is entered
    // anew.
    king->m_combat.m_health = 7.0f;
    Enter(king, KingOstrel::kStateIdle);
    Enter(king, KingOstrel::kStateSwing);
    EXPECT_EQ(king->m_beamCharges, 0) << "below full health";
}

// A foe whose defence the spin can bounce on.
struct Foe {
    explicit Foe(KingOstrelTest*, player_test::TestPlayer* body) : player(body) {
        player->m_combat.SetDefenseMask(0x2);
    }
    CombatCore* core() { return &player->m_combat; }
    player_test::TestPlayer* player;
};

TEST_F(KingOstrelTest, SpinBouncesCountOncePerFifteenthAndEverySecondDropsAnOrb) {
    KingOstrel* king = Build();
    Level(KingOstrel::kSpin) = 2;
    Foe foe(this, Make(nullptr, 1, player_test::kArmouredTuning, qzVec3(5.0f, 0.0f, 0.0f)));
    Enter(king, KingOstrel::kStateSpin);
    // Called directly, so no strike has to connect: both calls fall in the same instant and the
    // second is not counted. Five frames later, 1/12 s, the 1/15 s has passed and the next one
    // counts.
    king->OnAttackLanded(foe.core(), 0x3);
    king->OnAttackLanded(foe.core(), 0x3);
    EXPECT_EQ(king->m_spinBounceCount, 1) << "twice within 1/15 s counts once";
    EXPECT_EQ(Count<LeechOrb>(), 0);
    for (int i = 0; i < 5; ++i) Frame(king);
    king->OnAttackLanded(foe.core(), 0x3);
    EXPECT_EQ(king->m_spinBounceCount, 0) << "the second counted bounce resets the count";
    EXPECT_EQ(Count<LeechOrb>(), 1);
    EXPECT_FLOAT_EQ(king->GetVelocity().y, 35.0f) << "bounced up";

    // A springy target sends the spin into the spring, which throws it back up into the spin.
    foe.core()->m_pDefenseShape->m_shapeFlags = 0x10;
    king->OnAttackLanded(foe.core(), 0x1);
    EXPECT_EQ(Requested(king), KingOstrel::kStateSpinSpring);
    Frame(king);
    const int frames = FramesUntil(king, [&] { return king->GetState() == KingOstrel::kStateSpin; }, 90);
    EXPECT_NEAR(frames * kFrame, 0.8666667f, 2.0f * kFrame);
}

TEST_F(KingOstrelTest, ASpinLandsInItsPoseOrRunsOnWithADirectionHeld) {
    KingOstrel* king = Build();
    struct Case {
        std::initializer_list<int> held;
        int32_t next;
    };
    for (const Case& c : {Case{{}, KingOstrel::kStateSpinLand}, Case{{player_test::kRight}, Player::kStateRun}}) {
        king->m_spinMode = 3;
        SetTouching(king, 0);
        Enter(king, KingOstrel::kStateSpin);
        Frame(king, c.held);
        // The landing is staged with a downward speed together with the contact, after a frame
        // spent in the air. Without a direction he takes the landing pose; with right held he runs
        // on.
        king->SetVelocity(qzVec3(0.0f, -1.0f, 0.0f));
        SetTouching(king, kTouching_Down);
        Frame(king, c.held);
        EXPECT_EQ(king->GetState(), c.next);
        if (c.next == KingOstrel::kStateSpinLand) {
            EXPECT_TRUE(king->GetAnim()->IsSequence("spinAttackLand"));
        }
    }
}

TEST_F(KingOstrelTest, ASwingThatHitsCutsTheMomentumToAQuarterUnlessItKills) {
    KingOstrel* king = Build();
    struct Case {
        uint32_t result;
        float speed;
    };
    // A plain hit leaves a quarter of 20, which is 5. The second row adds 0x200, the kill, and
    // keeps all 20. The recoil is expected of both.
    for (const Case& c : {Case{0x1, 5.0f}, Case{0x201, 20.0f}}) {
        Enter(king, KingOstrel::kStateSwing);
        king->m_bashSpeed = king->m_bashBaseSpeed = 20.0f;
        king->m_bashTween.m_t = 0.5f;
        king->m_knockback.SetVelocity(10.0f);
        king->OnAttackLanded(nullptr, c.result);
        EXPECT_FLOAT_EQ(king->m_bashSpeed, c.speed) << std::hex << c.result;
        EXPECT_NE(king->m_knockback.m_velocity, 0.0f) << "it still recoils";
    }
}

}  // namespace king_ostrel_test

namespace king_ostrel_test {

// A ground swing cancelled by a jump still lands: standing again on the frame he touches down, with one landing
// sound, and it ends on the ground instead of resuming the jump.
TEST_F(KingOstrelTest, ASwingCancelledByAJumpLandsStandingAndEndsIdle) {
    StartSound();
    KingOstrel* king = Build();
    SetGrounded(king, true);
    SetGrounded(king, true);
    Enter(king, KingOstrel::kStateSwing);
    ASSERT_TRUE(king->GetAnim()->IsSequence("attackStanding"));
    // Filling the buffer has the effect of a jump pressed just now.
    king->m_jumpBuffer = Player::kBufferFrames;
    Frame(king);
    ASSERT_TRUE(king->GetAnim()->IsSequence("attackJump")) << "the jump cancel";
    ASSERT_EQ(king->m_swingConverted, 1);
    Frame(king);
    EXPECT_TRUE(king->GetAnim()->IsSequence("attackJump")) << "no landing while he stands where he jumped";
    // He has to leave the ground for a frame: the check above shows that contact alone, before he
    // has risen, is no landing.
    SetGrounded(king, false);
    Frame(king);
    SetGrounded(king, true);
    // Given a speed just before touching down, so that the zero afterwards proves the landing took
    // it.
    king->m_runSpeed = 4.0f;
    Frame(king);
    EXPECT_TRUE(king->GetAnim()->IsSequence("attackStanding"));
    EXPECT_EQ(CountSounds(king, king->m_landSound), 1);
    EXPECT_EQ(king->m_stateFlags & (kStateFlagAirControl | kStateFlagJumpHold), 0u);
    EXPECT_EQ(king->m_runSpeed, 0.0f) << "a converted swing keeps no momentum on landing";
    EXPECT_EQ(king->m_airJumps, 0);
    SetGrounded(king, true);
    Frame(king);
    EXPECT_EQ(CountSounds(king, king->m_landSound), 1) << "standing on, it lands once";
    EXPECT_GT(FramesUntil(king, [&] { return king->GetState() != KingOstrel::kStateSwing; }, 30), 0);
    EXPECT_EQ(king->GetState(), Player::kStateIdle);
}

// On ice (bit 3 of the surface word) the bottle throw, the ground swing and the skid neither bleed the carried
// momentum nor move him by it (the swing's run loop lets the ice slide carry him instead).
TEST_F(KingOstrelTest, OnIceTheThrowTheGroundSwingAndTheSkidKeepTheirMomentum) {
    struct Case {
        int32_t state;
        bool ice;
        float after;  // the carried momentum after one frame
        float moved;  // the frame's move
    };
    // At 60 frames a second the decay is 75 / 60 = 1.25, so 6 becomes 4.75; the skid loses 25 / 15
    // = 1.667 and 6 becomes 4.333.
    const float decay = 75.0f * kFrame, skidDecay = 25.0f / 15.0f * 60.0f * kFrame;
    const Case cases[] = {
        {KingOstrel::kStateBottle, false, 6.0f - decay, 6.0f - decay},
        {KingOstrel::kStateBottle, true, 6.0f, 0.0f},
        {KingOstrel::kStateSwing, false, 6.0f - decay, 6.0f - decay},
        {KingOstrel::kStateSwing, true, 6.0f, 6.0f},
        {KingOstrel::kStateBashSkid, false, 6.0f - skidDecay, 6.0f - skidDecay},
        {KingOstrel::kStateBashSkid, true, 6.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << (c.ice ? " on ice" : ""));
        KingOstrel* king = Build();
        SetGrounded(king, true);
        SetGrounded(king, true);
        Enter(king, c.state);
        // Speed and surface are set after entering, so the entry can't alter them, and the pending
        // move is cleared, so that it holds this one frame's move.
        king->m_runSpeed = 6.0f;
        king->m_surfaceFlags = c.ice ? 0x8u : 0u;
        king->GetBody()->m_pendingMove = qzVec3();
        Frame(king);
        EXPECT_FLOAT_EQ(king->m_runSpeed, c.after);
        EXPECT_FLOAT_EQ(king->GetBody()->m_pendingMove.x, c.moved);
        ClearRoot();
    }
}

// In water, a jump out of a swing or out of a bash is a water jump, as the plain jump is.
TEST_F(KingOstrelTest, JumpsOutOfASwingOrABashInWaterAreWaterJumps) {
    for (int32_t state : {int32_t(KingOstrel::kStateSwing), int32_t(KingOstrel::kStateBash)}) {
        // Both surfaces are tried: bit 0x1 must lead to bit 0x2 after the jump, and without it 0x2
        // must stay clear, or a jump on dry ground would pass for a water jump.
        for (uint32_t surface : {0x1u, 0x0u}) {
            SCOPED_TRACE(testing::Message() << "state " << state << " surface " << surface);
            KingOstrel* king = Build();
            SetGrounded(king, true);
            SetGrounded(king, true);
            Enter(king, state);
            king->m_surfaceFlags = surface;
            king->m_jumpBuffer = Player::kBufferFrames;
            Frame(king);
            ASSERT_EQ(king->m_jumpedOutOfAttack, 1);
            EXPECT_EQ(king->m_surfaceFlags & 0x2u, surface ? 0x2u : 0u);
            ClearRoot();
        }
    }
}

// The ladder swing keeps an attack pressed on its "bufferAttack" frame; one whose ladder went ends in a fall that
// has let go of the ladder, as leaving the ladder state does.
TEST_F(KingOstrelTest, TheLadderSwingBuffersAnAttackAndLetsGoOfALadderThatWent) {
    KingOstrel* king = Build();
    std::unique_ptr<qzPhysicsComponent> ladder(qzPhysicsUtils::CreateBox(
        m_env->m_physicsWorld, qzVec3(0.5f, 4.0f, 1.0f), qzVec3(20.0f, 0.0f, 0.0f), nullptr, 0.0f, 0x40, true));
    // The swing needs a ladder to go on. This one is a body far off at x 20, handed over by
    // pointer, so the hero doesn't have to touch it.
    king->m_pLadder = ladder.get();
    Enter(king, KingOstrel::kStateLadderSwing);
    // Frame index 2 carries the "bufferAttack" mark. The button is down for one frame, and three
    // frames later the buffer must still read full instead of having run down.
    ASSERT_GT(FramesUntil(king, [&] { return king->GetAnim()->GetFrameIndex() == 2; }, 30), 0);
    Frame(king, {player_test::kB});
    for (int i = 0; i < 3; ++i) Frame(king);
    ASSERT_EQ(king->GetState(), KingOstrel::kStateLadderSwing);
    EXPECT_EQ(king->m_attackBuffer, Player::kBufferFrames) << "kept on the bufferAttack frame";

    // Puts him in the condition of a climber: the flag is on and the body ignores the categories
    // 0x40 and 0x4. Once the ladder pointer is null, the fall has to undo both, or he would go on
    // passing through them.
    king->m_onLadder = 1;
    king->GetBody()->RemoveMaskBits(0x40 | 0x4);
    king->m_pLadder = nullptr;
    Frame(king);
    EXPECT_EQ(king->GetState(), Player::kStateFall);
    EXPECT_EQ(king->m_onLadder, 0);
    EXPECT_EQ(king->GetBody()->GetMaskBits() & 0x44u, 0x44u);
}

// The spin jump of spin level 4 shows the spin effect, which follows him.
TEST_F(KingOstrelTest, TheSpinJumpShowsTheSpinEffectFollowingTheHero) {
    for (bool left : {false, true}) {
        SCOPED_TRACE(left ? "facing left" : "facing right");
        KingOstrel* king = Build();
        if (left) king->FaceLeft();
        // Mode 0 gives a spin without the effect. He then goes through a fall, so that the second
        // spin is entered anew with mode 3.
        king->m_spinMode = 0;
        Enter(king, KingOstrel::kStateSpin);
        EXPECT_EQ(Count<AnimEffect>(), 0) << "only the spin jump";
        Enter(king, Player::kStateFall);
        king->m_spinMode = 3;
        Enter(king, KingOstrel::kStateSpin);
        std::vector<AnimEffect*> effects;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* effect = dynamic_cast<AnimEffect*>(child)) effects.push_back(effect);
        });
        ASSERT_EQ(effects.size(), 1u);
        ASSERT_NE(effects[0]->m_pAnim, nullptr);
        EXPECT_TRUE(effects[0]->m_pAnim->IsSequence("spinAttackEffect"));
        EXPECT_EQ(effects[0]->m_pAnim->GetLoopsLeft(), 1);
        EXPECT_FLOAT_EQ(effects[0]->m_pAnim->m_localOffset.z, king->GetAnim()->m_localOffset.z - 2.0f);
        EXPECT_FLOAT_EQ(effects[0]->m_pAnim->m_localOffset.y, king->GetSpriteOffset().y);
        EXPECT_EQ(effects[0]->m_transform.m_scale.x < 0.0f, left);
        // He is moved by hand and given one frame; an effect that had merely been placed where he
        // started would now be 3 to the left of him and 1 below.
        king->SetPosition(king->GetPosition() + qzVec3(3.0f, 1.0f, 0.0f));
        Frame(king);
        EXPECT_FLOAT_EQ(effects[0]->GetPosition().x, king->GetPosition().x);
        EXPECT_FLOAT_EQ(effects[0]->GetPosition().y, king->GetPosition().y);
        ClearRoot();
    }
}

TEST_F(KingOstrelTest, TheCrownPopsOffWhenCrushedAndFliesUpOutOfAPit) {
    struct Case {
        int32_t state;
        float heroX;       // the view's middle is at 0
        int framesBefore;  // frames in the state with no crown yet
        qzVec3 velocity;
        float below;  // under the frame's "crown" point
    };
    // The crushed hero's crown flies towards the middle of the view: to the left from 5, to the
    // right from -5. The one from the pit goes straight up.
    const Case cases[] = {{18, 5.0f, 0, qzVec3(-15.0f, 25.0f, 0.0f), 1.0f},
                          {18, -5.0f, 0, qzVec3(15.0f, 25.0f, 0.0f), 1.0f},
                          {Player::kStateDeathPit, 0.0f, 14, qzVec3(0.0f, 52.0f, 0.0f), 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        KingOstrel* king = Build();
        king->SetPosition(qzVec3(c.heroX, 0.0f, 0.0f));
        Enter(king, c.state);
        // Before each of the 14 frames there must be no crown; the extra frame after them must
        // leave one. The crushed rows skip this, since their crown comes on entering the state.
        for (int frame = 0; frame < c.framesBefore; ++frame) {
            EXPECT_EQ(Count<ShineSparkle>(), 0) << "frame " << frame;
            Frame(king);
        }
        if (c.framesBefore) Frame(king);
        std::vector<ShineSparkle*> crowns;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* crown = dynamic_cast<ShineSparkle*>(child)) crowns.push_back(crown);
        });
        ASSERT_EQ(crowns.size(), 1u);
        EXPECT_FLOAT_EQ(crowns[0]->m_velocity.x, c.velocity.x);
        EXPECT_FLOAT_EQ(crowns[0]->m_velocity.y, c.velocity.y);
        const qzVec3 point = king->GetAnim()->GetPropertyPoint("crown");
        EXPECT_NEAR(crowns[0]->GetPosition().y, king->GetPosition().y + point.y - c.below, 0.2f);
        EXPECT_EQ(crowns[0]->m_cullMode, 0);
        ClearRoot();
    }
}

TEST_F(KingOstrelTest, TheIntroStandsInTheCapeWhereTheHeroLastStoodAndThrowsItOffBeforeIdling) {
    struct Case {
        int32_t mode;
        float throwAt;
    };
    for (const Case& c : {Case{kGameStateMode_Stage, 0.5f}, Case{kGameStateMode_Challenge, 1.2f}}) {
        SCOPED_TRACE(c.mode);
        // The mode is set before he is built and enters the intro, as it decides how long the cape
        // is held: 30 frames in a stage, 72 in a challenge.
        UseMode(c.mode);
        KingOstrel* king = Build();
        // He is built at the origin and hidden, so the intro itself has to carry him to the place
        // where he last stood.
        king->m_lastSafePos = qzVec3(7.0f, 3.0f, 0.0f);
        king->SetVisible(false);
        Enter(king, 32);
        EXPECT_NEAR(king->GetPosition().x, 7.0f, 1e-4f);
        EXPECT_NEAR(king->GetPosition().y, 3.0f, 1e-4f);
        EXPECT_TRUE(king->GetAnim()->IsSequence("introCapeHold"));
        EXPECT_EQ(king->m_stateFlags, 0x3000u);
        const int thrown = FramesUntil(king, [&] { return king->GetAnim()->IsSequence("introCape"); }, 120);
        EXPECT_NEAR(thrown * kFrame, c.throwAt, 1.5f * kFrame);
        EXPECT_EQ(king->GetState(), 32);
        EXPECT_GT(FramesUntil(king, [&] { return king->GetState() == Player::kStateIdle; }, 240), 0)
            << "the cape thrown, he stands idle";
        m_heroes.clear();
    }
}

TEST_F(KingOstrelTest, SpikesRaiseSparklesWhereTheyStruck) {
    struct Case {
        qzVec3 knock;
        qzVec3 offset;  // from the hero's position and sprite offset
    };
    // The sparkles appear on the side he is thrown from: at the base when thrown up, 1.8 above it
    // when thrown down, and 0.8 to his left when thrown right.
    const Case cases[] = {{qzVec3(0.0f, 1.0f, 0.0f), qzVec3(0.0f, 0.0f, 0.0f)},
                          {qzVec3(0.0f, -1.0f, 0.0f), qzVec3(0.0f, 1.8f, 0.0f)},
                          {qzVec3(1.0f, 0.0f, 0.0f), qzVec3(-0.8f, 0.4f, 0.0f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset.x + 10.0f * c.offset.y);
        KingOstrel* king = Build();
        king->m_knockVelocity = c.knock;
        const qzVec3 at = king->GetPosition() + king->m_spriteOffset + c.offset;
        Enter(king, Player::kStateSpikeHurt);
        std::vector<Debris*> sparkles;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* d = dynamic_cast<Debris*>(child)) sparkles.push_back(d);
        });
        ASSERT_EQ(sparkles.size(), 4u) << "one ring";
        // The four sit around the strike, so their average gives the centre to compare.
        float x = 0.0f, y = 0.0f;
        for (Debris* d : sparkles) {
            x += d->GetPosition().x / 4.0f;
            y += d->GetPosition().y / 4.0f;
        }
        EXPECT_NEAR(x, at.x, 0.2f);
        EXPECT_NEAR(y, at.y, 0.2f);
        ClearRoot();
    }
}

}  // namespace king_ostrel_test
