/*
 * Drives the relics of TolvinOstrel through two entrances: UseSubWeapon, which decides whether a
 * relic may be used and leaves a request on the state machine, and the relic states' enter, update
 * and exit callbacks, which pay magic, spawn things and change the hero's motion. The fixture
 * writes tiny sprite banks and palettes first, then builds heroes with 50 of 100 magic, so a cost
 * reads as 50 minus a number. Some tests call a callback directly, others let the state machine
 * carry out the request with a zero or short step. Name codes and chalice contents are set through
 * session and save data, not on the hero.
 */
#include <box2d/box2d.h>

#include <memory>
#include <utility>
#include <vector>

#include "PlayerFixture.h"
#include "combat/AnimEffect.h"
#include "combat/BounceProjectile.h"
#include "combat/Debris.h"
#include "combat/MidasCoin.h"
#include "combat/Projectile.h"
#include "enemies/FireBall.h"
#include "fixture/qzMagicBallBanks.h"
#include "fixture/qzPaletteWriter.h"
#include "fixture/qzRelicBanks.h"
#include "media/PaletteManager.h"
#include "heroes/MobileGear.h"
#include "objects/FishingLine.h"
#include "objects/MusicNote.h"
#include "qzCameraShake.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "player/TolvinOstrel.h"
#include "support/qzUnlockWatch.h"

namespace player_test {
namespace {
// Bound once to the list that qzUnlockWatch keeps; the watch itself is made in SetUp and dropped
// in TearDown, so the tests read unlocks here without going through m_watch.
std::vector<uint32_t>& s_unlocked = qzUnlockWatch::Unlocked();

// The hero's relic sequences on top of the base bank. The throw names its two spawn points apart; the horn's
// intro is short enough (4 x 4 frames of 0.02 s) for the blast to start inside the note window.
fixture::AnbRecipe RelicsBank() {
    fixture::AnbRecipe recipe = HeroBank();
    // Every frame shows image 0 for the same time and carries the same properties, so a sequence
    // lasts frames x time: hornBlow runs 4 x 0.1 = 0.4 s. Because the points sit on all frames, a
    // throw finds its spawn point whichever frame is showing.
    auto seq = [](const char* name, int frames, float time, std::vector<fixture::AnbProperty> props = {}) {
        fixture::AnbSequence s{name, {}, {}};
        for (int i = 0; i < frames; ++i) s.frames.push_back({0, time, props});
        return s;
    };
    // Ten bank units make one world unit, as in GiveRod, so throw_point is 1 ahead and 2 up, while
    // anchor_throw is 0.6 behind and 1.4 up. The two must differ, or a relic reading the wrong
    // name would still land in the expected place.
    const std::vector<fixture::AnbProperty> throwPoints = {{"throw_point", fixture::kAnbProperty_Point, {10, 20}},
                                                           {"anchor_throw", fixture::kAnbProperty_Point, {-6, 14}}};
    recipe.sequences.push_back(seq("itemThrow", 2, 0.05f, throwPoints));
    recipe.sequences.push_back(seq("hornBlowIntro", 4, 0.02f));
    recipe.sequences.push_back(seq("hornBlow", 4, 0.1f));
    recipe.sequences.push_back(seq("hornBlowSmall", 4, 0.1f));
    recipe.sequences.push_back(seq("dustKnucklersR", 4, 0.05f));
    recipe.sequences.push_back(seq("dustKnucklersL", 4, 0.05f));
    recipe.sequences.push_back(seq("propellerDaggerOutro", 4, 0.05f));
    recipe.sequences.push_back(seq("drink", 4, 0.1f));
    return recipe;
}

// Owns what the tests create by hand. Heroes and things hold the environment they were built with,
// so they have to go before it does, both in TearDown and in UseMode.
class TolvinOstrelRelicsTest : public PlayerTest {
protected:
    std::unique_ptr<qzUnlockWatch> m_watch;
    void SetUp() override {
        PlayerTest::SetUp();
        // Comes after the base SetUp, which provides m_folder, and before any hero is made, so the
        // hero's bank already has the relic sequences when a hero needs it.
        m_folder->Write("player/TolvinOstrel.anb", fixture::WriteAnb(RelicsBank()));
        m_folder->Write(fixture::kPaletteSparkleBank, fixture::WriteAnb(fixture::PaletteSparkleRecipe()));
        for (const auto& [path, recipe] : fixture::MagicBallBanks()) m_folder->Write(path, fixture::WriteAnb(recipe));
        // The thrown relics' sprites and the poof of a gear thrown into a wall.
        const std::pair<const char*, std::vector<const char*>> banks[] = {
            {"player/anchor.anb", {"idle"}},
            {"player/chaosOrb.anb", {"orb", "tail"}},
            {AnimEffect::kKinds[0].bank, {AnimEffect::kKinds[0].sequence}}};
        // Each bank gets one white 1 x 1 image and a single 0.1 s frame per named sequence; the
        // tests look at where things spawn and how they move, not at how they look.
        for (const auto& [path, sequences] : banks) {
            fixture::AnbRecipe recipe;
            recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
            for (const char* name : sequences) recipe.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
            m_folder->Write(path, fixture::WriteAnb(recipe));
        }
        // The sparkles' palette rows: the plain sparkle and the three contents.
        for (int32_t row : {134, 135, 136, 145}) {
            m_folder->Write(kPalettePaths[row], fixture::WritePalettePng(fixture::PaletteColours(row)));
        }
        // Made only after the four palette rows are in the folder, so a row can be found whenever
        // the manager comes to read it.
        m_palettes = std::make_unique<PaletteManager>();
        fixture::AnbRecipe coin;
        coin.images = {fixture::SolidAnbImage(1, 1, 0xff00ffffu)};
        coin.sequences = {{"spin", {{0, 0.1f, {}}}, {}}, {"poof", {{0, 0.1f, {}}}, {}}};
        m_folder->Write(MidasCoin::kBank, fixture::WriteAnb(coin));
        m_watch = std::make_unique<qzUnlockWatch>();
        // Turns the name codes on as a whole; a test then picks single ones with SetNameCode.
        // Expectations made before such a call show the relic's normal limit.
        SessionManager::Get()->m_nameCodesActive = 1;
    }
    void TearDown() override {
        // Runs from users to used: heroes and things go before the base tears down the
        // environment, and the palettes go last because sprites still living in that environment
        // can point at their textures.
        m_watch.reset();
        m_heroes.clear();
        m_things.clear();
        PlayerTest::TearDown();
        m_palettes.reset();
    }
    // A fresh environment in the mode; what the last one held goes first.
    void UseMode(int32_t mode) {
        // The heroes were built with the current m_env, so they are released before the base
        // replaces it. Pointers from an earlier MakeHero or Thing are dead after this call.
        m_heroes.clear();
        m_things.clear();
        PlayerTest::UseMode(mode);
    }
    // The fixture keeps the hero, so the returned pointer holds until UseMode or TearDown. Calling
    // it again adds a hero without removing the previous one; loops that make one per case have
    // several alive at once, each with its own magic, slots and counters.
    TolvinOstrel* MakeHero() {
        m_heroes.emplace_back(std::make_unique<TolvinOstrel>(m_env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0));
        TolvinOstrel* hero = m_heroes.back().get();
        hero->m_maxMagic = 100;
        hero->m_magic = 50;
        return hero;
    }
    // A plain object whose one use is to occupy a spawn slot, so that a full slot can be set up
    // without firing a relic.
    qzEntity* Thing() {
        m_things.emplace_back(std::make_unique<LevelObject>("Thing", m_env, nullptr, qzVec3()));
        return m_things.back().get();
    }
    // Gives the hero a sprite whose frames carry the rod's line origin 1 ahead and 2 up.
    void GiveRod(TolvinOstrel* hero) {
        m_folder->Write(fixture::kFishingRodBank, fixture::WriteAnb(fixture::FishingRodRecipe()));
        const fixture::AnbProperty origin{"fishingLineOrigin", fixture::kAnbProperty_Point, {10, 20}};
        fixture::AnbRecipe rod;
        rod.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        rod.sequences = {{"fishingRodIntro", {{0, 0.1f, {origin}}}, {}}, {"fishingRodIdle", {{0, 0.1f, {origin}}}, {}}};
        m_folder->Write("test/heroRod.anb", fixture::WriteAnb(rod));
        auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        anim->SetAnb("test/heroRod.anb");
        anim->Play("fishingRodIntro", 1, 1.0f);
        hero->AddComponent(anim, true);
        // Points the hero at the rod sprite directly, so the fishing state reads fishingLineOrigin
        // from these frames instead of from the hero's own bank, which has no such point.
        hero->m_pAnim = anim;
    }
    // Both parts matter: ClearRequest lowers only the pending flag, so m_requestedState may still
    // hold the state asked for earlier.
    static bool Requested(const Player* p, int32_t state) {
        return p->m_stateMachine.m_requestPending && p->m_stateMachine.m_requestedState == state;
    }
    // Drops a request without carrying it out. The hero stays in its state, and a later
    // expectation sees only what the next call asks for.
    static void ClearRequest(Player* p) { p->m_stateMachine.m_requestPending = 0; }
    // One frame of the hero's state callbacks, then of its sprite (no input, no physics step).
    static void Step(TolvinOstrel* hero, float dt = kFrame) {
        // State first, sprite second: the callbacks see the frame left by the previous step, and a
        // sequence they start is already advanced by dt before the step ends.
        hero->m_stateMachine.Update(dt);
        hero->GetAnim()->Update(dt);
    }
    // Steps while the hero stays in the state; the state it left for (the same state after the frames run out).
    static int32_t StepOut(TolvinOstrel* hero, int32_t state, int frames = 120) {
        // The frame limit keeps a hero that never leaves from hanging the run; the function then
        // returns the state it was given, and the caller's comparison fails.
        for (int i = 0; i < frames && hero->GetState() == state; ++i) Step(hero);
        return hero->GetState();
    }
    template <typename T>
    std::vector<T*> Spawned() const {
        // Filters the root entity's children by dynamic type, so subclasses of T are found too.
        // The order is that of the child list, which the horn test relies on to match notes to
        // their sides.
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&out](qzEntity* e) {
            if (T* t = dynamic_cast<T*>(e)) out.push_back(t);
        });
        return out;
    }
    // A solid box of the world, of every category.
    void Wall(const qzVec3& centre, const qzVec3& halfExtents) {
        // Attached to the environment rather than to the fixture, so a wall stays until UseMode or
        // TearDown replaces it; there is no call to remove one.
        auto* wall = new qzPhysicsComponent(m_env->m_physicsWorld);
        qzBodyDef def;
        def.position = centre;
        wall->CreateBody(def);
        wall->AddBox(halfExtents, 0, nullptr, 1.0f, 1.0f, 1, 0xffffffffu);
        m_env->AddComponent(wall, true);
    }

    std::unique_ptr<PaletteManager> m_palettes;
    std::vector<std::unique_ptr<TolvinOstrel>> m_heroes;
    std::vector<std::unique_ptr<LevelObject>> m_things;
};
}  // namespace

// UseSubWeapon only asks for the state. One Thing leaves a slot free and the request is made; the
// second fills slot A and the press is dropped before anything is paid. Code 179 then lets the
// same press through with both slots still taken.
TEST_F(TolvinOstrelRelicsTest, WithBothASlotsTakenTheWandDoesNothingUnlessTheCodeLiftsIt) {
    TolvinOstrel* hero = MakeHero();
    hero->m_subWeapon = 1;
    hero->m_spawnSlots.AttachToSlotA(Thing());
    hero->UseSubWeapon(1);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStateWandShot)) << "one slot is still free";
    ClearRequest(hero);
    hero->m_spawnSlots.AttachToSlotA(Thing());
    // A charge timer already at 1 does not get around the full slots: the press leaves no request
    // and the magic stays at 50.
    hero->m_chargeTimer = 1.0f;
    hero->UseSubWeapon(1);
    EXPECT_FALSE(hero->m_stateMachine.m_requestPending);
    EXPECT_EQ(hero->m_magic, 50) << "no magic spent";
    SessionManager::Get()->SetNameCode(179, true);
    hero->UseSubWeapon(1);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStateWandShot));
}

TEST_F(TolvinOstrelRelicsTest, TheWandShotPaysAndFillsAnASlot) {
    TolvinOstrel* hero = MakeHero();
    hero->m_subWeapon = 1;
    hero->FaceLeft();
    // Calls the enter callback directly, without a request, and it reports true for a state it
    // handles. Entering is where the 4 magic are paid and the ball is made and put into the first
    // A slot.
    ASSERT_TRUE(hero->EnterRelicState(TolvinOstrel::kStateWandShot));
    EXPECT_EQ(hero->m_magic, 50 - 4);
    auto* ball = static_cast<FireBall*>(hero->m_spawnSlots.m_slotA[0].Get());
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->m_kind, FireBall::kKindWand);
    EXPECT_FLOAT_EQ(ball->m_direction.x, -20.0f) << "toward the facing";
    EXPECT_EQ(ball->m_combat.GetAttackPlayerIndex(), 0);
}

// Two refusals that depend on the hero's surroundings: relic 9 needs ground under the hero, and
// relic 5 needs its previous coin gone. A new hero starts in the air, so the first refusal needs
// no setup.
TEST_F(TolvinOstrelRelicsTest, TheRodIsRefusedInTheAirAndASecondCoinWhileOneFlies) {
    TolvinOstrel* hero = MakeHero();
    ASSERT_FALSE(hero->IsGrounded());
    hero->UseSubWeapon(9);
    EXPECT_FALSE(hero->m_stateMachine.m_requestPending) << "fishing only on the ground";
    ASSERT_NE(hero->GetBody(), nullptr);
    SetGrounded(hero, true);
    hero->UseSubWeapon(9);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStateFishing)) << "on the ground it casts";
    ClearRequest(hero);
    SetGrounded(hero, false);
    // Relic 8 is pressed under the same airborne condition that stopped the rod, which shows that
    // the ground check belongs to the rod and not to UseSubWeapon as a whole.
    hero->UseSubWeapon(8);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStatePropellerDagger)) << "other relics work in the air";
    ClearRequest(hero);

    hero->m_subWeapon = 5;
    hero->UseSubWeapon(5);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStateCoinThrow));
    ClearRequest(hero);
    // The request above was cleared, so the state is entered by hand: 50 - 8 = 42, and a coin is
    // now in flight. That coin, not the magic, blocks the next press, since code 175 alone opens
    // it again.
    hero->EnterRelicState(TolvinOstrel::kStateCoinThrow);
    EXPECT_EQ(hero->m_magic, 50 - 8);
    ASSERT_TRUE(hero->IsCoinInFlight());
    hero->UseSubWeapon(5);
    EXPECT_FALSE(hero->m_stateMachine.m_requestPending) << "one coin at a time";
    SessionManager::Get()->SetNameCode(175, true);
    hero->UseSubWeapon(5);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStateCoinThrow));
}

// Payment follows the line, not the state: the first entry casts and takes 6, leaving 44, while an
// entry that casts no line leaves the magic at 44.
TEST_F(TolvinOstrelRelicsTest, TheRodCastsOneLineAndPaysOnlyWhenItIsOut) {
    TolvinOstrel* hero = MakeHero();
    hero->m_subWeapon = 9;
    GiveRod(hero);
    hero->EnterRelicState(TolvinOstrel::kStateFishing);
    FishingLine* line = hero->m_pFishingLine;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetParent(), hero);
    EXPECT_FLOAT_EQ(line->m_origin.x, 1.0f);
    EXPECT_EQ(hero->m_magic, 50 - 6);
    // Entering again without an exit finds the line still out, so the same pointer stays in place
    // and no second 6 is taken.
    hero->EnterRelicState(TolvinOstrel::kStateFishing);
    EXPECT_EQ(hero->m_pFishingLine, line) << "one line at a time";
    EXPECT_EQ(hero->m_magic, 50 - 6);
    // The exit flags the line dead and clears the hero's pointer but does not free the object at
    // once, which is why the local pointer can still be asked for IsDead.
    hero->ExitRelicState(TolvinOstrel::kStateFishing, TolvinOstrel::kStateFishingEnd);
    EXPECT_EQ(hero->m_pFishingLine, nullptr);
    EXPECT_TRUE(line->IsDead()) << "flagged dead and forgotten";

    // A rod tip inside a wall casts nothing and costs nothing.
    Wall(qzVec3(1.0f, 0.2f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
    hero->EnterRelicState(TolvinOstrel::kStateFishing);
    EXPECT_EQ(hero->m_pFishingLine, nullptr);
    EXPECT_EQ(hero->m_magic, 50 - 6);
}

// The phase is normally granted partway through the state. Its exit grants it when the update has
// not, so a hero knocked out of the state early still gets what was paid for.
TEST_F(TolvinOstrelRelicsTest, LeavingThePhaseEarlyStillGrantsIt) {
    TolvinOstrel* hero = MakeHero();
    hero->m_subWeapon = 2;
    hero->m_invincibleTimer = 3.0f;
    hero->EnterRelicState(TolvinOstrel::kStatePhaseOut);
    EXPECT_EQ(hero->m_magic, 50 - 8);
    // Entry wipes the 3 s of invincibility and switches the wind off. The exit has to switch the
    // wind on again, or the hero would be left without it.
    EXPECT_FLOAT_EQ(hero->m_invincibleTimer, 0.0f);
    EXPECT_FALSE(hero->m_wind.m_enabled);
    hero->ExitRelicState(TolvinOstrel::kStatePhaseOut, Player::kStateIdle);
    EXPECT_FLOAT_EQ(hero->m_phaseTimer, 2.0f);
    EXPECT_FLOAT_EQ(hero->m_hurtTimer, 2.0f);
    EXPECT_TRUE(hero->m_wind.m_enabled);

    SessionManager::Get()->SetNameCode(180, true);
    hero->m_phaseTimer = 0.0f;
    hero->EnterRelicState(TolvinOstrel::kStatePhaseOut);
    // Places the state's clock by hand on a step from 0.8 to 0.81, so a single update reaches the
    // grant without playing the frames before it.
    hero->m_stateMachine.m_prevTimeInState = 0.8f;
    hero->m_stateMachine.m_timeInState = 0.81f;
    hero->UpdateRelicState(TolvinOstrel::kStatePhaseOut, kFrame);
    EXPECT_FLOAT_EQ(hero->m_phaseTimer, 6.0f) << "the long phase of the code";
    EXPECT_TRUE(Requested(hero, Player::kStateFall)) << "nothing below";
    hero->ExitRelicState(TolvinOstrel::kStatePhaseOut, Player::kStateFall);
    // The exit must tell a phase already granted from one cut short; granting again here would
    // replace the long 6 with the plain 2.
    EXPECT_FLOAT_EQ(hero->m_phaseTimer, 6.0f) << "a granted phase is kept";
}

// Relic 11 drinks chalice 0 and relic 12 chalice 1. Each content drunk is remembered in the save
// slot, and the achievement comes with the third different one, however the drinks are spread over
// the two chalices.
TEST_F(TolvinOstrelRelicsTest, DrinkingTheThreeContentsUnlocksTheAchievement) {
    TolvinOstrel* hero = MakeHero();
    SaveData::SetChaliceContents(0, TolvinOstrel::kChaliceRestore);
    SaveData::SetChaliceContents(1, TolvinOstrel::kChaliceInvincible);
    // Health and magic start low so that a refill to the maximum cannot be mistaken for the
    // starting values.
    hero->m_combat.m_health = 3.0f;
    hero->m_magic = 1;
    hero->UseSubWeapon(11);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStateDrinkFirst));
    hero->EnterRelicState(TolvinOstrel::kStateDrinkFirst);
    EXPECT_FLOAT_EQ(hero->m_combat.m_health, hero->m_combat.m_maxHealth);
    EXPECT_EQ(hero->m_magic, hero->m_maxMagic);
    EXPECT_EQ(hero->m_sparklePalette, 134);
    EXPECT_EQ(SaveData::GetChaliceContent(0), TolvinOstrel::kChaliceEmpty) << "emptied";
    ClearRequest(hero);
    hero->UseSubWeapon(11);
    EXPECT_FALSE(hero->m_stateMachine.m_requestPending) << "an empty chalice is not drunk";

    // Chalice 1 is entered directly and holds the second content. Two of three have been drunk
    // now, so the unlock list must still be empty.
    hero->EnterRelicState(TolvinOstrel::kStateDrinkSecond);
    EXPECT_FLOAT_EQ(hero->m_invincibleTimer, 11.2f);
    EXPECT_EQ(hero->m_potionInvincible, 1);
    EXPECT_TRUE(s_unlocked.empty());

    // Code 198 stops the drink from emptying the chalice. Chalice 0 was emptied by the first
    // drink, so it is filled again with the third content.
    SessionManager::Get()->SetNameCode(198, true);
    SaveData::SetChaliceContents(0, TolvinOstrel::kChaliceMagnet);
    hero->EnterRelicState(TolvinOstrel::kStateDrinkFirst);
    EXPECT_FLOAT_EQ(hero->m_moneyMagnet.m_timer, 61.2f);
    EXPECT_EQ(SaveData::GetChaliceContent(0), TolvinOstrel::kChaliceMagnet) << "the code keeps it full";
    ASSERT_EQ(s_unlocked.size(), 1u);
    EXPECT_EQ(s_unlocked[0], TolvinOstrel::kAchievementAllPotions);
    // The three low bits are set once all three contents have been drunk.
    EXPECT_EQ(slot().uPlayerPotion, 0x7u);
}

TEST_F(TolvinOstrelRelicsTest, NoRelicButThePhaseInTheBattlegroundWhileThePhaseRuns) {
    UseMode(kGameStateMode_Battleground);
    TolvinOstrel* hero = MakeHero();
    // The chalice is filled first, so the refusal comes from the mode and not from an empty
    // chalice. With the phase timer running, relic 8 is then refused while relic 2 still gets its
    // request.
    SaveData::SetChaliceContents(0, TolvinOstrel::kChaliceRestore);
    hero->UseSubWeapon(11);
    EXPECT_FALSE(hero->m_stateMachine.m_requestPending) << "no chalice in the battleground";
    hero->m_phaseTimer = 1.0f;
    hero->UseSubWeapon(8);
    EXPECT_FALSE(hero->m_stateMachine.m_requestPending);
    hero->UseSubWeapon(2);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStatePhaseOut));
}

// Entering the dagger state pays 4 and cancels all motion, so 5 across and 7 down both become 0.
// The rebound that follows picks its height from m_rebounds.
TEST_F(TolvinOstrelRelicsTest, ThePropellerDaggerPaysAndHangsTheHeroThenReboundsHighTwiceAndLowOnce) {
    TolvinOstrel* hero = MakeHero();
    ASSERT_NE(hero->GetBody(), nullptr);
    hero->m_subWeapon = 8;
    hero->SetVelocity(qzVec3(5.0f, -7.0f, 0.0f));
    ASSERT_TRUE(hero->EnterRelicState(TolvinOstrel::kStatePropellerDagger));
    EXPECT_EQ(hero->m_magic, 50 - 4);
    EXPECT_FLOAT_EQ(hero->GetVelocity().x, 0.0f);
    EXPECT_FLOAT_EQ(hero->GetVelocity().y, 0.0f);

    struct Case { float rise; uint8_t counterAfterExit; };
    const Case cases[] = {{13.0f, 1}, {13.0f, 2}, {4.0f, 0}};
    // One hero goes through all three cases because the counter carries over. It enters with 0 and
    // 1 and rises at 13, then with 2 and rises at 4; that last exit sets it back to 0, so the next
    // series starts high again.
    for (const Case& c : cases) {
        ASSERT_TRUE(hero->EnterRelicState(TolvinOstrel::kStatePropellerRebound));
        EXPECT_FLOAT_EQ(hero->GetVelocity().y, c.rise) << "rebound " << int(hero->m_rebounds);
        hero->ExitRelicState(TolvinOstrel::kStatePropellerRebound, TolvinOstrel::kStateFall);
        EXPECT_EQ(hero->m_rebounds, c.counterAfterExit);
    }
}

// A landed hit turns the punch into a dash. The callback raises the combo count, sets the run
// speed, lowers gravity and sets the pass-through flag; the exit must undo the last two, or the
// hero would keep them in the next state.
TEST_F(TolvinOstrelRelicsTest, TheDustKnucklesDashOnTheFirstLandedFrameAndRunThePushOut) {
    struct Case { float invincibleBefore, invincibleAfter; };
    // The dash guarantees at least 0.3833 of invincibility: 0.1 is raised to it, while 1.0 is
    // already longer and stays.
    for (const Case& c : {Case{0.1f, 0.3833f}, Case{1.0f, 1.0f}}) {
        SCOPED_TRACE(c.invincibleBefore);
        TolvinOstrel* hero = MakeHero();
        hero->m_subWeapon = 3;
        SetGrounded(hero, true);
        hero->FaceLeft();
        Enter(hero, TolvinOstrel::kStateDustKnuckles);
        ASSERT_EQ(hero->GetState(), TolvinOstrel::kStateDustKnuckles);
        EXPECT_EQ(hero->m_magic, 50 - 2);
        hero->m_invincibleTimer = c.invincibleBefore;
        // Stands in for a real hit, as Step runs no physics. It is set after Enter, so the first
        // update in the state is the one that sees it.
        hero->m_combat.m_bAttackLanded = 1;
        Step(hero);
        EXPECT_EQ(hero->m_dashStarted, 1);
        EXPECT_EQ(hero->m_comboCount, 1);
        EXPECT_FLOAT_EQ(hero->m_invincibleTimer, c.invincibleAfter) << "raised, never lowered";
        EXPECT_FLOAT_EQ(hero->m_runSpeed, -36.0f) << "toward the facing";
        EXPECT_NE(hero->GetBody()->m_behaviourFlags & 0x2000000u, 0u) << "passes through while dashing";
        EXPECT_FLOAT_EQ(hero->GetBody()->m_gravity.y, -1.0f);

        // The push runs out over 0.3 s on the later frames; then the hero stands.
        EXPECT_EQ(StepOut(hero, TolvinOstrel::kStateDustKnuckles), Player::kStateIdle);
        EXPECT_TRUE(hero->m_pushTween.IsDone());
        EXPECT_EQ(hero->GetBody()->m_behaviourFlags & 0x2000000u, 0u) << "the exit clears the pass-through flag";
        EXPECT_FLOAT_EQ(hero->GetBody()->m_gravity.y, hero->m_gravity) << "and restores gravity";
        EXPECT_EQ(hero->m_comboCount, 0);
    }
}

// The landed hit adds one to the count before the end is chosen: 2 becomes 3 and the hero stands,
// 3 becomes 4 and the state ends in the dash end. With code 181 even 200 earlier punches end in
// idle, so the limit is lifted and not just moved.
TEST_F(TolvinOstrelRelicsTest, PunchesPastTheLimitEndInTheDashEndUnlessTheCodeLiftsTheLimit) {
    struct Case { uint8_t punchesBefore; bool code181; int32_t next; };
    const Case cases[] = {{2, false, Player::kStateIdle},
                          {3, false, TolvinOstrel::kStateRelicDashEnd},
                          {3, true, Player::kStateIdle},
                          {200, true, Player::kStateIdle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.punchesBefore) << (c.code181 ? " code" : ""));
        // Set for every case, on or off, because the session outlives the hero and would otherwise
        // carry the code from one case into the next.
        SessionManager::Get()->SetNameCode(181, c.code181);
        TolvinOstrel* hero = MakeHero();
        hero->m_subWeapon = 3;
        SetGrounded(hero, true);
        Enter(hero, TolvinOstrel::kStateDustKnuckles);
        hero->m_comboCount = c.punchesBefore;
        hero->m_combat.m_bAttackLanded = 1;
        EXPECT_EQ(StepOut(hero, TolvinOstrel::kStateDustKnuckles), c.next);
    }
}

// The time adds up from m_frameDt: 3.99 + 0.005 = 3.995 stays below 4 and unlocks nothing, then
// 0.01 more gives 4.005 and does. The state machine gets a step of 0, so its own clock cannot be
// what counts.
TEST_F(TolvinOstrelRelicsTest, DustKnuckleTimePastFourSecondsUnlocksTheAchievement) {
    TolvinOstrel* hero = MakeHero();
    hero->m_subWeapon = 3;
    Enter(hero, TolvinOstrel::kStateDustKnuckles);
    hero->m_dustKnuckleTime = 3.99f;
    hero->m_frameDt = 0.005f;  // the entity's own step, not the state machine's
    Step(hero, 0.0f);
    EXPECT_TRUE(s_unlocked.empty()) << hero->m_dustKnuckleTime;
    hero->m_frameDt = 0.01f;
    Step(hero, 0.0f);
    ASSERT_FALSE(s_unlocked.empty());
    EXPECT_EQ(s_unlocked[0], TolvinOstrel::kAchievementDustKnuckles);
}

// Both states share one course: entry replaces the vertical speed with the rise and restores
// gravity, each update adds a sideways move, and the end of the sequence leads to the fall with
// the sideways speed cleared.
TEST_F(TolvinOstrelRelicsTest, TheReboundAndTheDashEndRiseThenDriftAndFallWhenTheOutroEnds) {
    struct Case { int32_t state; float rise, move; };
    // A negative move goes against the facing. The hero faces left, so the rebound drifts by +7,
    // backwards, and the dash end by -9.75, forwards.
    const Case cases[] = {{TolvinOstrel::kStatePropellerRebound, 13.0f, -7.0f},
                          {TolvinOstrel::kStateRelicDashEnd, 15.0f, 9.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        TolvinOstrel* hero = MakeHero();
        hero->FaceLeft();
        hero->SetVelocity(qzVec3(3.0f, -5.0f, 0.0f));
        // Gravity is zeroed beforehand so that the entry visibly has to restore it, and the -5
        // fall shows that the rise is set and not added: the result is 13, not 8.
        hero->SetGravityY(0.0f);
        Enter(hero, c.state);
        EXPECT_FLOAT_EQ(hero->GetVelocity().y, c.rise);
        EXPECT_FLOAT_EQ(hero->GetBody()->m_gravity.y, hero->m_gravity);
        EXPECT_EQ(hero->m_magic, 50) << "no relic is paid again";
        // Clears any move left from entering, so the value read after the step is the work of one
        // update.
        hero->GetBody()->m_pendingMove = qzVec3();
        Step(hero);
        EXPECT_FLOAT_EQ(hero->GetBody()->m_pendingMove.x, -c.move) << "toward the facing";
        EXPECT_EQ(StepOut(hero, c.state), Player::kStateFall);
        EXPECT_FLOAT_EQ(hero->GetVelocity().x, 0.0f);
    }
}

// Relic 6 pays its 6 magic on entry in both cases, unlike the rod, which is free when a wall stops
// it. The wall only decides whether a gear or a poof appears.
TEST_F(TolvinOstrelRelicsTest, TheGearRidesOutOfTheThrowPointOrPoofsAgainstAWallAhead) {
    for (const bool wall : {false, true}) {
        SCOPED_TRACE(wall ? "wall ahead" : "open");
        // A fresh environment per case, so the open case's gear is gone when the wall case counts
        // what was spawned.
        UseMode(kGameStateMode_Stage);
        // The wall's near face is at 1.8 - 0.5 = 1.3, just ahead of the throw point at x = 1. The
        // point itself is free, but a gear has no room there.
        if (wall) Wall(qzVec3(1.8f, 0.0f, 0.0f), qzVec3(0.5f, 5.0f, 1.0f));
        TolvinOstrel* hero = MakeHero();
        hero->m_subWeapon = 6;
        hero->UseSubWeapon(6);
        ASSERT_TRUE(Requested(hero, TolvinOstrel::kStateGearThrow));
        // A zero step carries out the pending request: the state is entered and the gear spawned,
        // but no time passes that could move it.
        hero->m_stateMachine.Update(0.0f);
        EXPECT_EQ(hero->m_magic, 50 - 6);
        const qzVec3 at = hero->GetPosition() + hero->GetAnim()->GetPropertyPoint("throw_point");
        // Makes sure the point was really read from the bank; otherwise the comparisons below
        // could hold with everything at the hero's own position.
        ASSERT_GT(at.x, 0.0f);
        const std::vector<AnimEffect*> poofs = Spawned<AnimEffect>();
        const std::vector<MobileGear*> gears = Spawned<MobileGear>();
        if (wall) {
            EXPECT_TRUE(gears.empty());
            EXPECT_EQ(hero->m_mobileGear.Get(), nullptr);
            ASSERT_EQ(poofs.size(), 1u);
            EXPECT_EQ(poofs[0]->m_kind, 0);
            EXPECT_FLOAT_EQ(poofs[0]->GetPosition().x, at.x);
            EXPECT_FLOAT_EQ(poofs[0]->GetPosition().y, at.y);
            continue;
        }
        EXPECT_TRUE(poofs.empty());
        ASSERT_EQ(gears.size(), 1u);
        EXPECT_EQ(hero->m_mobileGear.Get(), gears[0]);
        EXPECT_FLOAT_EQ(gears[0]->GetPosition().x, at.x);
        EXPECT_FLOAT_EQ(gears[0]->GetPosition().y, at.y - 0.6f) << "the packed box sits 0.6 below the point";
        ClearRequest(hero);
        hero->UseSubWeapon(6);
        EXPECT_FALSE(hero->m_stateMachine.m_requestPending) << "one gear at a time";
    }
}

// Both relics cost 6 and use the two B slots, each with its own code to pass the limit. They
// differ in spawn point, launch speed and type: only the orb is a BounceProjectile.
TEST_F(TolvinOstrelRelicsTest, AnchorsAndOrbsFlyFromTheirPointsAndShareSlotB) {
    struct Case {
        int32_t relic, state;
        const char* point;
        float drop, halfHeight, vx, vy;  // a projectile's box stands on its spawn point
        uint32_t code;
    };
    // The expected body height is point - drop + half height: the anchor's centre is 0.4 above its
    // point, the orb's 1.2 - 0.5 = 0.7 below.
    const Case cases[] = {{4, TolvinOstrel::kStateAnchorThrow, "anchor_throw", 0.0f, 0.4f, 8.0f, 38.0f, 178},
                          {10, TolvinOstrel::kStateOrbThrow, "throw_point", 1.2f, 0.5f, 12.0f, 4.0f, 177}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relic);
        TolvinOstrel* hero = MakeHero();
        hero->m_subWeapon = c.relic;
        hero->FaceLeft();
        for (int thrown = 1; thrown <= 2; ++thrown) {
            hero->UseSubWeapon(c.relic);
            ASSERT_TRUE(Requested(hero, c.state)) << "throw " << thrown;
            hero->m_stateMachine.Update(0.0f);
            // Puts the hero back in idle by hand, skipping the rest of the throw, so the second
            // throw can be asked for at once. No time passes, so the first projectile still has
            // its spawn position and launch velocity when it is measured.
            hero->m_stateMachine.m_state = Player::kStateIdle;
        }
        EXPECT_EQ(hero->m_magic, 50 - 2 * 6);
        auto* first = dynamic_cast<Projectile*>(hero->m_spawnSlots.m_slotB[0].Get());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(hero->m_spawnSlots.m_slotB[1].Get(), nullptr);
        EXPECT_EQ(dynamic_cast<BounceProjectile*>(first) != nullptr, c.relic == 10);
        const qzVec3 at = hero->GetPosition() + hero->GetAnim()->GetPropertyPoint(c.point);
        const qzVec3 body = first->m_pPhysics->GetPosition();
        EXPECT_FLOAT_EQ(body.x, at.x);
        EXPECT_NEAR(body.y, at.y - c.drop + c.halfHeight, 1e-5f);
        const qzVec3 v = first->m_pPhysics->GetLinearVelocity();
        EXPECT_FLOAT_EQ(v.x, -c.vx) << "toward the facing";
        EXPECT_FLOAT_EQ(v.y, c.vy);
        EXPECT_EQ(first->m_combat.GetAttackPlayerIndex(), 0);
        if (c.relic == 4) {
            EXPECT_FLOAT_EQ(first->m_pPhysics->m_pPhysicsBody->GetGravityScale(), 2.5f);
            EXPECT_EQ(first->m_cullMode, 2);
        }

        ClearRequest(hero);
        hero->UseSubWeapon(c.relic);
        EXPECT_FALSE(hero->m_stateMachine.m_requestPending) << "both B slots are taken";
        SessionManager::Get()->SetNameCode(c.code, true);
        hero->UseSubWeapon(c.relic);
        EXPECT_TRUE(Requested(hero, c.state));
        // The session is shared by the cases, so the code is switched off before the next relic is
        // tried.
        SessionManager::Get()->SetNameCode(c.code, false);
    }
}

// The mode chooses the blast sequence, the rest is the same: the hero bobs during the 4 x 0.02 =
// 0.08 s intro, pays 20 when the blast begins, shakes the camera and sheds notes.
TEST_F(TolvinOstrelRelicsTest, TheHornPaysWhenTheBlastStartsAndShedsAlternatingNotesForHalfASecond) {
    struct Case { int32_t mode; const char* blast; };
    for (const Case& c : {Case{kGameStateMode_Stage, "hornBlow"}, Case{kGameStateMode_Battleground, "hornBlowSmall"}}) {
        SCOPED_TRACE(c.blast);
        UseMode(c.mode);
        TolvinOstrel* hero = MakeHero();
        hero->m_subWeapon = 7;
        Enter(hero, TolvinOstrel::kStateHornBlow);
        ASSERT_EQ(hero->GetState(), TolvinOstrel::kStateHornBlow);
        EXPECT_EQ(hero->m_magic, 50) << "nothing paid on enter";
        // Up during the intro's first two frames, then down.
        std::vector<float> rise;
        for (int i = 0; i < 4; ++i) {
            Step(hero, 0.02f);
            rise.push_back(hero->GetVelocity().y);
        }
        EXPECT_EQ(rise, (std::vector<float>{12.0f, 12.0f, -12.0f, -12.0f}));
        EXPECT_EQ(hero->m_magic, 50);
        while (hero->GetAnim()->IsSequence("hornBlowIntro")) Step(hero, 0.02f);
        EXPECT_TRUE(hero->GetAnim()->IsSequence(c.blast));
        EXPECT_EQ(hero->m_magic, 50 - 20) << "paid once the blast starts";
        // A zero update lets the camera take up the shake without using any of it, so the time
        // left is still the full 0.4.
        m_camera->Update(0.0f);
        const qzCameraShake* shake = m_camera->GetStrongestShake();
        ASSERT_NE(shake, nullptr);
        EXPECT_FLOAT_EQ(shake->GetIntensity(), 4.0f);
        EXPECT_FLOAT_EQ(shake->GetTimeLeft(), 0.4f);

        // Notes every 1/15 s (to the step) from alternating sides until the state has run half a second.
        constexpr float kStep = 0.005f, kPeriod = 1.0f / 15.0f;
        const float blastStart = hero->GetTimeInState();
        // Notes stop at 0.5 s of state time, so a blast starting before 0.4 leaves over 0.1 s,
        // enough for two notes 1/15 s apart.
        ASSERT_LT(blastStart, 0.4f);
        std::vector<float> times;
        while (hero->GetTimeInState() < 0.7f) {
            Step(hero, kStep);
            // Compares the number of notes with the times already recorded, so a growing count
            // marks the step that shed one. Step moves only the hero and its sprite, so the notes
            // stay where they appeared.
            if (Spawned<MusicNote>().size() > times.size()) times.push_back(hero->GetTimeInState());
        }
        ASSERT_GE(times.size(), 2u);
        EXPECT_LE(times.front() - blastStart, kStep + 1e-4f) << "the first note at once";
        // A note can only appear on a step, so each gap is the 0.0667 s period plus at most one
        // step of 0.005 s, about 0.0717 s.
        for (size_t i = 1; i < times.size(); ++i) {
            EXPECT_GE(times[i] - times[i - 1], kPeriod - 1e-4f) << i;
            EXPECT_LE(times[i] - times[i - 1], kPeriod + kStep + 1e-4f) << i;
        }
        EXPECT_LT(times.back(), 0.5f);
        // One more period and step after the last note must reach 0.5 s; if it did not, another
        // note would have been due in time.
        EXPECT_GE(times.back() + kPeriod + kStep, 0.5f) << "none missing before half a second";
        const std::vector<MusicNote*> notes = Spawned<MusicNote>();
        for (size_t i = 0; i < notes.size(); ++i) {
            // Even notes go right and odd ones left, starting 0.4 from the hero's centre and
            // heading outwards.
            const float side = (i % 2 == 0) ? 1.0f : -1.0f;
            EXPECT_FLOAT_EQ(notes[i]->GetPosition().x, 0.4f * side) << i;
            EXPECT_FLOAT_EQ(notes[i]->m_dir, side) << i;
            EXPECT_TRUE(notes[i]->m_fast) << i;
        }
        EXPECT_EQ(hero->m_magic, 50 - 20) << "paid once";
    }
}

// The drink shows in two stages: a plain sparkle on entry, then at 0.2 s a plain ring together
// with arcs in the palette of the content. The palette tells the groups apart, so the plain and
// content textures must differ.
TEST_F(TolvinOstrelRelicsTest, DrinkingSparklesAboveThenRingsTheHeroAndCirclesItInTheContentsColour) {
    struct Case { int32_t relic, state; uint32_t content; int32_t palette; };
    const Case cases[] = {{11, TolvinOstrel::kStateDrinkFirst, TolvinOstrel::kChaliceRestore, 134},
                          {12, TolvinOstrel::kStateDrinkSecond, TolvinOstrel::kChaliceMagnet, 136}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relic);
        UseMode(kGameStateMode_Stage);
        // Relic 11 maps to chalice 0 and relic 12 to chalice 1; the chalice has to be full before
        // the press, as an empty one is refused.
        SaveData::SetChaliceContents(uint32_t(c.relic - 11), c.content);
        TolvinOstrel* hero = MakeHero();
        hero->UseSubWeapon(c.relic);
        ASSERT_TRUE(Requested(hero, c.state));
        hero->m_stateMachine.Update(0.0f);
        qzTexture* plain = m_palettes->GetPalette(145, true);
        qzTexture* contents = m_palettes->GetPalette(c.palette, true);
        ASSERT_NE(plain, contents);
        // Adds one for each piece whose sprite uses exactly this texture; the comparison is by
        // pointer, so it needs the same texture object that the manager hands out.
        auto count = [this](qzTexture* palette) {
            int n = 0;
            for (Debris* piece : Spawned<Debris>()) n += piece->m_pAnim->m_sprite.m_palette == palette;
            return n;
        };
        const std::vector<Debris*> above = Spawned<Debris>();
        ASSERT_EQ(above.size(), 1u) << "one sparkle on the first sip";
        EXPECT_EQ(above[0]->m_pAnim->m_sprite.m_palette, plain);
        EXPECT_FLOAT_EQ(above[0]->GetPosition().y, hero->GetPosition().y + 2.8f);
        while (hero->GetTimeInState() + kFrame < 0.2f) Step(hero);
        EXPECT_EQ(Spawned<Debris>().size(), 1u) << "nothing more before 0.2 s";
        // The loop before stops one frame short of 0.2 s. The first step reaches that moment and
        // the second gives room for rounding; the counts must still be exact: 1 + 4 plain and 6
        // coloured, 11 in all.
        Step(hero);
        Step(hero);
        EXPECT_EQ(count(plain), 1 + 4) << "the ring";
        EXPECT_EQ(count(contents), 6) << "the pair of arcs";
        EXPECT_EQ(Spawned<Debris>().size(), 11u);
    }
}

}  // namespace player_test
