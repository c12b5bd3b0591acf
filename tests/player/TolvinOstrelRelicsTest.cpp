#include <memory>
#include <vector>

#include "PlayerFixture.h"
#include "combat/MidasCoin.h"
#include "enemies/FireBall.h"
#include "fixture/qzRelicBanks.h"
#include "objects/FishingLine.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsWorld.h"
#include "qzRenderPass.h"
#include "player/TolvinOstrel.h"
#include "support/qzUnlockWatch.h"

namespace player_test {
namespace {
std::vector<uint32_t>& s_unlocked = qzUnlockWatch::Unlocked();

class TolvinOstrelRelicsTest : public PlayerTest {
protected:
    std::unique_ptr<qzUnlockWatch> m_watch;
    void SetUp() override {
        PlayerTest::SetUp();
        fixture::AnbRecipe coin;
        coin.images = {fixture::SolidAnbImage(1, 1, 0xff00ffffu)};
        coin.sequences = {{"spin", {{0, 0.1f, {}}}, {}}, {"poof", {{0, 0.1f, {}}}, {}}};
        m_folder->Write(MidasCoin::kBank, fixture::WriteAnb(coin));
        m_watch = std::make_unique<qzUnlockWatch>();
        SessionManager::Get()->m_nameCodesActive = 1;
    }
    void TearDown() override {
        m_watch.reset();
        m_heroes.clear();
        m_things.clear();
        PlayerTest::TearDown();
    }
    TolvinOstrel* MakeHero() {
        m_heroes.emplace_back(std::make_unique<TolvinOstrel>(m_env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0));
        TolvinOstrel* hero = m_heroes.back().get();
        hero->m_maxMagic = 100;
        hero->m_magic = 50;
        return hero;
    }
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
        hero->m_pAnim = anim;
    }
    static bool Requested(const Player* p, int32_t state) {
        return p->m_stateMachine.m_requestPending && p->m_stateMachine.m_requestedState == state;
    }
    static void ClearRequest(Player* p) { p->m_stateMachine.m_requestPending = 0; }

    std::vector<std::unique_ptr<TolvinOstrel>> m_heroes;
    std::vector<std::unique_ptr<LevelObject>> m_things;
};
}  // namespace

TEST_F(TolvinOstrelRelicsTest, WithBothASlotsTakenTheWandDoesNothingUnlessTheCodeLiftsIt) {
    TolvinOstrel* hero = MakeHero();
    hero->m_subWeapon = 1;
    hero->m_spawnSlots.AttachToSlotA(Thing());
    hero->UseSubWeapon(1);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStateWandShot)) << "one slot is still free";
    ClearRequest(hero);
    hero->m_spawnSlots.AttachToSlotA(Thing());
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
    ASSERT_TRUE(hero->EnterRelicState(TolvinOstrel::kStateWandShot));
    EXPECT_EQ(hero->m_magic, 50 - 4);
    auto* ball = static_cast<FireBall*>(hero->m_spawnSlots.m_slotA[0].Get());
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->m_kind, FireBall::kKindWand);
    EXPECT_FLOAT_EQ(ball->m_velocity.x, -20.0f) << "toward the facing";
    EXPECT_EQ(ball->m_combat.GetAttackPlayerIndex(), 0);
}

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
    hero->UseSubWeapon(8);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStatePropellerDagger)) << "other relics work in the air";
    ClearRequest(hero);

    hero->m_subWeapon = 5;
    hero->UseSubWeapon(5);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStateCoinThrow));
    ClearRequest(hero);
    hero->EnterRelicState(TolvinOstrel::kStateCoinThrow);
    EXPECT_EQ(hero->m_magic, 50 - 8);
    ASSERT_TRUE(hero->IsCoinInFlight());
    hero->UseSubWeapon(5);
    EXPECT_FALSE(hero->m_stateMachine.m_requestPending) << "one coin at a time";
    SessionManager::Get()->SetNameCode(175, true);
    hero->UseSubWeapon(5);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStateCoinThrow));
}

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
    hero->EnterRelicState(TolvinOstrel::kStateFishing);
    EXPECT_EQ(hero->m_pFishingLine, line) << "one line at a time";
    EXPECT_EQ(hero->m_magic, 50 - 6);
    hero->ExitRelicState(TolvinOstrel::kStateFishing, TolvinOstrel::kStateFishingEnd);
    EXPECT_EQ(hero->m_pFishingLine, nullptr);
    EXPECT_TRUE(line->IsDead()) << "flagged dead and forgotten";

    // A rod tip inside a wall casts nothing and costs nothing.
    auto* wall = new qzPhysicsComponent(m_env->m_physicsWorld);
    qzBodyDef def;
    def.position = qzVec3(1.0f, 0.2f, 0.0f);
    wall->CreateBody(def);
    wall->AddBox(qzVec3(1.0f, 1.0f, 1.0f), 0, nullptr, 1.0f, 1.0f, 1, 0xffffffffu);
    m_env->AddComponent(wall, true);
    hero->EnterRelicState(TolvinOstrel::kStateFishing);
    EXPECT_EQ(hero->m_pFishingLine, nullptr);
    EXPECT_EQ(hero->m_magic, 50 - 6);
}

TEST_F(TolvinOstrelRelicsTest, LeavingThePhaseEarlyStillGrantsIt) {
    TolvinOstrel* hero = MakeHero();
    hero->m_subWeapon = 2;
    hero->m_invincibleTimer = 3.0f;
    hero->EnterRelicState(TolvinOstrel::kStatePhaseOut);
    EXPECT_EQ(hero->m_magic, 50 - 8);
    EXPECT_FLOAT_EQ(hero->m_invincibleTimer, 0.0f);
    EXPECT_FALSE(hero->m_wind.m_enabled);
    hero->ExitRelicState(TolvinOstrel::kStatePhaseOut, Player::kStateIdle);
    EXPECT_FLOAT_EQ(hero->m_phaseTimer, 2.0f);
    EXPECT_FLOAT_EQ(hero->m_hurtTimer, 2.0f);
    EXPECT_TRUE(hero->m_wind.m_enabled);

    SessionManager::Get()->SetNameCode(180, true);
    hero->m_phaseTimer = 0.0f;
    hero->EnterRelicState(TolvinOstrel::kStatePhaseOut);
    hero->m_stateMachine.m_prevTimeInState = 0.8f;
    hero->m_stateMachine.m_timeInState = 0.81f;
    hero->UpdateRelicState(TolvinOstrel::kStatePhaseOut, kFrame);
    EXPECT_FLOAT_EQ(hero->m_phaseTimer, 6.0f) << "the long phase of the code";
    EXPECT_TRUE(Requested(hero, Player::kStateFall)) << "nothing below";
    hero->ExitRelicState(TolvinOstrel::kStatePhaseOut, Player::kStateFall);
    EXPECT_FLOAT_EQ(hero->m_phaseTimer, 6.0f) << "a granted phase is kept";
}

TEST_F(TolvinOstrelRelicsTest, DrinkingTheThreeContentsUnlocksTheAchievement) {
    TolvinOstrel* hero = MakeHero();
    SaveData::SetChaliceContents(0, TolvinOstrel::kChaliceRestore);
    SaveData::SetChaliceContents(1, TolvinOstrel::kChaliceInvincible);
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

    hero->EnterRelicState(TolvinOstrel::kStateDrinkSecond);
    EXPECT_FLOAT_EQ(hero->m_invincibleTimer, 11.2f);
    EXPECT_EQ(hero->m_potionInvincible, 1);
    EXPECT_TRUE(s_unlocked.empty());

    SessionManager::Get()->SetNameCode(198, true);
    SaveData::SetChaliceContents(0, TolvinOstrel::kChaliceMagnet);
    hero->EnterRelicState(TolvinOstrel::kStateDrinkFirst);
    EXPECT_FLOAT_EQ(hero->m_moneyMagnet.m_timer, 61.2f);
    EXPECT_EQ(SaveData::GetChaliceContent(0), TolvinOstrel::kChaliceMagnet) << "the code keeps it full";
    ASSERT_EQ(s_unlocked.size(), 1u);
    EXPECT_EQ(s_unlocked[0], TolvinOstrel::kAchievementAllPotions);
    EXPECT_EQ(slot().uPlayerPotion, 0x7u);
}

TEST_F(TolvinOstrelRelicsTest, NoRelicButThePhaseInTheBattlegroundWhileThePhaseRuns) {
    UseMode(kGameStateMode_Battleground);
    TolvinOstrel* hero = MakeHero();
    SaveData::SetChaliceContents(0, TolvinOstrel::kChaliceRestore);
    hero->UseSubWeapon(11);
    EXPECT_FALSE(hero->m_stateMachine.m_requestPending) << "no chalice in the battleground";
    hero->m_phaseTimer = 1.0f;
    hero->UseSubWeapon(8);
    EXPECT_FALSE(hero->m_stateMachine.m_requestPending);
    hero->UseSubWeapon(2);
    EXPECT_TRUE(Requested(hero, TolvinOstrel::kStatePhaseOut));
}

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
    for (const Case& c : cases) {
        ASSERT_TRUE(hero->EnterRelicState(TolvinOstrel::kStatePropellerRebound));
        EXPECT_FLOAT_EQ(hero->GetVelocity().y, c.rise) << "rebound " << int(hero->m_rebounds);
        hero->ExitRelicState(TolvinOstrel::kStatePropellerRebound, TolvinOstrel::kStateFall);
        EXPECT_EQ(hero->m_rebounds, c.counterAfterExit);
    }
}

}  // namespace player_test
