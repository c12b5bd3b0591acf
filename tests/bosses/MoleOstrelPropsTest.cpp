/*
 * Checks the projectiles and props around the mole boss: a lava column, flaming rocks, slide
 * sparks and dig piles. Each test adds entities to a freshly loaded arena, feeds them a hand-built
 * hit through GetHitResponse or OnKilled, advances a few frames with Step, then reads state,
 * velocity, attack mask and live counts. Timings assume 60 steps per second. Several results
 * depend on whether a live boss is already in the arena, so the order in which boss and props are
 * added is part of the setup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/LavaShot.h"
#include "bosses/MoleDigPile.h"
#include "bosses/MoleFlamingRock.h"
#include "bosses/MoleOstrelBoss.h"
#include "combat/CombatShape.h"
#include "combat/HitSpark.h"
#include "fixture/qzMoleOstrelBanks.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzOrientedBox.h"

namespace mole_ostrel_props_test {

// The GetHitResponse value for a hit that takes effect; the refused hits below are expected to
// answer 0.
constexpr uint32_t kAccepted = 1;

class MoleOstrelPropsTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        // The banks are written before any test body runs, so entities built there find their
        // animation data; a test that wants a different bank must overwrite it before constructing
        // the entity.
        for (const auto& bank : fixture::MoleOstrelBanks()) WriteBank(bank.first, bank.second);
        LoadPalettes();
        Arena();
    }
    // Also called in the middle of tests to start over, so that live counts are not mixed up with
    // entities from an earlier case.
    void Arena() {
        LoadKitArena({}, {enemy_fixture::Solid(-30.0f, -4.0f, 30.0f, 0.0f)}, {enemy_fixture::Solid(-20.0f, 0.0f, 20.0f, 24.0f)},
                     qzVec3(0.0f, 12.0f, 0.0f));
    }
    // Supplies the environment as the first constructor argument and hangs the entity under the
    // root, so that Step reaches it. The returned pointer is only good while the entity lives;
    // after a long Step, look it up through Live instead.
    template <typename T, typename... Args>
    T* Add(Args&&... args) {
        T* made = new T(m_env.get(), std::forward<Args>(args)...);
        qzEntity::AddChild(m_env->GetRootEntity(), made);
        return made;
    }
    MoleOstrelBoss* Boss() { return Add<MoleOstrelBoss>(nullptr, qzVec3(0.0f, 0.05f, 0.0f)); }
    // By default the hit pushes towards +X. The player index is not set here, so tests that check
    // who gets credit assign it themselves.
    static HitInfo Hit(int32_t kind, float directionX = 1.0f, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        hit.desc.flags = flags;
        return hit;
    }
    template <typename T>
    size_t Count() const {
        return Live<T>().size();
    }
};

// ---- The lava column ----

TEST_F(MoleOstrelPropsTest, TheColumnStacksItsMiddlesAndStrikesFromItsBaseTo20AboveOnlyWhileOn) {
    // A middleCount of 0 selects the default height, 9 middles for a long column and 8 for a short
    // one; a nonzero count is used as given.
    const struct {
        bool longColumn;
        int32_t middleCount, middles;
    } rows[] = {{true, 0, 9}, {false, 0, 8}, {true, 1, 1}, {false, 3, 3}};
    for (const auto& row : rows) {
        LavaShot* column = Add<LavaShot>(row.longColumn, row.middleCount);
        EXPECT_EQ(column->m_middleCount, row.middles) << row.longColumn << " " << row.middleCount;
        // Each middle adds 1.6 and the top sits 0.08 lower, so 9 middles put it at 14.4 - 0.08 =
        // 14.32.
        EXPECT_NEAR(column->m_pTop->m_localOffset.y, 1.6f * float(row.middles) - 0.08f, 1e-4f);
        EXPECT_FALSE(column->m_pTop->m_visible);
    }

    LavaShot* column = Add<LavaShot>(true, 0);
    column->SetPosition(qzVec3(4.0f, 2.0f, 0.0f));
    ASSERT_NE(column->m_pHitBox, nullptr);
    EXPECT_EQ(column->m_combat.m_pAttackShape->m_boxes[0], static_cast<qzBox*>(column->m_pHitBox));
    // With the base at y 2 the reach ends at 22, so 21.5 is struck and 22.5 is not. The last row
    // sits mid-column at y 12, so only the column being off can make it miss.
    const struct {
        bool on;
        float y;
        bool struck;
    } touches[] = {{true, 2.5f, true}, {true, 21.5f, true}, {true, 22.5f, false}, {true, 1.0f, false}, {false, 12.0f, false}};
    for (const auto& touch : touches) {
        column->SetActive(touch.on);
        Step(2);
        qzBox target;
        target.Set(qzVec3(4.0f, touch.y, 0.0f), 0.4f, 0.4f, 1.0f);
        const bool hits = column->m_combat.GetAttackMask() == 1u && CollisionPrimitive::Overlaps(column->m_pHitBox, &target);
        EXPECT_EQ(hits, touch.struck) << "on " << touch.on << " at y " << touch.y;
        EXPECT_EQ(column->m_pBottom->m_visible != 0, touch.on);
    }
    // The last row already left the column off, so both calls repeat that state and must leave the
    // mask at 0.
    column->SetActive(false);
    column->SetActive(false);
    EXPECT_EQ(column->m_combat.GetAttackMask(), 0u);
}

TEST_F(MoleOstrelPropsTest, AColumnBankWithoutMiddlePiecesBuildsNoMiddles) {
    // Replaces the bank before the column is built. The long column would otherwise get 9 middles;
    // with no middle art it gets none, its top drops to -0.08, and it must still be able to
    // strike.
    WriteBank(fixture::kMoleLavaShotBank, fixture::StillsBank({"bottom", "top"}));
    LavaShot* column = Add<LavaShot>(true, 0);
    EXPECT_EQ(column->m_middleCount, 0);
    EXPECT_NEAR(column->m_pTop->m_localOffset.y, -0.08f, 1e-4f);
    column->SetActive(true);
    Step(1);
    EXPECT_EQ(column->m_combat.GetAttackMask(), 1u);
}

// ---- The flaming rocks and the slide spark ----

TEST_F(MoleOstrelPropsTest, ALateStrikeTurnsARockAndOnlyAReturnableOneComesBackHarmful) {
    // Three frames are 0.05 s, too early to turn a rock, while 20 are about 0.33 s. The sign of
    // the hit's direction sets the new horizontal direction: kind 5 keeps the speed of 10, kind 26
    // gives 13. Mask 1 is the untouched rock, 2 a returned one, and 0 a turned rock that no longer
    // harms.
    const struct {
        const char* what;
        bool returnable;
        int framesFlown;
        int32_t kind;
        float directionX;
        bool turned;
        float vx;
        uint32_t mask;
    } rows[] = {
        {"strike before 0.1 s", false, 3, 5, -1.0f, false, 10.0f, 1u},
        {"sword", false, 20, 2, -1.0f, false, 10.0f, 1u},
        {"returnable, kind 5", true, 20, 5, -1.0f, true, -10.0f, 2u},
        {"not returnable, kind 26", false, 20, 26, -1.0f, true, -13.0f, 0u},
        {"struck along its flight", false, 20, 5, 1.0f, true, 10.0f, 0u},
    };
    for (const auto& row : rows) {
        Arena();
        MoleFlamingRock* rock = Add<MoleFlamingRock>(qzVec3(0.0f, 4.0f, 0.0f), qzVec3(10.0f, 30.0f, 0.0f), row.returnable);
        Step(row.framesFlown);
        // Read before the strike, because a turned rock has its vertical velocity reversed and the
        // following Step then adds one frame of gravity.
        const float vy = rock->m_velocity.y;
        HitInfo hit = Hit(row.kind, row.directionX);
        hit.playerIndex = 1;
        rock->OnKilled(hit);
        Step(1);
        EXPECT_EQ(rock->GetState() == MoleFlamingRock::kStateStruck, row.turned) << row.what;
        EXPECT_NEAR(rock->m_velocity.x, row.vx, 1e-3f) << row.what;
        if (row.turned) {
            EXPECT_NEAR(rock->m_velocity.y, -vy + MoleFlamingRock::kGravity / 60.0f, 0.05f) << row.what;
            EXPECT_EQ(Count<HitSpark>(), 1u) << row.what;
            // Only a returnable rock takes over the striker's player index; the other turned rocks
            // carry -1.
            EXPECT_EQ(rock->m_combat.GetAttackPlayerIndex(), row.returnable ? 1 : -1) << row.what;
        }
        EXPECT_EQ(rock->m_combat.GetAttackMask(), row.mask) << row.what;
        EXPECT_EQ(rock->m_objectType, uint32_t(MoleOstrelBoss::kRockType));
    }
}

TEST_F(MoleOstrelPropsTest, AReturnableRocksFlameRunsTwiceAsFastInFlightAndStruckBack) {
    MoleFlamingRock* plain = Add<MoleFlamingRock>(qzVec3(0.0f, 4.0f, 0.0f), qzVec3(1.0f, 1.0f, 0.0f), false);
    MoleFlamingRock* returnable = Add<MoleFlamingRock>(qzVec3(0.0f, 4.0f, 0.0f), qzVec3(1.0f, 1.0f, 0.0f), true);
    Step(20);
    const float plainFlight = plain->m_pAnim->GetSequenceTime();
    ASSERT_GT(plainFlight, 0.0f);
    EXPECT_NEAR(returnable->m_pAnim->GetSequenceTime(), 2.0f * plainFlight, 1e-3f);
    HitInfo hit = Hit(5, -1.0f);
    returnable->OnKilled(hit);
    Step(1);
    ASSERT_EQ(returnable->GetState(), MoleFlamingRock::kStateStruck);
    // Measured as a difference from this point, so it does not matter whether the strike restarted
    // the animation. Ten frames at double speed advance it by 2 * 10 / 60, about 0.33 s.
    const float struck = returnable->m_pAnim->GetSequenceTime();
    Step(10);
    EXPECT_NEAR(returnable->m_pAnim->GetSequenceTime() - struck, 2.0f * 10.0f / 60.0f, 1e-3f);
}

TEST_F(MoleOstrelPropsTest, RockPalettesFollowTheLiveBossOrFallBackTo42) {
    ASSERT_NE(Palette(42), nullptr);
    // The two palettes must differ, or the comparisons below could not tell the fallback from the
    // goo colours.
    ASSERT_NE(Palette(42), Palette(461));
    auto* pile = Add<PileFlamingRock>(qzVec3(0.0f, 4.0f, 0.0f), qzVec3(13.0f, 0.0f, 0.0f));
    EXPECT_EQ(pile->m_pAnim->m_sprite.m_palette, Palette(42));
    auto* returnable = Add<MoleFlamingRock>(qzVec3(0.0f, 4.0f, 0.0f), qzVec3(1.0f, 1.0f, 0.0f), true);
    EXPECT_EQ(returnable->m_pAnim->m_sprite.m_palette, Palette(9));
    MoleOstrelBoss* boss = Boss();
    // Goo mode is set before the next rocks are added, since their palettes are checked without a
    // Step in between.
    boss->SetGooMode(true);
    auto* gooPile = Add<PileFlamingRock>(qzVec3(0.0f, 4.0f, 0.0f), qzVec3(13.0f, 0.0f, 0.0f));
    auto* gooRock = Add<MoleFlamingRock>(qzVec3(0.0f, 4.0f, 0.0f), qzVec3(1.0f, 1.0f, 0.0f), false);
    EXPECT_EQ(gooPile->m_pAnim->m_sprite.m_palette, Palette(461));
    EXPECT_EQ(gooRock->m_pAnim->m_sprite.m_palette, Palette(461));
}

TEST_F(MoleOstrelPropsTest, AStruckSparkKeepsFallingAndIsNoLongerRemovedBelowTheView) {
    MoleSlideSpark* left = Add<MoleSlideSpark>(qzVec3(0.0f, 2.0f, 0.0f), qzVec3(-15.0f, 20.0f, 0.0f));
    MoleSlideSpark* struck = Add<MoleSlideSpark>(qzVec3(0.0f, 2.0f, 0.0f), qzVec3(15.0f, 0.0f, 0.0f));
    Step(10);
    // This hit points to +X, the way the spark is already flying, yet the spark must still turn
    // back, unlike a flaming rock struck along its flight.
    HitInfo hit = Hit(5);
    hit.playerIndex = 0;
    struck->OnKilled(hit);
    Step(1);
    ASSERT_EQ(struck->GetState(), MoleSlideSpark::kStateStruck);
    EXPECT_LT(struck->m_velocity.x, 0.0f);
    EXPECT_EQ(struck->m_combat.GetAttackMask(), 2u);
    EXPECT_EQ(struck->m_combat.GetAttackPlayerIndex(), 0);
    EXPECT_NE(struck->m_combat.GetAttackHitInfo().desc.flags & MoleProjectile::kStruckFlag, 0u);
    // Two seconds is long enough for both sparks to drop past the removal height; only the struck
    // one may survive that.
    Step(120);
    EXPECT_LT(struck->GetPosition().y, -3.0f) << "gravity still pulls it down";
    EXPECT_FALSE(struck->IsDead());
    // The unstruck spark may already be deleted, so its pointer is only compared with the live
    // list and never dereferenced.
    const std::vector<MoleSlideSpark*> sparks = Live<MoleSlideSpark>();
    EXPECT_TRUE(std::find(sparks.begin(), sparks.end(), left) == sparks.end()) << "an unstruck spark goes 3 below the view";
}

TEST_F(MoleOstrelPropsTest, APileRockStruckWithKind5VanishesWithASpark) {
    PileFlamingRock* rock = Add<PileFlamingRock>(qzVec3(0.0f, 4.0f, 0.0f), qzVec3(0.0f, 13.0f, 0.0f));
    Step(10);
    const qzVec3 at = rock->GetPosition();
    // Ten frames at 13 per second cover about 2.17, so the rock should be near y 6.17; gravity
    // would pull it below that.
    EXPECT_NEAR(at.y, 4.0f + 13.0f * 10.0f / 60.0f, 0.05f) << "straight, without gravity";
    HitInfo hit = Hit(5);
    EXPECT_EQ(rock->GetHitResponse(hit), kAccepted);
    rock->OnKilled(hit);
    Step(1);
    EXPECT_EQ(Count<PileFlamingRock>(), 0u);
    EXPECT_EQ(Count<HitSpark>(), 1u);
}

// ---- The dig piles ----

TEST_F(MoleOstrelPropsTest, OnlyDiggingAttacksDigAPile) {
    // The same pile can serve every row because GetHitResponse only asks; no row passes the hit on
    // to OnKilled.
    MoleDigPile* pile = Add<MoleDigPile>(qzVec3(0.0f, 1.0f, 0.0f), int32_t(MoleDigPile::kDecoy));
    const struct {
        int32_t kind;
        // Kind 3 digs without any flag, while kind 2 needs 0x80 or 0x800. Flag 0x40 on kind 1 is
        // not enough.
        uint32_t flags, answer;
    } rows[] = {{2, 0, 0}, {1, 0x40, 0}, {3, 0, kAccepted}, {2, 0x80, kAccepted}, {2, 0x800, kAccepted}};
    for (const auto& row : rows) {
        EXPECT_EQ(pile->GetHitResponse(Hit(row.kind, 1.0f, row.flags)), row.answer) << row.kind << " " << row.flags;
    }
}

TEST_F(MoleOstrelPropsTest, AnUndugPileThrowsFiveRocksAndADugDecoyCrumblesWithoutTheBoss) {
    MoleDigPile* undug = Add<MoleDigPile>(qzVec3(-8.0f, 1.0f, 0.0f), int32_t(MoleDigPile::kTruePile));
    // Left alone, the pile must burst by itself within 240 frames, or 4 s. Stopping at the burst
    // and stepping once counts the rocks just after they are thrown.
    ASSERT_TRUE(RunUntil([&] { return undug->GetState() == MoleDigPile::kStateBurst; }, 240));
    Step(1);
    EXPECT_EQ(Count<PileFlamingRock>(), 5u);

    // The reload matters for the later check that a dug decoy throws no rocks, since five were
    // just thrown.
    Arena();
    MoleOstrelBoss* boss = Boss();
    MoleDigPile* decoy = Add<MoleDigPile>(qzVec3(8.0f, 1.0f, 0.0f), int32_t(MoleDigPile::kMarkedDecoy));
    MoleDigPile* other = Add<MoleDigPile>(qzVec3(-8.0f, 1.0f, 0.0f), int32_t(MoleDigPile::kDecoy));
    Step(5);
    HitInfo dig = Hit(3, -1.0f);
    decoy->OnKilled(dig);
    Step(2);
    EXPECT_EQ(decoy->GetState(), MoleDigPile::kStateBurst);
    EXPECT_EQ(m_sounds->Count(MoleDigPile::kSoundCrumble), 1);
    EXPECT_EQ(Count<PileFlamingRock>(), 0u);
    EXPECT_FALSE(boss->m_quickReveal);
    // Digging a decoy affects that pile alone; only the true pile brings down the others.
    EXPECT_NE(other->GetState(), MoleDigPile::kStateBurst);
}

TEST_F(MoleOstrelPropsTest, DiggingUpTheTruePileRevealsTheBossAndCrumblesTheOthers) {
    MoleOstrelBoss* boss = Boss();
    std::vector<MoleDigPile*> piles;
    for (int32_t i = 0; i < 4; ++i) {
        // The piles stand at x -12, -4, 4 and 12, with the true one at 4.
        piles.push_back(Add<MoleDigPile>(qzVec3(-12.0f + 8.0f * float(i), 1.0f, 0.0f),
                                         int32_t(i == 2 ? MoleDigPile::kTruePile : MoleDigPile::kDecoy)));
    }
    Step(5);
    HitInfo dig = Hit(3);
    piles[2]->OnKilled(dig);
    Step(3);
    EXPECT_TRUE(boss->m_quickReveal);
    for (MoleDigPile* pile : piles) {
        EXPECT_EQ(pile->GetState(), MoleDigPile::kStateBurst);
        // The piles that were never hit must also count as dug up, which goes with the absence of
        // rocks below: a pile that bursts undug would throw five.
        EXPECT_TRUE(pile->IsDugUp());
    }
    EXPECT_EQ(Count<PileFlamingRock>(), 0u);
}

}  // namespace mole_ostrel_props_test
