/*
 * Checks the room that watches the ghosts around it and, once they are gone, flickers and settles
 * lit. Build() lays out two camera rooms with the hunt room in the left one, and ghosts exist only
 * as spawn points whose saved state the tests edit, so no enemy has to be fought. Control runs
 * from Hunting through Cleared to Settled, with the clear recorded as a bit in the active save
 * record. The hero type and the saved bits must be set before Build(), since the room takes them
 * into account as it is created.
 */
#include "objects/GhostHuntRoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzSpawnPoint.h"

namespace ghost_hunt_room_test {

using Keys = std::vector<fixture::LevelPropertyDesc>;
constexpr uint16_t kNever = tqEnv::kSpawnMode_Removed;  // counted points that never build their enemy
// Centres of the two camera rooms. Their shared border is x 40, which the tests use to tell which
// room a ghost belongs to.
const qzVec3 kRoomA(20.0f, -12.0f, 0.0f), kRoomB(60.0f, -12.0f, 0.0f);

class GhostHuntRoomTest : public StageObjectFixture {
protected:
    // Two camera rooms side by side, A (x 0 to 40) and B (40 to 80), both y 0 to -24; the layers "sky",
    // "hills", "ground" and "partnerLayer". The hunt room stands in room A, the camera in the given room.
    void Build(Keys roomKeys, std::vector<fixture::LevelNodeDesc> more = {}, const qzVec3& camera = kRoomA) {
        fixture::LevelDesc level;
        fixture::LevelLayerDesc rooms;
        rooms.name = "cameraRooms";
        rooms.flags = 0x4;
        // Level files count in tenths of a unit with y pointing down: a rectangle 400 wide covers
        // 40 units, and the hunt room's node at (200, 128) stands at (20, -12.8).
        rooms.rects = {{0, 0, 400, 240, 0, 1}, {400, 0, 400, 240, 0, 2}};
        level.layers = {rooms};
        fixture::LevelNodeDesc room = Node(OBJECTTYPE_GHOST_HUNT_ROOM, 200.0f, 128.0f, std::move(roomKeys), 3);
        level.spawnNodes = {room};
        for (fixture::LevelNodeDesc& node : more) level.spawnNodes.push_back(std::move(node));
        fixture::LayerFileDesc tiles = fixture::OutdoorLayers(2, [](uint32_t, uint32_t y) { return y > 12 ? 2 : -1; });
        // A copy of an existing layer under a new name, so the partner's palette can be read
        // separately from the room's own layers.
        tiles.layers.push_back(tiles.layers[2]);
        tiles.layers.back().name = "partnerLayer";
        BuildStage(level, camera, &tiles);
        m_env->m_culling = 0;
        Step();
    }
    // Converts a world position back to level-file units, so kRoomA (20, -12) becomes (200, 120).
    // The spawn mode keeps the enemy from being built while its point still counts.
    static fixture::LevelNodeDesc Ghost(const qzVec3& at) {
        return Node(OBJECTTYPE_GHOST_ENCROACHER, at.x * 10.0f, -at.y * 10.0f, {}, kNever);
    }
    // Returns null unless exactly one hunt room exists, so a null result can also mean there are
    // several.
    GhostHuntRoom* Room() const {
        const std::vector<GhostHuntRoom*> rooms = Objects<GhostHuntRoom>(OBJECTTYPE_GHOST_HUNT_ROOM);
        return rooms.size() == 1 ? rooms[0] : nullptr;
    }
    // Marks the points as gone directly. The room notices at its next count, not at once.
    void ClearGhosts() {
        for (qzSpawnPoint* point : Points()) {
            if (point->m_objectType == OBJECTTYPE_GHOST_ENCROACHER) point->m_record.m_state = kSpawnState_Gone;
        }
    }
    uint32_t Swap(const char* layer) const { return m_layers->GetPaletteSwap(m_layers->FindLayer(layer)); }
    static SaveSlotRecord& Save() { return SaveManager::Get()->GetActiveRecord(); }
};

TEST_F(GhostHuntRoomTest, ARoomIsCountedOnlyWhileTheCameraHoldsItsCentre) {
    Build({{"INDEX", "2"}, {"LAYER", "ground"}}, {Ghost(kRoomA + qzVec3(5.0f, 0.0f, 0.0f)), Ghost(kRoomB)}, kRoomB);
    GhostHuntRoom* room = Room();
    ASSERT_NE(room, nullptr);
    ClearGhosts();
    // A full second holds several counts at 0.2 s each, so the room has had ample chance to clear
    // if the camera did not matter.
    Step(60);
    EXPECT_EQ(room->GetState(), GhostHuntRoom::kState_Hunting) << "the camera is in the other room";
    PlaceCamera(kRoomA);
    // Two frames are far less than the 12 of a count interval, so the room must count as soon as
    // the camera arrives and not wait out a new interval.
    Step(2);
    EXPECT_EQ(room->GetState(), GhostHuntRoom::kState_Cleared) << "counted at the first update the camera holds it";
    EXPECT_EQ(Save().uGhostRoomsCleared, 1u << 2);
    EXPECT_EQ(Plays(GhostHuntRoom::kSoundCleared), 1);
}

TEST_F(GhostHuntRoomTest, AGhostLeftInTheRoomKeepsItHunting) {
    Build({{"INDEX", "0"}, {"LAYER", "ground"}}, {Ghost(kRoomA), Ghost(kRoomB)});
    for (qzSpawnPoint* point : Points()) {
        // Only the ghost beyond the border at x 40 is removed. The one left in room A must keep
        // the hunt going on its own.
        const bool inB = point->m_objectType == OBJECTTYPE_GHOST_ENCROACHER && point->m_record.m_x > 40.0f;
        if (inB) point->m_record.m_state = kSpawnState_Gone;
    }
    Step(60);
    EXPECT_EQ(Room()->GetState(), GhostHuntRoom::kState_Hunting);
    ClearGhosts();
    // 0.2 s is 12 frames; the thirteenth allows for where the interval stood when the ghosts
    // vanished.
    Step(13);  // one count every 0.2 s
    EXPECT_EQ(Room()->GetState(), GhostHuntRoom::kState_Cleared);
}

TEST_F(GhostHuntRoomTest, RoomsFourAndUpDoNotExistInTheArmouredHerosCampaign) {
    // Index 3 is the last one allowed for PLAYERTYPE_TOLVIN, and the third row shows that index 4
    // itself is valid for another hero.
    const struct {
        uint32_t hero;
        const char* index;
        bool exists;
    } rows[] = {{PLAYERTYPE_TOLVIN, "3", true}, {PLAYERTYPE_TOLVIN, "4", false}, {PLAYERTYPE_VOROZER, "4", true}};
    for (const auto& row : rows) {
        Save().uPlayerType = row.hero;
        Build({{"INDEX", row.index}, {"LAYER", "ground"}}, {Ghost(kRoomA)});
        EXPECT_EQ(Room() != nullptr, row.exists) << "hero " << row.hero << ", room " << row.index;
        if (!row.exists) {
            for (qzSpawnPoint* point : Points()) {
                if (point->m_objectType == OBJECTTYPE_GHOST_HUNT_ROOM) {
                    EXPECT_EQ(point->m_record.m_kind, 13u);
                }
            }
        }
    }
}

TEST_F(GhostHuntRoomTest, TheFlickerQuickensFromSixHundredthsToThreeAndAHalfAndSettlesLit) {
    // No ghosts are placed, so the room clears by itself at a count and the flicker can be watched
    // from its start.
    Build({{"INDEX", "1"}, {"LAYER", "ground"}});
    GhostHuntRoom* room = Room();
    ASSERT_NE(room, nullptr);
    while (room->GetState() != GhostHuntRoom::kState_Cleared) Step();
    std::vector<float> gaps;
    bool lit = room->m_lit;
    int frames = 0;
    // The state is tested before the increment, so frames holds exactly the number of steps taken
    // when the room settles. The cap of 120 is twice the expected second.
    while (room->GetState() == GhostHuntRoom::kState_Cleared && frames++ < 120) {
        Step();
        // A change of m_lit means the timer has just been reloaded, so its value is the gap to the
        // next flip. The shortest gap, 0.035 s, is a little over two frames, so looking once per
        // frame does not miss a flip.
        if (room->m_lit != lit) gaps.push_back(room->m_flickerTimer);
        lit = room->m_lit;
    }
    ASSERT_GE(gaps.size(), 10u);
    EXPECT_NEAR(gaps.front(), 0.06f, 0.001f);
    EXPECT_NEAR(gaps.back(), 0.035f, 0.0015f);
    // Read from the back, the gaps must ascend, which means they do not grow from first to last.
    EXPECT_TRUE(std::is_sorted(gaps.rbegin(), gaps.rend())) << "each step quicker than the last";
    EXPECT_EQ(room->GetState(), GhostHuntRoom::kState_Settled);
    EXPECT_NEAR(frames / 60.0f, 1.0f, 0.05f);
    EXPECT_EQ(Plays(GhostHuntRoom::kSoundSettled), 1);
    EXPECT_TRUE(room->m_lit);
    EXPECT_EQ(LightColour(), GhostHuntRoom::kLitLight);
}

TEST_F(GhostHuntRoomTest, TheThirdOwnLayerFollowsThePartnersPalette) {
    // The partner is only a spawn point that names a layer; nothing is built from it. The hunt
    // room finds it through its PARTNER key.
    fixture::LevelNodeDesc partner = Node(0, 600.0f, 120.0f, {{"LAYER", "partnerLayer"}}, kNever);
    partner.name = "partnerRoom";
    Build({{"INDEX", "3"}, {"LAYER", "sky"}, {"LAYER1", "hills"}, {"LAYER2", "ground"}, {"PARTNER", "partnerRoom"}},
          {partner, Ghost(kRoomA)});
    GhostHuntRoom* room = Room();
    ASSERT_NE(room, nullptr);
    // Three layers of its own plus the partner's one, which takes the last position.
    ASSERT_EQ(room->m_layerCount, 4);
    for (const bool lit : {false, true}) {
        // Called directly, so both light states are checked without waiting for the flicker.
        // Positions 0 and 1 take swap 1 when lit, while position 2 and the partner's layer take
        // the opposite.
        room->SetLit(lit);
        const uint32_t first = lit ? 1u : 0u, second = lit ? 0u : 1u;
        EXPECT_EQ(Swap("sky"), first) << "lit " << lit;
        EXPECT_EQ(Swap("hills"), first) << "lit " << lit;
        EXPECT_EQ(Swap("ground"), second) << "position 2, lit " << lit;
        EXPECT_EQ(Swap("partnerLayer"), second) << "the partner, lit " << lit;
        EXPECT_EQ(LightColour(), lit ? GhostHuntRoom::kLitLight : GhostHuntRoom::kDarkLight);
    }
}

TEST_F(GhostHuntRoomTest, AClearedRoomStartsSettledAndLitAndNeverCountsAgain) {
    // Bit 3 matches INDEX 3 and is set before Build(), so the room starts out settled.
    Save().uGhostRoomsCleared = 1u << 3;
    Build({{"INDEX", "3"}, {"LAYER", "ground"}});
    ASSERT_NE(Room(), nullptr);
    EXPECT_EQ(Room()->GetState(), GhostHuntRoom::kState_Settled);
    EXPECT_TRUE(Room()->m_lit);
    EXPECT_EQ(Swap("ground"), 1u);
    // 30 frames cover at least two count intervals. With no ghosts in the level a room that still
    // counted would clear and play its sound.
    Step(30);
    EXPECT_EQ(Plays(GhostHuntRoom::kSoundCleared), 0);
}

// The index is a bit of a 32-bit word: a room past it clears without writing or reading any bit.
TEST_F(GhostHuntRoomTest, AnIndexPastTheSaveWordRecordsNothing) {
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined in C++ and on
    // common processors wraps round. Index 32 would then write bit 0, which the zero word would
    // show, and index 40 would read bit 8, which the word full of ones would turn into a settled
    // start. Index 31 is the last valid one and gives 0x80000000.
    const struct {
        const char* index;
        uint32_t savedBefore, savedAfter;
        int32_t startState;
    } rows[] = {
        {"31", 0u, 0x80000000u, GhostHuntRoom::kState_Hunting},
        {"32", 0u, 0u, GhostHuntRoom::kState_Hunting},
        {"40", 0xffffffffu, 0xffffffffu, GhostHuntRoom::kState_Hunting},
        {"-1", 0u, 0u, GhostHuntRoom::kState_Hunting},
    };
    for (const auto& row : rows) {
        Save().uPlayerType = PLAYERTYPE_VOROZER;  // every index exists there
        Save().uGhostRoomsCleared = row.savedBefore;
        Build({{"INDEX", row.index}, {"LAYER", "ground"}});
        ASSERT_NE(Room(), nullptr) << row.index;
        EXPECT_EQ(Room()->GetState(), row.startState) << row.index;
        // Together with the Step inside Build() this passes the first count at 0.2 s, and it ends
        // before the one-second flicker is over, so the state is still Cleared.
        Step(12);
        EXPECT_EQ(Room()->GetState(), GhostHuntRoom::kState_Cleared) << row.index;
        EXPECT_EQ(Save().uGhostRoomsCleared, row.savedAfter) << row.index;
    }
}

TEST_F(GhostHuntRoomTest, TheCurrentRoomIsForgottenWhenItGoes) {
    Save().uPlayerType = PLAYERTYPE_PLAGUE;
    Build({{"INDEX", "0"}, {"LAYER", "ground"}}, {Ghost(kRoomA)});
    GhostHuntRoom* room = Room();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(GhostHuntRoom::GetCurrent(), nullptr) << "only the first frame or a state switch makes it current";
    // Updated directly with zero elapsed time, so the first frame's work runs without moving the
    // timers.
    room->Update(0.0f);
    ASSERT_EQ(GhostHuntRoom::GetCurrent(), room);
    EXPECT_EQ(room->m_lit, true) << "an alchemist's room hunts lit";
    room->Kill();
    // The removal takes effect in this frame. The current room is reached through a static call,
    // so it has to be reset or later callers would get a pointer to a dead room.
    Step();
    EXPECT_EQ(GhostHuntRoom::GetCurrent(), nullptr);
}

}  // namespace ghost_hunt_room_test
