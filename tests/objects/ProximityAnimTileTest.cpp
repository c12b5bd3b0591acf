// The proximity tile: the trigger box (a column 3.2 wide by default, or the bank's "trigger" rect), the one-way
// switch kept in the spawn point, and its sound.
#include "objects/ProximityAnimTile.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture/qzTownToyBanks.h"
#include "objects/HeroStageFixture.h"
#include "tables/ObjectType.h"
#include "tables/SoundTables.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzSpawnPoint.h"

namespace proximity_anim_tile_test {

constexpr const char* kRectBank = "objects/curtainWithRect.anb";
// The index and the name have to denote the same entry of the game's event table; UseEventNames
// asserts this before a test relies on it.
constexpr int32_t kCue = 150;
constexpr const char* kCueName = "EVENT_150";

// A test builds a stage holding one tile, puts a hero at a chosen point and steps once, then reads
// the switch in three places: the tile's flag, its running sequence and the first object value of
// its spawn point. Tests that concern sound call UseEventNames before Build, so that the tile
// looks its event up in the full table.
class ProximityAnimTileTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kProximityCurtainBank, fixture::ProximityCurtainRecipe());
        // A box 2 either side of (0, 1), 1 up and down.
        WriteBank(kRectBank, fixture::ProximityCurtainRecipe(0.0f, 1.0f, 2.0f, 1.0f));
    }
    // The sound system again, now with the game's event names, so that "triggerSFX" finds its event.
    void UseEventNames() {
        // The recorder is destroyed before the sound manager is released, and a fresh one is made
        // once the new events are loaded.
        m_sounds.reset();
        qzSoundManager& sound = qzSoundManager::Get();
        sound.Release();
        m_group = qzSoundGroup{"EFFECT", qzHashString("EFFECT"), 0, nullptr};
        const qzSoundInitParams params = {"sound.fev", 3, SoundTables::GetEventNames(), SoundTables::kEventCount,
                                          &m_group, 1, nullptr, 0, 64};
        sound.Init(&params);
        sound.LoadGroup("EFFECT");
        // Loading is polled for at most eight updates, so a group that does not load cannot hang
        // the test.
        for (int i = 0; i < 8 && !sound.AreGroupsLoaded(); ++i) sound.UpdateEventSystem();
        ASSERT_EQ(sound.FindEventIndex(kCueName), kCue);
        m_sounds = std::make_unique<qzSoundRecorder>();
    }
    // One tile whose node lies at (4.8, 0): the tile itself stands at x 4.
    ProximityAnimTile* Build(std::vector<fixture::LevelPropertyDesc> keys,
                             const char* bank = fixture::kProximityCurtainBank) {
        // keys is passed by value, so these additions stay out of the caller's list. The tile
        // starts on "closed"; "open" comes in only through the caller's animSequenceTrigger key.
        keys.push_back({"animResource", bank});
        keys.push_back({"animSequence", "closed"});
        fixture::LevelDesc level;
        level.spawnNodes.push_back(Node(OBJECTTYPE_PROXIMITY_ANIM_TILE, 48.0f, 0.0f, keys, 3));
        BuildStage(level);
        Step();
        std::vector<ProximityAnimTile*> tiles = Objects<ProximityAnimTile>(OBJECTTYPE_PROXIMITY_ANIM_TILE);
        // Anything but exactly one tile gives null, which callers have to assert against before
        // using the result.
        return tiles.size() == 1 ? tiles[0] : nullptr;
    }
    // A hero whose position (the point the trigger test takes) is at.
    void HeroAt(const qzVec3& at) {
        // The position read back may differ from the one set, so the difference is measured and
        // subtracted in a second call. If a hero set to y 0 reported 0.5, the second call would
        // set -0.5 and it would then report 0.
        player_test::TestPlayer* hero = AddHero(at);
        hero->SetPosition(at);
        const qzVec3 shift = hero->GetPosition() - at;
        hero->SetPosition(at - shift);
        ASSERT_NEAR(hero->GetPosition().y, at.y, 1e-4f);
    }
    // The tile stands 0.8 left of its node at 4.8, so distances to the hero are taken from here
    // and not from the node.
    static constexpr float kTileX = 4.0f;
};

TEST_F(ProximityAnimTileTest, WithoutARectAHeroWithinATileOfItsXAtAnyHeightSwitchesIt) {
    // The default column reaches 3.2 / 2 = 1.6 to either side, so 1.5 switches the tile and 1.7
    // does not. Heights of 400 and -900 show that y plays no part.
    const struct {
        float dx, y;
        bool switches;
    } rows[] = {{1.5f, 0.0f, true}, {-1.5f, 400.0f, true}, {0.0f, -900.0f, true}, {1.7f, 0.0f, false},
                {-1.7f, 0.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "dx " << row.dx << " y " << row.y);
        ProximityAnimTile* tile = Build({{"animSequenceTrigger", "open"}});
        ASSERT_NE(tile, nullptr);
        EXPECT_FLOAT_EQ(tile->GetPosition().x, kTileX);
        HeroAt(qzVec3(kTileX + row.dx, row.y, 0.0f));
        Step();
        EXPECT_EQ(tile->m_triggered, row.switches);
        EXPECT_EQ(tile->m_pAnim->IsSequence("open"), row.switches);
        EXPECT_EQ(Points()[0]->m_objectValues[0], row.switches ? 1.0f : 0.0f);
        // The row's heroes are let go before the next Build sets up another stage, so the new tile
        // meets just the hero placed for it.
        m_heroes.clear();
    }
}

TEST_F(ProximityAnimTileTest, TheBanksTriggerRectPlacesTheBoxAndUseYLimitsItsHeight) {
    // The rect is centred 1 above the tile with half sizes 2 and 1, so it covers 2 to either side
    // and heights 0 to 2. Without USE_Y a hero 50 up still switches the tile; with it, 2.1 and
    // -0.1 fall just outside.
    const struct {
        bool useY;
        float dx, y;
        bool switches;
    } rows[] = {{false, 1.9f, 50.0f, true}, {false, 2.1f, 1.0f, false}, {true, 1.9f, 1.5f, true},
                {true, 0.0f, 2.1f, false},  {true, 0.0f, -0.1f, false}, {true, 0.0f, 0.1f, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "USE_Y " << row.useY << " dx " << row.dx << " y " << row.y);
        std::vector<fixture::LevelPropertyDesc> keys = {{"animSequenceTrigger", "open"}};
        // The value is "0" and the height limit applies all the same: it is the presence of the
        // key that counts, not what it says.
        if (row.useY) keys.push_back({"USE_Y", "0"});
        ProximityAnimTile* tile = Build(keys, kRectBank);
        ASSERT_NE(tile, nullptr);
        EXPECT_FLOAT_EQ(tile->m_triggerHalf.x, 2.0f);
        EXPECT_FLOAT_EQ(tile->m_triggerOffset.y, 1.0f);
        HeroAt(qzVec3(kTileX + row.dx, tile->GetPosition().y + row.y, 0.0f));
        Step();
        EXPECT_EQ(tile->m_triggered, row.switches);
        m_heroes.clear();
    }
}

TEST_F(ProximityAnimTileTest, TheSwitchPlaysItsSoundOnceAndARebuiltTileStartsSwitchedAndSilent) {
    UseEventNames();
    ProximityAnimTile* tile = Build({{"animSequenceTrigger", "open"}, {"triggerSFX", kCueName}});
    ASSERT_NE(tile, nullptr);
    HeroAt(qzVec3(kTileX, 0.0f, 0.0f));
    Step(10);
    EXPECT_TRUE(tile->m_pAnim->IsSequence("open"));
    EXPECT_EQ(Plays(kCue), 1) << "once, however long the hero stays";

    qzSpawnPoint* point = Points()[0];
    ASSERT_EQ(point->m_objectValues[0], 1.0f);
    // The new tile is built on the same spawn point, whose stored 1 is all that tells it the
    // switch was already thrown. A new stage from Build would not show this, as its point would
    // start afresh.
    auto* rebuilt = new ProximityAnimTile(m_env.get(), point, qzVec3(4.8f, 0.0f, 0.0f), 0);
    qzEntity::AddChild(m_env->GetRootEntity(), rebuilt);
    // Checked before any step, so the constructor itself has to read the stored value and choose
    // the sequence.
    EXPECT_TRUE(rebuilt->m_triggered);
    EXPECT_TRUE(rebuilt->m_pAnim->IsSequence("open")) << "built on the trigger sequence";
    Step(10);
    EXPECT_EQ(Plays(kCue), 1) << "never again";
}

TEST_F(ProximityAnimTileTest, ANameOutsideTheEventTableOrNoTriggerSequenceStillSwitches) {
    UseEventNames();
    // Two gaps at once: the event name is not in the table, and no animSequenceTrigger is given.
    // The tile must still record the switch, while staying on "closed" and making no sound.
    ProximityAnimTile* tile = Build({{"triggerSFX", "NO_SUCH_EVENT"}});
    ASSERT_NE(tile, nullptr);
    HeroAt(qzVec3(kTileX, 0.0f, 0.0f));
    Step();
    EXPECT_TRUE(tile->m_triggered);
    EXPECT_EQ(Points()[0]->m_objectValues[0], 1.0f);
    EXPECT_TRUE(tile->m_pAnim->IsSequence("closed")) << "keeps its sequence";
    EXPECT_TRUE(m_sounds->Plays().empty());
}

}  // namespace proximity_anim_tile_test
