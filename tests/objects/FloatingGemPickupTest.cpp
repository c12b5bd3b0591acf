// The loot bubble: its loot key, its cracks and burst, its drift and turns at the view's edges, the cooldown of
// flagged hits and the burst of every bubble at a versus battle's end.
#include "objects/FloatingGemPickup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "battle/BattleManager.h"
#include "combat/Bomb.h"
#include "combat/EffectsFixture.h"
#include "fixture/qzItemBanks.h"
#include "fixture/qzTownToyBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/ItemPickup.h"
#include "objects/TreasurePickup.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"

namespace floating_gem_pickup_test {

// Builds stages with a single bubble and strikes it by handing hits straight to its combat
// component, so no attacker is needed. The item banks are written as well because a bursting
// bubble drops pickups.
class FloatingGemPickupTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kGemHolderBank, fixture::GemHolderRecipe());
        for (const auto& [path, recipe] : fixture::ItemPickupBanks()) WriteBank(path.c_str(), recipe);
        WriteEffectBanks(*m_folder);
    }
    // One bubble at (0, 0) in the middle of the view, with the given "LOOTDROP" (none when null).
    FloatingGemPickup* Build(const char* loot) {
        fixture::LevelDesc level;
        std::vector<fixture::LevelPropertyDesc> keys;
        // Null leaves the key out of the node altogether, which is a different case from an empty
        // value.
        if (loot) keys.push_back({"LOOTDROP", loot});
        level.spawnNodes.push_back(Node(OBJECTTYPE_FLOATING_GEM_PICKUP, 0.0f, 0.0f, keys, 3));
        BuildStage(level);
        Step();
        std::vector<FloatingGemPickup*> bubbles = Objects<FloatingGemPickup>(OBJECTTYPE_FLOATING_GEM_PICKUP);
        return bubbles.size() == 1 ? bubbles[0] : nullptr;
    }
    // Looks through the direct children of the root by class, so it finds dropped items whatever
    // their object type.
    std::vector<ItemPickup*> Items() const {
        std::vector<ItemPickup*> items;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* item = dynamic_cast<ItemPickup*>(child)) items.push_back(item);
        });
        return items;
    }
    // The sign of directionX decides which way the bubble is knocked; player is the index it
    // records as its striker.
    static HitInfo Strike(float directionX, uint32_t flags = 0, int32_t player = 0) {
        HitInfo hit;
        hit.desc.attackKind = 1;
        hit.desc.damage = 3.0f;  // the bubble takes one point whatever the hit
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        hit.desc.flags = flags;
        hit.playerIndex = player;
        return hit;
    }
};

TEST_F(FloatingGemPickupTest, TheLootKeyPicksTheContentsAndAnythingElseIsTheGem) {
    const struct {
        const char* key;
        int32_t loot;
    } rows[] = {{"APPLE", 0}, {"apple", 0}, {"CARROT", 1}, {"BOMB", 2}, {"GEM", 3}, {"PEAR", 3}, {"", 3}, {nullptr, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key ? row.key : "(none)");
        EXPECT_EQ(FloatingGemPickup::ParseLoot(row.key), row.loot);
    }
    // Indexed by loot number. With 300 draws, missing one of three contents is practically
    // impossible unless the odds are very uneven.
    int seen[4] = {};
    for (int i = 0; i < 300; ++i) ++seen[FloatingGemPickup::ParseLoot("RANDOM")];
    EXPECT_EQ(seen[3], 0) << "never the gem";
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

TEST_F(FloatingGemPickupTest, TwoHitsCrackItAndTheThirdBurstsItAndPopsTheAppleUpAt16) {
    FloatingGemPickup* bubble = Build("APPLE");
    ASSERT_NE(bubble, nullptr);
    for (int hit = 1; hit <= 2; ++hit) {
        HitInfo strike = Strike(1.0f);
        bubble->m_combat.ReceiveHit(0, strike);
        // The crack picture and the knock are checked after a frame, so the speed has already been
        // slowed once, hence the tolerance around 20.
        Step();
        EXPECT_EQ(bubble->CrackFrame(), hit);
        EXPECT_EQ(bubble->m_crack->GetFrameIndex(), uint32_t(hit));
        EXPECT_GT(bubble->m_velocity.x, 0.0f) << "knocked away from the strike";
        const qzVec3 v = bubble->m_velocity;
        // Measures the length of the velocity, so any vertical part of the knock counts towards
        // the 20.
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 20.0f, 0.5f) << "knocked at 20, a frame of slowing since";
        EXPECT_EQ(Plays(FloatingGemPickup::kHitSound), hit);
    }
    qzSpawnPoint* point = Points()[0];
    HitInfo strike = Strike(-1.0f, 0, 1);
    bubble->m_combat.ReceiveHit(0, strike);
    // No frame is run after the third hit: the bubble dies and drops its loot within ReceiveHit
    // itself.
    EXPECT_TRUE(bubble->IsDead());
    EXPECT_EQ(bubble->m_striker, 1);
    EXPECT_EQ(Plays(FloatingGemPickup::kBurstSound), 1);
    EXPECT_EQ(point->m_objectValues[0], -1.0f);
    EXPECT_EQ(point->m_objectValues[1], 0.0f);
    std::vector<ItemPickup*> apples = Items();
    ASSERT_EQ(apples.size(), 1u);
    // Item types have their own numbering: the apple is loot 0 but item type 1.
    EXPECT_EQ(apples[0]->m_itemType, 1);
    EXPECT_FLOAT_EQ(apples[0]->m_launchVelocity.y, 16.0f);
    // The apple goes straight up although the last strike came from the side.
    EXPECT_FLOAT_EQ(apples[0]->m_launchVelocity.x, 0.0f);
}

TEST_F(FloatingGemPickupTest, FlaggedHitsWithinASecondAreIgnoredButPlainHitsNeverAre) {
    FloatingGemPickup* bubble = Build("APPLE");
    ASSERT_NE(bubble, nullptr);
    const HitInfo flagged = Strike(1.0f, FloatingGemPickup::kCooldownFlag);
    EXPECT_NE(bubble->GetHitResponse(flagged), 0u);
    // ReceiveHit gets a copy, so the const hit can be used for the later queries unchanged.
    HitInfo first = flagged;
    bubble->m_combat.ReceiveHit(0, first);
    // Half a second into the cooldown. The 31 frames further down bring the total to 61, just past
    // the full second.
    Step(30);
    EXPECT_EQ(bubble->GetHitResponse(flagged), 0u) << "half a second later";
    // Asked at the same moment as the refused hit, which shows that the cooldown looks at the flag
    // and not at the time alone.
    EXPECT_NE(bubble->GetHitResponse(Strike(1.0f)), 0u);
    Step(31);
    EXPECT_NE(bubble->GetHitResponse(flagged), 0u) << "a second later";
}

TEST_F(FloatingGemPickupTest, MovingRightItTurnsBackOneUnitInsideTheRightEdge) {
    // The view is 40 wide around x 0: its right edge is at 20.
    const struct {
        // The turning line is 20 - 1 = 19. From 18.5 at speed 10 one frame reaches about 18.67, so
        // that row keeps going; 19.2 is already past it.
        float x, speed;
        bool turns;
    } rows[] = {{18.5f, 10.0f, false}, {19.2f, 10.0f, true}, {19.2f, 2.0f, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "x " << row.x << " speed " << row.speed);
        FloatingGemPickup* bubble = Build("APPLE");
        ASSERT_NE(bubble, nullptr);
        bubble->SetPosition(qzVec3(row.x, 0.0f, 0.0f));
        bubble->m_velocity = qzVec3(row.speed, 0.0f, 0.0f);
        // Without slowing, the speed can change only by a turn, which allows the exact comparison
        // in the row that does not turn.
        bubble->m_decay = qzVec3();
        Step();
        if (!row.turns) {
            EXPECT_EQ(bubble->m_velocity.x, row.speed);
            continue;
        }
        // The way back is at least as fast as the way in and at least the minimum, plus up to a
        // fifth. At 10, with a minimum no greater than that, it lies between -10 and -12.
        const float back = std::fmax(row.speed, FloatingGemPickup::kMinBounceSpeed);
        EXPECT_LE(bubble->m_velocity.x, -back);
        EXPECT_GE(bubble->m_velocity.x, -back * 1.2f);
    }
}

TEST_F(FloatingGemPickupTest, AtRestItBobsWithVerticalSpeedSinFourT) {
    FloatingGemPickup* bubble = Build(nullptr);
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->m_lootType, FloatingGemPickup::kLoot_Gem);
    for (int frame = 0; frame < 20; ++frame) {
        // Read before Update, because the speed comes from the clock as it stood before this frame
        // was added.
        const float t = bubble->m_localTime;
        // Updating the bubble alone keeps physics from changing the velocity before it is checked.
        bubble->Update(kStep);
        EXPECT_NEAR(bubble->GetBody()->GetVelocity().y, std::sin(4.0f * t), 1e-5f) << "frame " << frame;
    }
}

TEST_F(FloatingGemPickupTest, AtAVersusBattlesEndEveryBubbleBurstsAndGemBubblesLeaveNoGems) {
    // Must be set before Build, since the stage gets its battle manager when it is made in this
    // mode.
    m_stageMode = kGameStateMode_Battle;
    const struct {
        const char* loot;
        size_t apples;
    } rows[] = {{"GEM", 0}, {"APPLE", 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.loot);
        FloatingGemPickup* bubble = Build(row.loot);
        ASSERT_NE(bubble, nullptr);
        ASSERT_NE(m_env->m_pBattleManager, nullptr);
        Step(5);
        ASSERT_FALSE(bubble->IsDead()) << "the battle still runs";
        m_env->m_pBattleManager->m_round.m_state = BattleManager::kStateOver;
        // The bubble may be deleted during the step, so it is followed by a reference that can
        // turn null; the raw pointer must not be used afterwards.
        qzEntityRef ref(bubble);
        Step();
        EXPECT_TRUE(!ref.Get() || ref.Get()->IsDead());
        EXPECT_TRUE(GemsByKind() == std::vector<int>(TreasurePickup::kKindCount, 0)) << "no gems";
        // Only the gem's payout is held back at the end; an apple bubble still drops its apple.
        EXPECT_EQ(Items().size(), row.apples);
    }
}

TEST_F(FloatingGemPickupTest, OutsideAVersusBattleAGemBubblePaysFifty) {
    FloatingGemPickup* bubble = Build("GEM");
    ASSERT_NE(bubble, nullptr);
    // Three hits in a row without a frame between them are enough to burst it.
    for (int i = 0; i < 3; ++i) {
        HitInfo strike = Strike(1.0f);
        bubble->m_combat.ReceiveHit(0, strike);
    }
    const std::vector<int> kinds = GemsByKind();
    int total = 0;
    for (int kind = 0; kind < TreasurePickup::kKindCount; ++kind) {
        // Adds up values instead of counting gems, so the mix of kinds may vary as long as it is
        // worth 50.
        total += kinds[kind] * TreasurePickup::ValueOfKind(kind);
    }
    EXPECT_EQ(total, 50);
}

}  // namespace floating_gem_pickup_test
