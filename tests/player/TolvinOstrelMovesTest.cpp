/*
 * Enters the hero's move states one by one and checks what each sets up, how long it lasts and
 * which state follows. The fixture writes small animation banks for the hero, the shadow and the
 * effects, then builds heroes on the shared environment with a sprite, a body and a combat block.
 * Enter puts a hero into a state, Step advances the state machine alone, and Tick advances the
 * sprite first and then the state. A state asked for during one step is taken up in the next, so
 * tests follow up with a step of zero time before reading the new state.
 */
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "PlayerFixture.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "combat/HitSpark.h"
#include "fixture/qzRailBanks.h"
#include "save/BodySwap.h"
#include "media/PaletteManager.h"
#include "player/ShadowAfterImage.h"
#include "player/TolvinOstrel.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace player_test {
namespace {

// The hero with the combat manager's decisive-hit prediction answered by the test.
struct PredictedHero : TolvinOstrel {
    using TolvinOstrel::TolvinOstrel;
    // Notes the attack mask as it is during the call, since the punch changes it just for the
    // prediction and a look afterwards would find it restored.
    bool PredictFinisher(const qzBox& box) override {
        ++predictions;
        maskDuringPrediction = m_combat.GetAttackMask();
        lastBox = box;
        return finisher;
    }
    bool finisher = false;
    int predictions = 0;
    uint32_t maskDuringPrediction = 0;
    qzBox lastBox;
};

// Every sequence the move states name, four frames of 0.05 s; "throwStanding" names its throw point on frame 1.
fixture::AnbRecipe MovesBank() {
    fixture::AnbRecipe recipe = HeroBank();
    const char* names[] = {"punchL", "punchR", "bigPunch", "bigBoot", "ladderPunch", "ramHorns", "shoulderBash",
                           "tolvinDrop", "swing", "swing2", "swing3", "ladderSlash", "downThrust",
                           "earthRazerIntro", "downThrustEarthRazer", "burrowBomber", "burstJet", "dash",
                           "diagonalDrop", "itemThrow", "drink", "wandShoot", "invisishadeR", "invisishadeL",
                           "launchAnchorIntro", "risingDagger", "infinidagger", "shadowActivate",
                           "throwStandingEnd", "throwAir", "throwLadder", "fireball", "fireballExplode",
                           "tolvinDropLand", "launchAnchorRise", "launchAnchorRiseToFall", "launchAnchorFall",
                           "launchAnchorSplash", "digSlash", "digSlashShadow", "dustKnucklersR", "dustKnucklersL"};
    for (const char* name : names) {
        fixture::AnbSequence s{name, {}, {}};
        // Four frames of 0.05 s make each sequence 0.2 s long, the length the tests that wait for
        // a sequence to end count on.
        for (int i = 0; i < 4; ++i) s.frames.push_back({0, 0.05f, {}});
        recipe.sequences.push_back(s);
    }
    fixture::AnbSequence thrown{"throwStanding", {}, {}};
    for (int i = 0; i < 4; ++i) {
        std::vector<fixture::AnbProperty> props;
        if (i == 1) props.push_back({"throw", fixture::kAnbProperty_Point, {10.0f, 10.0f}});
        thrown.frames.push_back({0, 0.05f, props});
    }
    recipe.sequences.push_back(thrown);
    return recipe;
}

class TolvinOstrelMovesTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        m_folder->Write("player/TolvinOstrel.anb", fixture::WriteAnb(MovesBank()));
        // The shadow takes its sprite from this bank, so it has to exist before a test enters the
        // shadow toggle.
        m_folder->Write(BodySwap::GetAnimBankPath(0, 7), fixture::WriteAnb(MovesBank()));
        // The effects, bombs and explosions the moves create.
        std::map<std::string, std::set<std::string>> banks;
        // Gathers the sequences of each bank from the game's own tables. Rows can share a bank, so
        // the names are merged into one set per path and each file is written once, complete.
        for (const DebrisType& row : Debris::kTypes) banks[row.bank].insert(row.sequence);
        for (const AnimEffect::Kind& row : AnimEffect::kKinds) banks[row.bank].insert(row.sequence);
        for (const Explosion::Kind& row : Explosion::kKinds) banks[row.bank].insert(row.sequence);
        for (const HitSpark::Kind& row : HitSpark::kKinds) banks[row.bank].insert(row.sequence);
        // These are assigned and not inserted: a set already gathered from the tables for the same
        // path would be replaced.
        banks["objects/bomb.anb"] = {"Idle", "lit"};
        banks["effects/earthRazer.anb"] = {"downThrust", "impact"};
        banks["effects/invisishadeFist.anb"] = {"Default"};
        banks["playerCustom/boomerangGear.anb"] = {"boomerGear"};
        for (auto& [path, sequences] : banks) {
            fixture::AnbRecipe recipe;
            recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
            for (const std::string& name : sequences) recipe.sequences.push_back({name, {{0, 0.05f, {}}}, {}});
            m_folder->Write(path, fixture::WriteAnb(recipe));
        }
    }
    void TearDown() override {
        // The heroes are built on the environment, so they go before the base teardown runs.
        m_heroes.clear();
        PlayerTest::TearDown();
    }
    // The armour must be in the save slot before the hero is constructed. The returned pointer
    // stays good when more heroes are made, because the vector holds them through unique_ptr, but
    // not after m_heroes.clear(). Costs are measured from the 10 magic given here.
    PredictedHero* MakeHero(uint8_t armour = 8) {
        slot().uPlayerArmor = armour;
        m_heroes.emplace_back(std::make_unique<PredictedHero>(m_env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0));
        PredictedHero* hero = m_heroes.back().get();
        GiveSpriteAndBody(hero);
        hero->m_magic = 10;
        return hero;
    }
    // The sprite, body and combat block of the full player construction, for a hero built without them.
    void GiveSpriteAndBody(TolvinOstrel* hero) {
        // A hero that already has its sprite is left as it is, so no second sprite or body is
        // attached.
        if (hero->m_pAnim) return;
        qzAnimComponent* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough2));
        anim->SetAnb("player/TolvinOstrel.anb");
        anim->Play("idle", -1, 1.0f, false);
        hero->AddComponent(anim, true);
        anim->SetParent(&hero->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        hero->m_pAnim = anim;
        // The body takes its size from the sprite's rectangle, so the bank must be set and a
        // sequence playing by now.
        qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(anim, hero, "world_collision",
                                                                      hero->GetPosition(), m_env->m_physicsWorld,
                                                                      nullptr, 1.0f, 0);
        body->SetFilter(Player::kBodyCategory, Player::kBodyMask);
        body->m_gravity = qzVec3(0.0f, hero->m_gravity, 0.0f);
        hero->AttachPhysics(body);
        hero->m_pPhysics = body;
        // The push and knockback helpers keep their own pointer to the body, and all of them have
        // to name the same one as the hero.
        hero->m_externalVelocity.m_pPhysics = body;
        hero->m_knockback.m_pPhysics = body;
        hero->m_spriteOffset = anim->m_localOffset;
        hero->m_combat.Init(m_env, anim, 5.0f, 1, 0);
        // Written straight into the machine, so the idle state's entry code does not run here.
        hero->m_stateMachine.m_state = Player::kStateIdle;
    }
    // The sprite's time stands still here, so this suits states that end on their own clock; those
    // that wait for their sequence need Tick.
    static void Step(Player* p, float dt = kFrame) { p->m_stateMachine.Update(dt); }
    // The sprite's time and the state's together, as a frame of the hero's update runs them.
    static void Tick(Player* p, float dt = kFrame) {
        // The sprite goes first so that the state sees this frame's sequence time and not the
        // previous one.
        p->GetAnim()->Update(dt);
        Step(p, dt);
    }
    static void SetState(Player* p, int32_t state) {
        // Neither the old state's leaving code nor the new one's entry code runs. Dropping the
        // pending request keeps it from overriding the state on the next step. Tests use this to
        // choose the state that the following Enter comes from.
        p->m_stateMachine.m_state = state;
        p->m_stateMachine.m_requestPending = 0;
    }
    // A bank of its own, to tell a reload of the hero's or the shadow's bank apart.
    void WriteOtherBank(const char* path) {
        fixture::AnbRecipe other = HeroBank();
        for (const char* name : {"diagonalDrop", "digSlash"}) other.sequences.push_back({name, {{0, 0.05f, {}}}, {}});
        m_folder->Write(path, fixture::WriteAnb(other));
    }
    static bool Plays(const Player* p, const char* name) { return p->GetAnim()->IsSequence(name); }

    PaletteManager m_palettes;
    std::vector<std::unique_ptr<PredictedHero>> m_heroes;
};


TEST_F(TolvinOstrelMovesTest, PunchTakesTheBigMoveOnlyWhenThePredictionSaysSo) {
    PredictedHero* hero = MakeHero();
    // No finisher: the small punches alternate.
    for (const char* expected : {"punchL", "punchR", "punchL"}) {
        Enter(hero, TolvinOstrel::kStatePunch);
        EXPECT_TRUE(Plays(hero, expected)) << expected;
        EXPECT_EQ(hero->m_stateFlags & 0x1000u, 0u);
        EXPECT_FLOAT_EQ(hero->m_combat.GetAttackHitInfo().desc.damage, TolvinOstrel::kHitDescs[11].damage);
        // Back to idle without any time passing; the hero itself remembers which fist comes next.
        hero->m_stateMachine.m_state = Player::kStateIdle;
    }
    EXPECT_EQ(hero->predictions, 3);
    EXPECT_EQ(hero->maskDuringPrediction & 0x4u, 0u) << "the prediction runs without the enemy bit";
    EXPECT_NE(hero->m_combat.GetAttackMask() & 0x4u, 0u) << "and gets it back";
    EXPECT_NE(hero->m_combat.GetAttackMask() & 0x10u, 0u);
    EXPECT_FLOAT_EQ(hero->lastBox.m_halfExtents.x, 3.2f);

    // A finisher: the draw picks the punch or the boot.
    hero->finisher = true;
    // Both generators start from the same seed, so the local one foretells the hero's choice as
    // long as each punch takes exactly one draw.
    g_random.Seed(1);
    qzRandom expected(1);
    for (int i = 0; i < 4; ++i) {
        // The last digit of the draw decides: 7 gives the big punch, 3 the boot, five digits for
        // each.
        const bool punch = expected.Next() % 10u >= 5u;
        Enter(hero, TolvinOstrel::kStatePunch);
        SCOPED_TRACE(i);
        EXPECT_TRUE(Plays(hero, punch ? "bigPunch" : "bigBoot"));
        EXPECT_NE(hero->m_stateFlags & 0x1000u, 0u);
        EXPECT_FLOAT_EQ(hero->m_combat.GetAttackHitInfo().desc.damage, TolvinOstrel::kHitDescs[12].damage);
        hero->m_stateMachine.m_state = Player::kStateIdle;
    }
}

TEST_F(TolvinOstrelMovesTest, TheThirdSwingClosesTheCombo) {
    PredictedHero* hero = MakeHero(7);
    // The fourth entry is the plain swing again, which shows the wrap after the third. No time
    // passes between the entries, so the combo window stays open.
    const char* expected[] = {"swing", "swing2", "swing3", "swing", "swing2"};
    for (const char* name : expected) {
        Enter(hero, TolvinOstrel::kStateSwingCombo);
        EXPECT_TRUE(Plays(hero, name)) << name;
        hero->m_stateMachine.m_state = Player::kStateIdle;
    }
    EXPECT_NE(hero->m_combat.GetAttackHitInfo().desc.flags & 0x80u, 0u) << "swing and swing2 add 0x80";
    // Once the window has passed the combo starts over.
    hero->m_swingComboTimer = 0.0f;
    // The last swing was swing2, so with the window still open swing3 would come now.
    Enter(hero, TolvinOstrel::kStateSwingCombo);
    EXPECT_TRUE(Plays(hero, "swing"));
}

TEST_F(TolvinOstrelMovesTest, FlameThrustLandsThroughThrustLandingAndAHitTurnsItPlain) {
    PredictedHero* hero = MakeHero(7);
    Enter(hero, TolvinOstrel::kStateFlameDownThrust);
    EXPECT_EQ(hero->m_stateFlags, 0x16104d0u);
    Step(hero);
    EXPECT_EQ(hero->GetState(), TolvinOstrel::kStateFlameDownThrust) << "still falling";
    SetGrounded(hero, true);
    Step(hero);
    // The step before notices the ground and asks for the landing; this one takes the request up
    // without adding time.
    Step(hero, 0.0f);
    EXPECT_EQ(hero->GetState(), TolvinOstrel::kStateThrustLanding);
    EXPECT_FLOAT_EQ(hero->m_shakeTimer, 0.4f);
    EXPECT_FALSE(hero->m_combat.m_pAttackShape->m_bActive);

    SetGrounded(hero, false);
    Enter(hero, TolvinOstrel::kStateFlameDownThrust);
    // Pretends that the thrust has struck something. The hero is back in the air, so the change of
    // state comes from the hit and not from the ground.
    hero->m_combat.m_bAttackLanded = 1;
    Step(hero);
    Step(hero, 0.0f);
    EXPECT_EQ(hero->GetState(), TolvinOstrel::kStateDownThrust) << "a hit first makes it the plain thrust";
}

TEST_F(TolvinOstrelMovesTest, ShadowToggleCreatesForOneMagicAndRemovesWhenPresent) {
    PredictedHero* hero = MakeHero(0);
    Enter(hero, TolvinOstrel::kStateShadowToggle);
    ASSERT_NE(hero->m_pShadow, nullptr);
    EXPECT_EQ(hero->m_magic, 9) << "one magic";
    EXPECT_TRUE(hero->m_pShadow->m_enabled);
    EXPECT_EQ(hero->m_pShadow->m_palette, 361);
    EXPECT_EQ(hero->FindComponent(ShadowAfterImage::StaticTypeId()), hero->m_pShadow);
    // 48 frames of 1/60 s come to 0.8 s and the state still holds; the 49th step asks to leave,
    // and the zero step after it does so.
    for (int i = 0; i < 48; ++i) Step(hero);
    EXPECT_EQ(hero->GetState(), TolvinOstrel::kStateShadowToggle);
    Step(hero);
    Step(hero, 0.0f);
    EXPECT_NE(hero->GetState(), TolvinOstrel::kStateShadowToggle) << "over after 0.8 s";
    ASSERT_NE(hero->m_pShadow, nullptr) << "the shadow stays";

    Enter(hero, TolvinOstrel::kStateShadowToggle);
    EXPECT_EQ(hero->m_magic, 9) << "removing costs nothing";
    EXPECT_FLOAT_EQ(hero->m_shadowTimer, -1.0f);
    EXPECT_EQ(hero->m_pShadow->m_mode, ShadowAfterImage::kModeSlideBack);
    // Just the state machine is stepped, so it is the toggle state that takes the shadow away at
    // its end, not the shadow finishing its slide. Until then m_pShadow stays set.
    for (int i = 0; i < 49; ++i) Step(hero);
    EXPECT_EQ(hero->m_pShadow, nullptr);
    // The pointer and the component list have to let go together, or one of them would still refer
    // to a shadow that is gone.
    EXPECT_EQ(hero->FindComponent(ShadowAfterImage::StaticTypeId()), nullptr);
}

TEST_F(TolvinOstrelMovesTest, ThreeStandingThrowsTheLastOneEnding) {
    PredictedHero* hero = MakeHero(0);
    const char* expected[] = {"throwStanding", "throwStanding", "throwStandingEnd"};
    for (const char* name : expected) {
        // Each throw is entered straight from the one before, with no other state in between, and
        // that lets the count build up to the ending throw.
        Enter(hero, TolvinOstrel::kStateItemThrow);
        EXPECT_TRUE(Plays(hero, name)) << name;
    }
    EXPECT_EQ(hero->m_throwGroundCount, 3);
    // The first throw of a sequence lets its bomb go on the frame that names the point, once.
    hero->m_stateMachine.m_state = Player::kStateIdle;
    // The line above bypassed the leaving code, which is what normally resets the count, so it is
    // cleared by hand.
    hero->m_throwGroundCount = 0;
    Enter(hero, TolvinOstrel::kStateItemThrow);
    int bombs = 0;
    for (int i = 0; i < 8; ++i) {
        // The sprite moves a whole frame per round while the state moves 1/60 s. The throw point
        // on frame 1 is reached early, and eight rounds run well past the four frames, which would
        // expose a second bomb.
        hero->GetAnim()->Update(0.05f);
        Step(hero);
    }
    // Bombs are told from the root's other children by their object type, 52.
    m_env->GetRootEntity()->GetChildren().ForEach([&bombs](qzEntity* e) { bombs += e->m_objectType == 52; });
    EXPECT_EQ(bombs, 1);
    EXPECT_EQ(hero->m_thrown, 1);
    Step(hero, 0.0f);
    EXPECT_EQ(hero->GetState(), Player::kStateIdle) << "the sequence has ended";
    EXPECT_EQ(hero->m_throwGroundCount, 0) << "leaving for another state resets the count";
}

// States that nothing in the game requests still run when a request reaches them.
TEST_F(TolvinOstrelMovesTest, UnrequestedStatesRunAsSpecified) {
    struct Case {
        int32_t state;
        const char* sequence;
        uint32_t flags;
    };
    // The flags are compared as a whole, so an extra bit fails as much as a missing one. For state
    // 113 the expected value is 0x2c84080 with bit 16 added, which is 0x2c94080.
    const Case cases[] = {
        {101, "earthRazerIntro", 0x480080}, {104, "burrowBomber", 0x480080}, {105, "burstJet", 0x401080},
        {107, "dash", 0x481080},            {109, "itemThrow", 0x490880},    {110, "itemThrow", 0x490880},
        {111, "drink", 0xc00080},           {112, "wandShoot", 0x490880},
        {113, "invisishadeR", 0x2c84080 | 0x10000},  // airborne: bit 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        PredictedHero* hero = MakeHero(0);
        Enter(hero, c.state);
        EXPECT_EQ(hero->GetState(), c.state);
        EXPECT_TRUE(Plays(hero, c.sequence));
        EXPECT_EQ(hero->m_stateFlags, c.flags);
        // No check follows these steps; the states merely have to run through their updates.
        for (int i = 0; i < 3; ++i) Step(hero);
    }
    // Some of them lead on by themselves.
    PredictedHero* hero = MakeHero(0);
    Enter(hero, 105);
    Step(hero, 1.0f / 30.0f);
    Step(hero, 0.0f);
    EXPECT_EQ(hero->GetState(), 106) << "the burst jet takes off after 1/30 s";
    EXPECT_FLOAT_EQ(hero->GetVelocity().y, 29.0f);
    Enter(hero, 101);
    // 12 frames make 0.2 s with nothing to spare, so a 13th makes sure the limit is passed.
    for (int i = 0; i < 13; ++i) Step(hero);
    Step(hero, 0.0f);
    EXPECT_EQ(hero->GetState(), 102) << "the earth razer drops at 0.2 s";
    Enter(hero, 112);
    EXPECT_FLOAT_EQ(hero->m_flareFlash, 1.0f);
}

// The bomb, boomerang and wand-burst throws run the throw group's update: the conveyor and bit 3 on the ground,
// air control and no run speed in the air, and the end by the airborne attack's rule.
TEST_F(TolvinOstrelMovesTest, BorrowedThrowsRunTheThrowGroup) {
    struct Case {
        bool grounded, fromJump, jumpHeld;
        // In the air, coming from a jump adds 0x20000: 0x490880 becomes 0x4b0880. With that bit
        // and the button held the throw ends in the resumed jump; without either it ends in a
        // fall.
        uint32_t enterFlags;
        int32_t end;
    };
    const Case cases[] = {
        {true, false, false, 0x2480888, Player::kStateIdle},
        {false, false, false, 0x490880, Player::kStateFall},
        {false, true, false, 0x4b0880, Player::kStateFall},
        {false, true, true, 0x4b0880, Player::kStateJumpResume},
        {false, false, true, 0x490880, Player::kStateFall},  // no hold bit: not resumed
    };
    for (int32_t state : {109, 110, 112}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << state << (c.grounded ? " ground" : " air") << (c.fromJump ? " jump" : "")
                                            << (c.jumpHeld ? " held" : ""));
            PredictedHero* hero = MakeHero(0);
            hero->m_subWeapon = 1;  // the wand: 4 magic
            SetGrounded(hero, c.grounded);
            // Set in the airborne cases too, where bit 3 of the state flags must stay off all the
            // same.
            hero->m_surfaceFlags |= 0x2;
            // Enter then comes from the jump, which is what adds the hold bit to the flags.
            if (c.fromJump) SetState(hero, Player::kStateJump);
            Enter(hero, state);
            ASSERT_EQ(hero->GetState(), state);
            EXPECT_EQ(hero->m_stateFlags, c.enterFlags);
            EXPECT_EQ(hero->m_magic, 6) << "paid on entry";
            hero->m_jumpHeld = c.jumpHeld ? 1 : 0;
            hero->m_runSpeed = 10.0f;
            Tick(hero);
            if (c.grounded) {
                // Braking at 39 per second takes 0.65 off in one frame, leaving 9.35.
                EXPECT_NEAR(hero->m_runSpeed, 10.0f - 39.0f * kFrame, 1e-4f);
                EXPECT_NE(hero->m_stateFlags & 0x8u, 0u);
                EXPECT_EQ(hero->m_stateFlags & 0x10000u, 0u);
            } else {
                EXPECT_EQ(hero->m_runSpeed, 0.0f);
                EXPECT_EQ(hero->m_stateFlags & 0x8u, 0u);
                EXPECT_NE(hero->m_stateFlags & 0x10000u, 0u);
            }
            // Starts at 1 for the tick already made above. The sequence takes 12 frames, and the
            // tolerance of one and a half allows for the frame that takes up the request to leave.
            int frames = 1;
            while (hero->GetState() == state && frames < 60) {
                Tick(hero);
                ++frames;
            }
            EXPECT_NEAR(frames * kFrame, 0.2f, 1.5f * kFrame) << "the sequence's four frames";
            EXPECT_EQ(hero->GetState(), c.end);
            // Removes the hero and its body before the next of the 15 rounds builds one at the
            // same place.
            m_heroes.clear();
        }
    }
}

TEST_F(TolvinOstrelMovesTest, BurrowBomberSetsItsAirborneFlagsAndFallsAtItsEnd) {
    PredictedHero* hero = MakeHero(0);
    Enter(hero, TolvinOstrel::kStateBurrowBomber);
    EXPECT_FLOAT_EQ(hero->GetVelocity().y, 12.0f);
    EXPECT_FLOAT_EQ(hero->GetBody()->m_gravity.y, -32.0f);
    while (hero->GetAnim()->GetSequenceTime() < 0.2667f) Tick(hero);
    // The phases of this move hang on the sprite's sequence time, so the loops use Tick and watch
    // that time instead of counting frames.
    EXPECT_EQ(hero->GetState(), TolvinOstrel::kStateBurrowBomber);
    // The state was entered with 0x480080; adding bits to that would have kept 0x80000, which is
    // absent here.
    EXPECT_EQ(hero->m_stateFlags, 0x4000c0u) << "set, not added to the enter flags";
    EXPECT_FLOAT_EQ(hero->GetBody()->m_gravity.y, hero->m_gravity);
    while (hero->GetAnim()->GetSequenceTime() < 0.8667f) Tick(hero);
    Step(hero, 0.0f);
    EXPECT_EQ(hero->GetState(), Player::kStateFall);
}

TEST_F(TolvinOstrelMovesTest, DashEndsEveryPushAndDrivesForward) {
    PredictedHero* hero = MakeHero(0);
    // Each field starts out non-zero, so the zeros checked after the entry are the dash's own
    // doing.
    hero->m_externalVelocity.m_startVelocity = qzVec3(5.0f, 6.0f, 7.0f);
    hero->m_externalVelocity.m_timeLeft = qzVec3(1.0f, 1.0f, 1.0f);
    hero->m_externalVelocity.m_duration = qzVec3(1.0f, 1.0f, 1.0f);
    hero->m_speedBoost = 1.0f;
    Enter(hero, TolvinOstrel::kStateDash);
    EXPECT_EQ(hero->m_externalVelocity.m_startVelocity, qzVec3());
    EXPECT_EQ(hero->m_externalVelocity.m_timeLeft, qzVec3());
    EXPECT_EQ(hero->m_speedBoost, 0.0f);
    EXPECT_EQ(hero->GetBody()->m_gravity.y, 0.0f);
    // The pending move adds up over calls, so the dash's share is taken as the difference across
    // one tick.
    const float before = hero->GetBody()->m_pendingMove.x;
    Tick(hero);
    EXPECT_FLOAT_EQ(hero->GetBody()->m_pendingMove.x - before, 23.0f) << "23 toward the facing at first";
    while (hero->GetState() == TolvinOstrel::kStateDash && hero->GetTimeInState() < 1.0f) Tick(hero);
    Step(hero, 0.0f);
    EXPECT_EQ(hero->GetState(), Player::kStateFall) << "no ground below when the dash ends";
    EXPECT_FLOAT_EQ(hero->GetBody()->m_gravity.y, hero->m_gravity);
}

TEST_F(TolvinOstrelMovesTest, DrinkDashBoostsAt0233AndFallsWithoutGround) {
    PredictedHero* hero = MakeHero(0);
    hero->m_subWeapon = 1;
    Enter(hero, TolvinOstrel::kStateDrinkDash);
    EXPECT_EQ(hero->m_magic, 6);
    while (hero->GetTimeInState() + kFrame < 0.2333f) Tick(hero);
    // The loop stops after 13 frames, at 0.2167 s, because the 14th would reach 0.2333 s. The
    // single tick below is therefore the one that starts the dash.
    EXPECT_EQ(hero->m_dashing, 0);
    Tick(hero);
    EXPECT_EQ(hero->m_dashing, 1);
    EXPECT_FLOAT_EQ(hero->m_speedBoost, 1.0f);
    Step(hero, 0.0f);
    EXPECT_EQ(hero->GetState(), Player::kStateFall);
}

TEST_F(TolvinOstrelMovesTest, InvisishadeEntersAsTheDustKnuckles) {
    PredictedHero* hero = MakeHero(0);
    hero->m_subWeapon = 1;
    // Leftovers of an earlier move, which the entry has to clear.
    hero->m_hitObject = hero->m_hitNoObject = hero->m_dashStarted = 1;
    hero->m_runSpeed = 5.0f;
    hero->m_pushTween.m_value = 0.0f;
    // A place away from the origin, so that a dash start left at its default would not pass for
    // the hero's position.
    hero->PlaceAt(qzVec3(3.0f, 2.0f, 0.0f));
    const uint8_t toggle = hero->m_sideToggle;
    Enter(hero, TolvinOstrel::kStateInvisishade);
    EXPECT_EQ(hero->m_magic, 6) << "paid on entry";
    EXPECT_EQ(hero->m_hitObject, 0);
    EXPECT_EQ(hero->m_hitNoObject, 0);
    EXPECT_EQ(hero->m_dashStarted, 0);
    EXPECT_EQ(hero->m_runSpeed, 0.0f);
    EXPECT_EQ(hero->m_dashStart, hero->GetPosition());
    EXPECT_FLOAT_EQ(hero->m_pushTween.m_value, 1.0f);
    EXPECT_EQ(hero->m_sideToggle, toggle + 1);
    EXPECT_EQ(hero->m_combat.GetAttackHitInfo().desc.flags, 0x300400u) << "the dust knuckles' attack row";
}

TEST_F(TolvinOstrelMovesTest, FlameThrustAndDiagonalDropSetUpLikeTheirPlainForms) {
    // The flame thrust runs the down thrust's set-up: gravity back, no run speed.
    PredictedHero* hero = MakeHero(7);
    hero->m_runSpeed = 5.0f;
    // Gravity is taken away beforehand to show that the entry brings it back.
    hero->SetGravityY(0.0f);
    Enter(hero, TolvinOstrel::kStateFlameDownThrust);
    EXPECT_EQ(hero->m_runSpeed, 0.0f);
    EXPECT_FLOAT_EQ(hero->GetBody()->m_gravity.y, hero->m_gravity);

    // The diagonal drop's rise is a sequence of the normal bank.
    WriteOtherBank("player/TolvinOstrelOther.anb");
    PredictedHero* dropper = MakeHero(0);
    // This bank has a diagonalDrop of its own, so the entry plays it from there. The upward
    // velocity set after three steps then leads into the rise, for which the normal bank has to be
    // loaded again.
    dropper->GetAnim()->SetAnb("player/TolvinOstrelOther.anb");
    Enter(dropper, TolvinOstrel::kStateDiagonalDrop);
    ASSERT_TRUE(Plays(dropper, "diagonalDrop"));
    for (int i = 0; i < 3; ++i) Step(dropper);
    dropper->SetVelocity(qzVec3(0.0f, 10.0f, 0.0f));
    Step(dropper);
    EXPECT_TRUE(dropper->GetAnim()->IsAnb("player/TolvinOstrel.anb"));
    EXPECT_TRUE(Plays(dropper, "jumpRise"));
}

// The burst jet's drive lasts through the states that keep flag bit 29 and ends with any other.
TEST_F(TolvinOstrelMovesTest, TheBurstJetDriveCarriesOnlyThroughStatesWithBit29) {
    PredictedHero* hero = MakeHero(0);
    hero->m_forcedInput[Player::kForcedRight] = 1;
    Enter(hero, TolvinOstrel::kStateBurstJetStart);
    Step(hero, 1.0f / 30.0f);
    Step(hero, 0.0f);
    ASSERT_EQ(hero->GetState(), TolvinOstrel::kStateBurstJet);
    while (hero->GetState() == TolvinOstrel::kStateBurstJet) Step(hero);
    ASSERT_EQ(hero->GetState(), Player::kStateFall);
    EXPECT_NE(hero->m_burstJet.m_value, 0.0f);
    EXPECT_NE(hero->m_stateFlags & (1u << 29), 0u);
    EXPECT_EQ(hero->m_stateFlags & (1u << 16), 0u);
    // This merely asks for the thrust; the zero step after it makes the change.
    hero->StartDownThrust();
    Step(hero, 0.0f);
    ASSERT_EQ(hero->GetState(), TolvinOstrel::kStateDownThrust);
    // Bit 29 is 0x20000000, which leaves 0x16004d0 for the thrust itself. The flame thrust has
    // 0x16104d0 when entered, the difference being bit 16.
    EXPECT_EQ(hero->m_stateFlags, 0x216004d0u) << "no air control, bit 29 on";

    // An air slash has no bit 29: the drive it slowed ends with it.
    Enter(hero, TolvinOstrel::kStateDigSlashAir);
    // The drive is still there during the slash and goes when the next state is entered. The fall
    // entered from the burst jet kept it, so what counts is the state being left as well as the
    // new one.
    EXPECT_NE(hero->m_burstJet.m_value, 0.0f);
    Enter(hero, Player::kStateFall);
    EXPECT_EQ(hero->m_burstJet.m_value, 0.0f);
    EXPECT_EQ(hero->m_burstJetActive, 0);
    EXPECT_EQ(hero->m_stateFlags & (1u << 29), 0u);
}

// Leaving the diagonal drop or the shadow toggle gives the shadow its bank and first palette back; the shadow
// slashes with the hero.
TEST_F(TolvinOstrelMovesTest, TheShadowReloadsItsBankAndSlashesWithTheHero) {
    PredictedHero* hero = MakeHero(0);
    Enter(hero, TolvinOstrel::kStateShadowToggle);
    ShadowAfterImage* shadow = hero->m_pShadow;
    ASSERT_NE(shadow, nullptr);
    const char* shadowBank = BodySwap::GetAnimBankPath(0, 7);
    WriteOtherBank("player/ShadowOther.anb");
    // The first two states must bring the shadow's bank and palette back when left; 93 and 104 are
    // there to show that others leave both alone. Each round starts by giving the shadow a foreign
    // bank and row 362.
    for (int32_t left : {int32_t{TolvinOstrel::kStateDiagonalDrop}, int32_t{TolvinOstrel::kStateShadowToggle}, 93, 104}) {
        SCOPED_TRACE(left);
        shadow->m_pAnim->SetAnb("player/ShadowOther.anb");
        shadow->SetPalette(362);
        SetState(hero, left);
        Enter(hero, Player::kStateIdle);
        ASSERT_EQ(hero->m_pShadow, shadow);
        const bool reloads = left == TolvinOstrel::kStateDiagonalDrop || left == TolvinOstrel::kStateShadowToggle;
        EXPECT_EQ(shadow->m_pAnim->IsAnb(shadowBank), reloads);
        EXPECT_EQ(shadow->m_palette, reloads ? 361 : 362);
    }
    // The last two rounds left the shadow on the other bank, so its own is put back before the
    // slash.
    shadow->m_pAnim->SetAnb(shadowBank);
    Enter(hero, TolvinOstrel::kStateDigSlash);
    EXPECT_TRUE(Plays(hero, "digSlashShadow"));
    // The shadow plays digSlash by itself here, while the hero shows digSlashShadow, so the usual
    // copying of the hero's sequence has to stand aside.
    EXPECT_EQ(shadow->m_ownSequence, 1);
    EXPECT_TRUE(shadow->m_pAnim->IsSequence("digSlash"));
}

// The slide-spark upgrade skids a spark off the floor ahead; without its bank in the data the slash goes on alone.
TEST_F(TolvinOstrelMovesTest, TheSlideSparkNeedsItsBankAndTheFloorAhead) {
    // A local owner frees the floor at the end of the test, before TearDown takes the heroes and
    // the environment.
    std::unique_ptr<qzPhysicsComponent> floor(qzPhysicsUtils::CreateBox(
        m_env->m_physicsWorld, qzVec3(3.0f, 0.25f, 0.5f), qzVec3(0.0f, -0.25f, 0.0f), nullptr, 0.0f, 0x1, true));
    // The round without the bank has to come first, since the file stays in the folder once it is
    // written.
    for (const bool bank : {false, true}) {
        SCOPED_TRACE(bank ? "the bank in the data" : "no bank");
        if (bank) m_folder->Write(fixture::kSlideSparkBank, fixture::WriteAnb(fixture::SlideSparkRecipe()));
        PredictedHero* hero = MakeHero(0);
        hero->m_upgrades |= TolvinOstrel::kUpgradeSlideSpark;
        SetGrounded(hero, true);
        // Checked first so that the bank is what differs between the two rounds, not the hero's
        // health.
        ASSERT_TRUE(hero->IsHealthFull());
        hero->LaunchSlideSpark();
        EXPECT_EQ(hero->m_spawnSlots.GetHeld() != nullptr, bank);
        // The spark is removed while the hero and the floor are still there.
        if (qzEntity* spark = hero->m_spawnSlots.GetHeld()) spark->DetachAndDelete();
    }
}

}  // namespace
}  // namespace player_test
