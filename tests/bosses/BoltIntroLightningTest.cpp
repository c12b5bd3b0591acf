#include "bosses/BoltIntroLightning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "objects/BreakBlock.h"
#include "objects/LightningArea.h"
#include "objects/TileBlockFixture.h"
#include "player/Player.h"
#include "tables/ObjectType.h"
#include "qzLevel.h"
#include "qzPhysicsComponent.h"
#include "qzSpawnPoint.h"

namespace bolt_intro_lightning_test {

constexpr float kCameraX = 20.0f;
constexpr uint32_t kSeenMark = 0xB017;
constexpr uint32_t kBlockColumns = 22;  // two rows of them: 44 blocks, more than one smash throws

// A bolt as it appeared: seconds since the strike state began (negative before it) and its x from the camera.
struct Seen {
    float time;
    float offset;
};

class BoltIntroLightningTest : public TileBlockFixture {
protected:
    void SetUp() override {
        TileBlockFixture::SetUp();
        fixture::AnbRecipe bolt;
        bolt.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        for (const char* name : {"warning", "bolt"}) bolt.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
        WriteBank(LightningBolt::kBank, bolt);
    }
    // The floor stops at x 30, so a column 16 right of the camera centre has nothing below the view. The wall of
    // blocks stands on "collision_hard_break".
    void BuildScene(bool repeat) {
        fixture::LevelDesc level;
        level.layers = {{"collision_hard1", 0x1, 0x2, {enemy_fixture::Solid(-20.0f, -16.0f, 30.0f, -14.0f)}},
                        {"collision_hard_break", 0x1, 0x2, {enemy_fixture::Solid(31.0f, -14.0f, 33.0f, -4.0f)}}};
        level.spawnNodes.push_back(Node(BoltIntroLightning::kObjectType, kCameraX * 10.0f, 100.0f));
        for (uint32_t column = 1; column <= kBlockColumns; ++column) {
            for (uint32_t row : {kRow, kRow + 1}) level.spawnNodes.push_back(TileNode(OBJECTTYPE_BREAK_BLOCK, column, row));
        }
        fixture::LayerFileDesc file = fixture::OutdoorLayers(1, [](uint32_t x, uint32_t y) {
            return (y == kRow || y == kRow + 1) && x >= 1 && x <= kBlockColumns ? kStone : -1;
        });
        BuildStage(level, qzVec3(kCameraX, -8.0f, 0.0f), &file);
        m_env->m_culling = 0;
        Step();  // the nodes spawn
        m_intro = Objects<BoltIntroLightning>(BoltIntroLightning::kObjectType).empty()
                      ? nullptr
                      : Objects<BoltIntroLightning>(BoltIntroLightning::kObjectType).front();
        if (m_intro && repeat) {
            m_intro->m_spawnPoint->m_objectValues[0] = 1.0f;
            m_intro->m_triggered = true;
        }
    }
    std::vector<LightningBolt*> Bolts() const {
        std::vector<LightningBolt*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* bolt = dynamic_cast<LightningBolt*>(child)) out.push_back(bolt);
        });
        return out;
    }
    // Runs the scene to its break, noting each new bolt and when the strike state began.
    std::vector<Seen> RunToBreak(float* strikeStart, float* breakAt) {
        std::vector<Seen> seen;
        float clock = 0.0f;
        *strikeStart = -1.0f;
        for (int frame = 0; frame < 60 * 10 && m_intro->GetState() != BoltIntroLightning::kStateBreak; ++frame) {
            Step();
            clock += kStep;
            if (*strikeStart < 0.0f && m_intro->GetState() == BoltIntroLightning::kStateStrikes) *strikeStart = clock - kStep;
            for (LightningBolt* bolt : Bolts()) {
                // A new bolt may take a gone one's address: a seen bolt is marked instead.
                if (bolt->m_objectType == kSeenMark) continue;
                bolt->m_objectType = kSeenMark;
                seen.push_back({clock, bolt->GetPosition().x - kCameraX});
            }
        }
        *breakAt = clock;
        for (Seen& s : seen) s.time -= *strikeStart;
        *breakAt -= *strikeStart;
        return seen;
    }

    BoltIntroLightning* m_intro = nullptr;
};

TEST_F(BoltIntroLightningTest, FirstAndLaterRunsStrikeOnTheirTimesAndBreakTheWall) {
    const struct {
        bool repeat;
        std::vector<Seen> bolts;  // a column over the gap (offset 16) strikes nothing
        float gather;             // seconds of the gathering state
        float breakAt;
    } rows[] = {
        {false, {{-1.1f, 4.8f}, {0.25f, 1.6f}, {0.35f, -5.6f}, {0.4f, -3.2f}, {1.4f, 1.6f}, {1.4f, -1.6f}, {1.4f, -16.0f}},
         1.4f, 2.2f},
        {true, {{0.2f, 1.6f}, {0.2f, -1.6f}, {0.2f, -16.0f}}, 0.5f, 1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.repeat ? "a later run" : "the first run");
        BuildScene(row.repeat);
        ASSERT_NE(m_intro, nullptr);
        float strikeStart = 0.0f, breakAt = 0.0f;
        const std::vector<Seen> seen = RunToBreak(&strikeStart, &breakAt);
        ASSERT_EQ(m_intro->GetState(), BoltIntroLightning::kStateBreak);
        // No heroes: they are all in place at once, so the gathering lasts its minimum.
        EXPECT_NEAR(strikeStart, row.gather + kStep, 2.0f * kStep);
        EXPECT_NEAR(breakAt, row.breakAt, 2.0f * kStep);
        ASSERT_EQ(seen.size(), row.bolts.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            // The early strike falls in the gathering: its time there is 0.3 s.
            const float expected = row.bolts[i].time < 0.0f ? 0.3f - (row.gather + kStep) : row.bolts[i].time;
            EXPECT_NEAR(seen[i].time, expected, 2.0f * kStep) << i;
            EXPECT_NEAR(seen[i].offset, row.bolts[i].offset, 0.01f) << i;
        }
        EXPECT_EQ(m_intro->m_spawnPoint->m_objectValues[0], 1.0f) << "the record remembers the run";
    }
}

TEST_F(BoltIntroLightningTest, TheBreakThrowsAtMostFortyTwoBlocksAndSwitchesOffTheBreakLayer) {
    BuildScene(true);
    ASSERT_NE(m_intro, nullptr);
    ASSERT_EQ(Objects<BreakBlock>(OBJECTTYPE_BREAK_BLOCK).size(), 2 * kBlockColumns);
    m_intro->m_stateMachine.RequestState(BoltIntroLightning::kStateBreak);
    Step();
    uint32_t thrown = 0;
    for (BreakBlock* block : Objects<BreakBlock>(OBJECTTYPE_BREAK_BLOCK)) {
        if (block->GetState() == BreakBlock::kState_Thrown || block->m_cullMode == BreakBlock::kThrownCullMode) ++thrown;
    }
    EXPECT_EQ(thrown, BreakBlock::kMaxThrown);
    const qzLevel* level = m_env->GetLevel();
    const int32_t slot = level->FindCollisionLayer(BoltIntroLightning::kBreakLayer);
    ASSERT_GE(slot, 0);
    ASSERT_GT(level->m_collisionBodyCount[slot], 0);
    uint32_t category = 1, mask = 1;
    level->m_pCollisionBodies[slot][0]->GetFilter(category, mask);
    EXPECT_EQ(category, 0u);
    EXPECT_EQ(mask, 0u);
}

TEST_F(BoltIntroLightningTest, HeroesAreHeldWalkedToTheirSlotAndReactToTheStrikes) {
    BuildScene(false);
    ASSERT_NE(m_intro, nullptr);
    // At the camera centre a hero is already past its slot 3.5 tiles left of it.
    player_test::TestPlayer* hero = AddHero(qzVec3(kCameraX, -12.0f, 0.0f));
    hero->m_inputEnabled = 1;
    m_intro->m_stateMachine.RequestState(BoltIntroLightning::kStateWaiting);  // it saw the view before the hero came
    Step(3);
    EXPECT_EQ(m_intro->GetState(), BoltIntroLightning::kStateGathering);
    EXPECT_FALSE(hero->InputOn()) << "the scene takes the heroes' input";
    for (int frame = 0; frame < 60 * 3 && m_intro->GetState() != BoltIntroLightning::kStateStrikes; ++frame) Step();
    ASSERT_EQ(m_intro->GetState(), BoltIntroLightning::kStateStrikes);
    Step(int(0.6f / kStep));
    EXPECT_NE(hero->m_stateMachine.m_requestedState, BoltIntroLightning::kHeroReactState);
    Step(int(0.1f / kStep) + 1);
    EXPECT_EQ(hero->m_stateMachine.m_requestedState, BoltIntroLightning::kHeroReactState);
}

}  // namespace bolt_intro_lightning_test
