/*
 * Checks two effects of a secret room: an achievement picked by its "feat" key, and a layer shown
 * according to the save's cycle word. The first test counts frames around the one-second mark and
 * reads the static list of unlocks. The second builds a room directly and looks at the layer
 * without stepping.
 */
#include "objects/SecretRoom.h"

#include <gtest/gtest.h>

#include <vector>

#include "objects/StageObjectFixture.h"
#include "save/SaveSlotFields.h"
#include "tables/ObjectType.h"

namespace secret_room_test {

class SecretRoomTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        // Destroys the old watch before the new one is made; plain assignment would have both
        // alive for a moment.
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(128);
    }
};

TEST_F(SecretRoomTest, ItsAchievementUnlocksOnceASecondAfterItIsBuilt) {
    const struct {
        const char* feat;
        uint32_t achievement;
    } rows[] = {{"plq_room", 64}, {"spq_room", 80}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.feat);
        // The list outlives the stage, so without this the first row's 64 would still be there in
        // the second.
        qzUnlockWatch::Unlocked().clear();
        fixture::LevelDesc level;
        level.spawnNodes.push_back(Node(OBJECTTYPE_SECRET_ROOM, 0.0f, 0.0f, {{"feat", row.feat}}));
        BuildStage(level);
        Step();
        ASSERT_EQ(Objects<SecretRoom>(OBJECTTYPE_SECRET_ROOM).size(), 1u);
        Step(58);
        EXPECT_TRUE(Unlocked().empty());
        // 59 frames have been stepped so far; these make 63, just past 60.
        Step(4);
        EXPECT_EQ(Unlocked(), std::vector<uint32_t>{row.achievement});
        Step(120);
        EXPECT_EQ(Unlocked().size(), 1u) << "once";
    }
}

TEST_F(SecretRoomTest, ThePlagueRoomShowsItsSecondCycleLayerOnlyInASecondPlayThrough) {
    fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
    layers.layers[1].name = "PF_BG_PLAGUE_GAMEPLUS";
    for (uint32_t cycle : {0u, 1u}) {
        SCOPED_TRACE(cycle);
        SaveSlotFields::CycleWord(SaveManager::Get()->GetActiveRecord()) = cycle;
        fixture::LevelDesc level;
        level.spawnNodes.push_back(Node(OBJECTTYPE_SECRET_ROOM, 0.0f, 0.0f, {{"feat", "plq_room"}}));
        BuildStage(level, qzVec3(), &layers);
        m_layers->SetLayerVisible(1, cycle == 0);
        SecretRoom room(m_env.get(), Points()[0], qzVec3());  // a second one, built over the opposite
        EXPECT_EQ(m_layers->IsLayerVisible(1), cycle > 0);
    }
}

}  // namespace secret_room_test
