/*
 * Checks what a DeathDrop component leaves behind over time: waves of gems and food, harmless
 * explosions, and a final drop that depends on its kind. The fixture attaches the component to one
 * owner entity, and Run then advances the world frame by frame. What was dropped is found by
 * searching the children of the root entity, so tests with several cases have to clear those
 * children between them. Some tests push the wave timer or the final delay far out to watch one
 * stage alone.
 */
#include "combat/DeathDrop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include <utility>

#include "fixture/qzItemBanks.h"
#include "combat/BlastFixture.h"
#include "combat/Bomb.h"
#include "stage/LevelObject.h"
#include "save/SaveManager.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzRelicBanks.h"
#include "objects/TreasurePickup.h"
#include "tables/ObjectType.h"
#include "objects/ItemPickup.h"
#include "objects/OxyBubble.h"
#include "qzAnimComponent.h"

namespace {
class DeathDropTest : public BlastFixture {
protected:
    void SetUp() override {
        BlastFixture::SetUp();
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));
        m_folder->Write(fixture::kFishBank, fixture::WriteAnb(fixture::FishRecipe()));
        for (const auto& [path, recipe] : fixture::ItemPickupBanks()) m_folder->Write(path, fixture::WriteAnb(recipe));
        m_owner = new qzEntity(m_env.get(), nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), m_owner);
    }
    // The save manager is shared between tests, so the completion count set by the bomb test would
    // change later drops unless the record is reset. GetIfExists avoids creating a manager just
    // for that.
    void TearDown() override {
        if (SaveManager* saves = SaveManager::GetIfExists()) saves->GetActiveRecord() = SaveSlotRecord();
        BlastFixture::TearDown();
    }
    // The area centre is the position plus the offset, (0, 2) + (0, 1) = (0, 3), with a spread of
    // 2 across and 1 up and down. The returned pointer stays attached to m_owner, so a test that
    // wants to delete it has to remove it first.
    DeathDrop* Drop(int32_t kind, uint16_t money, float explosions = 0.0f, float finalDelay = 1.0f) {
        auto* drop = new DeathDrop(kind, m_env.get(), qzVec3(0.0f, 2.0f, 0.0f), finalDelay, money, qzVec3(0.0f, 1.0f, 0.0f),
                                   2.0f, 1.0f, 0.0f, 0, explosions, 0.4f);
        m_owner->AddComponent(drop, true);
        return drop;
    }
    // The level objects the drop left, by class name.
    int Count(const char* className) const {
        int n = 0;
        // Looks at direct children of the root only. An object that is not a LevelObject gives a
        // null cast and adds 0.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child == m_owner || child->m_objectType == Explosion::kObjectType) return;
            const auto* object = dynamic_cast<const LevelObject*>(child);
            n += object && std::string(object->GetClassName()) == className;
        });
        return n;
    }

    int Bubbles() const {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { n += dynamic_cast<OxyBubble*>(child) != nullptr; });
        return n;
    }

    // The money the drop has thrown as gems so far.
    uint32_t GemMoney() const {
        uint32_t money = 0;
        for (TreasurePickup* gem : Children<TreasurePickup>(OBJECTTYPE_TREASURE_PICKUP)) money += TreasurePickup::ValueOfKind(gem->m_kind);
        return money;
    }

    qzEntity* m_owner = nullptr;
};
}  // namespace

TEST_F(DeathDropTest, MoneyFallsInTwoWavesOfAFifthAndTheRestAtTheEnd) {
    DeathDrop* drop = Drop(7, 100);
    // The frame counts stand just before and just after each due time: 29 and 31 frames around 0.5
    // s, then 46 for 0.75 s and 66 for 1 s. The second wave takes a fifth of what is left, 80 / 5
    // = 16, which leaves 64 for the final drop.
    Run(29);
    EXPECT_EQ(GemMoney(), 0u);
    Run(2);
    EXPECT_EQ(GemMoney(), 20u) << "at 0.5 s";
    Run(15);
    EXPECT_EQ(GemMoney(), 20u + 16u) << "at 0.75 s";
    EXPECT_EQ(drop->m_money, 64);
    Run(20);
    EXPECT_EQ(GemMoney(), 100u) << "the rest with the final drop";
    EXPECT_EQ(drop->m_money, 0);
    Run(60);
    EXPECT_EQ(GemMoney(), 100u) << "the waves are spent";
}

TEST_F(DeathDropTest, ExplosionsAndTheirCrackleOnlyWhileCounted) {
    DeathDrop* quiet = Drop(0, 0, 0.0f);
    Run(30);
    EXPECT_FLOAT_EQ(quiet->m_soundTimer, 0.0f) << "no explosions, no crackle";
    EXPECT_TRUE(Explosions().empty());

    // The final delay of 5 s keeps the final drop out of the explosion counts.
    DeathDrop* loud = Drop(0, 0, 3.0f, 5.0f);
    Run(1);
    EXPECT_EQ(Explosions().size(), 1u);
    // The bound allows for one frame already counted off a timer of at least 0.2 s.
    EXPECT_GE(loud->m_soundTimer, 0.2f - 1.0f / 60.0f);
    for (Explosion* e : Explosions()) {
        EXPECT_FALSE(e->m_bDamaging);
        EXPECT_GE(e->m_pAnim->m_sprite.m_depthBias, -1.5f);
        EXPECT_LE(e->m_pAnim->m_sprite.m_depthBias, -0.5f);
        const qzVec3 p = e->GetPosition();
        EXPECT_LE(std::fabs(p.x), 2.0f);
        EXPECT_LE(std::fabs(p.y - 3.0f), 1.0f) << "within the spread of the area centre";
    }
    Run(7);  // a quarter of 0.4 s
    // Eight frames are 0.133 s, past the second explosion at 0.1 s, so 3 - 2 = 1 is left.
    EXPECT_EQ(loud->m_explosionsLeft, 1);
}

TEST_F(DeathDropTest, FinalDropByKind) {
    struct Row {
        int32_t kind;
        bool underwater;
        int items, fish, bubbles, bombs;
        bool closingPuff;
    };
    // Out of water, -3 gives the same four fish as -2. Under water it gives eight, with bubbles
    // and an item as well.
    const Row rows[] = {
        {0, false, 0, 0, 0, 0, false},  {7, false, 1, 0, 0, 0, true},  {-2, false, 0, 4, 0, 0, true},
        {-3, true, 1, 8, 36, 0, true},   {-3, false, 0, 4, 0, 0, true},
    };
    for (const Row& row : rows) {
        // Clears what the last row dropped. The owner is spared because the next drop is attached
        // to it.
        m_env->GetRootEntity()->GetChildren().ForEach([this](qzEntity* child) {
            if (child != m_owner) child->Kill();
        });
        m_env->GetRootEntity()->DeleteMarkedChildren();
        DeathDrop* drop = Drop(row.kind, 10, 0.0f, 0.1f);
        drop->m_underwater = row.underwater;
        drop->m_waveTimer = 100.0f;  // no waves in this test
        // Seven frames pass the final delay of 0.1 s, which is six frames.
        Run(7);
        EXPECT_EQ(Count("ItemPickup"), row.items) << row.kind;
        EXPECT_EQ(Count("Fish"), row.fish) << row.kind;
        EXPECT_EQ(Bubbles(), row.bubbles) << row.kind;
        EXPECT_EQ(Explosions().size(), row.closingPuff ? 1u : 0u) << row.kind;
        EXPECT_EQ(GemMoney(), row.kind == 0 ? 0u : 10u) << "kind 0 keeps the rest of its money";
        // Detached before the delete so the owner keeps no pointer to it and the next row runs one
        // drop only.
        m_owner->RemoveComponent(drop);
        delete drop;
    }
}

TEST_F(DeathDropTest, AReplayedCampaignDropsABomb) {
    // A single completed game is enough for the bomb to take the place of the item.
    SaveManager::Get()->GetActiveRecord().uGameCompleteCount = 1;
    // Under water the eight fish come first, then the bomb as for any other kind.
    for (const auto& [kind, underwater] : {std::pair{7, false}, std::pair{-3, true}}) {
        m_env->GetRootEntity()->GetChildren().ForEach([this](qzEntity* child) {
            if (child != m_owner) child->Kill();
        });
        m_env->GetRootEntity()->DeleteMarkedChildren();
        DeathDrop* drop = Drop(kind, 0, 0.0f, 0.1f);
        drop->m_underwater = underwater;
        drop->m_waveTimer = 100.0f;
        Run(7);
        const std::vector<Bomb*> bombs = Children<Bomb>(Bomb::kObjectType);
        ASSERT_EQ(bombs.size(), 1u) << kind;
        EXPECT_TRUE(bombs[0]->m_bLaunchPending);
        EXPECT_EQ(Count("ItemPickup"), 0);
        EXPECT_EQ(Count("Fish"), underwater ? 8 : 0);
        m_owner->RemoveComponent(drop);
        delete drop;
    }
}

TEST_F(DeathDropTest, WavesDropFoodByTheRandomDraw) {
    // Seed 1: the first draw is 575746804, 4 modulo 10: food of kind 4.
    DeathDrop* drop = Drop(0, 0, 0.0f, 100.0f);
    // A timer of 0 makes a wave due on the first frame, while the final delay of 100 s keeps the
    // final drop away.
    drop->m_waveTimer = 0.0f;
    drop->m_wavesLeft = 2;
    Run(1);
    int food = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (child == m_owner) return;
        // The cast is unchecked. It holds because this drop has no money and no explosions, so
        // food is the only thing it can add.
        const auto* item = static_cast<const ItemPickup*>(child);
        EXPECT_EQ(item->m_itemType, 4);
        EXPECT_FLOAT_EQ(item->m_launchVelocity.y, DeathDrop::kFoodLaunchY);
        ++food;
    });
    EXPECT_EQ(food, 1);
}
