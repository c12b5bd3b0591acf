// The alchemist as the player factory builds him: his construction, the magic meter's regeneration and
// exhaustion, the charge, the airborne achievement, the armours, and the outside resets of the hero states.
#include "heroes/PlagueOstrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "combat/HitInfo.h"
#include "fixture/qzPaletteWriter.h"
#include "game/ObjectFactory.h"
#include "combat/AnimEffect.h"
#include "combat/Projectile.h"
#include "combat/Explosion.h"
#include "combat/HitSpark.h"
#include "combat/MagicBall.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzGigaEnchantressBanks.h"
#include "fixture/qzMagicBallBanks.h"
#include "fixture/qzPlagueEffectBanks.h"
#include "fixture/qzRelicBanks.h"
#include "heroes/PlagueBomb.h"
#include "objects/FlyingGem.h"
#include "heroes/PlagueVat.h"
#include "save/BodySwap.h"
#include "save/SaveSlotFields.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "player/PlayerFixture.h"
#include "save/SessionFields.h"
#include "tables/ObjectType.h"
#include "tables/PalettePaths.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderObject.h"
#include "support/qzUnlockWatch.h"

namespace plague_ostrel_test {

using player_test::kFrame;

// Tests drive the hero in three ways. Frame runs his whole update, m_stateMachine.Update runs the
// state alone so that nothing else in the update disturbs the value under test, and direct calls
// such as ThrowBomb or StartAttack skip the state logic. Enter puts him into a state with its
// entry code, while writing m_state does not run that code. The save slot, session and random
// generator are shared by the whole process, so the fixture sets them up and puts back what it
// changed.
class PlagueOstrelTest : public player_test::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The generator is saved before it is seeded. The fixed seed makes the random loadouts,
        // armour colours and spark kinds come out the same in each run, whichever tests ran
        // before.
        m_savedRandom = g_random;
        g_random.Seed(1);
        slot().uPlayerType = PLAYERTYPE_PLAGUE;
        slot().uPlayerArmor = 1;
        m_unlocks = std::make_unique<qzUnlockWatch>(64);
        // The pandemonium armour writes its current palette into the session, which outlives the
        // hero, so the old value is kept for TearDown.
        m_savedPandemonium = SessionFields::PandemoniumPalette(*SessionManager::Get());
        WriteBurstBanks();
    }
    // What the bursts' blasts draw with, where the hero's files lack it.
    void WriteBurstBanks() {
        const fixture::AnbProperty box{"attack_collision", fixture::kAnbProperty_Rect, {0, 0, 10, 10, 0}};
        // Keyed by path with a set of sequence names, so that blast kinds sharing a bank end up as
        // several sequences of one file instead of overwriting one another's.
        std::map<std::string, std::set<std::string>> banks;
        for (int32_t kind : {0, 1, 8, 9, 10}) banks[Explosion::kKinds[kind].bank].insert(Explosion::kKinds[kind].sequence);
        banks["playerPlague/component.anb"].insert("projectile");
        banks["playerPlague/snowExplosion.anb"].insert("explode");
        banks["effects/pickupSparkle.anb"].insert("sparkle");
        for (const auto& [path, sequences] : banks) {
            // A bank the hero's files already supply is left alone, since replacing it would take
            // away its other sequences.
            if (m_folder->Exists(path)) continue;
            fixture::AnbRecipe recipe;
            recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
            // Both frames of a sequence carry the attack box, so a blast has a collision area from
            // its first frame to its last.
            for (const std::string& name : sequences) recipe.sequences.push_back({name, {{0, 0.1f, {box}}, {0, 0.1f, {box}}}, {}});
            m_folder->Write(path, fixture::WriteAnb(recipe));
        }
    }
    void TearDown() override {
        // Heroes go first, while the environment, palettes and session they were built on still
        // exist. The base teardown that ends the stage comes last for the same reason.
        m_heroes.clear();
        m_bare.reset();
        m_palettes.reset();
        m_unlocks.reset();
        ControllerLight::SetAll(0);
        // The codes live in the session and would otherwise stay on for the next test, as several
        // tests leave theirs switched on.
        std::fill(std::begin(SessionManager::Get()->m_nameCodes), std::end(SessionManager::Get()->m_nameCodes), 0);
        g_random = m_savedRandom;
        SessionFields::PandemoniumPalette(*SessionManager::Get()) = m_savedPandemonium;
        PlayerTest::TearDown();
    }
    PlagueOstrel* Build() {
        Player* hero = CreatePlayer(PLAYERTYPE_PLAGUE, 0, m_env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f));
        auto* alchemist = dynamic_cast<PlagueOstrel*>(hero);
        EXPECT_NE(alchemist, nullptr);
        // The fixture owns the hero until TearDown or until a test clears m_heroes. A test may
        // build several; the earlier ones stay alive beside the new one.
        m_heroes.emplace_back(alchemist);
        return alchemist;
    }
    // The alchemist's palettes, each with its own first colour, so the lights tell them apart.
    void LoadPalettes() {
        // Row 236 is the palette he starts with, 242 the pandemonium flash and 243 to 258 the
        // sixteen colours that armour picks from. The files must be written before the
        // PaletteManager below is made.
        for (int32_t row : {236, 242}) WritePalette(row);
        for (int32_t row = 243; row <= 258; ++row) WritePalette(row);
        m_palettes = std::make_unique<PaletteManager>();
    }
    // What the drinks' sparkles draw with.
    void WriteSparkles() {
        LoadPalettes();
        m_folder->Write(fixture::kPaletteSparkleBank, fixture::WriteAnb(fixture::PaletteSparkleRecipe()));
        m_folder->Write(fixture::kDemoBombExplosionBank, fixture::WriteAnb(fixture::DemoBombExplosionBank()));
    }
    void WritePalette(int32_t row) {
        m_folder->Write(kPalettePaths[row],
                        fixture::WritePalettePng({fixture::Rgba(uint32_t(row), 10, 20), fixture::Rgba(1, 2, 3),
                                                  fixture::kPaletteEnd}));
    }
    static int32_t Requested(const Player* p) {
        // The pending flag is asked first because m_requestedState alone does not tell whether a
        // request is waiting. The result -1 stands for no request, which lets the case tables list
        // it as an ordinary value.
        return p->m_stateMachine.m_requestPending ? p->m_stateMachine.m_requestedState : -1;
    }
    static void NameCode(uint32_t code, bool on) { SessionManager::Get()->SetNameCode(code, on); }
    // The bomb casings' bank, one sequence per casing.
    void WriteBombBank() {
        fixture::AnbRecipe cases;
        cases.images = {fixture::SolidAnbImage(4, 4, 0xff40a040u)};
        for (const char* name : {"bounce", "float", "lob", "orbit", "drop", "wire"}) {
            cases.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
        }
        // The collision box belongs to the bank as a whole, so the six casings share one size
        // whatever sequence they show.
        cases.properties = {{"world_collision", fixture::kAnbProperty_Rect, {0.0f, 2.0f, 2.0f, 2.0f, 0.0f}}};
        m_folder->Write(PlagueBomb::kKindBanks[PlagueBomb::kKindComposed], fixture::WriteAnb(cases));
    }
    // Casing, powder and fuse as item types of the part table.
    static void Equip(uint32_t casing, uint32_t powder, uint32_t fuse) {
        // The first three words of the equipment are casing, powder and fuse; tests write the
        // burst into word 3 and the arcana into word 4. The values are item numbers, not kinds:
        // the bounce casing is 67, its kind is 0.
        slot().rPlayerEquipment[0] = casing;
        slot().rPlayerEquipment[1] = powder;
        slot().rPlayerEquipment[2] = fuse;
    }
    static std::vector<PlagueBomb*> Bombs(const PlagueOstrel* hero) {
        std::vector<PlagueBomb*> bombs;
        // Empty slots are skipped, so an index into the result is an order among the live bombs
        // and not a slot number of the manager.
        for (uint32_t i = 0; i < PlagueBombManager::kMaxBombs; ++i) {
            if (PlagueBomb* bomb = hero->m_bombManager.GetBomb(i)) bombs.push_back(bomb);
        }
        return bombs;
    }
    // The manager forgets its bombs (they stay under the root until the stage goes).
    static void ForgetBombs(PlagueOstrel* hero) {
        // Clearing the references frees the slots, so the live-bomb limit starts from zero again
        // without waiting for fuses.
        for (qzEntityRef& ref : hero->m_bombManager.m_bombs) qzEntityRef::Set(&ref, nullptr);
    }
    static int32_t Requested(const PlagueBomb* bomb) {
        return bomb->m_stateMachine.m_requestPending ? bomb->m_stateMachine.m_requestedState : -1;
    }
    // Frames of the hero's update until the predicate holds, -1 past the limit.
    template <typename Fn>
    int FramesUntil(PlagueOstrel* hero, Fn done, int limit) {
        // The predicate is asked after the frame, so a result of n means that n frames have passed
        // and n times kFrame is the elapsed time. Even a condition that already holds costs one
        // frame. On a timeout the -1 falls outside the time ranges the callers expect.
        for (int frame = 1; frame <= limit; ++frame) {
            Frame(hero);
            if (done()) return frame;
        }
        return -1;
    }

    std::vector<std::unique_ptr<PlagueOstrel>> m_heroes;
    std::unique_ptr<Player> m_bare;
    std::unique_ptr<PaletteManager> m_palettes;
    std::unique_ptr<qzUnlockWatch> m_unlocks;
    qzRandom m_savedRandom{1};
    int32_t m_savedPandemonium = 0;
};

TEST_F(PlagueOstrelTest, TheFactoryBuildsAWholeAlchemist) {
    PlagueOstrel* alchemist = Build();
    ASSERT_NE(alchemist, nullptr);
    EXPECT_EQ(alchemist->m_playerType, PLAYERTYPE_PLAGUE);
    ASSERT_NE(alchemist->GetAnim(), nullptr);
    EXPECT_TRUE(alchemist->GetAnim()->IsAnb("playerPlague/plagueOstrel.anb")) << "anim-bank entry 24";
    ASSERT_NE(alchemist->GetBody(), nullptr);
    EXPECT_EQ(alchemist->m_paletteId, 236);
    EXPECT_EQ(alchemist->m_subWeapon, 5);
    EXPECT_EQ(alchemist->m_landSound, 568);
    // The x part is negative, which is backwards for a hero facing right.
    EXPECT_FLOAT_EQ(alchemist->m_hurtVelocity.x, -16.0f);
    EXPECT_FLOAT_EQ(alchemist->m_hurtVelocity.y, 20.0f);
    EXPECT_EQ(alchemist->m_maxBombs, 3);
    EXPECT_FLOAT_EQ(alchemist->m_pickupMagnet.m_radius, 6.8f);
    EXPECT_EQ(alchemist->m_bombManager.m_pEnv, m_env);
    // Looking up type 0 must not turn up the bomb manager, whose own type id is 0.
    EXPECT_EQ(alchemist->FindComponent(0), nullptr) << "the manager's type id 0 is no type";
    EXPECT_FLOAT_EQ(alchemist->m_tuning[0], 9.5f);
    EXPECT_FLOAT_EQ(alchemist->m_tuning[2], 37.5f);
    qzVec3 knock;
    alchemist->FaceRight();
    alchemist->GetKnockbackVector(knock, true);
    EXPECT_FLOAT_EQ(knock.x, 0.8f);
    EXPECT_FLOAT_EQ(knock.y, 2.4f);
    for (int i = 0; i < 5; ++i) Frame(alchemist);
    EXPECT_EQ(alchemist->GetState(), Player::kStateFall) << "nothing underfoot";
}

TEST_F(PlagueOstrelTest, MaximumMagicByUpgradesWithAFullMeter) {
    struct Case {
        uint32_t upgrades;
        uint8_t maxMagic;
    };
    // The meter grows by 25 for an upgrade, from 50 up to 100. A count of 3 gives 100 as well, but
    // is written back to the save as 2.
    for (const Case& c : {Case{0, 50}, Case{1, 75}, Case{2, 100}, Case{3, 100}}) {
        slot().uPlayerMagicUpgrade = c.upgrades;
        PlagueOstrel* alchemist = Build();
        EXPECT_EQ(alchemist->m_maxMagic, c.maxMagic) << "upgrades " << c.upgrades;
        EXPECT_EQ(alchemist->m_magic, c.maxMagic);
        EXPECT_EQ(slot().uPlayerMagicUpgrade, std::min(c.upgrades, 2u)) << "a value above his top is lowered in the save";
        // The meter is lowered by hand before the next upgrade arrives. With one upgrade more the
        // maximum may rise, for example from 50 to 75, yet the 10 points must stay 10: only a new
        // hero starts full.
        alchemist->m_magic = 10;
        slot().uPlayerMagicUpgrade = c.upgrades + 1;
        alchemist->RefreshMaxMagic(true);
        EXPECT_EQ(alchemist->m_magic, 10) << "raising the maximum keeps the meter";
    }
    // Another hero's campaign keeps its own count (the armoured hero's upgrades go higher).
    slot().uPlayerType = PLAYERTYPE_TOLVIN;
    slot().uPlayerMagicUpgrade = 5;
    EXPECT_EQ(Build()->m_maxMagic, 100);
    EXPECT_EQ(slot().uPlayerMagicUpgrade, 5u);
}

TEST_F(PlagueOstrelTest, MagicRegeneratesAfterASpendAndRefillsSlowlyOnceExhausted) {
    PlagueOstrel* alchemist = Build();
    // A spend leaves 1.8 s before the first point; then 15 points a second.
    alchemist->m_magic = 30;
    alchemist->m_magicRegenTimer = 1.8f;
    // Stops at the first regained point, so 31 is on the meter when the next loop begins. Sixty
    // frames at 15 points a second then lead to 46.
    const int first = FramesUntil(alchemist, [&] { return alchemist->m_magic > 30; }, 200);
    EXPECT_NEAR(first * kFrame, 1.8f, 2.0f * kFrame);
    for (int i = 0; i < 60; ++i) Frame(alchemist);
    EXPECT_EQ(alchemist->m_magic, 31 + 15);
    // Exhausted with the timer at -1.8: empty for 1.8 s, then full 12.2 s later, the flag cleared.
    alchemist->m_magic = 0;
    alchemist->m_bMagicExhausted = 1;
    // A negative timer is the wait; once past zero it measures the refill, and the meter follows
    // as timer / 12.2 of the maximum. With 50 points the first one shows 12.2 / 50 = 0.244 s after
    // zero, about 2.04 s from the start.
    alchemist->m_magicRegenTimer = -1.8f;
    const int rising = FramesUntil(alchemist, [&] { return alchemist->m_magic > 0; }, 2000);
    EXPECT_NEAR(rising * kFrame, 1.8f + 12.2f / 50.0f, 2.0f * kFrame);
    const int full = FramesUntil(alchemist, [&] { return alchemist->m_magic == 50; }, 2000);
    // The second count starts where the first ended, so the two are added: 1.8 s of waiting and
    // 12.2 s of refill make 14 s.
    EXPECT_NEAR((rising + full) * kFrame, 14.0f, 3.0f * kFrame);
    Frame(alchemist);
    EXPECT_EQ(alchemist->m_bMagicExhausted, 0);
    // During a room change the meter keeps running.
    alchemist->m_magic = 20;
    alchemist->m_magicRegenTimer = 0.0f;
    // With the timer at 0 the next point is due at once, so a single transition step is enough to
    // show that regeneration does not stop between rooms.
    alchemist->UpdateScreenTransition(kFrame, true, qzVec3(), qzVec3(), 0.0f);
    EXPECT_EQ(alchemist->m_magic, 21);
}

TEST_F(PlagueOstrelTest, MagicChangedDuringExhaustionMovesTheRefill) {
    PlagueOstrel* alchemist = Build();
    alchemist->m_magic = 0;
    alchemist->m_bMagicExhausted = 1;
    // The shown meter is derived from the timer: 2.0 / 12.2 of 50 is 8.2, cut to 8. The first
    // frame lets the hero settle on that value, so that the 25 written afterwards stands out as a
    // change from outside.
    alchemist->m_magicRegenTimer = 2.0f;  // 8 points shown
    Frame(alchemist);
    alchemist->m_magic = 25;  // a pickup
    Frame(alchemist);
    // The timer is worked back from the new meter: 25 / 50 of 12.2 is 6.1. The narrow tolerance
    // also shows that no frame time is added on top in the frame that takes over the change; one
    // frame would be 0.017.
    EXPECT_NEAR(alchemist->m_magicRegenTimer, 6.1f, 1e-4f) << "half the meter is half of 12.2 s";
    EXPECT_EQ(alchemist->m_magic, 25);
}

TEST_F(PlagueOstrelTest, AChargeReleasedPastTheThresholdRequestsTheBurst) {
    PlagueOstrel* alchemist = Build();
    struct Case {
        bool quick;
        float held;
        int32_t state;
        int32_t requested;
    };
    // The threshold itself is not enough: 0.8 s asks for nothing and 0.81 s does, and with the
    // quick code the same holds for 0.2 s and 0.21 s. States 72, 73 and 74 refuse even a long
    // charge, while 75, just past them, accepts it.
    const Case cases[] = {
        {false, 0.8f, Player::kStateIdle, -1},  {false, 0.81f, Player::kStateIdle, 72},
        {true, 0.2f, Player::kStateIdle, -1},   {true, 0.21f, Player::kStateIdle, 72},
        {false, 2.0f, 72, -1},                  {false, 2.0f, 73, -1},
        {false, 2.0f, 74, -1},                  {false, 2.0f, 75, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " in " << c.state);
        NameCode(PlagueOstrel::kCodeQuickCharge, c.quick);
        // The state number is written straight into the machine. Entering the states for real
        // would run their entry code, which can itself raise requests or change the hero.
        alchemist->m_stateMachine.m_state = c.state;
        alchemist->m_stateMachine.m_requestPending = 0;
        EXPECT_EQ(alchemist->TryChargeAttack(c.held), c.requested != -1);
        EXPECT_EQ(Requested(alchemist), c.requested);
    }
}

TEST_F(PlagueOstrelTest, TenSecondsAirborneUnlockTheAchievementOnce) {
    PlagueOstrel* alchemist = Build();
    // Without gravity and without a floor he stays airborne for as long as the test needs.
    alchemist->SetGravityY(0.0f);
    for (int i = 0; i < 300; ++i) Frame(alchemist);  // 5 s in the air
    alchemist->SetInputEnabled(false);                // an excluded frame starts the count again
    Frame(alchemist);
    alchemist->SetInputEnabled(true);
    EXPECT_FLOAT_EQ(alchemist->m_airTime, 0.0f);
    const int frames = FramesUntil(alchemist, [] { return !qzUnlockWatch::Unlocked().empty(); }, 900);
    // Ten seconds are counted from the excluded frame. Had the earlier 5 s been kept, the unlock
    // would come after about five.
    EXPECT_NEAR(frames * kFrame, 10.0f, 2.0f * kFrame);
    EXPECT_EQ(qzUnlockWatch::Unlocked(), std::vector<uint32_t>{58});
    EXPECT_FLOAT_EQ(alchemist->m_airTime, -1.0f);
    // Another 11.7 s in the air is longer than a full count, so a counter that had merely
    // restarted would unlock again here. The -1 in m_airTime marks the count as finished.
    for (int i = 0; i < 700; ++i) Frame(alchemist);
    EXPECT_EQ(qzUnlockWatch::Unlocked().size(), 1u) << "the count ends for this hero";
}

TEST_F(PlagueOstrelTest, ALadderWithinReachStopsTheAirborneCount) {
    PlagueOstrel* alchemist = Build();
    alchemist->SetGravityY(0.0f);
    for (int i = 0; i < 30; ++i) Frame(alchemist);
    // Half a second has been counted by now, which makes the 0 after the ladder a real reset and
    // not a counter that never ran.
    ASSERT_GT(alchemist->m_airTime, 0.4f);
    alchemist->m_pLadder = alchemist->m_pFootSensor;  // any component: the ladder the hero touches
    Frame(alchemist);
    EXPECT_FLOAT_EQ(alchemist->m_airTime, 0.0f) << "passing a ladder is not flying";
    alchemist->m_pLadder = nullptr;
    Frame(alchemist);
    EXPECT_GT(alchemist->m_airTime, 0.0f);
}

TEST_F(PlagueOstrelTest, SlidingLeavesATrailOfSparkles) {
    PlagueOstrel* alchemist = Build();
    SetGrounded(alchemist, true);
    for (float slide : {0.0f, 0.5f}) {
        SCOPED_TRACE(slide);
        alchemist->m_speedBoost = slide;
        // An expired timer means a sparkle is due. While sliding it is restarted at 0.05 s;
        // without a slide it stays at 0, which is how the test sees that none was made.
        alchemist->m_sparkleTimer = 0.0f;
        Frame(alchemist);
        EXPECT_FLOAT_EQ(alchemist->m_sparkleTimer, slide != 0.0f ? 0.05f : 0.0f) << "a sparkle restarts the timer";
    }
}

// Casing items 67 bounce, 68 float, 69 lob, 70 orbit, 71 drop, 72 wire; powders 79 black, 80 cascade, 81 cluster,
// 82 component; fuses 73 standard, 77 remote.
TEST_F(PlagueOstrelTest, EachCasingLaunchesItsBombItsOwnWay) {
    WriteBombBank();
    PlagueOstrel* alchemist = Build();
    struct Case {
        uint32_t casing;
        int32_t air;
        float vx, vy;  // facing right
    };
    // Each casing has a ground row and an air row. In the air the bounce, float and wire casings
    // are thrown steeply downwards, such as 28.2 forward with 28 down for item 67. The lob keeps
    // the same arc in both. The orbit casing gets no velocity, as it is placed by angle around its
    // owner.
    const Case cases[] = {{67, 0, 15.0f, 7.0f},  {67, 1, 28.2f, -28.0f}, {68, 0, 16.0f, -8.0f}, {68, 1, 12.0f, -22.0f},
                          {69, 0, 9.5f, 26.0f},  {69, 1, 9.5f, 26.0f},   {70, 0, 0.0f, 0.0f},   {70, 1, 0.0f, 0.0f},
                          {71, 0, 8.0f, 1.0f},   {71, 1, 3.0f, 4.0f},    {72, 0, 42.0f, 0.0f},  {72, 1, 42.0f, -36.0f}};
    const qzVec3 marker(1.0f, 2.0f, 0.0f);
    // A bomb's position is its body's, which sits a little above the point it was thrown from.
    Equip(67, 79, 73);
    alchemist->ThrowBomb(marker, 0);
    ASSERT_EQ(Bombs(alchemist).size(), 1u);
    // Measured once from an ordinary throw and taken off again in the wire casing's check, so that
    // this check compares throw heights and not the offset between a bomb's body and its throw
    // point.
    const float lift = Bombs(alchemist)[0]->GetPosition().y -
                       (alchemist->GetBody()->GetPosition().y + alchemist->m_spriteOffset.y + marker.y);
    for (bool doubled : {false, true}) {
        NameCode(PlagueOstrel::kCodeDoubleThrow, doubled);
        for (float facing : {1.0f, -1.0f}) {
            if (facing > 0.0f) alchemist->FaceRight();
            else alchemist->FaceLeft();
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "casing " << c.casing << " air " << c.air << " facing " << facing
                                                << (doubled ? " doubled" : ""));
                // The slots are emptied before each row; otherwise the limit of three would be
                // reached within a few rows and later throws would make no bomb.
                ForgetBombs(alchemist);
                Equip(c.casing, 79, 73);
                alchemist->ThrowBomb(marker, c.air);
                const std::vector<PlagueBomb*> bombs = Bombs(alchemist);
                ASSERT_EQ(bombs.size(), c.casing == 71 ? 2u : 1u);
                const float scale = doubled ? 2.0f : 1.0f;
                // Doubling scales both axes, facing turns over x alone. The bounce casing in the
                // air, doubled and facing left, leaves at -56.4 and -56.
                EXPECT_FLOAT_EQ(bombs[0]->m_pBody->m_velocity.x, scale * c.vx * facing);
                EXPECT_FLOAT_EQ(bombs[0]->m_pBody->m_velocity.y, scale * c.vy);
                const qzVec3 hero = alchemist->GetBody()->GetPosition();
                const qzVec3 thrown = hero + alchemist->m_spriteOffset + marker;
                const qzVec3 at = bombs[0]->GetPosition();
                switch (c.casing) {
                    case 69: EXPECT_NEAR(at.x, thrown.x - 0.8f * facing, 1e-4f) << "lobbed from behind"; break;
                    case 71:
                        // The drop casing ignores the marker's x and starts from the hero's own
                        // position, 0.8 to either side. Its second bomb mirrors the first in place
                        // and in x velocity.
                        EXPECT_NEAR(at.x, hero.x + 0.8f * facing, 1e-4f);
                        EXPECT_NEAR(bombs[1]->GetPosition().x, hero.x - 0.8f * facing, 1e-4f) << "the other side";
                        EXPECT_FLOAT_EQ(bombs[1]->m_pBody->m_velocity.x, -scale * c.vx * facing);
                        break;
                    case 72: EXPECT_NEAR(at.y - lift, hero.y, 1e-4f) << "at the hero's own height"; break;
                    default: EXPECT_NEAR(at.x, thrown.x, 1e-4f); break;
                }
                // Kinds count from the first item of a group, so casing 67 is kind 0 and casing 72
                // is kind 5.
                EXPECT_EQ(bombs[0]->m_casing, int32_t(c.casing - 67));
                if (c.casing == 70) {
                    EXPECT_EQ(bombs[0]->m_owner.Get(), alchemist);
                    EXPECT_FLOAT_EQ(bombs[0]->m_orbitDirection, -facing);
                    // The start angle is 75 degrees in radians, mirrored with the facing. Facing
                    // right gives -1.309 and a direction of -1, so the bomb starts on one side and
                    // circles away on from there.
                    EXPECT_FLOAT_EQ(bombs[0]->m_orbitAngle, -facing * 1.3089969f);
                }
            }
        }
    }
}

TEST_F(PlagueOstrelTest, AirThrowsStopAtThreeAndTheThirdStandingThrowEndsTheRow) {
    WriteBombBank();
    PlagueOstrel* alchemist = Build();
    Equip(67, 79, 73);
    alchemist->SetGravityY(0.0f);
    std::vector<int32_t> requests;
    for (int press = 0; press < 4; ++press) {
        alchemist->m_stateMachine.m_requestPending = 0;
        alchemist->StartAttack();
        requests.push_back(Requested(alchemist));
        // The state has to be entered for a throw to count; a request by itself uses up nothing.
        // The fourth press finds three throws spent and raises no request.
        if (Requested(alchemist) == PlagueOstrel::kStateAirThrow) Enter(alchemist, PlagueOstrel::kStateAirThrow);
    }
    EXPECT_EQ(requests, (std::vector<int32_t>{78, 78, 78, -1})) << "a fourth air throw does nothing";
    // With this call the airborne count starts over, so the next press may throw again although
    // the hero has not left the air in this test.
    alchemist->ResetRunFlag();  // landing
    alchemist->m_stateMachine.m_requestPending = 0;
    alchemist->StartAttack();
    EXPECT_EQ(Requested(alchemist), 78);

    SetGrounded(alchemist, true);
    std::vector<bool> ends;
    for (int press = 0; press < 3; ++press) {
        alchemist->m_stateMachine.m_requestPending = 0;
        alchemist->StartAttack();
        ASSERT_EQ(Requested(alchemist), PlagueOstrel::kStateStandingThrow);
        Enter(alchemist, PlagueOstrel::kStateStandingThrow);
        // The sequence is chosen on entry from the number of standing throws in a row. Entering
        // the state again from itself continues the row, so the third entry gets the closing move.
        ends.push_back(alchemist->GetAnim()->IsSequence("throwStandingEnd"));
    }
    EXPECT_EQ(ends, (std::vector<bool>{false, false, true}));
    // Idle in between breaks the row: the next throw is a first one again and would otherwise have
    // been a fourth.
    Enter(alchemist, Player::kStateIdle);
    Enter(alchemist, PlagueOstrel::kStateStandingThrow);
    EXPECT_TRUE(alchemist->GetAnim()->IsSequence("throwStanding")) << "another state between starts a new row";
}

// A press while the last hold (0.4 s or more) is still on is that hold's release and throws nothing, unless the
// challenge that keeps the held time runs.
TEST_F(PlagueOstrelTest, APressDuringALongHoldThrowsOnlyUnderTheKeepChargeChallenge) {
    WriteBombBank();
    PlagueOstrel* alchemist = Build();
    Equip(67, 79, 73);
    SetGrounded(alchemist, true);
    // The forced input makes the button read as held, which together with a held time above 0.4 s
    // is the situation of a charge not yet let go.
    alchemist->m_forcedInput[Player::kForcedButtonBHeld] = 1;
    using Row = std::pair<bool, int32_t>;
    for (const auto& [keep, expected] : {Row{false, -1}, Row{true, PlagueOstrel::kStateStandingThrow}}) {
        NameCode(PlagueOstrel::kCodeKeepCharge, keep);
        // Both the held time and the pending request are set anew for each row, so the second row
        // does not depend on what the first StartAttack did to them.
        alchemist->m_chargeHeld = 0.5f;
        alchemist->m_stateMachine.m_requestPending = 0;
        alchemist->StartAttack();
        EXPECT_EQ(Requested(alchemist), expected) << "keep charge " << keep;
    }
    NameCode(PlagueOstrel::kCodeKeepCharge, false);
    alchemist->m_forcedInput[Player::kForcedButtonBHeld] = 0;
}

TEST_F(PlagueOstrelTest, LiveBombLimitsByPowder) {
    WriteBombBank();
    PlagueOstrel* alchemist = Build();
    const qzVec3 marker(1.0f, 2.0f, 0.0f);
    // Cascade and cluster: one at a time, unless bombs are unlimited.
    for (uint32_t powder : {80u, 81u}) {
        for (bool unlimited : {false, true}) {
            SCOPED_TRACE(testing::Message() << powder << (unlimited ? " unlimited" : ""));
            NameCode(PlagueOstrel::kCodeUnlimitedBombs, unlimited);
            ForgetBombs(alchemist);
            Equip(67, powder, 73);
            alchemist->ThrowBomb(marker, 0);
            alchemist->ThrowBomb(marker, 0);
            EXPECT_EQ(Bombs(alchemist).size(), unlimited ? 2u : 1u);
            // The powder still lowers the limit to 1 when bombs are unlimited. The code lets
            // throws pass the limit and does not raise it, so m_maxBombs cannot be read as the
            // number of bombs that may be live.
            EXPECT_EQ(alchemist->m_maxBombs, 1);
        }
    }
    NameCode(PlagueOstrel::kCodeUnlimitedBombs, false);
    // The drop casing one short of the limit throws only its first bomb.
    ForgetBombs(alchemist);
    Equip(67, 79, 73);
    alchemist->ThrowBomb(marker, 0);
    alchemist->ThrowBomb(marker, 0);
    // Two bombs are out and the limit is three. The drop casing wants two more, so its first takes
    // the last slot and its second is left out, giving three and not four.
    Equip(71, 79, 73);
    alchemist->ThrowBomb(marker, 0);
    EXPECT_EQ(Bombs(alchemist).size(), 3u);
    // The component powder never reaches the remote limit.
    ForgetBombs(alchemist);
    Equip(67, 82, 77);
    for (int i = 0; i < 3; ++i) alchemist->ThrowBomb(marker, 0);
    EXPECT_EQ(Bombs(alchemist).size(), 3u);
    // Three live bombs with the remote fuse would count as the limit for black powder; with this
    // powder the answer stays false, so a further press does not turn into a detonation.
    EXPECT_FALSE(alchemist->GetRemoteLimitReached());
}

TEST_F(PlagueOstrelTest, TheRemoteFuseDetonatesAtTheLimitInsteadOfThrowing) {
    WriteBombBank();
    StartSound();
    PlagueOstrel* alchemist = Build();
    SetGrounded(alchemist, true);
    Equip(67, 79, 77);
    const qzVec3 marker(1.0f, 2.0f, 0.0f);
    for (int i = 0; i < 3; ++i) alchemist->ThrowBomb(marker, 0);
    std::vector<PlagueBomb*> bombs = Bombs(alchemist);
    ASSERT_EQ(bombs.size(), 3u);
    // Reaching the limit is what triggers the flash, and it happens during the third throw itself,
    // for the two earlier bombs as well.
    for (PlagueBomb* bomb : bombs) EXPECT_EQ(bomb->m_triggered, 1) << "the third bomb makes them flash";
    EXPECT_TRUE(alchemist->GetRemoteLimitReached());
    // The fourth press: the detonation move, and no bomb.
    Enter(alchemist, PlagueOstrel::kStateStandingThrow);
    EXPECT_TRUE(alchemist->GetAnim()->IsSequence("remoteDetonate"));
    EXPECT_EQ(CountSounds(alchemist, 571), 1);
    alchemist->ThrowBomb(marker, 0);
    EXPECT_EQ(Bombs(alchemist).size(), 3u);
    // The bombs are asked to detonate and remain in their slots for now, which is why there are
    // still three of them after the call.
    for (PlagueBomb* bomb : bombs) EXPECT_EQ(Requested(bomb), PlagueBomb::kStateDetonating);
    EXPECT_TRUE(alchemist->m_bombManager.m_bRemoteDetonated);
    // Once set off, the same three bombs no longer count as a reached limit. Otherwise the next
    // press would try to detonate them again instead of throwing.
    EXPECT_FALSE(alchemist->GetRemoteLimitReached());
    ForgetBombs(alchemist);
    alchemist->ThrowBomb(marker, 0);
    EXPECT_FALSE(alchemist->m_bombManager.m_bRemoteDetonated) << "the next bomb clears the flag";
}

// The challenge loadouts: every kind of every part, or only the parts the file owns, whatever is equipped.
TEST_F(PlagueOstrelTest, ChallengeLoadoutsThrowRandomPartsOrRandomOwnedParts) {
    WriteBombBank();
    PlagueOstrel* alchemist = Build();
    NameCode(PlagueOstrel::kCodeUnlimitedBombs, true);
    // Owned beyond the first of each group: the lob casing (kind 1), the remote fuse (4) and the cluster powder (2).
    SaveSlotRecord& record = slot();
    std::fill(std::begin(record.rPlayerEquipmentCollected), std::end(record.rPlayerEquipmentCollected), 0u);
    // One part beyond the first is granted in each group: 68 is casing 1, 77 is fuse 4 and 81 is
    // powder 2. Kind 0 of each group needs no grant, so the owned sets below hold two kinds each.
    for (uint32_t item : {68u, 77u, 81u}) PlagueBombManager::GrantPart(item, record);
    struct Case {
        uint32_t code;
        std::set<int32_t> casings, fuses, powders;
    };
    const std::set<int32_t> all = {0, 1, 2, 3, 4, 5};
    const Case cases[] = {{PlagueOstrel::kCodeAnyLoadout, all, all, all},
                          {PlagueOstrel::kCodeOwnedLoadout, {0, 1}, {0, 4}, {0, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        NameCode(c.code, true);
        // Parts outside the owned sets are equipped on purpose: a throw that fell back to the
        // equipment would put casing 5, powder 5 or fuse 3 into the sets.
        Equip(72, 84, 76);  // the wire casing, tracer powder and impact fuse, none of them owned
        std::set<int32_t> casings, fuses, powders;
        // Sixty draws make a missing kind very unlikely: for six kinds picked evenly the chance of
        // never seeing a given one is about 2 in 100,000. With the fixed seed the outcome is also
        // the same in each run.
        for (int i = 0; i < 60; ++i) {
            ForgetBombs(alchemist);
            alchemist->ThrowBomb(qzVec3(1.0f, 2.0f, 0.0f), 0);
            std::vector<PlagueBomb*> bombs = Bombs(alchemist);
            ASSERT_FALSE(bombs.empty());
            // The first bomb's parts stand for the throw, since the drop casing makes two bombs in
            // one.
            casings.insert(bombs[0]->m_casing);
            fuses.insert(bombs[0]->m_fuse);
            powders.insert(bombs[0]->m_powder);
        }
        EXPECT_EQ(casings, c.casings);
        EXPECT_EQ(fuses, c.fuses);
        EXPECT_EQ(powders, c.powders);
        // Switched off before the next row, so that the two loadout codes are never on together.
        NameCode(c.code, false);
    }
}

TEST_F(PlagueOstrelTest, UnknownPartsThrowTheFirstKindsAndOnlyAThrowPointThrows) {
    WriteBombBank();
    PlagueOstrel* alchemist = Build();
    // Nothing equipped and a number beyond the part table both fall back to kind 0, in each of the
    // three words.
    for (uint32_t item : {0u, 999u}) {
        Equip(item, item, item);
        for (uint32_t word = 0; word < 3; ++word) EXPECT_EQ(PlagueOstrel::EquippedKind(word), 0) << item;
    }
    // The standing throw with a sequence that has no throw point runs its course and throws nothing.
    Equip(67, 79, 73);
    SetGrounded(alchemist, true);
    Enter(alchemist, PlagueOstrel::kStateStandingThrow);
    // The sequence is replaced after the entry, because entering the state plays its own. The bomb
    // comes from the sequence's throw point, so without one the state must still find its end by
    // itself; the loop allows it 90 frames.
    alchemist->PlayAnim("idle", 1, 1.0f, true);
    for (int i = 0; i < 90 && alchemist->GetState() == PlagueOstrel::kStateStandingThrow; ++i) Frame(alchemist);
    EXPECT_TRUE(Bombs(alchemist).empty());
    EXPECT_EQ(alchemist->GetState(), Player::kStateIdle) << "the throw ran its course";
    // With its own sequence the throw point lets one bomb go.
    Enter(alchemist, PlagueOstrel::kStateStandingThrow);
    for (int i = 0; i < 20; ++i) Frame(alchemist);
    EXPECT_EQ(Bombs(alchemist).size(), 1u);
}

TEST_F(PlagueOstrelTest, EveryBombCountsAsAnItemUsedAndABombOfTheStage) {
    WriteBombBank();
    PlagueOstrel* alchemist = Build();
    SessionManager* session = SessionManager::Get();
    // The counters belong to the session, so the test compares with their values at the start
    // instead of assuming zero.
    const uint32_t items = session->m_itemUseCount, stageBombs = session->m_stageBombCount;
    Equip(67, 79, 73);
    alchemist->ThrowBomb(qzVec3(1.0f, 2.0f, 0.0f), 0);
    EXPECT_EQ(session->m_itemUseCount, items + 1);
    EXPECT_EQ(session->m_stageBombCount, stageBombs + 1);
    Equip(71, 79, 73);
    alchemist->ThrowBomb(qzVec3(1.0f, 2.0f, 0.0f), 0);
    EXPECT_EQ(Bombs(alchemist).size(), 3u);
    // The bounce bomb adds one item, the drop casing two, so three in all. The stage counter goes
    // up once for a throw, so two throws make two.
    EXPECT_EQ(session->m_itemUseCount, items + 3) << "the drop casing's second bomb is an item used";
    EXPECT_EQ(session->m_stageBombCount, stageBombs + 2) << "but not a bomb of the stage";
}

TEST_F(PlagueOstrelTest, TheBurstJetRampsItsGravityAndEndsInAFallOrAGlide) {
    PlagueOstrel* alchemist = Build();
    // The hero's own gravity is zero, so the values collected below come from the jet's ramp
    // alone.
    alchemist->SetGravityY(0.0f);
    Enter(alchemist, PlagueOstrel::kStateBurstStart);
    const int start = FramesUntil(alchemist, [&] { return alchemist->GetState() == PlagueOstrel::kStateBurst; }, 10);
    ASSERT_GT(start, 0);
    EXPECT_FLOAT_EQ(alchemist->GetBody()->m_velocity.y, 29.0f) << "the jet's rise";
    EXPECT_EQ(alchemist->m_combat.GetAttackHitInfoConst().desc.attackKind, 1) << "the jet opens a chest";
    std::vector<float> gravity;
    int frames = 0;
    while (alchemist->GetState() == PlagueOstrel::kStateBurst && frames < 30) {
        Frame(alchemist);
        // Gravity is read after the frame, so entry 0 is the value one frame into the jet.
        gravity.push_back(alchemist->GetBody()->m_gravity.y);
        ++frames;
    }
    EXPECT_EQ(alchemist->GetState(), Player::kStateFall);
    EXPECT_NEAR(frames * kFrame, 0.2f, 1.5f * kFrame) << "the jet lasts 0.2 s";
    ASSERT_GE(gravity.size(), 9u);
    // The ramp reaches -128 in 0.15 s, which is nine frames: the first frame gives a ninth of it,
    // about -14.2, and entry 8 is the ninth frame with the full value.
    EXPECT_NEAR(gravity[0], -128.0f / 9.0f, 0.5f) << "one frame of the 0.15 s ramp";
    EXPECT_FLOAT_EQ(gravity[8], -128.0f) << "full at 0.15 s";

    // The float burst glides, never falling faster than 4.
    slot().rPlayerEquipment[3] = 88;
    Enter(alchemist, PlagueOstrel::kStateBurstStart);
    const int glide = FramesUntil(alchemist, [&] { return alchemist->GetState() == PlagueOstrel::kStateGlide; }, 30);
    ASSERT_GT(glide, 0);
    float slowest = 0.0f;
    for (int i = 0; i < 90; ++i) {
        Frame(alchemist);
        // Keeps the most negative y velocity, which despite its name is the fastest fall seen.
        // Over 90 frames it must not pass -4.
        slowest = std::min(slowest, alchemist->GetBody()->m_velocity.y);
    }
    EXPECT_EQ(alchemist->GetState(), PlagueOstrel::kStateGlide);
    EXPECT_GE(slowest, -4.0f);
}

// The spin burst's jet glows brighter as it goes and on into its fall, the repel too; leaving them ends the glow.
// A standard jet does not glow.
TEST_F(PlagueOstrelTest, TheSpinningJetAndTheRepelGlowUntilLeft) {
    PlagueOstrel* alchemist = Build();
    alchemist->SetGravityY(0.0f);
    auto glow = [&] { return alchemist->GetAnim()->m_sprite.m_flashAmount; };
    for (const auto& [burst, glows] : {std::pair<uint32_t, bool>{86, true}, {85, false}}) {
        SCOPED_TRACE(testing::Message() << "burst item " << burst);
        slot().rPlayerEquipment[3] = burst;
        // Idle first, so that a glow or state left by the previous row is gone before this burst
        // starts.
        Enter(alchemist, Player::kStateIdle);
        Enter(alchemist, PlagueOstrel::kStateBurstStart);
        ASSERT_GT(FramesUntil(alchemist, [&] { return alchemist->GetState() == PlagueOstrel::kStateBurst; }, 10), 0);
        for (int i = 0; i < 6; ++i) Frame(alchemist);
        EXPECT_EQ(glow() > 0.06f, glows) << glow();
        ASSERT_GT(FramesUntil(alchemist, [&] { return alchemist->GetState() == Player::kStateFall; }, 30), 0);
        const float atFall = glow();
        for (int i = 0; i < 3; ++i) Frame(alchemist);
        // The glow must still be growing three frames into the fall, so the change of state from
        // jet to fall neither ends it nor starts it over.
        if (glows) EXPECT_GT(glow(), atFall) << "on into the fall";
        else EXPECT_EQ(glow(), 0.0f);
        Enter(alchemist, Player::kStateIdle);
        EXPECT_EQ(glow(), 0.0f);
    }
    // The pulse timer is set to zero so that the repel's glow builds up from nothing.
    alchemist->m_glowPulseTimer = 0.0f;
    Enter(alchemist, PlagueOstrel::kStateRepel);
    for (int i = 0; i < 6; ++i) alchemist->m_stateMachine.Update(kFrame);
    // The glow gains 0.5 a second; six frames are 0.1 s and give 0.05.
    EXPECT_NEAR(glow(), 0.5f * 6.0f * kFrame, 0.01f);
    Enter(alchemist, Player::kStateIdle);
    EXPECT_EQ(glow(), 0.0f);
}

TEST_F(PlagueOstrelTest, TheBurstsMomentumInTheJumpAndTheFall) {
    PlagueOstrel* alchemist = Build();
    alchemist->SetGravityY(0.0f);
    struct Case {
        int32_t state;
        std::initializer_list<int> held;  // at the state's start
        bool faceRight;                    // afterwards
        float momentum;
        float after;                       // after 0.1 s without input
        bool gooSpin = false;              // a goo bounce's kind, spinning
    };
    using player_test::kLeft;
    using player_test::kRight;
    // Both the direction held on entry and the facing afterwards matter. The last column follows
    // from a loss per second over 0.1 s: 45 a second takes 10 down to 5.5, and 60 a second takes
    // it down to 4.
    const Case cases[] = {
        {Player::kStateJump, {}, true, 10.0f, 0.0f},             // no direction: gone
        {Player::kStateJump, {kLeft}, true, 10.0f, 0.0f},        // against it: gone
        {Player::kStateJump, {kRight}, true, 10.0f, 10.0f},      // faced, above 5: stays
        {Player::kStateJump, {kRight}, true, 4.0f, 0.0f},        // faced, 5 or less: dropped at once
        {Player::kStateJump, {kRight}, false, 10.0f, 5.5f},      // not faced: 45 a second
        {Player::kStateFall, {}, true, 2.0f, 2.0f},              // a fall keeps a faced momentum of any size
        {Player::kStateFall, {}, false, 10.0f, 5.5f},
        {Player::kStateFall, {}, false, 10.0f, 4.0f, true},      // a goo bounce's spinning fall: 60 a second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " momentum " << c.momentum << " faced " << c.faceRight);
        Enter(alchemist, Player::kStateIdle);
        alchemist->FaceRight();
        alchemist->m_burstSpeed = c.momentum;
        // Bit 29 is set by hand because the hero comes from idle here and not from a jet.
        alchemist->m_stateFlags = 1u << 29;  // as the jet leaves it
        // The direction is pressed before the entry and let go right after it, so it takes part in
        // the entry's decision and the six updates that follow depend on the facing alone.
        Press(0, c.held);
        Enter(alchemist, c.state);
        Press(0, {});
        if (c.faceRight) alchemist->FaceRight();
        else alchemist->FaceLeft();
        // The faster loss needs the goo kind together with the spinning sequence, so the row sets
        // both; the sequence has to be played after the entry, which picks one of its own.
        alchemist->m_burstKind = c.gooSpin ? PlagueOstrel::kBurstGoo : PlagueOstrel::kBurstStandard;
        if (c.gooSpin) alchemist->PlayAnim("burstJet2", -1, 1.0f, true);
        for (int i = 0; i < 6; ++i) {
            alchemist->m_stateMachine.Update(kFrame);
        }
        EXPECT_NEAR(alchemist->m_burstSpeed, c.after, 0.05f);
    }
}

TEST_F(PlagueOstrelTest, TheAirThrowsComeBackWithAJumpOrAFallOfAFifthOfASecond) {
    PlagueOstrel* alchemist = Build();
    alchemist->SetGravityY(0.0f);
    alchemist->m_airThrowCount = 2;
    Enter(alchemist, Player::kStateJump);
    // A jump gives the air throws back on entry, with no update in between.
    EXPECT_EQ(alchemist->m_airThrowCount, 0);
    alchemist->m_airThrowCount = 2;
    Enter(alchemist, Player::kStateFall);
    // Eleven updates are 0.183 s, still under the fifth of a second; three more bring 0.233 s.
    // Very short falls therefore do not hand out new throws.
    for (int i = 0; i < 11; ++i) alchemist->m_stateMachine.Update(kFrame);
    EXPECT_EQ(alchemist->m_airThrowCount, 2) << "not before 0.2 s";
    for (int i = 0; i < 3; ++i) alchemist->m_stateMachine.Update(kFrame);
    EXPECT_EQ(alchemist->m_airThrowCount, 0);
}

// The hazard sensor alone meets the pits: a pit that only the sensor reaches is a fall. Grounded it hangs
// below the position, airborne above.
TEST_F(PlagueOstrelTest, TheHazardSensorMeetsThePits) {
    PlagueOstrel* alchemist = Build();
    qzPhysicsComponent* sensor = alchemist->m_pSecondaryBody;
    ASSERT_NE(sensor, nullptr);
    // With no category of its own and a mask of 0x20, the bit the pit box below is made with, the
    // sensor meets pits and nothing else.
    EXPECT_EQ(sensor->GetCategoryBits(), 0u);
    EXPECT_EQ(sensor->GetMaskBits(), 0x20u);
    EXPECT_EQ(sensor->m_pContactListener, static_cast<PhysicsContactListener*>(alchemist));
    // Adding a second physics component must not replace the first: movement and position still go
    // through GetBody.
    EXPECT_NE(sensor, static_cast<qzPhysicsComponent*>(alchemist->GetBody())) << "the body stays the entity's";
    EXPECT_NEAR(sensor->GetHalfExtents().x, 0.78f, 0.01f);
    EXPECT_NEAR(sensor->GetHalfExtents().y, 0.9f, 0.01f);

    SetGrounded(alchemist, true);
    Frame(alchemist);
    // The sensor changes its place with the ground contact and needs a frame to do so, hence the
    // Frame call before each of the two checks.
    EXPECT_NEAR(sensor->GetPosition().y, alchemist->GetPosition().y - 0.45f, 0.01f) << "grounded";
    alchemist->SetGravityY(0.0f);
    SetGrounded(alchemist, false);
    Frame(alchemist);
    EXPECT_NEAR(sensor->GetPosition().y, alchemist->GetPosition().y + 0.5f, 0.01f) << "airborne";

    // A pit strip inside the body's top that the sensor does not reach is no fall; one across the sensor is.
    const qzVec3 body = alchemist->GetBody()->GetPosition(), bodyHalf = alchemist->GetBody()->GetHalfExtents();
    const qzVec3 probe = sensor->GetPosition(), probeHalf = sensor->GetHalfExtents();
    const float probeTop = probe.y + probeHalf.y, bodyTop = body.y + bodyHalf.y;
    // The test needs a gap between the sensor's top and the body's. With more than 0.1 of it, a
    // strip halfway has at least 0.05 to the sensor, more than its own half height of 0.02.
    ASSERT_GT(bodyTop, probeTop + 0.1f);
    auto fallsWithPitAt = [&](float y) {
        qzPhysicsComponent* pit = qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(0.2f, 0.02f, 1.0f),
                                                            qzVec3(probe.x, y, 0.0f), nullptr, 0.0f, 0x20, true);
        alchemist->m_stateMachine.m_requestPending = 0;
        bool fell = false;
        for (int i = 0; i < 3 && !fell; ++i) {
            // The world steps first so that the contact is reported, then the hero reacts to it.
            // The state is checked as well as the request, because the machine may already have
            // taken the request within the same frame.
            m_env->m_physicsWorld->Update(kFrame);
            Frame(alchemist);
            fell = Requested(alchemist) == Player::kStateDeathPit || alchemist->GetState() == Player::kStateDeathPit;
        }
        // The strip is removed before the lambda returns, so the second call meets its own strip
        // alone.
        delete pit;
        return fell;
    };
    // The strip out of reach is tried first. The other one sends the hero into his pit death,
    // after which no further trial would mean anything.
    EXPECT_FALSE(fallsWithPitAt((probeTop + bodyTop) / 2.0f)) << "the body's pit contact counts no more";
    EXPECT_TRUE(fallsWithPitAt(probe.y));
}

// In his smoke cloud the alchemist is covered: a strike is turned away. Out of it the cover runs down in palette 7,
// then 8 in its last 0.27 s, warns below a second left and ends with its sound, back in his own palette.
TEST_F(PlagueOstrelTest, TheSmokeCoverTurnsAStrikeAwayAndRunsDownInItsPalettes) {
    // Palettes 7 and 8 are written before LoadPalettes, which makes the PaletteManager once the
    // files are there.
    for (int32_t row : {7, 8}) WritePalette(row);
    LoadPalettes();
    StartSound();
    PlagueOstrel* alchemist = Build();
    alchemist->SetGravityY(0.0f);
    SetGrounded(alchemist, true);
    Enter(alchemist, Player::kStateIdle);
    // His own palette is noted before the cover replaces it, to recognise the return to it at the
    // end.
    const int32_t own = alchemist->m_paletteId;
    alchemist->RefreshSmokeCover();
    HitInfo strike;
    strike.desc = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);
    EXPECT_EQ(alchemist->GetHitResponse(strike), 0u) << "a strike inside the cover";
    auto shows = [&](int32_t palette) {
        return alchemist->GetAnim()->m_sprite.m_palette == PaletteManager::Get()->GetPalette(palette, true);
    };
    std::vector<int32_t> shown;
    int warned = -1, ended = -1;
    for (int frame = 1; frame <= 150 && ended < 0; ++frame) {
        Frame(alchemist);
        // Turns the sprite's palette back into its number, or -1 for an unknown one. Only changes
        // are kept, so the list shows the order of palettes and would reveal a flicker between two
        // of them.
        const int32_t now = shows(7) ? 7 : shows(8) ? 8 : shows(own) ? own : -1;
        if (shown.empty() || shown.back() != now) shown.push_back(now);
        if (warned < 0 && CountSounds(alchemist, 319) > 0) warned = frame;
        if (CountSounds(alchemist, 318) > 0) ended = frame;
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{7, 8, own}));
    // The cover lasts 1.5 s and the warning comes when less than a second is left, which is 0.5 s
    // after the start.
    EXPECT_NEAR(warned * kFrame, 0.5f, 1.5f * kFrame);
    EXPECT_NEAR(ended * kFrame, 1.5f, 1.5f * kFrame);
    EXPECT_EQ(alchemist->m_smokeCoverTimer, 0.0f);
}

TEST_F(PlagueOstrelTest, ThePandemoniumArmourChangesColourEverySixSecondsAndRerollsTheLoadout) {
    LoadPalettes();
    slot().uPlayerArmor = PlagueOstrel::kArmourPandemonium;
    PlagueOstrel* alchemist = Build();
    ASSERT_EQ(alchemist->m_armour, PlagueOstrel::kArmourPandemonium);
    std::set<uint32_t> casings, powders, fuses, bursts, arcana;
    // This field changes when the new colour is chosen, not while the flash shows 242, so waiting
    // for it to change spans a whole cycle.
    int32_t palette = alchemist->m_pandemoniumPalette;
    for (int cycle = 0; cycle < 12; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_GE(palette, 243);
        EXPECT_LE(palette, 258);
        EXPECT_EQ(SessionFields::PandemoniumPalette(*SessionManager::Get()), palette);
        // 6 s of the colour, then a 0.7 s flash of palette 242.
        const int frames = FramesUntil(alchemist, [&] { return alchemist->m_pandemoniumPalette != palette; }, 500);
        // Six seconds of colour and 0.7 s of flash make 6.7 s. The tolerance covers the frames
        // lost at the two changes.
        EXPECT_NEAR(frames * kFrame, 6.7f, 3.0f * kFrame);
        palette = alchemist->m_pandemoniumPalette;
        EXPECT_EQ(alchemist->m_paletteId, palette);
        // The expected light is worked out from the first colour of the palette file, the same one
        // WritePalette put there for this row.
        EXPECT_EQ(ControllerLight::GetChannelColour(0), ControllerLight::FilterColour(fixture::Rgba(uint32_t(palette), 10, 20)))
            << "the keyboard lighting follows";
        const uint32_t* equipment = slot().rPlayerEquipment;
        casings.insert(equipment[0]);
        powders.insert(equipment[1]);
        fuses.insert(equipment[2]);
        bursts.insert(equipment[3]);
        arcana.insert(equipment[4]);
    }
    // The ranges are narrower than what can be equipped: powder stops at 83 although 84 exists,
    // and fuses stop at 76 although 77 and 78 exist.
    for (uint32_t item : casings) EXPECT_TRUE(item >= 67 && item <= 72) << item;
    for (uint32_t item : powders) EXPECT_TRUE(item >= 79 && item <= 83) << item << ": never the tracer";
    for (uint32_t item : fuses) EXPECT_TRUE(item >= 73 && item <= 76) << item << ": never remote or sticky";
    for (uint32_t item : bursts) EXPECT_TRUE(item >= 85 && item <= 89) << item;
    for (uint32_t item : arcana) EXPECT_TRUE(item >= 90 && item <= 98) << item;
    // Twelve rerolls that gave one and the same powder would mean the loadout is not drawn anew.
    EXPECT_GT(powders.size(), 1u);
}

TEST_F(PlagueOstrelTest, TheFlashBlinksBetweenPalette242AndTheCurrentColour) {
    LoadPalettes();
    slot().uPlayerArmor = PlagueOstrel::kArmourPandemonium;
    PlagueOstrel* alchemist = Build();
    const int32_t colour = alchemist->m_pandemoniumPalette;
    // Half a frame is left on the timer, so the next frame ends the colour and starts the flash
    // without six seconds of waiting.
    alchemist->m_paletteTimer = kFrame / 2.0f;
    Frame(alchemist);
    EXPECT_EQ(alchemist->m_paletteId, 242) << "the flash starts";
    std::vector<int32_t> shown;
    for (int i = 0; i < 12; ++i) {
        Frame(alchemist);
        // Records the palette from the first frame after the start of the flash. There 58 mod 12
        // is 10, so the colour shows; in the fifth frame 52 mod 12 is 4, so palette 242 shows.
        shown.push_back(alchemist->m_paletteId);
    }
    // Frame k of the flash shows trunc((1 - k / 42) x 60) mod 12 < 6 as 242: 58, 57, 55, 54 the colour, 52 to 48
    // the flash, 47 the colour again.
    EXPECT_EQ(shown, (std::vector<int32_t>{colour, colour, colour, colour, 242, 242, 242, 242, colour, colour, colour,
                                           colour}));
}

TEST_F(PlagueOstrelTest, ApplyingTheArmourRepairsTheLoadoutOutsideChallenges) {
    for (int32_t mode : {kGameStateMode_Stage, kGameStateMode_Challenge}) {
        SCOPED_TRACE(mode);
        UseMode(mode);
        // Three words are to be repaired to the first item of their group: casing 69 to 67, powder
        // 99 to 79 and fuse 78 to 73. The burst 85 stays as it is, and so does the 0 in the arcana
        // word, which means none equipped.
        const uint32_t bad[5] = {69, 99, 78, 85, 0};  // unowned casing, powder out of range, unowned fuse
        std::copy(bad, bad + 5, slot().rPlayerEquipment);
        Build();
        const uint32_t repaired[5] = {67, 79, 73, 85, 0};
        for (uint32_t i = 0; i < 5; ++i) {
            // Building the hero applies the armour and with it the repair. In a challenge the
            // loadout is left exactly as given, even where the file does not own a part.
            EXPECT_EQ(slot().rPlayerEquipment[i], mode == kGameStateMode_Challenge ? bad[i] : repaired[i]) << i;
        }
        // The hero goes before the next pass switches the mode, so no hero lives through the
        // change.
        m_heroes.clear();
    }
}

TEST_F(PlagueOstrelTest, HitTypesOfTheBurstAndTheRepelThenTheBaseRule) {
    PlagueOstrel* alchemist = Build();
    HitInfo dirt;
    dirt.desc.attackKind = 4;
    HitInfo other;
    // The state is written directly so that no burst really starts; the hit type depends on the
    // state number and the time spent in it.
    alchemist->m_stateMachine.m_state = 72;
    EXPECT_EQ(alchemist->GetHitTypeFor(other), 2u);
    alchemist->m_stateMachine.m_state = 74;
    alchemist->m_stateMachine.m_timeInState = 0.05f;
    EXPECT_EQ(alchemist->GetHitTypeFor(other), 2u);
    // State 74 keeps its own hit type for less than 0.1 s. At 0.1 s itself the base rule already
    // answers.
    alchemist->m_stateMachine.m_timeInState = 0.1f;
    EXPECT_EQ(alchemist->GetHitTypeFor(other), 1u);
    EXPECT_EQ(alchemist->GetHitTypeFor(dirt), 0x21u);
    dirt.playerIndex = 0;
    // The same kind of hit gets three answers from the base rule: 0x21 without a player index,
    // 0x41 once it comes from player 0, and 0x400 when the upgrade bit 0x4 is held, which goes
    // before the other two.
    EXPECT_EQ(alchemist->GetHitTypeFor(dirt), 0x41u);
    alchemist->m_upgrades |= 0x4;
    EXPECT_EQ(alchemist->GetHitTypeFor(dirt), 0x400u);
}

TEST_F(PlagueOstrelTest, OutsideResetsClearTheScratchAndMotionAndRequestTheState) {
    PlagueOstrel* alchemist = Build();
    // Fills scratch, velocity and extra velocity with values other than zero, so a reset that
    // skips one of them is noticed, and drops a pending request so that a later one must come from
    // the reset.
    auto dirty = [&] {
        alchemist->m_stateScratch.m_values[2] = 3.0f;
        alchemist->m_stateScratch.m_vectors[1] = qzVec3(1.0f, 2.0f, 3.0f);
        alchemist->GetBody()->m_velocity = qzVec3(5.0f, 6.0f, 7.0f);
        alchemist->GetBody()->m_extraVelocity = qzVec3(1.0f, 1.0f, 0.0f);
        alchemist->m_stateMachine.m_requestPending = 0;
    };
    auto cleared = [&] {
        EXPECT_EQ(alchemist->m_stateScratch.m_values[2], 0.0f);
        EXPECT_EQ(alchemist->m_stateScratch.m_vectors[1].x, 0.0f);
        EXPECT_EQ(alchemist->GetBody()->m_extraVelocity.x, 0.0f);
    };
    // Already in 80: cleared, but no new request, so the state is not entered again.
    Enter(alchemist, 80);
    // Dirtied after the entry, because entering a state may itself clear these values.
    dirty();
    Player::ResetToState80(alchemist);
    cleared();
    EXPECT_EQ(alchemist->GetBody()->m_velocity.x, 0.0f);
    EXPECT_EQ(Requested(alchemist), -1);
    Enter(alchemist, 0);
    dirty();
    Player::ResetToState80(alchemist);
    EXPECT_EQ(Requested(alchemist), 80);
    // 72 on ice keeps the slide only under code 179.
    for (bool code : {false, true}) {
        SCOPED_TRACE(code);
        NameCode(Player::kNameCodeIceSlide, code);
        Enter(alchemist, 0);
        dirty();
        // Bit 0x8 of the surface flags marks ice. It is set after the entry, right before the
        // reset that reads it.
        alchemist->m_surfaceFlags |= 0x8;
        Player::ResetToState72(alchemist);
        cleared();
        // Only the sideways part is kept under the code. The vertical velocity of 6 goes to zero
        // in both passes.
        EXPECT_EQ(alchemist->GetBody()->m_velocity.x, code ? 5.0f : 0.0f);
        EXPECT_EQ(alchemist->GetBody()->m_velocity.y, 0.0f);
        EXPECT_EQ(Requested(alchemist), 72);
    }
    // 92 clears nothing.
    dirty();
    Player::RequestState92(alchemist);
    EXPECT_EQ(alchemist->m_stateScratch.m_values[2], 3.0f);
    EXPECT_EQ(alchemist->GetBody()->m_velocity.x, 5.0f);
    EXPECT_EQ(Requested(alchemist), 92);
    // 81 moves the hero; an entity without a body is moved too.
    Player::ResetToState81(alchemist, 4.0f, 5.0f, 0.5f);
    EXPECT_FLOAT_EQ(alchemist->m_transform.m_position.x, 4.0f);
    EXPECT_EQ(Requested(alchemist), 81);
    // A Player constructed directly, not through the factory, has no body, so the reset has to
    // move the entity itself here.
    m_bare = std::make_unique<Player>("Bare", m_env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
    ASSERT_EQ(m_bare->GetBody(), nullptr);
    Player::ResetToState81(m_bare.get(), -2.0f, 3.0f, 1.0f);
    EXPECT_FLOAT_EQ(m_bare->GetPosition().x, -2.0f);
    EXPECT_FLOAT_EQ(m_bare->GetPosition().y, 3.0f);
    EXPECT_FLOAT_EQ(m_bare->GetPosition().z, 1.0f);
}

// ---- Arcana ----

TEST_F(PlagueOstrelTest, AnArcanaPaysItsCostOrIsRefusedWithOneSound) {
    StartSound();
    PlagueOstrel* alchemist = Build();
    struct Case {
        uint32_t item;
        int32_t magic;
        bool exhausted;
        uint32_t freeCode;  // 0: none
        int32_t state;      // requested, -1: refused
        int32_t magicAfter;
        bool exhaustedAfter;
    };
    // The rows show the costs: item 94 takes 25, item 90 takes 25 and item 98 takes 10. Too little
    // magic does not refuse the arcana as long as one point is left: 10 points pay for a 25-point
    // one and leave the meter empty and exhausted. An empty meter without the free code, or an
    // exhausted one, is refused.
    const Case cases[] = {
        {94, 50, false, 0, PlagueOstrel::kStateShine, 25, false},
        {94, 25, false, 0, PlagueOstrel::kStateShine, 0, true},  // exactly the cost: paid, and overheated
        {94, 10, false, 0, PlagueOstrel::kStateShine, 0, true},
        {94, 0, false, 0, -1, 0, false},
        {94, 0, false, 6, PlagueOstrel::kStateShine, 0, true},  // free, but an empty meter still overheats
        {94, 30, true, 6, -1, 30, true},                       // exhausted: even a free one is refused
        {93, 60, false, 0, PlagueOstrel::kStateVat, 0, true},
        {90, 40, false, 0, PlagueOstrel::kStateBigBomb, 15, false},
        {98, 40, false, 0, PlagueOstrel::kStateAirBladedStaff, 30, false},  // in the air
        {0, 40, false, 0, -1, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " magic " << c.magic << " code " << c.freeCode);
        NameCode(6, c.freeCode == 6);
        slot().rPlayerEquipment[4] = c.item;
        alchemist->m_magic = uint8_t(c.magic);
        alchemist->m_bMagicExhausted = c.exhausted ? 1 : 0;
        alchemist->m_stateMachine.m_requestPending = 0;
        // Stopped so that the sound counts below belong to this row alone.
        alchemist->m_sound.StopAll();
        // Both input buffers are filled, so that a refusal can be seen to empty them; a buffered
        // press left standing would ask again in the following frames.
        alchemist->m_attackBuffer = alchemist->m_relicBuffer = 4;
        alchemist->UseSubWeapon(alchemist->m_subWeapon);
        EXPECT_EQ(Requested(alchemist), c.state);
        EXPECT_EQ(int32_t(alchemist->m_magic), c.magicAfter);
        EXPECT_EQ(alchemist->m_bMagicExhausted != 0, c.exhaustedAfter);
        // Item 0 requests nothing either, but it is no refusal: with no arcana equipped the press
        // stays silent.
        const bool refused = c.state < 0 && c.item != 0;
        EXPECT_EQ(CountSounds(alchemist, PlagueOstrel::kSoundRefused), refused ? 1 : 0);
        if (refused) {
            EXPECT_EQ(alchemist->m_attackBuffer, 0);
            EXPECT_EQ(alchemist->m_relicBuffer, 0);
            alchemist->UseSubWeapon(alchemist->m_subWeapon);
            EXPECT_EQ(CountSounds(alchemist, PlagueOstrel::kSoundRefused), 1) << "not restarted while it plays";
        }
    }
}

TEST_F(PlagueOstrelTest, TheBladedStaffSlashesFromTheSecondWithTheFirstPlayersArt) {
    // Player index 1, not Build's 0, because the test is about which player's bank the slash is
    // drawn from.
    Player* hero = CreatePlayer(PLAYERTYPE_PLAGUE, 1, m_env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f));
    auto* alchemist = dynamic_cast<PlagueOstrel*>(hero);
    ASSERT_NE(alchemist, nullptr);
    m_heroes.emplace_back(alchemist);
    SetGrounded(alchemist, true);
    // The counter moves on before it is used, so the first slash is the second of the four, and
    // after the fourth comes the first. Idle between the entries does not start it over, unlike
    // the row of standing throws.
    const char* expected[] = {"bladedStaff2", "bladedStaff3", "bladedStaff4", "bladedStaff1", "bladedStaff2"};
    for (const char* name : expected) {
        Enter(alchemist, PlagueOstrel::kStateBladedStaff);
        EXPECT_TRUE(alchemist->m_pAnim->IsSequence(name)) << name;
        Enter(alchemist, Player::kStateIdle);
    }
    // The slash appears at the "effect" frame, once, on the bank of the first player's alchemist.
    alchemist->m_pAnim->GetSprite().m_depthBias = 0.75f;
    Enter(alchemist, PlagueOstrel::kStateBladedStaff);
    // The effect is made at a marked frame of the sequence and not on entry, hence the wait of up
    // to 20 frames. This is the sixth entry, so it plays the third slash.
    ASSERT_EQ(FramesUntil(alchemist, [&] { return alchemist->m_slashEffect.Get() != nullptr; }, 20) > 0, true);
    auto* slash = static_cast<AnimEffect*>(alchemist->m_slashEffect.Get());
    EXPECT_TRUE(slash->m_pAnim->IsAnb(BodySwap::GetAnimBankPath(0, PlagueOstrel::kBankRow)));
    EXPECT_TRUE(slash->m_pAnim->IsSequence("bladedStaffSlash3"));
    // It rides with the hero's sprite: a step ahead of its offset, two behind it in z, sorted by its depth.
    // (Within a sprite's own small creation-order bias.)
    EXPECT_NEAR(slash->m_pAnim->GetSprite().m_depthBias, 0.75f, -qzRenderObject::kDepthBiasRange);
    // Position and sprite offset are changed separately: the slash must take its position from the
    // hero and its drawing offset from his sprite, with 1.4 added ahead and 2 taken off in z.
    alchemist->SetPosition(qzVec3(3.0f, 2.0f, 0.0f));
    alchemist->m_pAnim->m_localOffset = qzVec3(0.5f, 0.25f, 4.0f);
    Frame(alchemist);
    // Still the same object after the move, so the effect is updated in place and not made again.
    ASSERT_EQ(alchemist->m_slashEffect.Get(), slash);
    EXPECT_NEAR(slash->GetPosition().x, 3.0f, 1e-4f);
    EXPECT_NEAR(slash->GetPosition().y, 2.0f, 1e-4f);
    EXPECT_NEAR(slash->m_pAnim->m_localOffset.x, 0.5f + 1.4f, 1e-4f);
    EXPECT_NEAR(slash->m_pAnim->m_localOffset.y, 0.25f, 1e-4f);
    EXPECT_NEAR(slash->m_pAnim->m_localOffset.z, 4.0f - 2.0f, 1e-4f);
}

// The surging staff's rise throws a chain of sparks up the staff, in rows of four, alternately in front of the
// hero and behind him, while the hit pause does not hold him and the climb is not nearly done.
TEST_F(PlagueOstrelTest, TheSurgingStaffsRiseThrowsItsSparksInRowsInFrontAndBehind) {
    m_folder->Write(fixture::kMiniExplosionBank, fixture::WriteAnb(fixture::MiniExplosionRecipe()));
    PlagueOstrel* alchemist = Build();
    alchemist->FaceRight();
    alchemist->SetPosition(qzVec3(10.0f, 5.0f, 0.0f));
    alchemist->m_pAnim->m_localOffset.z = 3.0f;
    const float heroDepth = alchemist->m_pAnim->GetSprite().m_depthBias = 0.5f;
    Enter(alchemist, PlagueOstrel::kStateSurgingStaff);
    std::set<qzEntity*> seen;
    auto newSparks = [&] {
        std::vector<HitSpark*> fresh;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* spark = dynamic_cast<HitSpark*>(child);
            // The insertion succeeds the first time a spark is seen, so each call returns just the
            // sparks made since the previous one.
            if (spark && seen.insert(spark).second) fresh.push_back(spark);
        });
        return fresh;
    };
    struct Row {
        float x, y;  // ahead of and above the hero, before the late lift
        bool front;
    };
    // The front row starts at the far end and comes back towards the hero in steps of 0.8, rising
    // 0.3 a spark. The row behind goes out again from 0.2 to 2.6 with the same steps, and after
    // eight sparks the pattern repeats.
    const Row rows[8] = {{2.6f, 2.2f, true},  {1.8f, 2.5f, true},  {1.0f, 2.8f, true},  {0.2f, 3.1f, true},
                         {0.2f, 2.2f, false}, {1.0f, 2.5f, false}, {1.8f, 2.8f, false}, {2.6f, 3.1f, false}};
    int count = 0, paused = 0;
    bool late = false;
    for (int frame = 0; frame < 60 && alchemist->m_stateMachine.GetState() == PlagueOstrel::kStateSurgingStaff; ++frame) {
        // Midway a landed hit's pause (1/15 s, which holds him for two frames): no sparks while it holds.
        if (count == 5 && paused == 0) {
            alchemist->m_hoverTimer = 1.0f / 15.0f;
            for (paused = 0; paused < 2; ++paused) {
                Frame(alchemist);
                EXPECT_TRUE(newSparks().empty());
            }
            // On into the climb's second half, where the sparks stand higher (the stand-in rise is short).
            qzTween& climb = alchemist->m_riseTween;
            // Pushes the tween's own time on in small steps. Advancing by zero works out the value
            // for the new time, and the loop stops just past 0.55, inside the second half but well
            // before the 0.8 where sparks end.
            for (float t = climb.m_t; t < 1.0f && climb.m_value < 0.55f; t += 0.02f) {
                climb.m_t = t;
                climb.Advance(0.0f);
            }
        }
        // Read before the frame, as the frame may end the rise and change the sequence after its
        // spark was made.
        const bool rising = alchemist->m_pAnim->IsSequence("staffOfSurgingRise");
        Frame(alchemist);
        const std::vector<HitSpark*> fresh = newSparks();
        EXPECT_LE(fresh.size(), 1u);
        // One spark comes in each frame of the rise until the climb passes 0.8. The equality
        // checks both directions: none is missing and none comes too late.
        EXPECT_EQ(!fresh.empty(), rising && alchemist->m_riseTween.m_value <= 0.8f) << "frame " << frame;
        for (HitSpark* spark : fresh) {
            SCOPED_TRACE(testing::Message() << "spark " << count);
            const Row& row = rows[count % 8];
            // From the climb's middle on the sparks stand 0.8 higher, on top of the row's own
            // height.
            const float lift = alchemist->m_riseTween.m_value >= 0.5f ? 0.8f : 0.0f;
            late = late || lift > 0.0f;
            EXPECT_NEAR(spark->GetPosition().x, 10.0f + row.x, 1e-4f);
            EXPECT_NEAR(spark->GetPosition().y, 5.0f + row.y + lift, 1e-4f);
            EXPECT_TRUE(spark->m_kind == 5 || spark->m_kind == 6);
            // The depth takes in the sprite's z offset of 3 and stands 1 below it, so the sparks
            // keep their place in front or behind when the hero is drawn at another depth.
            EXPECT_NEAR(spark->m_pAnim->m_localOffset.z, (row.front ? 1.4f : HitSpark::kDepth) + 3.0f - 1.0f, 1e-4f);
            // In front it keeps its own small creation-order bias; behind it is set outright.
            EXPECT_NEAR(spark->m_pAnim->GetSprite().m_depthBias, (row.front ? 0.0f : -1.2f) + heroDepth,
                        row.front ? -qzRenderObject::kDepthBiasRange : 1e-4f);
            ++count;
        }
    }
    EXPECT_EQ(paused, 2);
    EXPECT_GT(count, 5) << "a front row and a row behind";
    EXPECT_TRUE(late) << "sparks of the climb's second half";
    // The hero's own counter chooses the place in the pattern, so it has to agree with the number
    // of sparks seen, including across the pause.
    EXPECT_EQ(alchemist->m_surgeSparkCount, count);
}

TEST_F(PlagueOstrelTest, TheDrinksLastTheirTimeAndEndWhenTheArcanaChanges) {
    WriteSparkles();
    PlagueOstrel* alchemist = Build();
    alchemist->SetGravityY(0.0f);
    struct Case {
        int32_t state;
        uint32_t item, code;
        bool codeOn;
        float expected;
    };
    // Each drink lasts 7.5 s, and its own name code doubles that to 15 s.
    const Case cases[] = {{PlagueOstrel::kStateBerserker, 95, 177, false, 7.5f},
                          {PlagueOstrel::kStateBerserker, 95, 177, true, 15.0f},
                          {PlagueOstrel::kStateLeech, 96, 178, false, 7.5f},
                          {PlagueOstrel::kStateLeech, 96, 178, true, 15.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " code " << c.codeOn);
        NameCode(c.code, c.codeOn);
        slot().rPlayerEquipment[4] = c.item;
        alchemist->m_chaliceTimer = alchemist->m_leechTimer = 0.0f;
        Enter(alchemist, c.state);
        const int frames = FramesUntil(alchemist, [&] { return alchemist->GetState() != c.state; }, 120);
        ASSERT_GT(frames, 0);
        const float timer = c.state == PlagueOstrel::kStateBerserker ? alchemist->m_chaliceTimer : alchemist->m_leechTimer;
        // Read in the frame the drinking state ends, so the timer is nearly full; the two frames
        // of tolerance allow for what has already run off.
        EXPECT_NEAR(timer, c.expected, 2.0f * kFrame);
        EXPECT_EQ(alchemist->GetState(), Player::kStateFall) << "no ground below";
    }
    // A running leech marks the stage; equipping another arcana ends it at once, as it does the berserker.
    NameCode(178, false);
    // The last row left a leech running with item 96 still equipped, so one frame is enough to
    // mark the stage.
    Frame(alchemist);
    EXPECT_EQ(m_env->m_leechOnHit, 1);
    // The berserker's timer is set by hand next to the running leech, so that one change of arcana
    // must end both.
    alchemist->m_chaliceTimer = 5.0f;
    slot().rPlayerEquipment[4] = 94;
    Frame(alchemist);
    EXPECT_EQ(alchemist->m_leechTimer, 0.0f);
    EXPECT_EQ(m_env->m_leechOnHit, 0);
    EXPECT_EQ(alchemist->m_chaliceTimer, 0.0f);
}

TEST_F(PlagueOstrelTest, TheShineDashesAlongTheGroundOrFalls) {
    WriteSparkles();
    PlagueOstrel* alchemist = Build();
    alchemist->SetGravityY(0.0f);
    const qzVec3 at = alchemist->GetBody()->GetPosition();
    for (bool ground : {true, false}) {
        for (float facing : {1.0f, -1.0f}) {
            SCOPED_TRACE(testing::Message() << "ground " << ground << " facing " << facing);
            // Owned by the pass, so the floor is gone again before the next one, and the last two
            // passes find no ground below.
            std::unique_ptr<qzPhysicsComponent> floor;
            if (ground) {
                // The box is centred 1.7 below the body with a half height of 0.5, so its top lies
                // 1.2 below the body's centre.
                floor.reset(qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(5.0f, 0.5f, 1.0f),
                                                      at - qzVec3(0.0f, 1.7f, 0.0f), nullptr, 0.0f, 1, false));
            }
            if (facing > 0.0f) alchemist->FaceRight();
            else alchemist->FaceLeft();
            Enter(alchemist, PlagueOstrel::kStateShine);
            ASSERT_GT(FramesUntil(alchemist, [&] { return alchemist->GetState() != PlagueOstrel::kStateShine; }, 30), 0);
            EXPECT_EQ(alchemist->GetState(), ground ? Player::kStateRun : Player::kStateFall);
            if (ground) {
                EXPECT_FLOAT_EQ(alchemist->m_speedBoost, 1.0f);
                // Eight tenths of 18 is 14.4, negative when he faces left. The tolerance of 1
                // leaves room for what the frame of the change does to the speed.
                EXPECT_NEAR(alchemist->m_runSpeed, facing * 0.8f * 18.0f, 1.0f) << "0.8 of the slide's top speed";
            }
            // The ice bit and the slide are cleared by hand, as the next pass would otherwise
            // start with the slide of this one.
            alchemist->m_surfaceFlags &= ~0x8u;
            alchemist->m_speedBoost = 0.0f;
        }
    }
}

TEST_F(PlagueOstrelTest, ANewVatBurstsTheOldOneBeforeItForms) {
    m_folder->Write(fixture::kPlagueVatBank, fixture::WriteAnb(fixture::PlagueVatRecipe()));
    PlagueOstrel* alchemist = Build();
    auto conjure = [&] {
        Enter(alchemist, PlagueOstrel::kStateVat);
        // The vat is made some frames into the state and not on entry, so the lambda runs frames
        // until the manager holds one.
        FramesUntil(alchemist, [&] { return alchemist->m_bombManager.GetVat() != nullptr; }, 30);
        return alchemist->m_bombManager.GetVat();
    };
    PlagueVat* first = conjure();
    ASSERT_NE(first, nullptr);
    first->Update(kFrame);  // the stage is not running: the vat starts forming by hand
    ASSERT_EQ(first->GetState(), PlagueVat::kStateForming);
    EXPECT_NEAR(first->GetPosition().y, alchemist->GetPosition().y - 3.0f, 3.0f) << "under the hero";
    const auto usesBefore = SessionManager::Get()->m_itemUseCount;
    Enter(alchemist, PlagueOstrel::kStateVat);
    // The manager lets go of the old vat at once, before the new one exists, so for some frames it
    // holds none. Code that asks for the vat in this state must expect null.
    EXPECT_EQ(alchemist->m_bombManager.GetVat(), nullptr) << "released at the entry";
    // The burst counts whether it has been entered or is still waiting in the vat's state machine,
    // because nothing updates that vat here.
    EXPECT_TRUE(first->GetState() == PlagueVat::kStateBurst ||
                (first->m_stateMachine.m_requestPending && first->m_stateMachine.m_requestedState == PlagueVat::kStateBurst));
    EXPECT_EQ(SessionManager::Get()->m_itemUseCount, usesBefore + 1);
    FramesUntil(alchemist, [&] { return alchemist->m_bombManager.GetVat() != nullptr; }, 30);
    EXPECT_NE(alchemist->m_bombManager.GetVat(), nullptr);
    EXPECT_NE(alchemist->m_bombManager.GetVat(), first);
}

// ---- Burst additions ----

TEST_F(PlagueOstrelTest, TheGooArmourBouncesTheJetOffWallsTwiceAndOffTheFloorOnce) {
    fixture::AnbRecipe goo;  // the splash
    goo.images = {fixture::SolidAnbImage(2, 2, 0xff40ff40u)};
    goo.sequences = {{"burst", {{0, 0.1f, {}}}, {}}};
    m_folder->Write("effects/goopPoof.anb", fixture::WriteAnb(goo));
    PlagueOstrel* alchemist = Build();
    alchemist->m_armour = PlagueOstrel::kArmourGoo;
    alchemist->SetGravityY(0.0f);
    struct Case {
        float gap;             // seconds between the first and the second wall
        float momentum;        // at the first wall (the others meet it at full power)
        const char* bounced;   // of three walls met
        int count;             // the bounce count after them
    };
    // In the text of each row a 1 is a wall bounced off. At most two bounce. The second row's
    // walls come 0.05 s apart, which pushes the count to 4 instead of 2. At 9 of 20 the first wall
    // is refused and the next two bounce; at exactly 10 the first bounces.
    const Case cases[] = {{0.3f, 20.0f, "110", 2},  {0.05f, 20.0f, "110", 4},  // on the first one's heels: over
                          {0.3f, 9.0f, "011", 2},   {0.3f, 10.0f, "110", 2}};  // half power is enough
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << " momentum " << c.momentum);
        Enter(alchemist, PlagueOstrel::kStateBurstStart);
        Enter(alchemist, PlagueOstrel::kStateBurst);
        std::string bounced;
        float momentum = c.momentum;
        for (int wall = 0; wall < 3; ++wall) {
            // Walls alternate between right and left, and the momentum's sign with them, so the
            // hero always meets a wall he is moving towards.
            alchemist->m_burstSpeed = wall % 2 ? -momentum : momentum;
            qzPhysicsCharacter* body = alchemist->GetBody();
            body->m_touchingFlags = wall % 2 ? kTouching_Left : kTouching_Right;
            alchemist->m_stateMachine.m_requestPending = 0;
            // The contact is set for this one call and cleared right after, so the frames that
            // follow do not meet the same wall again.
            alchemist->UpdateBurstMotion(false, true, kFrame);
            body->m_touchingFlags = 0;
            const bool bounce = Requested(alchemist) == PlagueOstrel::kStateBurst;
            bounced += bounce ? '1' : '0';
            if (bounce) {
                EXPECT_FLOAT_EQ(alchemist->m_burstSpeed, wall % 2 ? 20.0f : -20.0f) << "back at full power";
                // An update of zero length takes the pending request and enters the burst again
                // without using up any of its time.
                alchemist->m_stateMachine.Update(0.0f);
            }
            momentum = 20.0f;
            for (float t = 0.0f; t < (wall == 0 ? c.gap : 0.3f); t += kFrame) Frame(alchemist);
        }
        EXPECT_EQ(bounced, c.bounced);
        EXPECT_EQ(int(alchemist->m_gooBounceCount), c.count);
    }
    // Landing after 0.15 s of the jet bounces once, up at 14 with half the momentum.
    Enter(alchemist, PlagueOstrel::kStateBurstStart);
    Enter(alchemist, PlagueOstrel::kStateBurst);
    alchemist->m_burstSpeed = 20.0f;
    // Ten frames are 0.167 s, just past the 0.15 s after which a landing bounces.
    for (int i = 0; i < 10; ++i) Frame(alchemist);
    SetGrounded(alchemist, true);
    alchemist->m_stateMachine.Update(kFrame);
    EXPECT_FLOAT_EQ(alchemist->GetBody()->m_velocity.y, 14.0f);
    EXPECT_FLOAT_EQ(alchemist->m_burstSpeed, 10.0f);
    // The upward speed is removed while he still counts as grounded. Finding 14 again would mean a
    // second bounce in the same burst.
    alchemist->SetVelocityY(0.0f);
    alchemist->m_stateMachine.Update(kFrame);
    EXPECT_NE(alchemist->GetBody()->m_velocity.y, 14.0f) << "once per burst";
}

TEST_F(PlagueOstrelTest, TheFrostBurstDropsIceBallsFastWhileTheMomentumIsNearFull) {
    for (const auto& [path, recipe] : fixture::MagicBallBanks()) {
        if (std::string(path) == fixture::kIceBallBank) m_folder->Write(path, fixture::WriteAnb(recipe));
    }
    PlagueOstrel* alchemist = Build();
    struct Case {
        int32_t state, kind;
        float momentum;
        float restart;  // -1: no ball
    };
    // The quick interval of 1/6 s needs the burst or the fall together with momentum near its full
    // 20: 18 still has it, 17 does not. The jump and the air throw stay at the slow interval even
    // at full momentum. Any kind but 3 drops nothing.
    const Case cases[] = {{PlagueOstrel::kStateBurst, 3, 20.0f, 1.0f / 6.0f},  {Player::kStateFall, 3, 18.0f, 1.0f / 6.0f},
                          {Player::kStateFall, 3, 17.0f, 0.53333336f},         {Player::kStateJump, 3, 20.0f, 0.53333336f},
                          {PlagueOstrel::kStateBurst, 0, 20.0f, -1.0f},
                          {PlagueOstrel::kStateAirThrow, 3, 20.0f, 0.53333336f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " kind " << c.kind << " momentum " << c.momentum);
        Enter(alchemist, c.state);
        alchemist->m_burstPower = 20.0f;
        alchemist->m_burstKind = c.kind;
        alchemist->m_burstSpeed = c.momentum;
        // Half a frame is left on the timer, so the first drop call runs it out and the second,
        // right after the restart, must not.
        alchemist->m_iceBallTimer = kFrame / 2.0f;
        auto balls = [&] {
            qzEntity* found[16];
            return m_env->GetEntitiesByType(MagicBall::kObjectType, found, 16);
        };
        // The air throw's own update drops them; the other rows call the drop alone.
        auto drop = [&] {
            if (c.state == PlagueOstrel::kStateAirThrow) alchemist->m_stateMachine.Update(kFrame);
            else alchemist->DropIceBalls(kFrame);
        };
        // Balls of earlier rows may still be on the stage, so the count is compared with its value
        // before the drop.
        const uint32_t before = balls();
        drop();
        if (c.restart < 0.0f) {
            EXPECT_EQ(balls(), before);
            continue;
        }
        EXPECT_FLOAT_EQ(alchemist->m_iceBallTimer, c.restart);
        EXPECT_EQ(balls(), before + 1) << "one ball";
        drop();
        EXPECT_EQ(balls(), before + 1) << "not before the timer runs out";
    }
}

TEST_F(PlagueOstrelTest, EveryBurstCountsInTheSlotAndARepelBurstsAgain) {
    PlagueOstrel* alchemist = Build();
    const uint32_t before = SaveSlotFields::BurstStatistic(slot());
    Enter(alchemist, PlagueOstrel::kStateBurstStart);
    // The burst is counted when its start state is entered, so the repel, which leads into that
    // state, adds another one below.
    EXPECT_EQ(SaveSlotFields::BurstStatistic(slot()), before + 1);
    // A repelled hero hangs still for 0.2 s, then bursts.
    Enter(alchemist, PlagueOstrel::kStateRepel);
    EXPECT_FLOAT_EQ(alchemist->GetBody()->m_gravity.y, 0.0f);
    const int frames = FramesUntil(alchemist, [&] { return alchemist->GetState() == PlagueOstrel::kStateBurstStart; }, 30);
    EXPECT_NEAR(frames * kFrame, 0.2f, 1.5f * kFrame);
    EXPECT_EQ(SaveSlotFields::BurstStatistic(slot()), before + 2);
    // A room change entered with no health left refills it.
    alchemist->m_combat.m_health = 0.0f;
    Enter(alchemist, Player::kStateRoomTransit);
    // Entering the room change is enough; no frame runs between the entry and the full health.
    EXPECT_FLOAT_EQ(alchemist->m_combat.m_health, alchemist->m_combat.m_maxHealth);
}

// Each burst starts with its own blast behind the hero; all but the spin use up an item.
TEST_F(PlagueOstrelTest, EachBurstStartsWithItsOwnBlastAndAllButTheSpinUseAnItem) {
    StartSound();
    PlagueOstrel* alchemist = Build();
    alchemist->FaceRight();
    alchemist->m_pAnim->m_localOffset.z = 3.0f;
    struct Case {
        uint32_t item;
        int32_t sound;
        std::multiset<int32_t> explosions;  // kinds
        int projectiles, snow;
        bool item_used;
        bool spark = false;  // the shot ends in a hit spark
    };
    // Standard and float make five blasts of kind 0 as the ring and one of kind 10 as the hidden
    // blast. A multiset is used because the number of equal kinds counts as well as the kinds
    // themselves.
    const Case cases[] = {{85, 200, {0, 0, 0, 0, 0, 10}, 0, 0, true},   // standard: the ring and the hidden blast
                          {88, 555, {0, 0, 0, 0, 0, 10}, 0, 0, true},   // float: sparkles, then as the standard
                          {86, 557, {8}, 0, 0, false},                  // spin
                          {87, 344, {}, 0, 1, true},                    // frost
                          {89, 100, {9}, 1, 0, true, true}};            // cloud
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "burst " << c.item);
        slot().rPlayerEquipment[3] = c.item;
        std::set<qzEntity*> before;
        // The children present before the burst are remembered, so that blasts, shots and effects
        // are taken from the new ones alone.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) { before.insert(e); });
        const uint32_t items = SessionManager::Get()->m_itemUseCount;
        alchemist->m_sound.StopAll();
        Enter(alchemist, PlagueOstrel::kStateBurstStart);
        std::multiset<int32_t> explosions;
        int projectiles = 0, snow = 0;
        Explosion* hidden = nullptr;
        Projectile* cloud = nullptr;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) {
            if (before.count(e)) return;
            if (auto* blast = dynamic_cast<Explosion*>(e)) {
                explosions.insert(blast->m_kind);
                if (blast->m_kind == 10) hidden = blast;
            }
            if (auto* shot = dynamic_cast<Projectile*>(e)) {
                ++projectiles;
                cloud = shot;
                EXPECT_GT(shot->GetPosition().x, alchemist->GetPosition().x) << "ahead of him";
                EXPECT_NEAR(shot->m_pAnim->m_localOffset.z, Projectile::kDepth + 2.0f, 1e-4f) << "behind him";
            }
            if (auto* effect = dynamic_cast<AnimEffect*>(e)) snow += effect->m_pAnim->IsAnb("playerPlague/snowExplosion.anb");
        });
        EXPECT_EQ(explosions, c.explosions);
        EXPECT_EQ(projectiles, c.projectiles);
        EXPECT_EQ(snow, c.snow);
        EXPECT_EQ(CountSounds(alchemist, c.sound), 1);
        EXPECT_EQ(SessionManager::Get()->m_itemUseCount, items + (c.item_used ? 1u : 0u));
        if (hidden) {
            // The hidden blast does the damage below the hero, 1.4 under his position, and its hit
            // carries the flag 0x4000000.
            EXPECT_TRUE(hidden->m_bDamaging);
            EXPECT_NEAR(hidden->GetPosition().y, alchemist->GetPosition().y - 1.4f, 1e-4f);
            EXPECT_NE(hidden->m_combat.GetAttackHitInfoConst().desc.flags & 0x4000000u, 0u);
        }
        if (cloud) {
            // The shot is ended by hand to see what it leaves behind: its hit spark appears as
            // another new child of the root.
            cloud->Kill();
            int sparks = 0;
            m_env->GetRootEntity()->GetChildren().ForEach(
                [&](qzEntity* e) { sparks += !before.count(e) && dynamic_cast<HitSpark*>(e); });
            EXPECT_EQ(sparks, c.spark ? 1 : 0);
        }
        // Clears away what this row made, so the next burst starts on a stage without these
        // effects.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) {
            if (!before.count(e)) e->Kill();
        });
    }
}

// A room change entered with no health left first hands him the money bags lying in the stage: each pays its
// amount and is collected; with health left they stay where they lie.
TEST_F(PlagueOstrelTest, ARoomChangeWithNoHealthCollectsTheMoneyBagsLyingAbout) {
    PlagueOstrel* alchemist = Build();
    auto bag = [&](uint32_t amount) {
        FlyingGem* gem = FlyingGem::Spawn(m_env, qzVec3(5.0f, 0.0f, 0.0f), amount, 0, -1);
        // An update of zero length lets the gem enter its first state without moving it, so that
        // it can be collected.
        gem->m_stateMachine.Update(0.0f);
        return gem;
    };
    for (float health : {1.0f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "health " << health);
        alchemist->m_money = 100;
        FlyingGem* bags[] = {bag(20), bag(300)};
        alchemist->m_combat.m_health = health;
        Enter(alchemist, Player::kStateRoomTransit);
        // With no health left both bags pay: 100 and 20 and 300 make 420. With health left the
        // money stays at 100 and neither bag is asked to collect.
        EXPECT_EQ(alchemist->m_money, health > 0.0f ? 100u : 420u);
        for (FlyingGem* gem : bags) EXPECT_EQ(gem->IsStateRequested(Pickup::kStateCollect), health == 0.0f);
        for (FlyingGem* gem : bags) gem->Kill();
        // He leaves the room change here, so that the next row enters it anew; the money is paid
        // on that entry.
        Enter(alchemist, Player::kStateIdle);
    }
}


// The base states the alchemist dresses in his own sequences, flags and effects.
TEST_F(PlagueOstrelTest, TheBaseStatesTakeTheAlchemistsOwnSequences) {
    PlagueOstrel* alchemist = Build();
    struct Case {
        int32_t state;
        uint8_t armour;
        const char* sequence;
        int64_t flags;  // -1: the base's
    };
    const Case cases[] = {
        {Player::kStateSkid, PlagueOstrel::kArmourOrnate, "skidOrnate", -1},
        {Player::kStateSkid, 1, "skid", -1},
        {18, 1, "stunned", -1},
        {Player::kStateVictory, 1, "celebrateIntro", -1},
        {49, 1, "barrelLoad", -1},
        {50, 1, "barrelLaunched", -1},
        {62, 1, "tippingSpin", 0x3000},
        {63, 1, "flipDoorFlop", 0x3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " armour " << int(c.armour));
        Enter(alchemist, Player::kStateIdle);
        // The armour is written between the two entries because the sequence is chosen when the
        // state is entered. For the skid alone the table tells two armours apart.
        alchemist->m_armour = c.armour;
        Enter(alchemist, c.state);
        EXPECT_TRUE(alchemist->GetAnim()->IsSequence(c.sequence));
        if (c.flags >= 0) {
            EXPECT_EQ(alchemist->m_stateFlags, uint32_t(c.flags));
        }
    }
    // State 63 has just been checked and plays at normal speed, which shows that the standstill
    // below belongs to state 62.
    EXPECT_FLOAT_EQ(alchemist->GetAnim()->GetSpeed(), 1.0f);
    Enter(alchemist, 62);
    EXPECT_FLOAT_EQ(alchemist->GetAnim()->GetSpeed(), 0.0f) << "the pillar's spin is held still";
}

// Dying, standing for a scene or the landing of a crush all end the leech drink and its hold on enemies, and the
// smoke cover.
TEST_F(PlagueOstrelTest, DeathsAndTheStandingSceneEndTheLeechDrink) {
    PlagueOstrel* alchemist = Build();
    for (int32_t state : {int32_t(18), int32_t(Player::kStateDeathPit), int32_t(Player::kStateDeathLaunch), int32_t(Player::kStateDeathCrush), int32_t(44)}) {
        SCOPED_TRACE(state);
        Enter(alchemist, Player::kStateIdle);
        // The drink is set up on both sides, in the hero's timer and in the stage's flag, since
        // enemies go by the flag. Ending just one of them would leave the leech half running.
        alchemist->m_leechTimer = 3.0f;
        alchemist->m_smokeCoverTimer = alchemist->m_hurtTimer = 1.0f;  // in the cover
        m_env->m_leechOnHit = 1;
        Enter(alchemist, state);
        EXPECT_FLOAT_EQ(alchemist->m_leechTimer, 0.0f);
        EXPECT_EQ(m_env->m_leechOnHit, 0);
        // Standing ends the smoke cover on entry; a death ends it only by clearing the hurt timer it runs on.
        const bool ended = state == 44 || !(alchemist->m_hurtTimer > 0.0f);
        EXPECT_FLOAT_EQ(alchemist->m_smokeCoverTimer, ended ? 0.0f : 1.0f);
    }
}

// The stunned death shakes the drawing and glows for 0.8 s, then dies; the hero is hidden once that ends and
// shown again when he leaves the dead state.
TEST_F(PlagueOstrelTest, TheStunnedDeathShakesThenDiesAndHidesUntilItIsLeft) {
    PlagueOstrel* alchemist = Build();
    alchemist->SetGravityY(0.0f);
    Enter(alchemist, 18);
    qzAnimComponent* anim = alchemist->GetAnim();
    // The sprite does not rest at zero but one sprite height below it, so the shake has to be
    // measured from there.
    const float restY = -alchemist->SpriteHeight();
    int shaken = 0, frames = 0;
    while (anim->IsSequence("stunned") && frames < 120) {
        Frame(alchemist);
        ++frames;
        if (!anim->IsSequence("stunned")) break;
        const qzVec3 off = anim->m_localOffset;
        const float step = std::fabs(off.x) + std::fabs(off.y - restY);
        // Adds the shifts in x and y together, so a step of 0.08 counts whichever way it points.
        shaken += std::fabs(step - 0.08f) < 1e-4f;
        // The glow grows by 0.5 a second with the time in the state, so it reaches about 0.4 when
        // the 0.8 s are over.
        EXPECT_NEAR(anim->m_sprite.m_flashAmount, 0.5f * alchemist->GetTimeInState(), 1e-4f);
    }
    EXPECT_NEAR(frames * kFrame, 0.8f, 1.5f * kFrame);
    EXPECT_GE(shaken, frames - 2) << "a step of 0.08 every frame";
    EXPECT_TRUE(anim->IsSequence("death"));
    EXPECT_FLOAT_EQ(anim->m_localOffset.x, 0.0f);
    EXPECT_FLOAT_EQ(anim->m_sprite.m_flashAmount, 0.0f);
    // State 22 is the dead state that follows the death sequence. The drawing is hidden from there
    // on, and leaving the state has to bring it back.
    FramesUntil(alchemist, [&] { return alchemist->GetState() == 22; }, 300);
    ASSERT_EQ(alchemist->GetState(), 22);
    EXPECT_FALSE(anim->m_visible) << "hidden once the death has played";
    Enter(alchemist, Player::kStateIdle);
    EXPECT_TRUE(anim->m_visible);
}

// At a stage's start the alchemist stands hidden where he last stood and appears there in a puff after 0.7 s
// (1.4 s in a challenge), idle 0.1 s later.
TEST_F(PlagueOstrelTest, AtAStagesStartHeAppearsInAPuff) {
    StartSound();
    PlagueOstrel* alchemist = Build();
    alchemist->SetGravityY(0.0f);
    for (const int32_t mode : {0, int32_t(kGameStateMode_Challenge)}) {
        SCOPED_TRACE(mode);
        m_env->m_mode = mode;
        alchemist->m_sound.StopAll();
        alchemist->SetRespawnPositions(qzVec3(5.0f, 2.0f, 0.0f));
        // Moved away from the respawn point first, so that the x of 5 after the entry proves that
        // the state itself puts him there.
        alchemist->SetPosition(0.0f, 0.0f, 0.0f, true);
        Enter(alchemist, 32);
        EXPECT_EQ(alchemist->m_stateFlags, 0x3000u);
        EXPECT_FALSE(alchemist->GetAnim()->m_visible);
        EXPECT_FLOAT_EQ(alchemist->GetPosition().x, 5.0f);
        const float after = mode == 0 ? 0.7f : 1.4f;
        auto until = [&](auto done) {
            for (int frame = 1; frame <= 200; ++frame) {
                SetGrounded(alchemist, true);  // where he last stood
                Frame(alchemist);
                if (done()) return frame;
            }
            return -1;
        };
        // Sound 200 marks the frame of the puff. The next count starts from that frame, so the 0.1
        // s until idle is measured from the puff and not from the entry.
        const int puff = until([&] { return CountSounds(alchemist, 200) > 0; });
        EXPECT_NEAR(puff * kFrame, after, 1.5f * kFrame);
        EXPECT_FALSE(alchemist->GetAnim()->m_visible);
        const int shown = until([&] { return alchemist->GetState() == Player::kStateIdle; });
        EXPECT_NEAR(shown * kFrame, 0.1f, 1.5f * kFrame);
        EXPECT_TRUE(alchemist->GetAnim()->m_visible);
        Enter(alchemist, Player::kStateIdle);
    }
    m_env->m_mode = 0;
}

// The jump's gravity grows over half a second; after a glide the fall the jump asks for is the glide again.
TEST_F(PlagueOstrelTest, TheJumpsGravityGrowsAndAJumpOutOfAGlideGlidesOn) {
    PlagueOstrel* alchemist = Build();
    Enter(alchemist, Player::kStateIdle);
    Enter(alchemist, Player::kStateJump);
    // Fifteen updates are 0.25 s, half of the growth, so gravity stands at half of -96, which is
    // -48. Thirty more go past the half second, where it stops at the full value.
    for (int i = 0; i < 15; ++i) alchemist->m_stateMachine.Update(kFrame);
    EXPECT_NEAR(alchemist->GetBody()->m_gravity.y, -96.0f * 0.5f, 0.5f) << "a quarter of a second in";
    EXPECT_TRUE(alchemist->m_stateFlags & PlagueOstrel::kStateFlagCancel) << "cancelable after 0.133 s";
    for (int i = 0; i < 30; ++i) alchemist->m_stateMachine.Update(kFrame);
    EXPECT_FLOAT_EQ(alchemist->GetBody()->m_gravity.y, -96.0f);
    Enter(alchemist, Player::kStateFall);
    EXPECT_FLOAT_EQ(alchemist->GetBody()->m_gravity.y, -96.0f) << "restored on leaving";

    for (const int32_t before : {int32_t(PlagueOstrel::kStateGlide), int32_t(Player::kStateIdle)}) {
        Enter(alchemist, before);
        Enter(alchemist, Player::kStateJump);
        // The rise has to be over before the downward speed is set, or the jump would still be
        // holding him up.
        for (int i = 0; i < 20; ++i) alchemist->m_stateMachine.Update(kFrame);  // past the held rise
        alchemist->SetVelocity(qzVec3(0.0f, -20.0f, 0.0f));  // falling: the jump asks for the fall
        // The jump asks for the fall in both passes. The state from before the jump decides
        // whether that request ends in the fall or in the glide.
        alchemist->m_stateMachine.Update(kFrame);
        EXPECT_EQ(alchemist->GetState(),
                  before == Player::kStateIdle ? int32_t(Player::kStateFall) : int32_t(PlagueOstrel::kStateGlide));
    }
}

// A glide leaves the air jump as a fall does, and a jump out of it is that air jump, lower, even where the base
// would take it for one from the ground (a ledge's grace running); from idle it is the ground's.
TEST_F(PlagueOstrelTest, AJumpOutOfAGlideIsTheAirJump) {
    PlagueOstrel* alchemist = Build();
    Enter(alchemist, PlagueOstrel::kStateGlide);
    EXPECT_TRUE(alchemist->m_stateFlags & (1u << 3)) << "the glide may jump";
    struct Case {
        int32_t before;
        float grace;
        uint8_t airJumps;
        const char* sequence;
        float rise;
        bool mayJumpAgain;
    };
    // The first two rows differ in the grace time alone and must give the same air jump, so the
    // glide goes before the grace. From idle the same 0.1 s makes it a ground jump, which rises at
    // 16 instead of 9 and leaves the air jump unused.
    const Case cases[] = {
        {PlagueOstrel::kStateGlide, 0.0f, 1, "jumpAirStart", 9.0f, false},
        {PlagueOstrel::kStateGlide, 0.1f, 1, "jumpAirStart", 9.0f, false},
        {Player::kStateIdle, 0.1f, 0, "jumpRise", 16.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.before << " grace " << c.grace);
        Enter(alchemist, c.before);
        alchemist->m_airJumps = 0;
        // Counter and grace are written after the state before the jump was entered, since that
        // entry may set them itself.
        alchemist->m_coyoteTimer = c.grace;
        Enter(alchemist, Player::kStateJump);
        EXPECT_EQ(alchemist->m_airJumps, c.airJumps);
        EXPECT_TRUE(alchemist->GetAnim()->IsSequence(c.sequence));
        EXPECT_FLOAT_EQ(alchemist->GetVelocity().y, c.rise);
        EXPECT_EQ((alchemist->m_stateFlags & (1u << 3)) != 0, c.mayJumpAgain);
    }
    alchemist->m_airJumps = 1;
    Enter(alchemist, PlagueOstrel::kStateGlide);
    // Bit 3 of the state flags is the permission to jump. The glide grants it on entry only while
    // the air jump is unspent.
    EXPECT_FALSE(alchemist->m_stateFlags & (1u << 3)) << "its air jump spent";
}

// The dance: under its name code the idle hero dances at once; with the dance learnt he starts once the idle-down
// pose has lasted 0.3 s; a stage with its flag set makes it awkward.
TEST_F(PlagueOstrelTest, TheIdleHeroDancesUnderItsCodeOrOnceTheDanceIsLearnt) {
    PlagueOstrel* alchemist = Build();
    alchemist->SetGravityY(0.0f);
    qzAnimComponent* anim = alchemist->GetAnim();
    bool down = false;
    auto idleFrames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // He has no floor here, so the ground contact is renewed before each frame to keep him
            // idle.
            SetGrounded(alchemist, true);
            if (down) Frame(alchemist, {player_test::kDown});
            else Frame(alchemist);
        }
    };
    NameCode(214, true);
    Enter(alchemist, Player::kStateIdle);
    idleFrames(1);
    EXPECT_TRUE(anim->IsSequence("idleDownDanceIntro"));
    // Waits for the intro to play out, at most four seconds, before the loop of the dance is
    // expected.
    for (int i = 0; i < 240 && !anim->IsSequence("idleDownDance"); ++i) idleFrames(1);
    EXPECT_TRUE(anim->IsSequence("idleDownDance"));
    SessionManager::Get()->m_stageRecords[0].m_hintFlag = 1;
    idleFrames(1);
    EXPECT_TRUE(anim->IsSequence("idleAwkward"));
    SessionManager::Get()->m_stageRecords[0].m_hintFlag = 0;
    NameCode(214, false);

    // Learnt: down held, nothing until the idle-down pose has played 0.3 s.
    const uint32_t flags = slot().uDialogueFlags;
    // Bit 9 of the dialogue flags is the learnt dance. The old flags are kept so that the last
    // part can run without it.
    slot().uDialogueFlags |= 1u << 9;
    down = true;
    Enter(alchemist, Player::kStateIdle);
    alchemist->StartIdleDown();
    // Ten frames are 0.167 s, before the dance may start; the next ten bring 0.333 s, past the 0.3
    // s.
    idleFrames(10);
    EXPECT_TRUE(anim->IsSequence("idleDown"));
    idleFrames(10);
    EXPECT_TRUE(anim->IsSequence("idleDownDanceIntro"));
    slot().uDialogueFlags = flags;
    Enter(alchemist, Player::kStateIdle);
    alchemist->StartIdleDown();
    // Half a second would be long enough for the dance. With the bit gone and the name code off,
    // the pose just goes on.
    idleFrames(30);
    EXPECT_TRUE(anim->IsSequence("idleDown")) << "not learnt: no dance";
}

}  // namespace plague_ostrel_test
