/*
 * Checks the hero class against fixed expected values: its attack and movement tables, relic
 * choice, armour effects, charge attack, state transitions, palettes and challenge modifiers. Most
 * tests write the save slot, session or game mode first and then build a hero, because the
 * constructor already reads them; after that they change the hero's fields directly and call one
 * method or one state-machine step. Two fixtures carry this: the first builds and owns heroes, the
 * second adds sprite banks and palettes for tests that really enter states. Save slot, session and
 * default controller light are shared between heroes, so loops over cases set them again for every
 * case.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "PlayerFixture.h"
#include "save/SessionManager.h"
#include "fixture/qzHeroBankWriter.h"
#include "fixture/qzPaletteWriter.h"
#include "media/ControllerLight.h"
#include "tables/ObjectType.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "player/SweatEmitters.h"
#include "player/TolvinOstrel.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace player_test {
namespace {

// Owns the heroes a test builds. Their constructor takes m_env, so they must be gone before the
// base fixture takes the environment down.
class TolvinOstrelTest : public PlayerTest {
protected:
    // The returned pointer is only borrowed: it stays valid until m_heroes is cleared, and
    // building further heroes does not move the earlier ones, since the vector holds pointers.
    // Save data the hero should start with has to be written before this call.
    TolvinOstrel* MakeHero(int32_t playerIndex = 0) {
        m_heroes.emplace_back(
            std::make_unique<TolvinOstrel>(m_env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), playerIndex));
        return m_heroes.back().get();
    }
    // Writes the state straight into the machine, so no enter or exit callback runs. Clearing the
    // pending flag matters as well: a request seen afterwards can only come from the call under
    // test. Use Enter where the callbacks are wanted.
    static void SetState(Player* p, int32_t state) {
        p->m_stateMachine.m_state = state;
        p->m_stateMachine.m_requestPending = 0;
    }
    void TearDown() override {
        m_heroes.clear();
        PlayerTest::TearDown();
    }
    std::vector<std::unique_ptr<TolvinOstrel>> m_heroes;
};

TEST(TolvinOstrelTables, AttackRowsAndMovementTablesHoldTheirValues) {
    // A fatal check, because the loop below indexes 19 rows and would read past a shorter table.
    ASSERT_EQ(sizeof(TolvinOstrel::kHitDescs) / sizeof(HitDesc), 19u);
    struct Expected {
        float damage, force, dx, dy;
        int32_t hitType, kind;
        float stun, rehit;
        uint32_t flags;
    };
    // Every row as the attack table lists it.
    const Expected rows[19] = {
        {1.0f, 20.0f, 1.0f, 1.0f, 0, 3, 0.1333f, 1.0f, 0},          {1.0f, 20.0f, 1.0f, 1.0f, 0, 3, 0.1333f, 1.0f, 0x800},
        {1.0f, 20.0f, 1.0f, 1.0f, 3, 5, 0.0f, 1.0f, 0},             {2.0f, 40.0f, 1.0f, 1.0f, 3, 5, 0.0f, 0.5f, 0x400},
        {1.0f, 32.0f, 0.0f, -1.0f, 4, 4, 0.0f, 0.25f, 0x2},         {1.0f, 35.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.4f, 0},
        {1.0f, 0.0f, 1.0f, 0.0f, 0, 1, 0.0167f, 0.25f, 0x300400},   {5.0f, 50.0f, 1.0f, 0.0f, 0, 0x12, 0.0f, 1.0f, 0x402},
        {1.0f, 20.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.5f, 0},             {1.0f, 40.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.5f, 0x400},
        {1.0f, 30.0f, 1.0f, 0.0f, 0, 2, 0.5f, 0.3333f, 0x402},      {0.5f, 30.0f, 1.0f, 0.5f, 6, 5, 0.1f, 0.5f, 0x400082},
        {2.0f, 40.0f, 1.0f, 0.5f, 5, 5, 0.1333f, 3.0f, 0x820c02},   {1.0f, 35.0f, 1.0f, 0.0f, 6, 1, 0.0667f, 5.0f, 0xc20482},
        {1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.0f, 0.5f, 0x1000000},     {1.0f, 32.0f, 0.0f, -1.0f, 4, 4, 0.0f, 0.25f, 0x2},
        {1.0f, 32.0f, 0.0f, -1.0f, 4, 2, 0.0f, 0.25f, 0x802},       {1.0f, 10.0f, 1.0f, 0.0f, 0, 2, 0.0f, 0.5f, 0},
        {1.0f, 40.0f, 1.0f, 1.0f, 0, 1, 0.0f, 0.5f, 0x400},
    };
    for (int row = 0; row < 19; ++row) {
        SCOPED_TRACE(row);
        const Expected& e = rows[row];
        const HitDesc& d = TolvinOstrel::kHitDescs[row];
        EXPECT_FLOAT_EQ(d.damage, e.damage);
        EXPECT_FLOAT_EQ(d.force, e.force);
        EXPECT_FLOAT_EQ(d.direction.x, e.dx);
        EXPECT_FLOAT_EQ(d.direction.y, e.dy);
        // Exactly zero in all 19 rows, so Expected has no column for it.
        EXPECT_EQ(d.direction.z, 0.0f);
        EXPECT_EQ(d.hitType, e.hitType);
        EXPECT_EQ(d.attackKind, e.kind);
        EXPECT_FLOAT_EQ(d.stunTime, e.stun);
        EXPECT_FLOAT_EQ(d.rehitTime, e.rehit);
        EXPECT_EQ(d.flags, e.flags);
    }

    // The movement tables: m_tuning[1] is the run acceleration, [2] and [3] the release and skid braking, [4]
    // the skid time, [5] the boosted cap. Armour 4 is heavier in exactly those four: slower to speed up, slower
    // to brake, twice as long a skid.
    const float normal[18] = {9.75f, 24.375f, 58.5f, 65.0f, 0.1333f, 14.0f, 29.0f, 19.0f, 0.0333f,
                              0.1667f, 0.0f, 29.0f, 0.0f, 32.0f, 16.0f, 0.1f, 0.3333f, 14.0f};
    // Only entries 1 to 4 differ from the normal table: acceleration is three quarters of 24.375,
    // skid braking half of 65.0, and the skid time doubles from 0.1333 to 0.2667.
    const float armour4[18] = {9.75f, 18.28125f, 24.375f, 32.5f, 0.2667f, 14.0f, 29.0f, 19.0f, 0.0333f,
                               0.1667f, 0.0f, 29.0f, 0.0f, 32.0f, 16.0f, 0.1f, 0.3333f, 14.0f};
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(TolvinOstrel::kNormalMovement[i], normal[i]);
        EXPECT_FLOAT_EQ(TolvinOstrel::kArmour4Movement[i], armour4[i]);
    }
    for (const float* table : {TolvinOstrel::kNormalMovement, TolvinOstrel::kArmour4Movement}) {
        // Slot 18, right after the 18 floats, holds four separate bytes and not a number. memcpy
        // takes them out as stored, so they can be compared one by one without reading them as a
        // float.
        uint8_t word[4];
        std::memcpy(word, &table[18], 4);
        EXPECT_EQ(word[0], 0x01);
        EXPECT_EQ(word[1], 0x0a);
        EXPECT_EQ(word[2], 0);
        EXPECT_EQ(word[3], 0);
    }
}

TEST_F(TolvinOstrelTest, SavedRelicStaysOnlyWhenOwnedAndBelowThirteen) {
    struct Case {
        uint32_t saved, owned;
        int32_t expected;
    };
    // A saved relic is kept if its bit is owned and it lies between 1 and 12. Otherwise the choice
    // falls back to relic 1 if bit 1 is owned, else to 0: saved 13 with bits 13 and 1 gives 1,
    // with bit 13 alone it gives 0. Since relic 3 is owned as well in every case, the zeros also
    // show that the fallback does not search for some other owned relic.
    const Case cases[] = {
        {5, (1u << 5) | 2u, 5}, {12, 1u << 12, 12}, {13, (1u << 13) | 2u, 1}, {13, 1u << 13, 0},
        {5, 2u, 1},             {5, 0u, 0},         {0, 2u, 1},
    };
    // Player 0 keeps its relic in the slot record, a second player in its co-op record; each reads and writes
    // only its own, whatever the other holds (relic 3 is owned in every case).
    for (int32_t index : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "player " << index << ", saved " << c.saved);
            const uint32_t other = 3;
            // A reference, so that the reads further down see what the constructor wrote into the
            // co-op record and not a copy from before.
            int32_t& coop = SessionManager::Get()->m_coopRecords[1].m_words[1];
            slot().uPlayerSubWeaponCurrent = index == 0 ? c.saved : other;
            coop = index == 1 ? static_cast<int32_t>(c.saved) : static_cast<int32_t>(other);
            slot().uSubWeaponCollected = c.owned | (1u << other);
            // The choice is made during construction, which is why both records and the owned bits
            // are filled in first.
            EXPECT_EQ(MakeHero(index)->m_subWeapon, c.expected);
            const uint32_t ownAfter = index == 0 ? slot().uPlayerSubWeaponCurrent : static_cast<uint32_t>(coop);
            const uint32_t otherAfter = index == 0 ? static_cast<uint32_t>(coop) : slot().uPlayerSubWeaponCurrent;
            EXPECT_EQ(otherAfter, other) << "the other player's relic is left alone";
            EXPECT_EQ(ownAfter, static_cast<uint32_t>(c.expected)) << "the choice is saved in the player's own record";
            m_heroes.clear();
        }
    }
}

TEST_F(TolvinOstrelTest, DownThrustDoesNotReenterButAnAttackAlwaysRequests) {
    TolvinOstrel* hero = MakeHero();
    SetState(hero, TolvinOstrel::kStateDownThrust);
    hero->StartDownThrust();
    EXPECT_EQ(hero->m_stateMachine.m_requestPending, 0);

    // Armour 7 turns the same call from the same state into a request for state 99, so the guard
    // against re-entry does not hold it back.
    hero->m_armour = 7;
    hero->StartDownThrust();
    EXPECT_EQ(hero->m_stateMachine.m_requestedState, 99);

    // Airborne (no body) and not on a ladder: the air dig slash, requested again while it runs.
    hero->m_armour = 0;
    SetState(hero, TolvinOstrel::kStateDigSlashAir);
    hero->StartAttack();
    EXPECT_EQ(hero->m_stateMachine.m_requestPending, 1);
    EXPECT_EQ(hero->m_stateMachine.m_requestedState, TolvinOstrel::kStateDigSlashAir);

    // A charged attack takes the release and spends the charge.
    hero->m_chargedTime = 3.0f;
    // Setting m_chargedTime by hand does not start the palette effect, so it is started here;
    // otherwise the check for -1 below could pass without the attack having stopped anything.
    hero->StartPaletteEffect(TolvinOstrel::kPaletteCharged);
    hero->StartAttack();
    EXPECT_EQ(hero->m_stateMachine.m_requestedState, TolvinOstrel::kStateChargeSlashRelease);
    EXPECT_EQ(hero->m_chargedTime, 0.0f);
    EXPECT_EQ(hero->m_paletteEffect, -1);
}

TEST_F(TolvinOstrelTest, Armour3ChargesOnTheSecondCountedPogoBounce) {
    StartSound();
    TolvinOstrel* hero = MakeHero();
    hero->m_armour = 3;
    SetState(hero, TolvinOstrel::kStateDownThrust);
    // The first bounce is counted and starts the hold-off in m_bounceChainTimer. The second call
    // comes with no time passed, so the chain stays at 1 and no charge is given.
    hero->OnAttackLanded(nullptr, kHitDamage | 0x20);
    // Within the hold-off the bounce is not counted.
    hero->OnAttackLanded(nullptr, kHitDamage | 0x20);
    EXPECT_EQ(hero->m_bounceChain, 1);
    EXPECT_EQ(hero->m_chargedTime, 0.0f);

    // Zeroing the timer stands in for waiting out the hold-off. The next bounce is the second
    // counted one: it gives 10.0 of charge and sets the chain back to 0, ready for a new pair.
    hero->m_bounceChainTimer = 0.0f;
    hero->OnAttackLanded(nullptr, kHitDamage | 0x20);
    EXPECT_EQ(hero->m_bounceChain, 0);
    EXPECT_FLOAT_EQ(hero->m_chargedTime, 10.0f);
    EXPECT_EQ(hero->m_paletteEffect, TolvinOstrel::kPaletteCharged);
    EXPECT_EQ(CountSounds(hero, 0x147), 1);

    // Recharging while still charged restarts the time silently.
    hero->m_chargedTime = 2.0f;
    // Two counted bounces are needed again, taking the chain from 0 to 1 and back to 0. The charge
    // goes from 2.0 up to 10.0 again, while the sound count stays at the one from the first
    // charge.
    for (int i = 0; i < 2; ++i) {
        hero->m_bounceChainTimer = 0.0f;
        hero->OnAttackLanded(nullptr, kHitDamage | 0x20);
    }
    EXPECT_FLOAT_EQ(hero->m_chargedTime, 10.0f);
    EXPECT_EQ(CountSounds(hero, 0x147), 1);

    // A repelled hit is no bounce.
    hero->m_bounceChainTimer = 0.0f;
    hero->OnAttackLanded(nullptr, kHitDamage | kHitRepelled);
    EXPECT_EQ(hero->m_bounceChain, 0);

    // Leaving the thrust drops a half-counted chain.
    hero->OnAttackLanded(nullptr, kHitDamage | 0x20);
    ASSERT_EQ(hero->m_bounceChain, 1);
    // OnStateExit is called directly, so the previous and current state are filled in by hand as
    // they would stand in the middle of a change from the thrust to a fall.
    hero->m_stateMachine.m_prevState = TolvinOstrel::kStateDownThrust;
    hero->m_stateMachine.m_state = Player::kStateFall;
    hero->OnStateExit();
    EXPECT_EQ(hero->m_bounceChain, 0);
}

TEST_F(TolvinOstrelTest, DamageAndHitTypeRules) {
    TolvinOstrel* hero = MakeHero();
    hero->m_armour = 2;
    // Armour 2 adds 1 to damage that is above zero and leaves the rest alone: 1 becomes 2, while 0
    // and -1 stay as they are. A harmless hit therefore does not start to hurt because of the
    // armour.
    for (float damage : {1.0f, 0.0f, -1.0f}) {
        HitInfo hit;
        hit.desc.damage = damage;
        hero->AdjustDamage(hit);
        EXPECT_FLOAT_EQ(hit.desc.damage, damage > 0.0f ? damage + 1.0f : damage);
    }

    // One hit is carried through all the steps, each adding a condition to the last. Attack kind 4
    // changes the result from plain damage to 0x21, and coming from player 1 makes it 0x41. With
    // the hurt and phase timers running the result is 0.
    HitInfo hit;
    hit.desc.attackKind = 1;
    EXPECT_EQ(hero->GetHitTypeFor(hit), kHitDamage);
    hit.desc.attackKind = 4;
    EXPECT_EQ(hero->GetHitTypeFor(hit), 0x21u);
    hit.playerIndex = 1;
    EXPECT_EQ(hero->GetHitTypeFor(hit), 0x41u);
    hero->m_hurtTimer = 0.5f;
    hero->m_phaseTimer = 0.5f;
    EXPECT_EQ(hero->GetHitTypeFor(hit), 0u);
    // Both timers are still running, yet the hit now counts as blocked. State 105 therefore has to
    // be looked at before the timers; the other order would return 0 here.
    SetState(hero, 105);
    EXPECT_EQ(hero->GetHitTypeFor(hit), kHitBlocked);
}

TEST_F(TolvinOstrelTest, ArmourSetsMagicMovementAndUpgrades) {
    slot().uPlayerUpgrades = 7;
    struct Case {
        // The columns are the values that vary between the cases. Entries 0 and 5 of m_tuning are
        // the same for every armour and are compared with constants in the loop. Worked through
        // for magic: armour 2 with one upgrade gets (1 + 3) x 10 + 50 = 90, and 23 upgrades would
        // give 260 and are cut to 255.
        uint8_t armour;
        int32_t mode;
        uint32_t magicUpgrades;
        uint8_t maxMagic;
        float accel, release, skidBrake, skidTime;
        uint8_t dash;
        uint32_t upgrades;
    };
    // (upgrades + 3) x 10, armour 2 adds 50, capped at 255; versus mode gives everyone 30.
    const Case cases[] = {
        {0, kGameStateMode_Stage, 1, 40, 24.375f, 58.5f, 65.0f, 0.1333f, 0, 7},
        {2, kGameStateMode_Stage, 1, 90, 24.375f, 58.5f, 65.0f, 0.1333f, 0, 7},
        {4, kGameStateMode_Stage, 1, 40, 18.28125f, 24.375f, 32.5f, 0.2667f, 0, 7},
        {8, kGameStateMode_Stage, 1, 40, 24.375f, 58.5f, 65.0f, 0.1333f, 1, 0},
        {7, kGameStateMode_Stage, 1, 40, 24.375f, 58.5f, 65.0f, 0.1333f, 0, 0},
        {2, 5, 1, 30, 24.375f, 58.5f, 65.0f, 0.1333f, 0, 7},
        {0, kGameStateMode_Stage, 23, 255, 24.375f, 58.5f, 65.0f, 0.1333f, 0, 7},
        // (0xffffffff + 3) x 10 wraps to 20 in 32 bits.
        {0, kGameStateMode_Stage, 0xffffffffu, 255, 24.375f, 58.5f, 65.0f, 0.1333f, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "armour " << int(c.armour) << ", upgrades " << c.magicUpgrades);
        UseMode(c.mode);
        slot().uPlayerMagicUpgrade = c.magicUpgrades;
        // The mode and the magic upgrades must be in place before this point. The armour is then
        // replaced on the finished hero, and ApplyArmour has to work out magic, movement, dash and
        // upgrades afresh from it. Armours 7 and 8 end with m_upgrades at 0 although the slot says
        // 7.
        TolvinOstrel* hero = MakeHero();
        hero->m_armour = c.armour;
        hero->ApplyArmour();
        EXPECT_EQ(hero->m_maxMagic, c.maxMagic);
        EXPECT_FLOAT_EQ(hero->m_tuning[0], 9.75f);
        EXPECT_FLOAT_EQ(hero->m_tuning[1], c.accel);
        EXPECT_FLOAT_EQ(hero->m_tuning[2], c.release);
        EXPECT_FLOAT_EQ(hero->m_tuning[3], c.skidBrake);
        EXPECT_FLOAT_EQ(hero->m_tuning[4], c.skidTime);
        EXPECT_FLOAT_EQ(hero->m_tuning[5], 14.0f);
        EXPECT_EQ(hero->m_dashEnabled, c.dash);
        EXPECT_EQ(hero->m_upgrades, c.upgrades);
        // Only armour 4 sets this flag, so it is derived from the armour and not listed as a
        // column.
        EXPECT_EQ(hero->m_hurtShort, c.armour == 4 ? 1 : 0);
        m_heroes.clear();
    }
}

TEST_F(TolvinOstrelTest, Armour4SkidsTwiceAsLongAndBrakesHalfAsHard) {
    struct Case {
        uint8_t armour;
        float skidTime, brake;
    };
    // Half the braking for twice the time takes off about the same speed in the end: 65.0 x 0.1333
    // and 32.5 x 0.2667 both come to roughly 8.67.
    const Case cases[] = {{0, 0.1333f, 65.0f}, {4, 0.2667f, 32.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.armour));
        // Here the armour comes from the save slot, so the movement table is the one the
        // constructor picked; the assertion below makes sure it was taken over.
        slot().uPlayerArmor = c.armour;
        TolvinOstrel* hero = MakeHero();
        ASSERT_EQ(hero->m_armour, c.armour);
        SetGrounded(hero, true);
        Enter(hero, Player::kStateSkid);
        // Set after entering the state, so the braking of the single update that follows can be
        // measured from a known 20.0.
        hero->m_runSpeed = 20.0f;
        hero->m_stateMachine.Update(kFrame);
        EXPECT_NEAR(hero->m_runSpeed, 20.0f - c.brake * kFrame, 1e-3f);
        // Starts at 1 for the update already made above. The limit of 120 makes a skid that does
        // not end fail the checks below instead of hanging the run.
        int frames = 1;
        while (hero->GetState() == Player::kStateSkid && frames < 120) {
            hero->m_stateMachine.Update(kFrame);
            ++frames;
        }
        // The request made in the frame the skid time is reached takes effect in the next.
        EXPECT_NEAR(frames * kFrame, c.skidTime, 2.0f * kFrame);
        EXPECT_EQ(hero->GetState(), Player::kStateIdle);
    }
}

TEST_F(TolvinOstrelTest, AlternateTuningSoftensGravityAndBounces) {
    TolvinOstrel* hero = MakeHero();
    // Four things change together and LoadBaseMovement has to restore them all: gravity goes from
    // -96 to -40, m_tuning[6] from 29 to 20, the bounce speeds are scaled by 0.55 (37.0 becomes
    // 20.35) and the reduced knockback flag is set.
    hero->ApplyMovementTuning();
    EXPECT_FLOAT_EQ(hero->m_gravity, -40.0f);
    EXPECT_FLOAT_EQ(hero->m_tuning[6], 20.0f);
    EXPECT_FLOAT_EQ(hero->m_bounceSpeeds[0], 37.0f * 0.55f);
    EXPECT_EQ(hero->m_reducedKnockback, 1);
    hero->LoadBaseMovement();
    EXPECT_FLOAT_EQ(hero->m_gravity, -96.0f);
    EXPECT_FLOAT_EQ(hero->m_tuning[6], 29.0f);
    EXPECT_FLOAT_EQ(hero->m_bounceSpeeds[0], 37.0f);
    EXPECT_EQ(hero->m_reducedKnockback, 0);
}

TEST_F(TolvinOstrelTest, ChargeStartsWhenTheHoldCrossesFourFifteenths) {
    TolvinOstrel* hero = MakeHero();
    hero->m_upgrades = 1;
    SetState(hero, TolvinOstrel::kStateChargeSlashHold);
    // m_chargeHeld is the hold time up to the last frame and m_chargeTimer the one now. The charge
    // effect starts only in the frame where the first is still below kChargeTime (about 0.2667)
    // and the second has reached it, so 0.25 followed by exactly kChargeTime is a crossing.
    hero->m_chargeHeld = 0.25f;
    hero->m_chargeTimer = TolvinOstrel::kChargeTime;
    hero->UpdateChargeHandle(kFrame);
    EXPECT_EQ(hero->m_paletteEffect, TolvinOstrel::kPaletteCharged);

    // Already past it last frame: no new start; without the upgrade: none.
    hero->m_paletteEffect = -1;
    hero->m_chargeHeld = TolvinOstrel::kChargeTime;
    hero->m_chargeTimer = 0.3f;
    hero->UpdateChargeHandle(kFrame);
    EXPECT_EQ(hero->m_paletteEffect, -1);
    // The same crossing as in the first step, with the upgrade bit as the only difference.
    hero->m_upgrades = 0;
    hero->m_chargeHeld = 0.25f;
    hero->m_chargeTimer = TolvinOstrel::kChargeTime;
    hero->UpdateChargeHandle(kFrame);
    EXPECT_EQ(hero->m_paletteEffect, -1);

    // A running charge counts down and its palette effect stops at zero.
    hero->m_chargedTime = 0.01f;
    hero->StartPaletteEffect(TolvinOstrel::kPaletteCharged);
    hero->UpdateChargeHandle(kFrame);
    EXPECT_EQ(hero->m_chargedTime, 0.0f);
    EXPECT_EQ(hero->m_paletteEffect, -1);
}

// The hero's own sequences on top of the base bank, and a second bank to tell a reload apart.
class TolvinOstrelStateTest : public TolvinOstrelTest {
protected:
    void SetUp() override {
        TolvinOstrelTest::SetUp();
        fixture::AnbRecipe bank = HeroBank();
        // Every one of these gets a single frame of 0.05 with no properties, hence no attack box.
        // Tests that need a box write their own bank.
        for (const char* name : {"digSlash", "chargeSlashIdle", "chargeSlashRelease", "chargeSlashFall", "downThrust",
                                 "ladderSlash", "bigPunch", "bigBoot", "ramHorns"}) {
            bank.sequences.push_back({name, {{0, 0.05f, {}}}, {}});
        }
        m_folder->Write("player/TolvinOstrel.anb", fixture::WriteAnb(bank));
        // Has only the base sequences, without the hero's own. Tests tell the two banks apart by
        // path through IsAnb.
        fixture::AnbRecipe other = HeroBank();
        m_folder->Write("player/TolvinOstrelOther.anb", fixture::WriteAnb(other));
        ASSERT_TRUE(fixture::WritePalettes(m_root));
        m_palettes = std::make_unique<PaletteManager>();
        // The default light is global and applying an armour changes it, so the value found here
        // is put back in TearDown.
        m_savedLight = ControllerLight::GetDefault();
    }
    // The order matters: sprites point at palettes handed out by the manager, so heroes and then
    // the environment with its remaining entities go before the palettes. The base fixture clears
    // m_heroes once more, which then does nothing.
    void TearDown() override {
        m_heroes.clear();
        DeleteEnv();
        m_palettes.reset();
        ControllerLight::SetDefault(m_savedLight);
        TolvinOstrelTest::TearDown();
    }
    std::unique_ptr<PaletteManager> m_palettes;
    uint32_t m_savedLight = 0;
    // One state-machine step: the hero's state callbacks without the input and physics of a full update.
    static void Step(TolvinOstrel* hero, float dt = kFrame) { hero->m_stateMachine.Update(dt); }
    // Runs the current sequence to its end.
    static void FinishSequence(TolvinOstrel* hero) { hero->GetAnim()->Update(1.0f); }
};

TEST_F(TolvinOstrelStateTest, HeroStatesRouteToTheirFamiliesAndTheRestToTheBase) {
    for (int32_t s = 78; s <= 92; ++s) {
        EXPECT_EQ(TolvinOstrel::GetStateHandlers(s).enter, &TolvinOstrel::EnterRelicRow) << s;
        EXPECT_EQ(TolvinOstrel::GetStateHandlers(s).exit, &TolvinOstrel::ExitRelicRow) << s;
    }
    for (int32_t s = 93; s <= 120; ++s) {
        EXPECT_EQ(TolvinOstrel::GetStateHandlers(s).update, &TolvinOstrel::UpdateMoveRow) << s;
        EXPECT_EQ(TolvinOstrel::GetStateHandlers(s).exit, &TolvinOstrel::ExitMoveRow) << s;
    }
    // A null enter handler marks a state the hero leaves to the base class. 121 and -1 are
    // included because they lie just past the last move state and below zero, where the lookup
    // must still give an answer.
    for (int32_t s : {2, 5, 8, 29, 71, 121, -1}) EXPECT_EQ(TolvinOstrel::GetStateHandlers(s).enter, nullptr) << s;
}

TEST_F(TolvinOstrelStateTest, LeavingAStateOfAnotherBankReloadsTheNormalBank) {
    // Armour 8 wears palette 202; loading a bank gives the sprite the bank's palette instead.
    slot().uPlayerArmor = 8;
    TolvinOstrel* hero = MakeHero();
    qzTexture* armour8 = PaletteManager::Get()->GetPalette(202, true);
    ASSERT_NE(armour8, nullptr);
    Enter(hero, TolvinOstrel::kStateIdle);
    EXPECT_EQ(hero->GetAnim()->m_sprite.m_palette, armour8);
    // Each pass starts from the other bank, so a reload in an earlier pass cannot satisfy the
    // check. SetState places the hero in the old state without callbacks, and Enter then performs
    // the real change to idle, which runs that state's exit. States 72 to 92, 100, 102, 103 and
    // 109 to 112 must leave the foreign bank in place.
    for (int32_t left = 72; left <= 120; ++left) {
        SCOPED_TRACE(left);
        const bool reloads = (left >= 93 && left <= 99) || left == 101 || (left >= 104 && left <= 108) || left >= 113;
        hero->GetAnim()->SetAnb("player/TolvinOstrelOther.anb");
        ASSERT_NE(hero->GetAnim()->m_sprite.m_palette, armour8);
        SetState(hero, left);
        Enter(hero, TolvinOstrel::kStateIdle);
        EXPECT_EQ(hero->GetAnim()->IsAnb("player/TolvinOstrel.anb"), reloads);
        if (reloads) {
            EXPECT_EQ(hero->GetAnim()->m_sprite.m_palette, armour8) << "the armour's colours come back with the bank";
        }
        // Leaving the phase state grants the phase, whose palettes would hide the armour's.
        hero->m_phaseTimer = hero->m_hurtTimer = 0.0f;
    }
    // Ending the idle-down pose of armour 8 does the same.
    hero->GetAnim()->SetAnb("player/TolvinOstrelOther.anb");
    hero->EndIdleDown();
    EXPECT_TRUE(hero->GetAnim()->IsAnb("player/TolvinOstrel.anb"));
    EXPECT_EQ(hero->GetAnim()->m_sprite.m_palette, armour8);
}

TEST_F(TolvinOstrelStateTest, TheControllerLightTakesTheArmourColour) {
    TolvinOstrel* hero = MakeHero();
    // The expected light is entry 0 of the armour's palette after the light's own colour filter.
    // It must differ from the marker colour below, or the checks would pass even if nothing had
    // been set.
    const uint32_t armour8 = ControllerLight::FilterColour(PaletteManager::Get()->GetColourAt(202, 0));
    const uint32_t unset = 0xff010203u;
    ASSERT_NE(armour8, unset);
    // A stage that lights the controllers in its own colour keeps them so; this one has none.
    m_env->m_bStageColourSet = false;
    ControllerLight::SetDefault(unset);
    hero->m_armour = 8;
    hero->ApplyArmour();
    EXPECT_EQ(ControllerLight::GetDefault(), armour8) << "player 0 sets the default light";

    // A bank reload that brings the armour palette back lights the controller again.
    ControllerLight::SetDefault(unset);
    hero->GetAnim()->SetAnb("player/TolvinOstrelOther.anb");
    hero->RefreshPalette();
    EXPECT_EQ(ControllerLight::GetDefault(), armour8);
}

TEST_F(TolvinOstrelStateTest, ACaughtPartnerRidesWithNoMotionOfItsOwn) {
    TolvinOstrel* hero = MakeHero();
    // The hero is given no pointer to the partner, so UpdateCarryAnimation has to reach it through
    // the world they share. That makes the object type, the body and the link to the root entity
    // part of the setup.
    qzEntity* partner = new qzEntity(m_env, nullptr);
    partner->m_objectType = OBJECTTYPE_SHIELD_OSTREL_GIGA;
    qzAnimComponent* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough2));
    anim->SetAnb("player/TolvinOstrel.anb");
    anim->Play("idle", -1, 1.0f, false);
    partner->AddComponent(anim, true);
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(anim, partner, "world_collision", qzVec3(4.0f, 0.0f, 0.0f),
                                                                  m_env->m_physicsWorld, nullptr, 1.0f, 0);
    partner->AttachPhysics(body);
    qzEntity::AddChild(m_env->GetRootEntity(), partner);
    // Motion is held in three places: the character's velocity, the velocity of the underlying
    // physics component and the extra velocity. Each starts non-zero, so the zeros below can only
    // come from the hero. The qualified call goes directly to the base class version, not the one
    // of the character class.
    body->SetVelocity(3.0f, 4.0f, 0.0f);
    body->qzPhysicsComponent::SetVelocity(qzVec3(3.0f, 4.0f, 0.0f));
    body->SetExtraVelocity(1.0f, 2.0f, 0.0f);

    hero->m_carryMode = 1;
    hero->m_partnerCaught = 1;
    SetGrounded(hero, false);
    hero->UpdateCarryAnimation();
    EXPECT_EQ(body->GetVelocity(), qzVec3());
    EXPECT_EQ(body->GetLinearVelocity(), qzVec3());
    EXPECT_EQ(body->m_extraVelocity, qzVec3());
}

TEST_F(TolvinOstrelStateTest, TheHerosOwnStatesStopTheSweat) {
    TolvinOstrel* hero = MakeHero();
    Enter(hero, TolvinOstrel::kStateIdle);
    // Idle is the counterexample: with the flag on, a step there starts the emitters. Without it
    // the later checks could pass simply because the sweat never ran.
    hero->m_sweatOn = 1;
    Step(hero);
    ASSERT_TRUE(SweatEmitters::IsRunning(hero->m_pSweat[0]));
    Enter(hero, TolvinOstrel::kStateDigSlash);
    // Set again after entering the dig slash, so that the step itself has to clear the flag and
    // stop both emitters.
    hero->m_sweatOn = 1;
    Step(hero);
    EXPECT_EQ(hero->m_sweatOn, 0);
    EXPECT_FALSE(SweatEmitters::IsRunning(hero->m_pSweat[0]));
    EXPECT_FALSE(SweatEmitters::IsRunning(hero->m_pSweat[1]));
}

TEST_F(TolvinOstrelStateTest, ChargeReleaseStrikesFromExactlyFourFifteenths) {
    struct Case {
        float held;
        bool grounded;
        int32_t expected;
    };
    // The largest float below the limit, so the cases lie directly on both sides of it. Exactly
    // kChargeTime strikes on the ground and in the air; one float less goes to idle on the ground
    // or to a fall in the air.
    const float below = std::nextafter(TolvinOstrel::kChargeTime, 0.0f);
    const Case cases[] = {
        {TolvinOstrel::kChargeTime, true, TolvinOstrel::kStateChargeSlashRelease},
        {TolvinOstrel::kChargeTime, false, TolvinOstrel::kStateChargeSlashRelease},
        {below, true, TolvinOstrel::kStateIdle},
        {below, false, TolvinOstrel::kStateFall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << (c.grounded ? " ground" : " air"));
        TolvinOstrel* hero = MakeHero();
        SetGrounded(hero, c.grounded);
        // The button has to count as held while the state is entered; letting go is what ends the
        // hold, and that is done further down.
        hero->m_forcedInput[Player::kForcedButtonBHeld] = 1;
        Enter(hero, TolvinOstrel::kStateChargeSlashHold);
        ASSERT_EQ(hero->GetState(), TolvinOstrel::kStateChargeSlashHold);
        // The button came up this frame after being held this long.
        hero->m_forcedInput[Player::kForcedButtonBHeld] = 0;
        // The release is judged by the time held up to the last frame, so the current timer may
        // already be back at 0.
        hero->m_chargeHeld = c.held;
        hero->m_chargeTimer = 0.0f;
        Step(hero);
        EXPECT_EQ(hero->GetState(), c.expected);
    }
}

TEST_F(TolvinOstrelStateTest, AnAirDigSlashLandingWithTheButtonHeldChargesOnlyWithTheUpgrade) {
    // Only bit 0 grants the charge. 6 is binary 110 and has other upgrades but not this one, so it
    // must end in idle just as 0 does.
    for (uint32_t upgrades : {0u, 1u, 6u}) {
        SCOPED_TRACE(upgrades);
        TolvinOstrel* hero = MakeHero();
        hero->m_upgrades = upgrades;
        SetGrounded(hero, false);
        hero->m_forcedInput[Player::kForcedButtonBHeld] = 1;
        Enter(hero, TolvinOstrel::kStateDigSlashAir);
        ASSERT_EQ(hero->GetState(), TolvinOstrel::kStateDigSlashAir);
        Step(hero);
        EXPECT_EQ(hero->GetState(), TolvinOstrel::kStateDigSlashAir) << "the slash runs on in the air";
        // The sequence is ended before the landing, so the next step finds both the slash finished
        // and the hero on the ground, and must choose between charging and idle.
        FinishSequence(hero);
        SetGrounded(hero, true);
        Step(hero);
        const int32_t expected = (upgrades & 1u) ? int32_t{TolvinOstrel::kStateChargeSlashHold} : int32_t{Player::kStateIdle};
        EXPECT_EQ(hero->GetState(), expected);
    }
}

// The strong dig-slash row is what breaks a platter (attack kind 3); it must be the attack while the first frame
// with an attack box shows, whether the bank opens with a wind-up (the demo bank) or strikes at once.
TEST_F(TolvinOstrelStateTest, TheSlashStrikesStrongOnItsFirstFrameWithAnAttackBox) {
    const fixture::AnbProperty box{"attack_collision", fixture::kAnbProperty_Rect, {20.0f, 16.0f, 12.0f, 10.0f, 0.0f}};
    fixture::AnbRecipe opensWithBox = HeroBank();
    opensWithBox.sequences.push_back({"digSlash", {{0, 0.1f, {box}}, {0, 0.1f, {box}}, {0, 0.1f, {box}}}, {}});
    struct Case {
        const char* bank;
        fixture::AnbRecipe recipe;
        std::vector<int32_t> kinds;  // the attack kind on each frame of the swing
    };
    // Row 0 of the attack table has kind 3 and row 2 has kind 5, so the attack kind alone tells
    // which row is active.
    const int32_t strong = TolvinOstrel::kHitDescs[0].attackKind, weak = TolvinOstrel::kHitDescs[2].attackKind;
    ASSERT_NE(strong, weak);
    // The strong row lasts up to and including the first frame with a box, then the weak one takes
    // over. With a box from frame 0 that gives strong, weak, weak; the wind-up of the demo bank
    // moves the change one frame later.
    const Case cases[] = {
        {"player/demoHero.anb", fixture::HeroBankRecipe(), {strong, strong, weak}},
        {"player/boxFirst.anb", opensWithBox, {strong, weak, weak}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bank);
        m_folder->Write(c.bank, fixture::WriteAnb(c.recipe));
        TolvinOstrel* hero = MakeHero();
        hero->GetAnim()->SetAnb(c.bank);
        SetGrounded(hero, true);
        Enter(hero, TolvinOstrel::kStateDigSlash);
        ASSERT_TRUE(hero->GetAnim()->IsSequence("digSlash"));
        for (size_t frame = 0; frame < c.kinds.size(); ++frame) {
            // Jumps to the frame directly, so each frame is checked once whatever its duration.
            hero->GetAnim()->SetFrame(uint32_t(frame));
            Step(hero);
            ASSERT_EQ(hero->GetState(), TolvinOstrel::kStateDigSlash);
            EXPECT_EQ(hero->m_combat.GetAttackHitInfo().desc.attackKind, c.kinds[frame]) << "frame " << frame;
        }
    }
}

TEST_F(TolvinOstrelStateTest, OnlyTheEndlessPogoCodeKeepsTheThrustGoingOnTheGround) {
    for (bool code : {false, true}) {
        SCOPED_TRACE(code);
        SessionManager::Get()->SetNameCode(171, code);
        TolvinOstrel* hero = MakeHero();
        SetGrounded(hero, false);
        Enter(hero, TolvinOstrel::kStateDownThrust);
        // A half-counted chain serves as a marker: leaving the thrust clears it. Finding 0
        // afterwards, with the state still the thrust, proves that the state was really left and
        // entered again and did not just carry on.
        hero->m_bounceChain = 1;
        SetGrounded(hero, true);
        // The hero comes down at -5, so an upward speed equal to m_bounceSpeeds[0] must have been
        // set by the new bounce.
        hero->SetVelocity(qzVec3(0.0f, -5.0f, 0.0f));
        Step(hero);
        if (code) {
            EXPECT_EQ(hero->GetState(), TolvinOstrel::kStateDownThrust);
            EXPECT_FLOAT_EQ(hero->GetVelocity().y, hero->m_bounceSpeeds[0]);
            EXPECT_EQ(hero->m_bounceChain, 0) << "the thrust was left and entered again";
        } else {
            EXPECT_NE(hero->GetState(), TolvinOstrel::kStateDownThrust);
        }
    }
}

TEST_F(TolvinOstrelStateTest, BigPunchRamHornsAndBootRepelEveryHit) {
    TolvinOstrel* hero = MakeHero();
    HitInfo hit;
    hit.desc.attackKind = 4;
    hit.playerIndex = -1;
    struct Case {
        int32_t state;
        const char* sequence;
        uint32_t expected;
    };
    // State and sequence have to match together. State 93 while playing idle, or the punch
    // sequence in state 72, gives the ordinary 0x21 for attack kind 4.
    const Case cases[] = {
        {93, "bigPunch", kHitRepelled}, {93, "bigBoot", kHitRepelled}, {95, "ramHorns", kHitRepelled},
        {93, "idle", 0x21u},            {72, "bigPunch", 0x21u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.sequence);
        SetState(hero, c.state);
        hero->PlayAnim(c.sequence, -1, 1.0f, true);
        EXPECT_EQ(hero->GetHitTypeFor(hit), c.expected);
    }
}

TEST_F(TolvinOstrelStateTest, TheAlchemistsDreamPutsTheHeroByTheCampfireWithoutTheSpareAnim) {
    // The contents are the same as the base bank, so only the path shows which one the hero
    // loaded.
    m_folder->Write("player/TolvinOstrelCampfire.anb", fixture::WriteAnb(HeroBank()));
    TolvinOstrel* normal = MakeHero();
    EXPECT_TRUE(normal->GetAnim()->IsAnb("player/TolvinOstrel.anb"));
    ASSERT_EQ(normal->m_extraAnimCount, 1);
    EXPECT_TRUE(normal->m_extraAnims[0]->IsAnb("player/TolvinOstrel.anb"));

    // The bank is chosen during construction, so the game state and the player type are set before
    // each hero is built. Type 0 comes first to show that the dream state alone is not enough.
    qzWorldManager::s_currentState = GAMESTATE_DREAM_SEQUENCE;
    slot().uPlayerType = 0;
    EXPECT_TRUE(MakeHero()->GetAnim()->IsAnb("player/TolvinOstrel.anb")) << "only the alchemist dreams";
    slot().uPlayerType = 1;
    TolvinOstrel* dreaming = MakeHero();
    EXPECT_TRUE(dreaming->GetAnim()->IsAnb("player/TolvinOstrelCampfire.anb"));
    EXPECT_EQ(dreaming->m_extraAnimCount, 0);
}

TEST_F(TolvinOstrelTest, ChallengeModifiersTuneTheHeroOnlyWhileAChallengeRuns) {
    struct Case {
        std::vector<int32_t> modifiers;
        bool running;
        float animSpeed, bigBounce, ladderSpeed, runSpeed;
        uint8_t dash;
    };
    const float ladder = 6.0f;
    // Paired modifiers build on each other. 103 doubles the animation speed and 104 on top of it
    // makes it 3.0; 95 raises the bounce from 37.0 to 49.21, which is x 1.33, and 96 multiplies
    // whatever is there by 1.66. The second row switches on one or more from every group while no
    // challenge runs, and must give the plain values.
    const Case cases[] = {
        {{}, true, 1.0f, 37.0f, ladder, 9.75f, 0},
        {{103, 104, 95, 99, 97, 139}, false, 1.0f, 37.0f, ladder, 9.75f, 0},
        {{103}, true, 2.0f, 37.0f, ladder, 9.75f, 0},
        {{103, 104}, true, 3.0f, 37.0f, ladder, 9.75f, 0},
        {{95}, true, 1.0f, 49.21f, ladder, 9.75f, 0},
        {{95, 96}, true, 1.0f, 49.21f * 1.66f, ladder, 9.75f, 0},
        {{96}, true, 1.0f, 37.0f * 1.66f, ladder, 9.75f, 0},
        {{99, 100}, true, 1.0f, 37.0f, ladder * 8.0f, 9.75f, 0},
        {{97, 98}, true, 1.0f, 37.0f, ladder, 9.75f * 4.5f, 0},
        {{139}, true, 1.0f, 37.0f, ladder, 9.75f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modifiers.size() << " modifiers, running " << c.running);
        SessionManager* session = SessionManager::Get();
        // The session outlives each hero, so the codes of the previous case are wiped before those
        // of this one are set. The hero is built last because it takes the modifiers up in its
        // constructor.
        memset(session->m_nameCodes, 0, sizeof(session->m_nameCodes));
        session->m_nameCodesActive = c.running;
        for (int32_t m : c.modifiers) session->SetNameCode(uint32_t(m), true);
        TolvinOstrel* hero = MakeHero();
        EXPECT_FLOAT_EQ(hero->m_animSpeed, c.animSpeed);
        EXPECT_FLOAT_EQ(hero->m_bounceSpeeds[0], c.bigBounce);
        EXPECT_FLOAT_EQ(hero->m_ladderSpeed, c.ladderSpeed);
        EXPECT_FLOAT_EQ(hero->m_tuning[0], c.runSpeed);
        EXPECT_EQ(hero->m_dashEnabled, c.dash);
    }
    // Leaves the shared session without codes and with the active flag on for the tests that run
    // afterwards.
    memset(SessionManager::Get()->m_nameCodes, 0, sizeof(SessionManager::Get()->m_nameCodes));
    SessionManager::Get()->m_nameCodesActive = 1;
}

TEST_F(TolvinOstrelTest, APhaseThatRunsOutUnderTheHurtTimerEndsWithIt) {
    StartSound();
    TolvinOstrel* hero = MakeHero();
    hero->m_phaseTimer = 0.01f;
    hero->m_hurtTimer = 0.5f;
    // The phase timer runs out in this step, but the hurt timer still holds, so the end is put off
    // and no sound plays.
    hero->UpdatePhase(kFrame);
    EXPECT_EQ(hero->m_phaseTimer, 0.0f);
    EXPECT_EQ(CountSounds(hero, 0x13e), 0) << "still hurt: the phase goes on";
    hero->m_hurtTimer = 0.0f;
    // With the hurt timer gone the postponed end takes place. m_phaseEnded is back at 0
    // afterwards, so nothing stays pending and the third update adds no second sound.
    hero->UpdatePhase(kFrame);
    EXPECT_EQ(CountSounds(hero, 0x13e), 1);
    EXPECT_EQ(hero->m_phaseEnded, 0);
    hero->UpdatePhase(kFrame);
    EXPECT_EQ(CountSounds(hero, 0x13e), 1) << "once";
}

}  // namespace
}  // namespace player_test
