/*
 * Digs piles open hit by hit and checks what each dig pays, what the last one releases, and what
 * the spawn point remembers so that a pile can be rebuilt half dug. Build spawns one pile from a
 * node with its keys, optionally inside a pool; Hit delivers a blow and Dig also waits until it
 * has worked. A blow does its digging only after its stun time, so the number of steps after it
 * matters. Payouts are read both from the pile's m_moneyPaid and from the gems lying in the stage.
 * The last tests cover which hits count and the bubbles over a buried gem.
 */
#include "objects/DigPile.h"

#include <gtest/gtest.h>

#include "combat/Debris.h"
#include "enemies/TrollMole.h"
#include "fixture/qzDigBanks.h"
#include "objects/DigPileBubbles.h"
#include "objects/HeroStageFixture.h"
#include "objects/ItemPickup.h"
#include "objects/OxyBubble.h"
#include "objects/TreasurePickup.h"
#include "save/SaveManager.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace dig_pile_test {

// At 60 steps a second this is 8 steps, so 7 steps after a hit the dig has not run and after 9 it
// has.
constexpr float kDigStun = 0.1333f;  // the armoured hero's dig slash
constexpr uint32_t kWater = 0x100;

class DigPileTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kDirtPileBank, fixture::DirtPileRecipe());
        WriteBank(fixture::kDigPileBubblesBank, fixture::DigPileBubblesRecipe());
        // The first test expects this count of dug piles to be exactly 1, so it has to start from
        // zero.
        SaveManager::Get()->GetActiveRecord().rStats[0] = 0;
    }
    // One pile at the origin (its node 0.8 above), with its keys; water: a pool around it.
    DigPile* Build(std::vector<fixture::LevelPropertyDesc> keys = {}, uint16_t type = OBJECTTYPE_DIG_PILE,
                   bool water = false) {
        fixture::LevelDesc level;
        if (water) level.layers.push_back({"water", kWater, 0x2, {{-400, -400, 800, 800}}});
        // The type is a parameter because a troll pile is the same class spawned under another
        // object type.
        level.spawnNodes.push_back(Node(type, 0.0f, -8.0f, std::move(keys), 3));
        BuildStage(level);
        m_env->m_culling = 0;
        Step();
        std::vector<DigPile*> piles = Objects<DigPile>(type);
        return piles.size() == 1 ? piles[0] : nullptr;
    }
    static uint32_t Hit(DigPile* pile, int32_t kind, uint32_t flags = 0, float stun = kDigStun, float dx = 1.0f) {
        // Sends the hit through the combat part. The direction matters for the last dig, which
        // throws the carrot or turns the mole by it.
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.flags = flags;
        hit.desc.stunTime = stun;
        hit.desc.direction = qzVec3(dx, 0.0f, 0.0f);
        return pile->m_combat.ReceiveHit(0, hit);
    }
    // One dig slash, and the frames until its dig step has run.
    void Dig(DigPile* pile) {
        Hit(pile, 3);
        // One step more than the 8 of the stun, so the dig is done on return.
        Step(9);
    }
    int GemValue() const {
        int total = 0;
        for (TreasurePickup* gem : Objects<TreasurePickup>(OBJECTTYPE_TREASURE_PICKUP)) total += TreasurePickup::ValueOfKind(gem->m_kind);
        return total;
    }
    template <typename T>
    std::vector<T*> Children() const {
        // Collects living direct children of the root by their dynamic type; the pointers are good
        // only until a later step removes the entity.
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* t = dynamic_cast<T*>(child); t && !child->IsDead()) out.push_back(t);
        });
        return out;
    }
    qzSpawnPoint* Point() const { return Points().front(); }
};

TEST_F(DigPileTest, FiveDigsPayOneHundredFiftyUnlessTheDropsPassedForty) {
    DigPile* pile = Build();
    ASSERT_NE(pile, nullptr);
    qzSpawnPoint* point = Point();
    for (int dig = 1; dig <= 4; ++dig) {
        const uint32_t before = pile->m_moneyPaid;
        Dig(pile);
        // Compares the running total before and after, which isolates this dig's own drop.
        const uint32_t drop = pile->m_moneyPaid - before;
        EXPECT_GE(drop, 5u) << dig;
        EXPECT_LE(drop, 11u) << dig;
        EXPECT_EQ(pile->Stage(), dig);
        // The spawn point keeps two values: the health left, from 5 downwards, and the money paid
        // so far.
        EXPECT_FLOAT_EQ(point->m_objectValues[0], 5.0f - dig);
        EXPECT_FLOAT_EQ(point->m_objectValues[1], float(pile->m_moneyPaid));
    }
    EXPECT_EQ(GemValue(), int(pile->m_moneyPaid));
    Hit(pile, 3);
    Step(9);
    EXPECT_FALSE(IsListed(pile));
    // The last dig pays 110 plus whatever the drops fell short of 40. Drops of 29, for example,
    // leave 11 missing: 29 + 11 + 110 = 150.
    EXPECT_EQ(GemValue(), 150);
    EXPECT_FLOAT_EQ(point->m_objectValues[1], 150.0f);
    EXPECT_FLOAT_EQ(point->m_objectValues[0], DigPile::kDugOut);
    EXPECT_EQ(point->m_gameFlag, 0) << "paid out";
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().rStats[0], 1u) << "piles dug";
    EXPECT_EQ(Plays(DigPile::kDigSound), 5);
    EXPECT_EQ(Plays(DigPile::kDugOutSound), 1);

    // A pile whose drops came to 44 pays its final 110 and nothing for the missing part.
    ClearGems();
    pile = Build();
    point = Point();
    // Writes a nearly finished pile into the spawn point, one health left and 44 paid, for the
    // next constructor to take up.
    point->m_objectValues[0] = 1.0f;
    point->m_objectValues[1] = 44.0f;
    auto* rebuilt = new DigPile(m_env.get(), point, pile->GetPosition(), false);
    // The spawned pile goes only after its position has been copied, and before the step, so that
    // the rebuilt one is left alone.
    pile->Kill();
    qzEntity::AddChild(m_env->GetRootEntity(), rebuilt);
    Step();
    EXPECT_EQ(rebuilt->m_moneyPaid, 44u);
    ClearGems();
    Hit(rebuilt, 3);
    Step(9);
    EXPECT_EQ(GemValue(), 110);
    // 44 + 110 = 154: drops beyond 40 are kept and not taken off the final part.
    EXPECT_FLOAT_EQ(point->m_objectValues[1], 154.0f);
}

TEST_F(DigPileTest, TheFinalPartIsSignedAndNothingOutsideItsRange) {
    const struct {
        uint32_t paid;
        int32_t missing;
    } rows[] = {{0, 40}, {29, 11}, {40, 0}, {44, 0}, {100, 0}, {101, 0}, {0xFFFFFFF0u, 0}};
    for (const auto& row : rows) EXPECT_EQ(DigPile::MissingToTarget(row.paid), row.missing) << row.paid;
}

TEST_F(DigPileTest, ACarrotPilesLastGemMakesFiftyThenTheCarrotIsLaunched) {
    DigPile* pile = Build({{"CARROT", "1"}});
    ASSERT_NE(pile, nullptr);
    EXPECT_EQ(pile->m_loot, DigPile::kLootCarrot);
    for (int dig = 0; dig < 4; ++dig) Dig(pile);
    // Four drops of at most 11 come to 44, so an ordinary pile cannot reach 50 here; the fourth
    // drop makes up the difference.
    EXPECT_EQ(pile->m_moneyPaid, 50u);
    EXPECT_EQ(GemValue(), 50);
    // Dug towards the left, to show that the carrot's throw takes the direction of the hit.
    Hit(pile, 3, 0, kDigStun, -1.0f);
    Step(9);
    EXPECT_FALSE(IsListed(pile));
    EXPECT_EQ(GemValue(), 50) << "no final payout";
    const std::vector<ItemPickup*> items = Children<ItemPickup>();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->m_itemType, DigPile::kLootCarrot);
    EXPECT_EQ(items[0]->GetState(), Pickup::kStateLaunched);
    EXPECT_LT(items[0]->m_pPhysics->GetLinearVelocity().x, 0.0f) << "thrown the way of the dig";
}

TEST_F(DigPileTest, ARebuiltPileShowsItsStageAndATrollPileLetsItsMoleOut) {
    DigPile* pile = Build({}, OBJECTTYPE_TROLL_MOLE);
    ASSERT_NE(pile, nullptr);
    EXPECT_TRUE(pile->m_isTroll);
    qzSpawnPoint* point = Point();
    Dig(pile);
    Dig(pile);
    // Built from the same spawn point while the first pile lives on, to compare the two: two digs
    // leave health 3, stage 2 and picture 2.
    auto* rebuilt = new DigPile(m_env.get(), point, pile->GetPosition(), true);
    EXPECT_FLOAT_EQ(rebuilt->m_combat.m_health, 3.0f);
    EXPECT_EQ(rebuilt->Stage(), 2);
    EXPECT_EQ(rebuilt->m_anim->GetFrameIndex(), 2u);
    EXPECT_EQ(rebuilt->m_moneyPaid, pile->m_moneyPaid);
    // This pile was never added to the entity tree, so the test has to delete it itself.
    delete rebuilt;

    for (int dig = 0; dig < 2; ++dig) Dig(pile);
    EXPECT_EQ(pile->m_moneyPaid, 50u) << "the last drop fills up to 50";
    Hit(pile, 3, 0, kDigStun, -1.0f);
    Step(9);
    EXPECT_EQ(GemValue(), 50) << "no final payout";
    const std::vector<TrollMole*> moles = Children<TrollMole>();
    ASSERT_EQ(moles.size(), 1u);
    // A dig with direction -1 leaves the mole facing right, against the way of the blow.
    EXPECT_FALSE(moles[0]->IsFacingLeft()) << "facing the dig's direction -1";
    EXPECT_FLOAT_EQ(point->m_objectValues[0], DigPile::kDugOut);
}

TEST_F(DigPileTest, WithoutTreasureOnlyDirtAndSoundsComeOut) {
    DigPile* pile = Build({{"noTreasure", "TRUE"}});
    ASSERT_NE(pile, nullptr);
    EXPECT_FLOAT_EQ(pile->m_anim->m_localOffset.z, DigPile::kNoTreasureDepth);
    // The fifth dig removes the pile, so afterwards its pointer is only looked up in the list.
    for (int dig = 0; dig < 5; ++dig) Dig(pile);
    EXPECT_FALSE(IsListed(pile));
    EXPECT_EQ(GemValue(), 0);
    EXPECT_TRUE(Children<ItemPickup>().empty());
    // Dirt still flies, which shows that the digs themselves ran and only the payout is left out.
    EXPECT_FALSE(Children<Debris>().empty());
    EXPECT_EQ(Plays(DigPile::kDigSound), 5);
    EXPECT_EQ(Plays(DigPile::kDugOutSound), 1);
}

TEST_F(DigPileTest, UnderWaterEachDigLetsOutTwoBubblesAndTheLastFour) {
    DigPile* pile = Build({}, OBJECTTYPE_DIG_PILE, true);
    ASSERT_NE(pile, nullptr);
    EXPECT_TRUE(pile->m_underWater);
    ASSERT_NE(pile->m_bubbles, nullptr);
    // Set far back so that the timed bubble stays away for the 45 steps of this loop and cannot
    // disturb the counts.
    pile->m_bubbles->m_timer = -100.0f;  // no breathing bubble in between
    for (int dig = 0; dig < 5; ++dig) {
        Hit(pile, 3);
        // Stops one step short of the dig, counts the bubbles, then steps across it; the
        // difference is what this dig let out.
        Step(7);
        const size_t before = Children<OxyBubble>().size();
        Step(2);
        EXPECT_EQ(Children<OxyBubble>().size() - before, dig < 4 ? 2u : 4u) << dig;
    }
    // The gems spout from the pile, each under its own bubbles.
    const std::vector<TreasurePickup*> gems = Objects<TreasurePickup>(OBJECTTYPE_TREASURE_PICKUP);
    ASSERT_FALSE(gems.empty());
    // Half a second later the gem is still in the spout state and carries bubbles of its own.
    Step(30);
    EXPECT_EQ(gems[0]->GetState(), Pickup::kStateSpout);
    EXPECT_NE(gems[0]->m_pDigBubbles, nullptr);
}

TEST_F(DigPileTest, OnlyDigHitsAreTakenAndSomeDigTheNextFrame) {
    DigPile* pile = Build();
    ASSERT_NE(pile, nullptr);
    const struct {
        int32_t kind;
        uint32_t flags;
        uint32_t answer;
    } rows[] = {{3, 0, 1u}, {1, 0, 0u}, {1, 1u << 7, 1u}, {1, 1u << 11, 1u}, {4, 1u << 7, 0x40001u}, {4, 0, 0u}};
    for (const auto& row : rows) {
        HitInfo hit;
        hit.desc.attackKind = row.kind;
        hit.desc.flags = row.flags;
        EXPECT_EQ(pile->GetHitResponse(hit), row.answer) << row.kind << " " << row.flags;
    }
    // A drill without stun of its own digs in the next update, and only then.
    Hit(pile, 26, 1u << 7, 0.0f);
    EXPECT_EQ(Plays(DigPile::kDigSound), 0);
    Step();
    EXPECT_EQ(Plays(DigPile::kDigSound), 1);
    Step(30);
    EXPECT_EQ(Plays(DigPile::kDigSound), 1);
    EXPECT_EQ(pile->Stage(), 1);
}

TEST_F(DigPileTest, AHitWithFlagBit24StepsTheGeneratorAndBit11DigsThePileOut) {
    DigPile* pile = Build();
    ASSERT_NE(pile, nullptr);
    HitInfo marked;
    marked.desc.attackKind = 3;
    marked.desc.flags = 1u << 24;
    // A fixed seed makes the sequence known, so the next value drawn tells whether the hit used
    // one up.
    g_random.Seed(1);
    pile->OnDamaged(marked);
    EXPECT_EQ(qzRandomInt(), 519702369u) << "the first draw went to the hit";
    // Bit 11 digs out the whole pile with one hit, where a plain dig takes a single stage.
    Hit(pile, 3, 1u << 11);
    Step(9);
    EXPECT_FALSE(IsListed(pile));
    EXPECT_EQ(Plays(DigPile::kDugOutSound), 1);
    // A lower bound, because the four drops may pass 40: at most 44 + 110 = 154.
    EXPECT_GE(GemValue(), 150) << "four drops for the health left, then the final";
}

TEST_F(DigPileTest, BubblesOverABuriedGemBurstWhenItLeavesTheSpout) {
    fixture::LevelDesc level;
    level.layers.push_back({"water", kWater, 0x2, {{-400, -400, 800, 800}}});
    BuildStage(level);
    // The gem is made by hand without a pile, so that its bubbles can be watched on their own.
    auto* gem = new TreasurePickup(m_env.get(), 0, nullptr, qzVec3());
    qzEntity::AddChild(m_env->GetRootEntity(), gem);
    gem->Spout(qzVec3());
    Step(2);
    ASSERT_EQ(gem->GetState(), Pickup::kStateSpout);
    // Taken while the gem is still spouting; the checks after its change of state go through this
    // pointer.
    DigPileBubbles* bubbles = gem->m_pDigBubbles;
    ASSERT_NE(bubbles, nullptr);
    EXPECT_FALSE(bubbles->m_burst);
    HitInfo hit;
    EXPECT_EQ(bubbles->GetHitResponse(hit), 0u) << "too fresh to strike";
    // At 2 steps of age the bubbles refuse a hit and by 17 they take it.
    Step(15);
    EXPECT_EQ(bubbles->GetHitResponse(hit), 1u);
    // The request alone changes nothing yet; the bubbles burst in the step that follows.
    gem->RequestState(Pickup::kStateRest);
    Step();
    EXPECT_TRUE(bubbles->m_burst);
    EXPECT_TRUE(bubbles->m_anim->IsSequence("smallBubbleBurst"));
    // Once burst they refuse hits again, so they can be struck only between the two moments.
    EXPECT_EQ(bubbles->GetHitResponse(hit), 0u);
    Step(20);
    EXPECT_FALSE(bubbles->m_anim->m_visible) << "hidden once the burst has played";
}

}  // namespace dig_pile_test
