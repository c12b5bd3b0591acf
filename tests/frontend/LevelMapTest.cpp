// The level map's tables, its reveal queue order, and the objects the reveal drives: node items, the path row
// to the final tower, the markers and the cloud.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/CloudCoverController.h"
#include "frontend/LevelMapEnv.h"
#include "frontend/MapEncounterMarker.h"
#include "frontend/MapMarker.h"
#include "frontend/MapNodeItem.h"
#include "frontend/MapPathReveal.h"
#include "frontend/MapSequence.h"
#include "fixture/qzAnbWriter.h"
#include "fixture/qzLevelMapWriter.h"
#include "fixture/qzPaletteWriter.h"
#include "fixture/qzSaveWriter.h"
#include "hud/MessagePrompt.h"
#include "hud/PauseMenu.h"
#include "hud/InterfaceRig.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "tables/HeroInfoTable.h"
#include "objects/CollectionCounter.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileSettings.h"
#include "qzHashString.h"
#include "qzGameCamera.h"
#include "qzMenuManager.h"
#include "qzNotificationQueue.h"
#include "qzPlatform.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "support/qzLogCapture.h"
#include "support/qzStateRequest.h"
#include "tables/AnimBankTable.h"
#include "tables/LevelMapStageTable.h"
#include "tables/MapEncounterTable.h"

namespace level_map_test {

// Compares the text and not the pointers, since equal names in two tables need not share one
// address.
bool InMapBank(const char* sequence) {
    for (const char* name : LevelMapEnv::kMapSequences)
        if (strcmp(name, sequence) == 0) return true;
    return false;
}

TEST(LevelMapTables, StageRowsCarryTheirLooksLocksAndPortraits) {
    const LevelMapStageRow& zavodudov = LevelMapStageTable::GetRow(2);
    EXPECT_STREQ(zavodudov.m_bossKey, "map_kingostrel");
    EXPECT_STREQ(zavodudov.m_nodeSequence, "stageZavodudov");
    EXPECT_STREQ(zavodudov.m_portraitBank, "dialogue/charPortraitKQ.anb");
    // -1 marks a row that is no lock; the lock rows further down carry an index from 0 up.
    EXPECT_EQ(zavodudov.m_lockIndex, -1);
    const LevelMapStageRow& lock = LevelMapStageTable::GetRow(19);
    EXPECT_STREQ(lock.m_nodeName, "Lvillageofdeath");
    EXPECT_STREQ(lock.m_bossKey, "map_vorozerostrel_lockbeat");
    EXPECT_EQ(lock.m_lockIndex, 1);
    EXPECT_EQ(LevelMapStageTable::GetRow(14).m_lockIndex, 7);
    EXPECT_STREQ(LevelMapStageTable::GetRow(25).m_nodeSequence, "nodeVillage2");
    EXPECT_EQ(LevelMapStageTable::FindRowByNodeKey(qzHashString("catapult")), 27u);
    // Row 0 is the answer for a key that no row has, which is why the check below starts at row 1.
    EXPECT_EQ(LevelMapStageTable::FindRowByNodeKey(qzHashString("node_3")), 0u) << "unnamed points are path nodes";

    // The data writer takes its sequences from the screen's list: every look a row or record plays is in it.
    for (uint32_t row = 1; row < LevelMapStageTable::kRows; ++row) {
        const char* sequence = LevelMapStageTable::GetRow(row).m_nodeSequence;
        // A single space marks a row without a sequence of its own, so there is nothing to look up
        // in the bank.
        if (strcmp(sequence, " ") != 0) {
            EXPECT_TRUE(InMapBank(sequence)) << row;
        }
    }
    for (const MapEncounterRecord& record : MapEncounterTable::kRecordsTable)
        EXPECT_TRUE(InMapBank(record.m_sequence)) << record.m_sequence;
}

TEST(LevelMapTables, EncounterRecordsAndTheirRequirements) {
    const MapEncounterRecord* records = MapEncounterTable::kRecordsTable;
    EXPECT_EQ(records[3].m_bit, 0x4u);
    EXPECT_EQ(records[3].m_gameState, 41);
    EXPECT_STREQ(records[3].m_nodeName, "zavodudov");
    EXPECT_EQ(records[3].m_staysPut, 1);
    EXPECT_EQ(records[8].m_requiredBits, 0x144u);
    EXPECT_STREQ(records[6].m_nodeName, "node_kestrin");
    EXPECT_EQ(records[2].m_needsAnHour, 1);

    // A requirement is a set of progress bits and a mode. 0x28 is 0x20 and 0x8, so 0x08 alone
    // fails in mode 1, while in mode 0 either bit of 0x82 is enough. Record 5 asks for the whole
    // of 0x38, and 0x30 lacks 0x8.
    const struct {
        uint32_t record;
        uint32_t progress;
        bool met;
    } cases[] = {
        {2, 0x28, true},  {2, 0x08, false},  // mode 1: all of 0x28
        {1, 0x80, true},  {1, 0x02, true},   {1, 0x01, false},  // mode 0: any of 0x82
        {5, 0x38, true},  {5, 0x30, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapEncounterTable::IsRequirementMet(records[c.record], c.progress), c.met)
            << c.record << " " << std::hex << c.progress;

    // ApplyAlchemistChange writes into the array it is given, so it gets a copy and the shared
    // table stays as it is for the other tests.
    MapEncounterRecord copy[MapEncounterTable::kRecords];
    for (uint32_t i = 0; i < MapEncounterTable::kRecords; ++i) copy[i] = records[i];
    MapEncounterTable::ApplyAlchemistChange(copy);
    EXPECT_EQ(copy[5].m_requiredBits, 0x144u);
    EXPECT_EQ(copy[5].m_requireMode, 0);
    EXPECT_EQ(copy[5].m_staysPut, 1);
    EXPECT_EQ(copy[5].m_needsAnHour, 0);
    // 0x144 is 0x100, 0x40 and 0x4. Mode 0 is satisfied by one of them, where the unchanged record
    // wanted its three bits together.
    EXPECT_TRUE(MapEncounterTable::IsRequirementMet(copy[5], 0x4)) << "any one of 0x144 now";
}

TEST(LevelMapTables, CloudStepIsTheHighestWhoseBitsAreAllSet) {
    // Masks 0, 0x1, 0x83, 0xBB, 0x1FF.
    const struct {
        uint32_t progress;
        int32_t step;
    } cases[] = {{0, 0}, {0x1, 1}, {0x82, 0}, {0x83, 2}, {0xBA, 0}, {0xBB, 3}, {0x1FE, 0}, {0x1FF, 4}, {0xFFFFF, 4}};
    // 0xBA has the bits of 0xBB except 0x1, and as each mask above 0 includes 0x1, the step falls
    // to 0 and not to the one below. Bits outside the masks, as in 0xFFFFF, change nothing.
    for (const auto& c : cases) EXPECT_EQ(LevelMapEnv::GetCloudStep(c.progress), c.step) << std::hex << c.progress;
}

// The size decides and the sign plays no part. Exactly half, in either direction, still counts as
// vertical.
TEST(LevelMapTables, APathIsHorizontalOnlyBeyondHalf) {
    EXPECT_TRUE(LevelMapEnv::IsHorizontalLink(0.51f));
    EXPECT_TRUE(LevelMapEnv::IsHorizontalLink(-0.9f));
    EXPECT_FALSE(LevelMapEnv::IsHorizontalLink(0.5f));
    EXPECT_FALSE(LevelMapEnv::IsHorizontalLink(-0.5f));
}

// A reveal entry that records when it was started.
class LoggedEntry : public MapSequence {
public:
    // The tests need the name and the sort key. Start does nothing and IsBusy answers false, so
    // the order is read from the queue itself and no entry has to run.
    LoggedEntry(const char* name, float key) : m_name(name) { m_sequenceEntry.m_sortKey = key; }
    void Start() override {}
    bool IsBusy() override { return false; }
    std::string m_name;
};

// Joins the names in queue order. The downcast holds because the tests using this function queue
// LoggedEntry objects and nothing else.
std::string Order(const MapSequenceQueue& queue) {
    std::string out;
    queue.ForEach([&](MapSequenceEntry* entry) {
        if (!out.empty()) out += ",";
        out += static_cast<LoggedEntry*>(entry->m_sequence)->m_name;
    });
    return out;
}

TEST(MapSequence, RevealOrderIsHeroNodesLeftToRightCloudThenNewestEncounterFirst) {
    // The hero's key is the lowest, a node's is 1000 plus its x, so 997 comes before 1005, then
    // follow the cloud at 2000 and the encounters at 3000. The two encounters share a key, and the
    // later one comes out first. The entries are queued out of order so that the sort has work to
    // do.
    LoggedEntry firstEncounter("e1", MapSequence::kEncounterKey), right("right", 1000.0f + 5.0f),
        cloud("cloud", MapSequence::kCloudKey), hero("hero", MapSequence::kHeroKey), left("left", 1000.0f - 3.0f),
        secondEncounter("e2", MapSequence::kEncounterKey);
    MapSequenceQueue queue;
    for (LoggedEntry* entry : {&firstEncounter, &right, &cloud, &hero, &left, &secondEncounter})
        queue.PushBack(&entry->m_sequenceEntry.m_node);
    MapSequence::SortQueue(queue);
    EXPECT_EQ(Order(queue), "hero,left,right,cloud,e2,e1");
    EXPECT_EQ(queue.GetSize(), 6u);
}

// The order of equal keys is part of the contract: showing the newest encounter first rests on it,
// so a stable sort put in its place would break the reveal. In {2, 1, 2, 1} the entries 1 and 3
// share the lower key and come out as 3, 1, followed by 2, 0.
TEST(MapSequence, EqualKeysComeOutInReverseOfTheirQueueOrder) {
    const struct {
        std::vector<float> keys;
        const char* order;
    } cases[] = {
        {{}, ""},
        {{5}, "0"},
        {{1, 1}, "1,0"},
        {{1, 1, 1}, "2,1,0"},
        {{1, 1, 1, 1, 1}, "4,3,2,1,0"},
        {{3, 1, 2}, "1,2,0"},
        {{2, 1, 2, 1}, "3,1,2,0"},
    };
    for (const auto& c : cases) {
        // Declared before the queue so that the entries are destroyed after it; the queue links
        // nodes that lie inside them.
        std::vector<std::unique_ptr<LoggedEntry>> entries;
        MapSequenceQueue queue;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            entries.push_back(std::make_unique<LoggedEntry>(std::to_string(i).c_str(), c.keys[i]));
            queue.PushBack(&entries.back()->m_sequenceEntry.m_node);
        }
        MapSequence::SortQueue(queue);
        EXPECT_EQ(Order(queue), c.order);
        // The tail is kept right as well: a later push lands after the last sorted entry.
        LoggedEntry last("x", 0.0f);
        // The push is not followed by a sort, so the entry has to land at the end although its key
        // of 0 is the lowest.
        queue.PushBack(&last.m_sequenceEntry.m_node);
        EXPECT_EQ(queue.GetLast(), &last.m_sequenceEntry);
        // The entry goes out of scope before the queue does, so it has to leave the list first or
        // the queue would hold a link into a dead object.
        last.m_sequenceEntry.m_node.Unlink();
    }
}

TEST(MapPathReveal, PieceCountAndSortKey) {
    // The figures fit one piece, plus one more for each full 1.6 of distance: 9.0 holds five and
    // gives 6, 1.5 holds none and gives 1, 1.6 holds one and gives 2. A path without length still
    // has one piece, and 500 is cut off at 100.
    const struct {
        qzVec3 start, end;
        uint32_t pieces;
    } counts[] = {
        {{0, 0, 0}, {9.0f, 0, 0}, 6},     {{0, 0, 0}, {-9.0f, 2.0f, 0}, 6}, {{0, 0, 0}, {1.5f, 0, 0}, 1},
        {{0, 0, 0}, {1.6f, 0, 0}, 2},     {{0, 0, 0}, {0.5f, 4.8f, 0}, 4}, {{0, 0, 0}, {0, 0, 0}, 1},
        {{0, 0, 0}, {500.0f, 0, 0}, 100},
    };
    for (const auto& c : counts)
        EXPECT_EQ(MapPathReveal::PieceCount(c.start, c.end), c.pieces) << c.end.x << "," << c.end.y;

    // The key is the smaller x of the two ends. A vertical path sorts just before its x, 4 giving
    // 3.999, and the result never drops below 0.001, which keeps it above the hero's key of 0.
    EXPECT_FLOAT_EQ(MapPathReveal::SortKey(qzVec3(7, 0, 0), qzVec3(3, 1, 0)), 3.0f);
    EXPECT_FLOAT_EQ(MapPathReveal::SortKey(qzVec3(4, 0, 0), qzVec3(4, 5, 0)), 3.999f);
    EXPECT_FLOAT_EQ(MapPathReveal::SortKey(qzVec3(-2, 0, 0), qzVec3(4, 5, 0)), 0.001f);
    EXPECT_FLOAT_EQ(MapPathReveal::SortKey(qzVec3(0.0005f, 0, 0), qzVec3(0.0005f, 5, 0)), 0.001f);
}

TEST(LevelMapNodes, NearestNodeWinsOnlyWhenStrictlyCloser) {
    qzMenuManager menu(nullptr);
    // Adds an item to the menu, with a position only on request. The first item has none, so the
    // search must pass over it without reading a transform.
    auto add = [&](int32_t key, float x, float y, bool withTransform) {
        qzMenuItem* item = new qzMenuItem();
        item->m_key = key;
        if (withTransform) {
            qzTransformComponent* transform = new qzTransformComponent();
            transform->m_position = qzVec3(x, y, 4.5f);
            item->AddComponent(transform, true);
        }
        menu.AddItem(item);
        return item;
    };
    add(1, 100.0f, 100.0f, false);
    qzMenuItem* a = add(2, 3.0f, 0.0f, true);
    qzMenuItem* b = add(3, -3.0f, 0.0f, true);  // as close as a: the earlier stays
    qzMenuItem* c = add(4, 0.0f, 2.0f, true);
    EXPECT_EQ(LevelMapEnv::FindNearestNode(menu, qzVec3(0, 0, 0), 5.0f), c);
    // From here a and b are both about 3.6 away and c is 4.0 away. Equal distances keep the item
    // added earlier, so the answer is a.
    EXPECT_EQ(LevelMapEnv::FindNearestNode(menu, qzVec3(0, -2.0f, 0), 5.0f), a);
    // One unit further left b is about 2.8 away, c about 4.1 and a about 4.5.
    EXPECT_EQ(LevelMapEnv::FindNearestNode(menu, qzVec3(-1.0f, -2.0f, 0), 5.0f), b);
    // c is exactly 2.0 away in x and y. The limit itself is excluded, and the height of 50 does
    // not count.
    EXPECT_EQ(LevelMapEnv::FindNearestNode(menu, qzVec3(0, 0, 50.0f), 2.0f), nullptr) << "2.0 is not below 2.0";
    EXPECT_EQ(LevelMapEnv::FindNearestNode(menu, qzVec3(0, 0, 0), 2.01f), c) << "z plays no part";
}

class LevelMapObjectsTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        // Wandering markers draw from the shared generator. A fixed seed makes the draws, and with
        // them the nodes and hop counts expected below, the same on each run; the state is saved
        // so that other tests are not affected.
        m_savedRandom = g_random;
        g_random.Seed(1);
    }
    void TearDown() override {
        // The nodes were made on the rig's render pass, so they are deleted before the rig is torn
        // down.
        m_menu.DeleteItems();
        g_random = m_savedRandom;
        InterfaceRig::TearDown();
    }
    static qzRenderPass* Pass() { return qzRenderPass::Get(qzRenderPass::kPass_World); }
    // Makes a node that is visible from the start and hands it to the menu, through which
    // wandering markers find it by key. TearDown deletes it with the menu's other items.
    MapNodeItem* AddNode(int32_t key, int32_t state, float x, float y, const char* sequence = "stageZavodudov") {
        MapNodeItem* node = new MapNodeItem(nullptr, &m_menu, state, key, 2, sequence, -1, qzVec3(x, y, -1.0f), false,
                                            Pass(), 0.0f, 0);
        m_menu.AddItem(node);
        return node;
    }
    // Sets one direction only. A marker that is to walk back as well needs a second call with the
    // nodes exchanged.
    static void Link(MapNodeItem* from, int32_t dir, MapNodeItem* to) { from->m_action->SetLink(dir, to->m_key); }

    qzMenuManager m_menu{nullptr};
    qzRandom m_savedRandom{0};
};

TEST_F(LevelMapObjectsTest, NodeLookFollowsItsStateAndHero) {
    // The row's own sequence is used for an open stage and a lock; the other states replace it
    // with a common look. For a cleared stage that look depends on the hero: types 1 and 2 have
    // their own, and type 3 shares that of type 0.
    const struct {
        int32_t state;
        uint32_t playerType;
        const char* sequence;
    } cases[] = {
        {MapNodeItem::kPlain, 0, "node"},
        {MapNodeItem::kStageOpen, 0, "stageZavodudov"},
        {MapNodeItem::kStageCleared, 0, "nodeLevelComplete"},
        {MapNodeItem::kStageCleared, 1, "nodeLevelCompletePlague"},
        {MapNodeItem::kStageCleared, 2, "nodeLevelCompleteVorozer"},
        {MapNodeItem::kStageCleared, 3, "nodeLevelComplete"},
        {MapNodeItem::kEventDone, 0, "nodeLevelCompleteNoReturn"},
        {MapNodeItem::kLockClosed, 0, "nodeLock"},
    };
    int32_t key = 1;
    for (const auto& c : cases) {
        const char* rowSequence = c.state == MapNodeItem::kLockClosed ? "nodeLock" : "stageZavodudov";
        MapNodeItem node(nullptr, &m_menu, c.state, key++, 2, rowSequence, -1, qzVec3(2.0f, 3.0f, -1.0f), false,
                         Pass(), 0.0f, c.playerType);
        EXPECT_TRUE(node.m_anim->IsSequence(c.sequence)) << c.state << " " << c.playerType;
        // The node keeps x and y but takes its own depth of 4.5 in place of the -1 passed in. Its
        // sort key is 1000 plus x, here 1002, which gives the reveal from left to right.
        EXPECT_EQ(node.GetPosition(), qzVec3(2.0f, 3.0f, 4.5f));
        EXPECT_FLOAT_EQ(node.m_sequenceEntry.m_sortKey, 1002.0f);
        EXPECT_TRUE(node.m_anim->IsAnb(LevelMapEnv::kMapBank));
    }
    // The bank has to be in the folder before the node is built. The last argument then replaces
    // the map's shared bank for this node alone.
    m_folder->Write("menus/otherMap.anb", fixture::WriteAnb(fixture::StillsBank({"stageZavodudov"})));
    MapNodeItem own(nullptr, &m_menu, MapNodeItem::kStageOpen, key, 2, "stageZavodudov", -1, qzVec3(), false, Pass(),
                    0.0f, 0, "menus/otherMap.anb");
    EXPECT_TRUE(own.m_anim->IsAnb("menus/otherMap.anb")) << "a row's own node bank";
}

TEST_F(LevelMapObjectsTest, OpenedLockShakesBurstsAndKeepsTheQueueBusyLonger) {
    MapNodeItem lock(nullptr, &m_menu, MapNodeItem::kLockClosed, 7, 13, "nodeLock", 0, qzVec3(0, 0, -1.0f), false,
                     Pass(), 0.0f, 0);
    // A closed lock does not hold up the reveal queue until it is started. Start begins the shake,
    // and the state stays kLockClosed until the burst half a second later.
    EXPECT_FALSE(lock.IsBusy());
    lock.Start();
    EXPECT_EQ(m_sounds->Count(MapNodeItem::kLockShakeSound), 1);
    float t = 0.0f;
    bool shook = false;
    // The time limit ends the loop if the lock never opens, so a failure shows in the checks that
    // follow and does not hang the test.
    while (lock.m_nodeState == MapNodeItem::kLockClosed && t < 2.0f) {
        EXPECT_TRUE(lock.IsBusy());
        lock.Update(kStep);
        t += kStep;
        shook = shook || lock.m_anim->m_localOffset.x != 0.0f;
    }
    EXPECT_TRUE(shook);
    EXPECT_NEAR(t, 0.5f, kStep);
    EXPECT_EQ(m_sounds->Count(MapNodeItem::kLockBurstSound), 1);
    // At the burst the lock takes on the plain node's look and the shake's offset is cleared,
    // otherwise the node would stay slightly out of place.
    EXPECT_TRUE(lock.m_anim->IsSequence("node"));
    EXPECT_EQ(lock.m_anim->m_localOffset, qzVec3(0, 0, 0));
    float busy = 0.0f;
    // The opened node keeps the queue waiting for 0.8 s more, so the next entry does not start on
    // top of the burst. The offset is checked at each step because a newly shown node would drop
    // in from above during this time.
    while (lock.IsBusy() && busy < 2.0f) {
        lock.Update(kStep);
        busy += kStep;
        EXPECT_EQ(lock.m_anim->m_localOffset, qzVec3(0, 0, 0)) << "an opened lock does not drop in";
    }
    EXPECT_NEAR(busy, 0.8f, kStep);
    EXPECT_EQ(m_sounds->Count(MapNodeItem::kLockBurstSound), 1);
}

TEST_F(LevelMapObjectsTest, HiddenNodeAppearsAndDropsIn) {
    MapNodeItem node(nullptr, &m_menu, MapNodeItem::kStageOpen, 9, 2, "stageZavodudov", -1, qzVec3(0, 0, -1.0f), true,
                     Pass(), 0.0f, 0);
    EXPECT_FALSE(node.m_anim->m_visible);
    EXPECT_TRUE(node.IsBusy()) << "a hidden node holds the queue until it is started";
    node.Start();
    EXPECT_EQ(m_sounds->Count(MapNodeItem::kAppearSound), 1);
    EXPECT_TRUE(node.m_anim->m_visible);
    // The drop starts 1.25 above the node's place and falls evenly to zero in 0.4 s, so after 12
    // steps, half the time, 0.625 is left.
    EXPECT_FLOAT_EQ(node.m_anim->m_localOffset.y, 1.25f);
    for (int i = 0; i < 12; ++i) node.Update(kStep);  // 0.2 s
    EXPECT_NEAR(node.m_anim->m_localOffset.y, 0.625f, 1e-4f);
    // Twelve steps finish the drop and the thirteenth is a spare for rounding.
    for (int i = 0; i < 13 && node.IsBusy(); ++i) node.Update(kStep);
    EXPECT_FALSE(node.IsBusy());
    EXPECT_FLOAT_EQ(node.m_anim->m_localOffset.y, 0.0f);
}

TEST_F(LevelMapObjectsTest, PathRowRevealsOnePieceEveryThreeTenths) {
    MapPathReveal path(qzVec3(1.0f, 2.0f, 0), qzVec3(10.0f, 2.0f, 0), MapPathReveal::kRevealing, Pass());
    // The distance of 9 holds five full steps of 1.6, which makes six pieces. The first lies 1.25
    // past the start and the others 1.6 apart, so they stand at x = 2.25, 3.85 and so on up to
    // 10.25. The last piece uses frame 0 and the others frame 1.
    ASSERT_EQ(path.m_pieces.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FALSE(path.m_pieces[i]->m_visible);
        EXPECT_NEAR(path.m_pieces[i]->m_position.x, 1.0f + 1.25f + 1.6f * i, 1e-4f);
        EXPECT_FLOAT_EQ(path.m_pieces[i]->m_position.y, 2.0f);
        EXPECT_FLOAT_EQ(path.m_pieces[i]->m_position.z, 5.9f);
        EXPECT_EQ(path.m_pieces[i]->GetFrameIndex(), i < 5 ? 1u : 0u);
    }
    // Unlike a hidden node, a path that has not been started does not count as busy, and time
    // passing before Start must not bring any piece forward.
    EXPECT_FALSE(path.IsBusy());
    path.Update(1.0f);
    EXPECT_FALSE(path.m_pieces[0]->m_visible) << "nothing shows before Start";
    path.Start();
    std::vector<int> shownAtFrame;
    for (int frame = 1; frame <= 150 && path.IsBusy(); ++frame) {
        const int before = m_sounds->Count(MapPathReveal::kPieceSound);
        path.Update(kStep);
        // The piece sound tells in which frame a piece came out. 0.3 s are 18 frames, so six
        // pieces give frames 18 to 108, and the limit of 150 leaves room for a late one to be
        // seen.
        if (m_sounds->Count(MapPathReveal::kPieceSound) > before) shownAtFrame.push_back(frame);
    }
    EXPECT_EQ(shownAtFrame, (std::vector<int>{18, 36, 54, 72, 90, 108}));
    EXPECT_FALSE(path.IsBusy());
    EXPECT_EQ(path.m_mode, MapPathReveal::kShown);
    for (qzAnimComponent* piece : path.m_pieces) EXPECT_TRUE(piece->m_visible);

    // A path built as shown has its pieces visible at once. This one runs upwards: 3.3 gives three
    // pieces, and the second stands at 1.25 + 1.6 = 2.85.
    MapPathReveal shown(qzVec3(0, 0, 0), qzVec3(0, 3.3f, 0), MapPathReveal::kShown, Pass());
    ASSERT_EQ(shown.m_pieces.size(), 3u);
    EXPECT_TRUE(shown.m_pieces[2]->m_visible);
    EXPECT_NEAR(shown.m_pieces[1]->m_position.y, 2.85f, 1e-4f);
}

TEST_F(LevelMapObjectsTest, WanderingSkipsLocksOccupiedNodesAndTheAvoidedKey) {
    // A centre with one neighbour in each direction: a closed lock, an occupied node, the node
    // whose key is to be avoided and a free one. The first two can never be chosen.
    MapNodeItem* centre = AddNode(10, MapNodeItem::kPlain, 0, 0);
    MapNodeItem* lock = AddNode(11, MapNodeItem::kLockClosed, 0, 4, "nodeLock");
    MapNodeItem* occupied = AddNode(12, MapNodeItem::kPlain, 0, -4);
    MapNodeItem* guarded = AddNode(static_cast<int32_t>(0xA3B5C35Du), MapNodeItem::kPlain, -4, 0);
    MapNodeItem* free = AddNode(14, MapNodeItem::kStageOpen, 4, 0);
    occupied->m_occupied = 1;
    Link(centre, kMenuInput_Up, lock);
    Link(centre, kMenuInput_Down, occupied);
    Link(centre, kMenuInput_Left, guarded);
    Link(centre, kMenuInput_Right, free);
    // Two are left: the draw picks by link order (left before right).
    g_random.Seed(1);  // 575746804 mod 2 = 0, then 519702369 mod 2 = 1
    // The order of these calls matters, as each takes the next draw from the generator. The first
    // draw is even and picks the left node, the second is odd and picks the right one. With the
    // left key avoided a single node remains, whatever the draw.
    EXPECT_EQ(MapEncounterMarker::PickWanderTarget(m_menu, centre, 0), guarded);
    EXPECT_EQ(MapEncounterMarker::PickWanderTarget(m_menu, centre, 0), free);
    EXPECT_EQ(MapEncounterMarker::PickWanderTarget(m_menu, centre, 0xA3B5C35Du), free);

    // With the guarded node the only free one, record 6's marker keeps off it for the file's first 1500 s.
    free->m_occupied = 1;
    const struct {
        // Record 6 keeps off the node at 1499 s and may enter at exactly 1500 s. Record 5 enters
        // at once, so the rule belongs to the record and not to the node.
        uint32_t record;
        double playTime;
        bool entersGuarded;
    } cases[] = {{6, 0.0, false}, {6, 1499.0, false}, {6, 1500.0, true}, {5, 0.0, true}};
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const double savedPlayTime = slot.fPlayTime;
    for (const auto& c : cases) {
        slot.fPlayTime = c.playTime;
        // The marker of the row before may have moved onto the guarded node, so both flags are set
        // anew to put this marker on the centre.
        centre->m_occupied = 1;
        guarded->m_occupied = 0;
        qzEnv env;
        auto* marker = new MapEncounterMarker(&env, &m_menu, LevelMapEnv::kMapBank, "enemyMarker", c.record, 0, Pass(), 0.0f);
        qzEntity::AddChild(env.GetRootEntity(), marker);
        // A marker stands 0.75 to the right of its node, so this position belongs to the centre at
        // x = 0, and the guarded node at -4 is reached at -3.25.
        marker->SetPosition(qzVec3(0.75f, 0, 0));
        marker->Update(kStep);
        marker->StartWander();
        bool entered = false;
        for (int i = 0; i < 120; ++i) {
            marker->Update(kStep);
            // Watched in each frame, because a later hop can take the marker back before the loop
            // ends.
            entered = entered || std::fabs(marker->GetPosition().x - (-4.0f + 0.75f)) < 1e-3f;
        }
        EXPECT_EQ(entered, c.entersGuarded) << "record " << c.record << " at " << c.playTime << " s";
    }
    slot.fPlayTime = savedPlayTime;
}

TEST_F(LevelMapObjectsTest, EncounterMarkerHopsToAFreeNodeOrStays) {
    qzEnv env;
    MapNodeItem* start = AddNode(20, MapNodeItem::kPlain, 0, 0);
    MapNodeItem* lock = AddNode(21, MapNodeItem::kLockClosed, 5, 0, "nodeLock");
    MapNodeItem* next = AddNode(22, MapNodeItem::kPlain, 0, 5);
    Link(start, kMenuInput_Right, lock);
    Link(start, kMenuInput_Up, next);
    Link(next, kMenuInput_Down, start);
    start->m_occupied = 1;
    auto* marker = new MapEncounterMarker(&env, &m_menu, LevelMapEnv::kMapBank, "enemyMarker", 1, 0, Pass(), 0.0f);
    qzEntity::AddChild(env.GetRootEntity(), marker);
    marker->SetPosition(qzVec3(0.75f, 0, 0));
    marker->Update(kStep);
    EXPECT_EQ(marker->GetState(), MapMarker::kStanding);
    // SetUp seeded the generator and nothing has drawn from it since, so the number of hops is
    // known.
    marker->StartWander();  // 2 + 575746804 mod 2 = 2 hops
    EXPECT_EQ(marker->m_hopsLeft, 2);
    for (int i = 0; i < 120; ++i) marker->Update(kStep);
    // Hop 1 leaves the start for the only free neighbour; hop 2 finds only the start free again and goes back.
    EXPECT_EQ(marker->GetState(), MapMarker::kStanding);
    EXPECT_NEAR(marker->GetPosition().x, 0.75f, 1e-4f);
    EXPECT_NEAR(marker->GetPosition().y, 0.0f, 1e-4f);
    // The occupied flag moves along with the marker: each hop frees the node it leaves and takes
    // the one it reaches. A flag left behind would block that node for other markers.
    EXPECT_EQ(start->m_occupied, 1);
    EXPECT_EQ(next->m_occupied, 0);
    EXPECT_EQ(lock->m_occupied, 0);

    // With every neighbour taken the marker stays and keeps its node.
    next->m_occupied = 1;
    // The start's two neighbours are now a closed lock and an occupied node, so there is no
    // target. The marker has to return to standing by itself and must not give up its own node.
    marker->StartWander();
    for (int i = 0; i < 120; ++i) marker->Update(kStep);
    EXPECT_NEAR(marker->GetPosition().x, 0.75f, 1e-4f);
    EXPECT_NEAR(marker->GetPosition().y, 0.0f, 1e-4f);
    EXPECT_EQ(start->m_occupied, 1);
    EXPECT_EQ(marker->GetState(), MapMarker::kStanding);
}

TEST_F(LevelMapObjectsTest, BumpingTwiceDoesNotRestartTheBump) {
    qzEnv env;
    auto* marker = new MapMarker(&env, HeroInfoTable::Get(0).m_mapMarkerAnim, "idle", nullptr, Pass(), 0.0f);
    qzEntity::AddChild(env.GetRootEntity(), marker);
    marker->RequestState(MapMarker::kStanding);
    marker->Update(kStep);
    marker->Bump(qzVec3(1.0f, 0, 0));
    marker->Update(kStep);
    ASSERT_EQ(marker->GetState(), MapMarker::kBump);
    // A few steps put the bump clearly under way, so that a restart would show as a state time
    // falling back.
    for (int i = 0; i < 4; ++i) marker->Update(kStep);
    const float into = marker->m_stateMachine.GetStateTime();
    marker->Bump(qzVec3(-1.0f, 0, 0));
    marker->Update(kStep);
    EXPECT_EQ(marker->GetState(), MapMarker::kBump);
    EXPECT_GT(marker->m_stateMachine.GetStateTime(), into) << "the running bump goes on";
    // The second call asked for the opposite direction. The offset still being positive shows that
    // it was dropped and not merely delayed.
    EXPECT_GT(marker->m_anim->m_localOffset.x, 0.0f) << "in its first direction";
    EXPECT_EQ(m_sounds->Count(MapMarker::kBumpSound), 1);
    // The bump takes less than 16 frames in all. Afterwards the offset has to be exactly zero, or
    // the marker would stand beside its node.
    for (int i = 0; i < 10; ++i) marker->Update(kStep);
    EXPECT_EQ(marker->GetState(), MapMarker::kStanding);
    EXPECT_EQ(marker->m_anim->m_localOffset.x, 0.0f);
}

TEST_F(LevelMapObjectsTest, MarkerWalksAtItsSpeedAndStopsOnTheTarget) {
    qzEnv env;
    auto* marker = new MapMarker(&env, HeroInfoTable::Get(1).m_mapMarkerAnim, "idle", nullptr, Pass(), 0.0f);
    qzEntity::AddChild(env.GetRootEntity(), marker);
    marker->SetWalkTarget(2.0f, 0.0f, 0.0f);
    // The marker counts as walking from the moment the target is set, before any update has run.
    EXPECT_TRUE(marker->IsWalking());
    marker->Update(kStep);
    // The speed is 29 units a second, or about 0.483 a frame. Four frames reach about 1.933 and a
    // fifth would reach 2.417, so the marker is put on 2.0 exactly.
    EXPECT_NEAR(marker->GetPosition().x, 29.0f / 60.0f, 1e-4f);
    EXPECT_EQ(m_sounds->Count(MapMarker::kWalkSound), 1);
    for (int i = 0; i < 3; ++i) marker->Update(kStep);
    EXPECT_NEAR(marker->GetPosition().x, 4 * 29.0f / 60.0f, 1e-4f);
    marker->Update(kStep);  // the fifth step would pass 2.0
    EXPECT_FLOAT_EQ(marker->GetPosition().x, 2.0f);
    // Arriving and ending the walk are two steps: the marker stands on the target for one update
    // before IsWalking turns false.
    marker->Update(kStep);
    EXPECT_FALSE(marker->IsWalking());
}

TEST_F(LevelMapObjectsTest, HiddenMarkerAppearsShownMarkerArrives) {
    qzEnv env;
    auto* marker = new MapEncounterMarker(&env, &m_menu, LevelMapEnv::kMapBank, "bonusMarker", 3, 1, Pass(), 0.0f);
    qzEntity::AddChild(env.GetRootEntity(), marker);
    EXPECT_FLOAT_EQ(marker->m_sequenceEntry.m_sortKey, MapSequence::kEncounterKey);
    marker->RequestState(MapMarker::kHidden);
    marker->Update(kStep);
    EXPECT_FALSE(marker->m_anim->m_visible);
    // A hidden marker holds the reveal queue until it has been started and has finished appearing,
    // which takes about 0.4 s.
    EXPECT_TRUE(marker->IsBusy());
    marker->Start();
    int frames = 0;
    while (marker->IsBusy() && frames < 60) {
        marker->Update(kStep);
        ++frames;
    }
    EXPECT_NEAR(frames * kStep, 0.4f, 2 * kStep);
    EXPECT_TRUE(marker->m_anim->m_visible);
    // A marker made as one that stays put has an appearing sound of its own, so the usual one must
    // not be heard as well.
    EXPECT_EQ(m_sounds->Count(MapEncounterMarker::kAppearStaysPutSound), 1);
    EXPECT_EQ(m_sounds->Count(MapEncounterMarker::kAppearSound), 0);
}

TEST_F(LevelMapObjectsTest, CloudSnapsToPixelsAndSlidesToItsStepInTwoSeconds) {
    // The unit is 40 divided by the height in pixels: 400 gives 0.1 and 800 gives 0.05.
    EXPECT_FLOAT_EQ(CloudCoverController::PixelUnit(400), 0.1f);
    EXPECT_FLOAT_EQ(CloudCoverController::PixelUnit(800), 0.05f);
    CloudCoverController cloud(nullptr, -1, 0.1f);
    // x and y go to the nearest multiple of the unit and z is left alone. 1.04 becomes 1.0 in
    // steps of 0.1, but 1.05 in the finer steps of 0.05 further down.
    const qzVec3 snapped = cloud.SnapToPixel(qzVec3(1.04f, -1.06f, -900.0f));
    EXPECT_NEAR(snapped.x, 1.0f, 1e-5f);
    EXPECT_NEAR(snapped.y, -1.1f, 1e-5f);
    EXPECT_FLOAT_EQ(snapped.z, -900.0f);
    CloudCoverController fine(nullptr, -1, CloudCoverController::PixelUnit(800));
    EXPECT_NEAR(fine.SnapToPixel(qzVec3(1.04f, 0, 0)).x, 1.05f, 1e-5f);
    EXPECT_FLOAT_EQ(cloud.m_sequenceEntry.m_sortKey, 2000.0f);
    // Tells the screen to move the camera to the cloud before starting its reveal.
    EXPECT_EQ(cloud.m_sequenceEntry.m_panFirst, 1);

    // Place sets where the cloud is now and m_target where it has to go. Start then covers the
    // distance in 2 s, whatever its length, and ends exactly on the target.
    cloud.Place(qzVec3(10.0f, 0, -900.0f));
    cloud.m_target = qzVec3(30.0f, 0, -900.0f);
    cloud.Start();
    EXPECT_TRUE(cloud.IsBusy());
    int frames = 0;
    while (cloud.IsBusy() && frames < 300) {
        cloud.Update(kStep);
        ++frames;
    }
    EXPECT_NEAR(frames * kStep, 2.0f, 2 * kStep);
    EXPECT_FLOAT_EQ(cloud.m_current.x, 30.0f);
    EXPECT_EQ(m_sounds->Count(CloudCoverController::kRevealSound), 1);
}

// The screen built over the kit's map level (see fixture::LevelMapLevel for its points and paths).
class LevelMapScreenTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        // The screen reads the session and the save record when it is built, so both start out
        // empty. Tests fill in their values before calling Build.
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        m_savedLight = ControllerLight::GetChannelColour(0);
        m_savedCurrentState = qzWorldManager::s_currentState;
        qzWorldManager::s_currentState = 189;  // past the boot's first switch, which has no out transition
    }
    void TearDown() override {
        // The screen goes first: when destroyed it gives the world pass its former camera back,
        // and it should not see the session and the record change under it.
        m_screen.reset();
        DropStateRequest();
        qzWorldManager::s_currentState = m_savedCurrentState;
        SessionManager::Get()->Reset();
        SessionManager::Get()->m_newProgressBits = 0;
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        BodySwap::SyncMasks();  // the looks follow the record put back
        ControllerLight::SetAll(m_savedLight);  // the hero markers set the lights
        InterfaceRig::TearDown();
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    static SessionManager& Session() { return *SessionManager::Get(); }
    // The assignment would build a new screen while an old one still lent its camera, and the old
    // one would then hand the camera back too late. Tests that build more than one therefore reset
    // m_screen in between.
    LevelMapEnv& Build() {
        m_screen = std::make_unique<LevelMapEnv>();
        return *m_screen;
    }
    MapNodeItem* Node(const char* name) const { return m_screen->FindNodeItem(name); }
    static int32_t Key(const char* name) { return static_cast<int32_t>(qzHashString(name)); }
    // The queue in reveal order, given by sort keys: 0 is the hero, 1000 plus x a node, 2000 the
    // cloud and 3000 an encounter.
    std::vector<float> QueueKeys() const {
        std::vector<float> keys;
        m_screen->GetRevealQueue().ForEach([&](MapSequenceEntry* entry) { keys.push_back(entry->m_sortKey); });
        return keys;
    }
    // The screen in its idle state, as after its first save.
    static void Idle(LevelMapEnv& map) {
        // A request takes effect when the state machine is next updated. Updating it by zero
        // seconds makes the change without using up any of the idle state's own time.
        map.m_stateMachine.RequestState(LevelMapEnv::kState_Idle);
        map.m_stateMachine.Update(0.0f);
    }
    // Frames of 1/60 s until the screen is in the state (or the limit runs out); the frames run.
    int StepUntil(LevelMapEnv& map, int32_t state, int limit = 600) {
        int frames = 0;
        // A state that has already asked for its successor does not count as reached. When the
        // limit runs out the loop ends without an error, so callers check the state themselves.
        while (frames < limit && !(map.GetState() == state && !map.m_stateMachine.m_requestPending)) {
            map.Update(kStep);
            ++frames;
        }
        return frames;
    }
    void Step(LevelMapEnv& map, int frames) {
        for (int i = 0; i < frames; ++i) map.Update(kStep);
    }
    std::unique_ptr<LevelMapEnv> m_screen;
    int32_t m_savedCurrentState = 0;
    uint32_t m_savedLight = 0;
};

TEST_F(LevelMapScreenTest, NodesComeFromThePointsAndLinkAlongThePaths) {
    LevelMapEnv& map = Build();
    // The road's ten stages (the lab, the airship, the iron whale, the stranded ship and the village of death on
    // branches) and two locks,
    // the village, the path node, the avoided node_kestrin, the second lock, the relic event, the three events off the
    // village and the pond king's beside them, node_bq below the path node, the iron whale's and the stranded ship's
    // locks, node_bolt past the airship and node_zubaz below the last stage; the point past node_kestrin is behind a
    // locked milestone and the cloud steps make no nodes.
    uint32_t nodes = 0;
    // The menu can hold items of other kinds, so the map nodes are picked out by their type.
    map.GetMenu()->GetItems().ForEach([&](qzMenuItem* item) { nodes += dynamic_cast<MapNodeItem*>(item) ? 1 : 0; });
    EXPECT_EQ(nodes, 26u);
    EXPECT_EQ(m_screen->FindNodeByKey(0xA3B5C35Du), nullptr);
    // Counted points: five cloud steps (two each), plains 10, the lock 11, Zavodudov 12, the village 13, the
    // path node 14.
    MapNodeItem* lock = Node("node_11");
    MapNodeItem* path = Node("node_14");
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(Node("Lhaughtfen"), nullptr) << "a lock is keyed by its count";
    ASSERT_NE(Node("node_kestrin"), nullptr);

    const struct {
        const MapNodeItem* node;
        int32_t state;
    } states[] = {{Node("plains"), MapNodeItem::kStageOpen}, {lock, MapNodeItem::kLockClosed},
                  {Node("zavodudov"), MapNodeItem::kStageOpen}, {Node("village"), MapNodeItem::kClosedUntilDone},
                  {path, MapNodeItem::kPlain}};
    for (const auto& c : states) {
        ASSERT_NE(c.node, nullptr);
        EXPECT_EQ(c.node->m_nodeState, c.state) << c.node->m_key;
    }
    // The lock index travels in the spare field of the node's menu action. It tells the locks
    // apart, since their keys come from counting points and not from names.
    EXPECT_EQ(lock->m_action->m_spare, 0) << "Lhaughtfen's lock index";

    // The pairs are listed in both directions because a link is stored separately at each of its
    // ends.
    const struct {
        const MapNodeItem* from;
        int32_t dir;
        const MapNodeItem* to;
    } links[] = {
        {Node("plains"), kMenuInput_Right, Node("zavodudov")}, {Node("zavodudov"), kMenuInput_Left, Node("plains")},
        {Node("zavodudov"), kMenuInput_Right, lock}, {lock, kMenuInput_Left, Node("zavodudov")},
        {lock, kMenuInput_Right, Node("lostcity")}, {Node("lostcity"), kMenuInput_Left, lock},
        {Node("plains"), kMenuInput_Up, Node("village")}, {Node("village"), kMenuInput_Down, Node("plains")},
        {lock, kMenuInput_Down, path}, {path, kMenuInput_Up, lock},
        {path, kMenuInput_Down, Node("node_bq")}, {Node("node_bq"), kMenuInput_Up, path},
        {Node("flyingmachine"), kMenuInput_Up, Node("node_bolt")}, {Node("node_bolt"), kMenuInput_Down, Node("flyingmachine")},
        {Node("tower4"), kMenuInput_Down, Node("node_zubaz")}, {Node("node_zubaz"), kMenuInput_Up, Node("tower4")},
        {Node("hallofchamps"), kMenuInput_Right, Node("dumbrilking")}, {Node("dumbrilking"), kMenuInput_Left, Node("hallofchamps")},
    };
    for (const auto& c : links) EXPECT_EQ(c.from->m_action->GetLink(c.dir), c.to->m_key) << c.from->m_key << " " << c.dir;
    EXPECT_EQ(path->m_action->GetLink(kMenuInput_Right), Node("node_kestrin")->m_key);
    // 0 means that no link was made in this direction.
    EXPECT_EQ(Node("node_kestrin")->m_action->GetLink(kMenuInput_Right), 0) << "the path past it is behind its milestone";
    // The airship's stage stands up from the clockwork tower, the road going on past the tower.
    ASSERT_NE(Node("flyingmachine"), nullptr);
    EXPECT_EQ(Node("lostcity")->m_action->GetLink(kMenuInput_Right), Node("clockworktower")->m_key);
    EXPECT_EQ(Node("clockworktower")->m_action->GetLink(kMenuInput_Up), Node("flyingmachine")->m_key);
    EXPECT_EQ(Node("flyingmachine")->m_action->GetLink(kMenuInput_Down), Node("clockworktower")->m_key);
    // The iron whale stands up from the lock past Zavodudov.
    ASSERT_NE(Node("ironwhale"), nullptr);
    EXPECT_EQ(lock->m_action->GetLink(kMenuInput_Up), Node("ironwhale")->m_key);
    EXPECT_EQ(Node("ironwhale")->m_action->GetLink(kMenuInput_Down), lock->m_key);
    // Above it its own lock, closed on a new file, ends the branch.
    const MapNodeItem* whaleLock =
        m_screen->FindNodeByKey(static_cast<uint32_t>(Node("ironwhale")->m_action->GetLink(kMenuInput_Up)));
    // Links hold signed keys while the lookup takes an unsigned one, hence the cast. Going through
    // the link finds the lock without relying on its counted name.
    ASSERT_NE(whaleLock, nullptr);
    EXPECT_EQ(whaleLock->m_nodeState, MapNodeItem::kLockClosed);
    EXPECT_EQ(whaleLock->m_action->m_spare, 2) << "Lironwhale's lock index";
    EXPECT_EQ(whaleLock->m_action->GetLink(kMenuInput_Up), 0);
    // The village of death stands up from the lock past the clockwork tower, its own lock above it (counted 17).
    const MapNodeItem* clockworkLock =
        m_screen->FindNodeByKey(static_cast<uint32_t>(Node("clockworktower")->m_action->GetLink(kMenuInput_Right)));
    ASSERT_NE(clockworkLock, nullptr);
    ASSERT_NE(Node("villageofdeath"), nullptr);
    EXPECT_EQ(clockworkLock->m_action->GetLink(kMenuInput_Up), Node("villageofdeath")->m_key);
    EXPECT_EQ(Node("villageofdeath")->m_action->GetLink(kMenuInput_Down), clockworkLock->m_key);
    EXPECT_EQ(Node("villageofdeath")->m_action->GetLink(kMenuInput_Up), Node("node_17")->m_key);
    EXPECT_EQ(Node("node_17")->m_nodeState, MapNodeItem::kLockClosed);
    EXPECT_EQ(Node("node_17")->m_action->m_spare, 1) << "Lvillageofdeath's lock index";

    // No saved node: the heroes stand right of plains.
    EXPECT_EQ(Slot().uCurrentMapNode, qzHashString("plains"));
    // The plains lie at x = -10 and the heroes stand 0.75 to the right of their node.
    EXPECT_EQ(map.m_heroMarkers[0]->GetPosition().x, -9.25f);
    EXPECT_EQ(map.m_heroMarkers[0]->GetPosition().y, 0.0f);
    EXPECT_EQ(Node("plains")->m_occupied, 1);
    EXPECT_FLOAT_EQ(map.m_cloud.m_current.x, -20.0f) << "the cloud at step 0";
    EXPECT_TRUE(map.GetRevealQueue().IsEmpty());
    EXPECT_EQ(map.m_pathLayerDepth, 2.0f);
    EXPECT_EQ(Session().m_lastStage, 189);
}

// The stages and the village the heroes can walk to from the plains: from each node they reach, on along its
// links when the node lets them move on (a cleared stage, an opened lock, a plain node).
std::vector<std::string> WalkableFromThePlains(const LevelMapEnv& map) {
    const char* const places[] = {"plains",        "village",        "zavodudov",    "ironwhale",
                                  "lostcity",      "alchemylab",     "flyingmachine", "clockworktower",
                                  "strandedship",  "villageofdeath", "tower4"};
    // The list is both the queue of the search and the record of what was visited. It grows while
    // it is being read, so it is walked by index; a push may move its storage and leave iterators
    // invalid.
    std::vector<const MapNodeItem*> reached = {map.FindNodeItem("plains")};
    for (size_t i = 0; i < reached.size(); ++i) {
        const MapNodeItem* node = reached[i];
        // A node that holds the heroes back still counts as reached, but the search does not go
        // past it.
        if (!node || !node->CanMoveOn()) continue;
        for (int32_t dir : {kMenuInput_Left, kMenuInput_Right, kMenuInput_Up, kMenuInput_Down}) {
            const MapNodeItem* next = map.FindNodeByKey(static_cast<uint32_t>(node->m_action->GetLink(dir)));
            // Links lead back as well as on, so without the check for nodes already in the list
            // the search would never end.
            if (next && std::find(reached.begin(), reached.end(), next) == reached.end()) reached.push_back(next);
        }
    }
    std::vector<std::string> names;
    // The names come out in the order of the places list and not in the order of the walk, which
    // lets a test compare them with a plain list. Locks and path nodes are not in that list and
    // drop out.
    for (const char* place : places) {
        if (std::find(reached.begin(), reached.end(), map.FindNodeItem(place)) != reached.end()) names.push_back(place);
    }
    return names;
}

// A field of the demo save's first slot, as the kit writes it (0 when left out).
uint32_t DemoSlotField(const std::string& field) {
    // The fields of the first slot end in _1, so uProgressFlags is looked up as uProgressFlags_1.
    // A value that is not a number makes std::stoul throw, which ends the test that asked.
    for (const auto& [key, value] : fixture::DemoSaveEntries()) {
        if (key == field + "_1") return static_cast<uint32_t>(std::stoul(value));
    }
    return 0;
}

TEST_F(LevelMapScreenTest, TheRoadOpensStageByStageEachLockAfterTheStageWhoseBitOpensIt) {
    using Names = std::vector<std::string>;
    const Names toClockwork = {"plains", "village", "zavodudov", "ironwhale", "lostcity", "alchemylab", "clockworktower"};
    const Names everything = {"plains",        "village",        "zavodudov",    "ironwhale",
                              "lostcity",      "alchemylab",     "flyingmachine", "clockworktower",
                              "strandedship",  "villageofdeath", "tower4"};
    const uint32_t allWon = 0xFFF;  // no encounter comes out
    const struct {
        uint32_t progress;
        uint32_t encountersWon;
        Names reached;
    } cases[] = {
        {0, allWon, {"plains"}},                               // a new file
        {0x1, allWon, {"plains", "village", "zavodudov"}},     // Lhaughtfen waits for zavodudov's bit
        {0x3, allWon, {"plains", "village", "zavodudov", "ironwhale", "lostcity"}},
        {0x1 | 0x2 | 0x8, allWon, toClockwork},                // Lclockworktower waits for the clockwork tower's bit
        {0x1 | 0x2 | 0x8 | 0x40, allWon, everything},  // the branches' ends (lab, airship, whale, ship, village of death) need no bit
        // The demo's file, with the encounters it holds won (an encounter whose node the map lacks is fatal).
        {DemoSlotField("uProgressFlags"), DemoSlotField("uMapEncounterFlags"), everything},
    };
    for (const auto& c : cases) {
        // Building the screen writes to the record, for instance the current node and milestone
        // grants, so each row starts from a fresh one.
        Slot() = SaveSlotRecord();
        Slot().uProgressFlags = c.progress;
        Slot().uMapEncounterFlags = c.encountersWon;
        const LevelMapEnv& map = Build();
        EXPECT_EQ(WalkableFromThePlains(map), c.reached) << std::hex << c.progress;
        m_screen.reset();
    }
}

// The iron whale's lock above it and the stranded ship's below it, at their branches' ends.
TEST_F(LevelMapScreenTest, EachBranchsLockOpensOnlyOnItsStagesBit) {
    // The demo's progress leaves both locks closed, which makes it the base for testing one
    // further bit. 0x10 opens the whale's lock and 0x100 the ship's. The rows with the other
    // stage's bit show that neither opens both, and 0x10 alone shows that the rest of the road
    // does not matter.
    const uint32_t demo = DemoSlotField("uProgressFlags");
    const struct {
        const char* stage;
        int32_t towardLock;
        uint32_t progress;
        bool closed;
    } cases[] = {{"ironwhale", kMenuInput_Up, demo, true},     {"ironwhale", kMenuInput_Up, demo | 0x10, false},
                 {"ironwhale", kMenuInput_Up, 0x10, false},    {"ironwhale", kMenuInput_Up, demo | 0x100, true},
                 {"strandedship", kMenuInput_Down, demo, true}, {"strandedship", kMenuInput_Down, demo | 0x100, false},
                 {"strandedship", kMenuInput_Down, demo | 0x10, true}};
    for (const auto& c : cases) {
        Slot() = SaveSlotRecord();
        Slot().uProgressFlags = c.progress;
        // With the encounters marked as won no marker comes out, so the rows differ in their
        // progress bits alone.
        Slot().uMapEncounterFlags = 0xFFF;
        Build();
        const MapNodeItem* lock =
            m_screen->FindNodeByKey(static_cast<uint32_t>(Node(c.stage)->m_action->GetLink(c.towardLock)));
        ASSERT_NE(lock, nullptr) << c.stage;
        EXPECT_EQ(lock->m_nodeState == MapNodeItem::kLockClosed, c.closed) << c.stage << " " << std::hex << c.progress;
        m_screen.reset();
    }
}

TEST_F(LevelMapScreenTest, HeroMarkersWearTheirPlayersBankPaletteAndLight) {
    // The palettes have to be on disk and their manager in place before the screen builds the
    // markers that look them up.
    ASSERT_TRUE(fixture::WritePalettes(m_root));
    PaletteManager palettes;
    Session().m_playerCount = 2;
    Session().m_playerTypes[0] = 0;
    Session().m_playerTypes[1] = 1;
    Slot().uPlayerArmor = 3;
    Slot().uBodyType = 1;  // player 0's armoured hero body-swapped
    // The swapped look comes from a bank of its own, written here so that the marker finds it when
    // it is built.
    m_folder->Write("menus/tqMapMarkerBSwap.anb", fixture::WriteAnb(fixture::StillsBank({"idle"})));
    // The body masks follow from the record, so they are brought up to date after the armour and
    // body type change and before the markers are made.
    BodySwap::SyncMasks();
    // Starting from no colour shows that the light checked at the end was set by the markers.
    ControllerLight::SetAll(0);
    LevelMapEnv& map = Build();
    const struct {
        uint32_t index;
        uint32_t type;
        const char* bank;
    } heroes[] = {{0, 0, "menus/tqMapMarkerBSwap.anb"}, {1, 1, "menus/pqMapMarker.anb"}};
    for (const auto& h : heroes) {
        const MapMarker* marker = map.m_heroMarkers[h.index];
        ASSERT_NE(marker, nullptr) << h.index;
        EXPECT_TRUE(marker->m_anim->IsAnb(h.bank)) << h.index;
        // Hero type and armour go into the palette lookup, so the expected palette is worked out
        // from the same values the session and record were given.
        const qzTexture* palette = palettes.GetPalette(PlayerUtil::GetPlayerPaletteId(true, int32_t(h.index), h.type, 3), true);
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(marker->m_anim->GetSprite().m_palette, palette) << h.index;
    }
    EXPECT_EQ(ControllerLight::GetChannelColour(0), HeroInfoTable::Get(1).m_colour) << "the last marker made sets the light";
}

TEST_F(LevelMapScreenTest, WhatTheLastStageOpenedJoinsTheRevealInOrder) {
    // Zavodudov's stage (bit 0x2) just cleared: the lock it opens shows its opening after the hero's arrival.
    Slot().uProgressFlags = 0x3;
    // These are the bits gained in the stage just left. A lock whose bit is among them is shown
    // closed once more, although the record already has it open, and is queued to burst.
    Session().m_newProgressBits = 0x2;
    LevelMapEnv& map = Build();
    EXPECT_EQ(Node("node_11")->m_nodeState, MapNodeItem::kLockClosed);
    // 0 is the hero's arrival and 1020 the lock at x = 20.
    EXPECT_EQ(QueueKeys(), (std::vector<float>{0.0f, 1020.0f}));
    // Left in place, the bits would play the same reveal again on the next visit.
    EXPECT_EQ(Session().m_newProgressBits, 0u) << "the map consumes the new bits";
    EXPECT_EQ(Node("zavodudov")->m_nodeState, MapNodeItem::kStageCleared);
    m_screen.reset();

    // Opened on an earlier visit: a plain node, nothing to reveal.
    Slot().uProgressFlags = 0x3;
    Session().m_newProgressBits = 0;
    Build();
    EXPECT_EQ(Node("node_11")->m_nodeState, MapNodeItem::kPlain);
    EXPECT_TRUE(m_screen->GetRevealQueue().IsEmpty());
    m_screen.reset();

    // Plains just cleared: the cloud moves on from step 0 to step 1, panned to first.
    Slot().uProgressFlags = 0x1;
    Slot().uCurrentMapNode = qzHashString("plains");
    Session().m_newProgressBits = 0x1;
    LevelMapEnv& moved = Build();
    // Bit 0x1 takes the cloud from step 0 to step 1. It is built at the old place, x = -20, and
    // slides to -10 when its turn in the queue comes.
    EXPECT_EQ(QueueKeys(), (std::vector<float>{0.0f, 2000.0f}));
    EXPECT_FLOAT_EQ(moved.m_cloud.m_current.x, -20.0f);
    EXPECT_FLOAT_EQ(moved.m_cloud.m_target.x, -10.0f);
    EXPECT_FLOAT_EQ(moved.m_panTarget.x, -19.6f);
    EXPECT_FLOAT_EQ(moved.m_panTarget.y, 8.0f);
    (void)map;
}

TEST_F(LevelMapScreenTest, AMilestoneOpenedThisVisitRevealsItsNodeAndPath) {
    // Tower 4 cleared: milestone 6 (0x800) grants 0x40000 on this visit; on the next it is plainly open.
    Slot().uProgressFlags = 0x800;
    LevelMapEnv& map = Build();
    MapNodeItem* beyond = m_screen->FindNodeByKey(0xA3B5C35Du);
    // On this progress the point behind the milestone gets its node, but hidden. It waits in the
    // queue at 1040, which is 1000 plus its x of 40.
    ASSERT_NE(beyond, nullptr);
    EXPECT_FALSE(beyond->m_anim->m_visible);
    // The grant is written into the record when the screen is built: 0x800 gains 0x40000.
    EXPECT_EQ(Slot().uProgressFlags, 0x40800u);
    EXPECT_EQ(QueueKeys(), (std::vector<float>{1040.0f}));
    EXPECT_EQ(Node("node_kestrin")->m_action->GetLink(kMenuInput_Right), beyond->m_key);
    (void)map;
    m_screen.reset();

    // The record is kept from the first screen on purpose. The grant is no longer new, so the node
    // is visible at once and nothing is queued.
    Build();
    EXPECT_TRUE(m_screen->FindNodeByKey(0xA3B5C35Du)->m_anim->m_visible);
    EXPECT_TRUE(m_screen->GetRevealQueue().IsEmpty());
}

TEST_F(LevelMapScreenTest, TheAlchemistsMapSwapsTheTwoLocks) {
    for (uint32_t type : {0u, 1u}) {
        Slot() = SaveSlotRecord();
        Slot().uPlayerType = type;
        Build();
        // Lhaughtfen counts 11; Lvillageofdeath comes after node_kestrin (15) and the avoided point (16).
        const qzVec3 haughtfen = Node("node_11")->GetPosition(), village = Node("node_17")->GetPosition();
        EXPECT_FLOAT_EQ(haughtfen.x, type == 1 ? 50.0f : 20.0f) << type;
        EXPECT_FLOAT_EQ(village.x, type == 1 ? 20.0f : 50.0f) << type;
        m_screen.reset();
    }
}

TEST_F(LevelMapScreenTest, BackFromATownTheHeroesStandOnIt) {
    const struct {
        uint32_t playerType;
        int32_t lastState;
        uint32_t newBits;
        const char* node;
    } cases[] = {
        {0, 23, 0, "village"}, {0, 25, 0, "armorer"},
        {0, 26, 0, "plains"},  // no dumbril king on this map: the saved node holds
        {0, 11, 0, "zavodudov"}, {1, 23, 0, "village"}, {1, 23, 0x800000, "zavodudov"},
    };
    for (const auto& c : cases) {
        Slot() = SaveSlotRecord();
        Slot().uPlayerType = c.playerType;
        Slot().uProgressFlags = c.newBits;
        // The saved node differs from the town's own, so a row that expects a town cannot pass by
        // simply keeping the saved value.
        Slot().uCurrentMapNode = c.lastState == 26 ? qzHashString("plains") : qzHashString("zavodudov");
        Session().m_lastStage = c.lastState;
        Session().m_newProgressBits = c.newBits;
        LevelMapEnv& map = Build();
        const MapNodeItem* expected = Node(c.node);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(Slot().uCurrentMapNode, qzHashString(c.node)) << c.playerType << " " << c.lastState;
        EXPECT_FLOAT_EQ(map.m_heroMarkers[0]->GetPosition().x, expected->GetPosition().x + 0.75f);
        m_screen.reset();
    }
}

TEST_F(LevelMapScreenTest, BonusMarkersNeedTheirGoldAndAWonEncounterNeverReturns) {
    const struct {
        uint32_t gold;
        uint32_t won;
        int32_t returnAction;
        bool marker;
    } cases[] = {
        {19999, 0, 0, false}, {20000, 0, 0, true}, {20000, 0x4, 0, false}, {20000, 0, 1, false},
    };
    for (const auto& c : cases) {
        Slot() = SaveSlotRecord();
        Slot().uProgressFlags = 0x2;  // record 3 asks for any of 0x2
        Slot().rStats[1] = c.gold;
        Slot().uMapEncounterFlags = c.won;
        SessionFields::MapReturnAction(Session()) = c.returnAction;
        SessionFields::MapEncounterIndex(Session()) = 3;
        LevelMapEnv& map = Build();
        ASSERT_EQ(map.GetLiveMarkers().GetSize(), c.marker ? 1u : 0u) << c.gold << " " << c.won << " " << c.returnAction;
        if (c.marker) {
            const MapEncounterMarker* marker = map.GetLiveMarkers().GetFirst();
            EXPECT_EQ(marker->m_record, 3u);
            // Zavodudov lies at x = 10, and the marker stands 0.75 to its right like the heroes
            // do.
            EXPECT_FLOAT_EQ(marker->GetPosition().x, 10.75f);
            EXPECT_EQ(marker->m_staysPut, 1);
            EXPECT_TRUE(Node("zavodudov")->m_occupied);
            // A marker that is new on this visit is queued to appear, in contrast to a saved one,
            // which is shown from the start.
            EXPECT_EQ(QueueKeys(), (std::vector<float>{3000.0f}));
        }
        if (c.returnAction == 1) {
            EXPECT_EQ(Slot().uMapEncounterFlags, 0x4u);
        }
        m_screen.reset();
    }
}

TEST_F(LevelMapScreenTest, AnEncounterWhoseNodeTheMapLacksIsSkippedWithALogLine) {
    // Back from the armorer with an hour played, the wandering boss's marker stands on "node_zubaz", a node this
    // map lacks.
    fixture::LevelDesc level = fixture::LevelMapLevel();
    auto& points = level.namedPoints;
    points.erase(std::remove_if(points.begin(), points.end(), [](const fixture::LevelNodeDesc& p) { return p.name == "node_zubaz"; }),
                 points.end());
    // The shortened level replaces the rig's file, so it has to be written before the screen is
    // built.
    m_folder->Write(LevelMapEnv::kLevelPath, fixture::WriteLevel(level));
    Slot().uProgressFlags = 0x8;
    Slot().fPlayTime = 7200.0f;
    SessionFields::LastState(Session()) = 25;
    // The message is logged once in a process. Forgetting the earlier ones makes it come again
    // even if another test has already caused it.
    qzForgetLoggedOnce();
    qzLogCapture::Start();
    LevelMapEnv& map = Build();
    EXPECT_NE(qzLogCapture::Stop().find("no encounter node node_zubaz"), std::string::npos);
    // The encounter without a node is left out and the rest of the map is built as usual.
    map.GetLiveMarkers().ForEach([](MapEncounterMarker* marker) { EXPECT_NE(marker->m_record, 7u); });
}

TEST_F(LevelMapScreenTest, SavedMarkersComeBackWhereTheyStoodAndAreStoredAgain) {
    Slot().uProgressFlags = 0x2;
    // Three kinds of saved entry: a record number past the table, a good one that stands a little
    // off its node, and one too far from any node. The two bad ones are skipped and do not stop
    // the good one from loading.
    Slot().rEncounterIndex[0] = 42;  // no such record: skipped
    Slot().rEncounterIndex[1] = 3;
    Slot().rEncounterPosX[1] = 10.6f;
    Slot().rEncounterPosY[1] = 0.3f;
    Slot().rEncounterIndex[2] = 1;
    Slot().rEncounterPosX[2] = 500.0f;  // no node near: skipped
    qzLogCapture::Start();
    LevelMapEnv& map = Build();
    EXPECT_NE(qzLogCapture::Stop().find("saved encounter 42"), std::string::npos);
    ASSERT_EQ(map.GetLiveMarkers().GetSize(), 1u);
    MapEncounterMarker* saved = map.GetLiveMarkers().GetFirst();
    EXPECT_EQ(saved->m_record, 3u);
    // The saved 10.6 is used to find the nearest node, and the marker is then put on its proper
    // place there, 10 + 0.75.
    EXPECT_FLOAT_EQ(saved->GetPosition().x, 10.75f);
    EXPECT_TRUE(map.GetRevealQueue().IsEmpty()) << "a saved marker is already shown";

    saved->SetPosition(qzVec3(-9.25f, 6.0f, 0.0f));
    map.StoreEncounterMarkers();
    // Storing packs the live markers from entry 0 on, so the one loaded from entry 1 moves to the
    // front. The entries left over are set to 0, which stands for none. The position is stored as
    // it is, without looking for a node.
    EXPECT_EQ(Slot().rEncounterIndex[0], 3u);
    EXPECT_FLOAT_EQ(Slot().rEncounterPosX[0], -9.25f);
    EXPECT_FLOAT_EQ(Slot().rEncounterPosY[0], 6.0f);
    EXPECT_EQ(Slot().rEncounterIndex[1], 0u);
    EXPECT_EQ(Slot().rEncounterIndex[2], 0u);
}

TEST_F(LevelMapScreenTest, MovingOnFromAnUnclearedStageBumpsOnAFreshPressAndGoingBackIsAllowed) {
    LevelMapEnv& map = Build();
    Idle(map);
    MapMarker* hero = map.m_heroMarkers[0];
    const int32_t plains = Key("plains"), lock = Node("node_11")->m_key, path = Node("node_14")->m_key;
    // CanSelect only asks for the bump, and no update runs in this test to carry it out, so the
    // pending request is read and not the current state.
    auto bumpRequested = [&] {
        return hero->m_stateMachine.m_requestPending && hero->m_stateMachine.m_requestedState == MapMarker::kBump;
    };

    map.GetMenu()->m_held = true;
    EXPECT_FALSE(map.CanSelect(plains, lock));
    // A direction that is held down would otherwise bump again and again against the same closed
    // way.
    EXPECT_FALSE(bumpRequested()) << "a held direction does not bump";
    map.GetMenu()->m_held = false;
    EXPECT_FALSE(map.CanSelect(plains, lock));
    EXPECT_TRUE(bumpRequested());
    // The bump goes towards the node that was refused: right for the lock, up for the village.
    EXPECT_EQ(hero->m_bumpDirection, qzVec3(1.0f, 0.0f, 0.0f));
    EXPECT_FALSE(map.CanSelect(plains, Key("village")));
    EXPECT_EQ(hero->m_bumpDirection, qzVec3(0.0f, 1.0f, 0.0f));

    // The way the heroes came by stays open even from an uncleared stage, otherwise they could be
    // shut in on a node they have only just reached.
    map.m_previousNodeKey = static_cast<uint32_t>(lock);
    EXPECT_TRUE(map.CanSelect(plains, lock)) << "back where the heroes came from";
    EXPECT_TRUE(map.CanSelect(path, lock)) << "a plain node lets the heroes on";
    EXPECT_FALSE(map.CanSelect(lock, path)) << "a closed lock does not";
    EXPECT_TRUE(map.CanSelect(plains, 12345)) << "no such node";

    hero->SetWalkTarget(0.0f, 0.0f, 0.0f);
    // This same move was allowed a moment ago; the walk alone makes the difference.
    EXPECT_FALSE(map.CanSelect(path, lock)) << "not while the heroes walk";
}

TEST_F(LevelMapScreenTest, ChoosingANodeEntersItsStateUnlessItIsAFinishedEvent) {
    const struct {
        uint32_t playerType;
        uint32_t progress;
        const char* node;
        int32_t sound;
        int32_t state;  // requested, or 273 none
    } cases[] = {
        {0, 0, "plains", 75, 11},
        {0, 0x1, "plains", 75, 11},              // a cleared stage may be played again
        {0, 0, "relic_01", 75, 43},
        {0, 0x80000, "relic_01", 316, 273},      // a finished event is refused
        {1, 0x80000, "relic_01", 75, 43},        // the alchemist replays her relic challenges
        {0, 0, "node_11", 0, 273},               // a lock leads nowhere
    };
    for (const auto& c : cases) {
        Slot() = SaveSlotRecord();
        Slot().uPlayerType = c.playerType;
        Slot().uProgressFlags = c.progress;
        SessionFields::MapReturnAction(Session()) = 2;
        LevelMapEnv& map = Build();
        Idle(map);
        // Drops what was heard while the screen was built, so that the list compared below holds
        // the sound of the choice alone.
        m_sounds->Clear();
        map.OnAccept(Node(c.node)->m_key);
        EXPECT_EQ(qzWorldManager::s_pendingState, c.state) << c.node << " " << std::hex << c.progress;
        if (c.sound) {
            EXPECT_EQ(m_sounds->Plays(), (std::vector<qzSoundRecorder::Play>{{1, c.sound}})) << c.node;
        } else {
            EXPECT_TRUE(m_sounds->Plays().empty());
        }
        if (c.state != qzWorldManager::kNoState) {
            EXPECT_EQ(map.m_stateMachine.m_requestedState, LevelMapEnv::kState_Leaving);
            EXPECT_EQ(Session().m_savedStateId, 271);
            // The switch brings its own pair of transition effects, type 3 on the way out and type
            // 4 on the way in, 0.75 s each.
            EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out]->GetType(), 3);
            EXPECT_FLOAT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out]->GetDuration(), 0.75f);
            EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_In]->GetType(), 4);
            EXPECT_FLOAT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_In]->GetDuration(), 0.75f);
        }
        // The request would otherwise still be pending when the next row checks that its own
        // choice asked for nothing.
        DropStateRequest();
        m_screen.reset();
    }
}

TEST_F(LevelMapScreenTest, AFileLoadedAfterAnUnfinishedEncounterPutsTheHeroesBack) {
    const int32_t savedPrevious = qzWorldManager::s_previousState;
    const struct {
        uint32_t actionState;
        int32_t previousState;
        uint32_t previousNode;
        // The heroes go back only if three things hold together: the record says an encounter was
        // under way, the file select, state 188, came just before, and a previous node is known.
        // The last three rows take away one condition each.
        const char* standsOn;
    } cases[] = {
        {1, 188, qzHashStringConst("plains"), "plains"},      // back where they came from
        {0, 188, qzHashStringConst("plains"), "zavodudov"},   // no encounter was under way
        {1, 11, qzHashStringConst("plains"), "zavodudov"},    // not loaded from the file select
        {1, 188, 0, "zavodudov"},                             // nowhere to go back to
    };
    for (const auto& c : cases) {
        Slot() = SaveSlotRecord();
        Slot().uProgressFlags = 0x3;
        Slot().uCurrentMapNode = qzHashString("zavodudov");
        Slot().uPreviousMapNode = c.previousNode;
        Slot().uMapActionState = c.actionState;
        qzWorldManager::s_previousState = c.previousState;
        LevelMapEnv& map = Build();
        EXPECT_EQ(Slot().uCurrentMapNode, qzHashString(c.standsOn)) << c.actionState << " " << c.previousState;
        EXPECT_FLOAT_EQ(map.m_heroMarkers[0]->GetPosition().x, Node(c.standsOn)->GetPosition().x + 0.75f);
        const bool swapped = strcmp(c.standsOn, "plains") == 0;
        // The two nodes change places, so Zavodudov becomes the one the heroes came from. In the
        // other rows the previous node stays as it was.
        EXPECT_EQ(Slot().uPreviousMapNode, swapped ? qzHashString("zavodudov") : c.previousNode);
        // Cleared in each case, so the heroes are not moved back a second time when the file is
        // loaded again.
        EXPECT_EQ(Slot().uMapActionState, 0u);
        m_screen.reset();
    }
    qzWorldManager::s_previousState = savedPrevious;
}

TEST_F(LevelMapScreenTest, ALostEncounterWalksTheHeroesBackUnlessTheyCameFromHere) {
    for (const char* previous : {"plains", "zavodudov"}) {
        Slot() = SaveSlotRecord();
        // The grants are made beforehand. If the screen made them itself, a newly opened milestone
        // could add a reveal that this test does not want.
        Slot().uProgressFlags = MilestoneTable::ApplyGrants(0x3);
        Slot().uMapEncounterFlags = 0xFFF;  // nothing left to reveal
        Slot().uCurrentMapNode = qzHashString("zavodudov");
        Slot().uPreviousMapNode = qzHashString(previous);
        // Return action 2 says that the encounter was left without a win.
        SessionFields::MapReturnAction(Session()) = 2;
        LevelMapEnv& map = Build();
        map.Update(kStep);
        EXPECT_EQ(map.GetState(), LevelMapEnv::kState_Retreat);
        map.Update(kStep);
        EXPECT_EQ(map.m_heroMarkers[0]->GetState(), MapMarker::kShaking) << previous;
        // The shaking lasts 1.0 s, and 61 frames are just over that. Only then is it decided
        // whether the heroes walk, and they stay where the previous node is the one they stand on.
        Step(map, 61);  // past 1.0 s
        const bool walksBack = strcmp(previous, "plains") == 0;
        EXPECT_EQ(map.m_heroMarkers[0]->IsWalking(), walksBack) << previous;
        StepUntil(map, LevelMapEnv::kState_Idle);
        EXPECT_EQ(map.GetState(), LevelMapEnv::kState_Idle) << "on through the encounters and the save";
        EXPECT_EQ(Slot().uCurrentMapNode, qzHashString(previous));
        EXPECT_FLOAT_EQ(map.m_heroMarkers[0]->GetPosition().x, Node(previous)->GetPosition().x + 0.75f);
        EXPECT_EQ(map.m_heroMarkers[0]->GetState(), MapMarker::kStanding);
        m_screen.reset();
    }
}

// It stands at namespace scope because the notify callback is a lambda without captures and cannot
// write to a local vector.
std::vector<uint32_t> g_unlocked;

TEST_F(LevelMapScreenTest, AWonEncounterKeepsItsBitAndTheFourDuelsUnlockTheirFeat) {
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    const qzAchievementRow* savedTable = queue->GetTable();
    const uint32_t savedCount = queue->GetTableCount();
    const uint8_t savedEnabled = queue->m_enabled, savedReport = queue->m_reportToSteam;
    const qzNotificationQueue::GateFn savedGate = queue->m_gate;
    const qzNotificationQueue::UnlockedFn savedUnlocked = queue->m_isUnlocked;
    const qzNotificationQueue::NotifyFn savedNotify = queue->m_notify;
    // Eleven empty rows are enough to make index 10, the feat expected here, a valid one.
    const std::vector<qzAchievementRow> rows(11);
    // The queue now points at a local vector, so the table has to be put back before the test
    // ends. The checks in between are EXPECTs for that reason; a failed ASSERT would return early
    // and leave the queue with a dangling pointer.
    queue->SetTable(rows.data(), uint32_t(rows.size()));
    queue->m_enabled = 1;
    queue->m_reportToSteam = 0;
    queue->m_gate = nullptr;
    queue->m_isUnlocked = nullptr;
    queue->m_notify = [](uint32_t index, const qzAchievementRow*, float) { g_unlocked.push_back(index); };
    const struct {
        uint32_t flagsBefore;
        int32_t lastState;
        bool feat;
    } cases[] = {{0xE00, 50, true}, {0xE00, 48, true}, {0xE00, 11, false}, {0x600, 50, false}};
    // Record 7 adds 0x100. 0xE00 then becomes 0xF00, the four duels together, while 0x600 becomes
    // 0x700 and still lacks 0x800. The feat also depends on the state the heroes come from: 50 and
    // 48 count, 11 does not.
    for (const auto& c : cases) {
        g_unlocked.clear();
        Slot() = SaveSlotRecord();
        Slot().uMapEncounterFlags = c.flagsBefore;
        SessionFields::MapReturnAction(Session()) = 1;
        SessionFields::MapEncounterIndex(Session()) = 7;  // bit 0x100
        SessionFields::LastState(Session()) = c.lastState;
        LevelMapEnv& map = Build();
        EXPECT_EQ(Slot().uMapEncounterFlags, c.flagsBefore | 0x100u);
        EXPECT_EQ(g_unlocked, c.feat ? std::vector<uint32_t>{10} : std::vector<uint32_t>{}) << c.lastState;
        map.Update(kStep);
        // One update is enough to pass through the won state, so it is already the previous one
        // here.
        EXPECT_EQ(map.m_stateMachine.GetPreviousState(), LevelMapEnv::kState_EncounterWon);
        EXPECT_EQ(SessionFields::MapReturnAction(Session()), 0) << "consumed";
        m_screen.reset();
    }
    queue->SetTable(savedTable, savedCount);
    queue->m_enabled = savedEnabled;
    queue->m_reportToSteam = savedReport;
    queue->m_gate = savedGate;
    queue->m_isUnlocked = savedUnlocked;
    queue->m_notify = savedNotify;
    g_unlocked.clear();
}

TEST_F(LevelMapScreenTest, TheMapMusicFollowsTheNineStagesAndTheBoxOpensOnSelectOrAfterThreeSeconds) {
    qzSoundScene* music = qzSoundManager::Get().GetScene(LevelMapEnv::kMusicScene);
    ASSERT_NE(music, nullptr);
    const struct {
        uint32_t progress;
        int32_t event;
    } cases[] = {{0x1FF, 34}, {0x1FE, 33}, {0x0, 33}};
    // 0x1FF has the nine stage bits and 0x1FE lacks the first, which is enough to keep the usual
    // music.
    for (const auto& c : cases) {
        Slot() = SaveSlotRecord();
        Slot().uProgressFlags = MilestoneTable::ApplyGrants(c.progress);
        Slot().uMapEncounterFlags = 0xFFF;  // every encounter won: none comes out
        Slot().uGameCompleteCount = 1;      // the box is offered
        Slot().uCurrentMapNode = qzHashString("plains");
        m_sounds->Clear();
        LevelMapEnv& map = Build();
        StepUntil(map, LevelMapEnv::kState_Idle);
        ASSERT_EQ(map.GetState(), LevelMapEnv::kState_Idle) << "encounters, save, then idle";
        EXPECT_EQ(m_sounds->Count(c.event), 1) << std::hex << c.progress;
        EXPECT_EQ(m_sounds->Count(c.event == 34 ? 33 : 34), 0);
        // Ends the music of this row, so that it does not run on into the next screen.
        music->StopAll(false);

        MessagePrompt* box = map.m_infoBox;
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->m_shown);
        if (c.progress == 0) {
            // Select shows it at once, with the other message.
            Input({kSelect});
            map.Update(kStep);
            EXPECT_TRUE(box->m_shown);
            EXPECT_EQ(box->GetMessageId(), LevelMapEnv::kInfoToggledMessage);
            EXPECT_EQ(m_sounds->Count(72), 1);
            Input({});
        } else {
            // 178 frames are about 2.97 s, just short of the delay, and three more bring it to
            // about 3.02 s.
            Step(map, 178);
            EXPECT_FALSE(box->m_shown);
            Step(map, 3);
            EXPECT_TRUE(box->m_shown) << "after 3.0 s in the idle state";
            EXPECT_EQ(box->GetMessageId(), LevelMapEnv::kInfoMessage);
        }
        m_screen.reset();
    }
}

// The counter shows the selected stage's scrolls with the other message of the box, and goes with a walk.
TEST_F(LevelMapScreenTest, SelectShowsTheStagesCollectionWithTheBoxAndAWalkHidesIt) {
    Slot().uMapEncounterFlags = 0xFFF;
    Slot().uGameCompleteCount = 1;
    Slot().uProgressFlags = MilestoneTable::ApplyGrants(0x1);  // the plains cleared: the heroes may move on
    Slot().uCurrentMapNode = qzHashString("plains");
    LevelMapEnv& map = Build();
    StepUntil(map, LevelMapEnv::kState_Idle);
    ASSERT_EQ(map.GetState(), LevelMapEnv::kState_Idle);
    ASSERT_NE(map.m_counter, nullptr);
    auto shown = [&] {
        int count = 0;
        // The row keeps its sprites and shows as many of them as there are songs, so the visible
        // ones give the number.
        for (const qzAnimComponent* sprite : map.m_counter->m_songRow->m_sprites) count += sprite->m_visible ? 1 : 0;
        return count;
    };
    EXPECT_EQ(shown(), 0);
    for (int expected : {2, 0, 2}) {  // the plains hold two songs; each press flips the box and the counter
        Input({kSelect});
        map.Update(kStep);
        Input({});
        map.Update(kStep);
        EXPECT_EQ(shown(), expected);
    }
    map.GetMenu()->Select(Key("village"), true, false);
    // Checked without an update in between: the counter has to go as the walk begins and not a
    // frame later.
    EXPECT_EQ(shown(), 0) << "hidden while the heroes walk";
}

// The pause menu is open to the heroes only while they stand: leaving the idle state shuts it until they stand
// again.
TEST_F(LevelMapScreenTest, ThePauseMenuIsShutWhileTheHeroesWalk) {
    Slot().uMapEncounterFlags = 0xFFF;
    Slot().uGameCompleteCount = 1;
    Slot().uProgressFlags = MilestoneTable::ApplyGrants(0x1);
    Slot().uCurrentMapNode = qzHashString("plains");
    LevelMapEnv& map = Build();
    StepUntil(map, LevelMapEnv::kState_Idle);
    ASSERT_EQ(map.GetState(), LevelMapEnv::kState_Idle);
    EXPECT_TRUE(map.m_pauseMenu->m_enabled);
    map.GetMenu()->Select(Key("village"), true, false);
    // Choosing a node only asks for the walk, so a couple of steps go by before the state and the
    // pause menu are read.
    Step(map, 2);
    ASSERT_EQ(map.GetState(), LevelMapEnv::kState_Walking);
    EXPECT_FALSE(map.m_pauseMenu->m_enabled);
    StepUntil(map, LevelMapEnv::kState_Idle);
    ASSERT_EQ(map.GetState(), LevelMapEnv::kState_Idle);
    EXPECT_TRUE(map.m_pauseMenu->m_enabled);
}

TEST_F(LevelMapScreenTest, PausingFreezesTheMusicAndHidesTheBoxClosingResumesBoth) {
    Slot().uGameCompleteCount = 1;
    LevelMapEnv& map = Build();
    StepUntil(map, LevelMapEnv::kState_Idle);
    // 200 frames are over 3.3 s, past the 3.0 s after which the box opens by itself.
    Step(map, 200);
    ASSERT_TRUE(map.m_infoBox->m_shown);
    qzSoundScene* music = qzSoundManager::Get().GetScene(LevelMapEnv::kMusicScene);
    ASSERT_FALSE(music->IsPaused());

    Input({kStart});
    map.Update(kStep);
    Input({});
    map.Update(kStep);
    ASSERT_NE(map.m_pauseMenu->GetState(), PauseMenu::kState_Closed);
    EXPECT_TRUE(music->IsPaused());
    EXPECT_FALSE(map.m_infoBox->m_shown);
    // The time in the idle state also decides when the box opens, so it must not move on while the
    // menu covers the map.
    const float idleFor = map.m_stateMachine.GetStateTime();
    Step(map, 60);
    EXPECT_FLOAT_EQ(map.m_stateMachine.GetStateTime(), idleFor) << "the map stands still under the menu";

    // Closes the menu through its own state machine, so the test does not depend on which buttons
    // do it.
    map.m_pauseMenu->m_stateMachine.RequestState(PauseMenu::kState_Closing);
    int frames = 0;
    while (map.m_pauseMenu->GetState() != PauseMenu::kState_Closed && frames++ < 120) map.Update(kStep);
    // One further step lets the map notice that the menu has closed and resume.
    map.Update(kStep);
    EXPECT_FALSE(music->IsPaused());
    // The delay starts over after the menu, so another 3.0 s have to pass before the box is back.
    Step(map, 181);
    EXPECT_TRUE(map.m_infoBox->m_shown) << "the box comes back after its delay";
}

TEST_F(LevelMapScreenTest, TouchingAnEncounterLeavesForItsStageAndMarksTheAction) {
    Slot().uProgressFlags = 0x3;
    Slot().rEncounterIndex[0] = 3;  // the bonus marker, shown on Zavodudov
    Slot().rEncounterPosX[0] = 10.75f;
    Slot().rEncounterPosY[0] = 0.0f;
    LevelMapEnv& map = Build();
    StepUntil(map, LevelMapEnv::kState_Idle);
    ASSERT_EQ(map.GetLiveMarkers().GetSize(), 1u);
    map.GetMenu()->Select(Key("zavodudov"), false, false);
    StepUntil(map, LevelMapEnv::kState_Touched);
    ASSERT_EQ(map.GetState(), LevelMapEnv::kState_Touched);
    // The return action is set to 2 before the encounter is played, the value the map reads as one
    // left without a win. A win has to change it to 1.
    EXPECT_EQ(SessionFields::MapReturnAction(Session()), 2);
    EXPECT_EQ(SessionFields::MapEncounterIndex(Session()), 3);
    Step(map, 1);
    EXPECT_EQ(map.m_heroMarkers[0]->GetState(), MapMarker::kSurprised);
    // With the step before, this is about 0.93 s; the six that follow cross 1.0 s.
    Step(map, 55);
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "the heroes wait 1.0 s";
    Step(map, 6);
    EXPECT_EQ(qzWorldManager::s_pendingState, 41);
    // This is the mark that a loaded file is checked for. If the game ends during the encounter,
    // the heroes are put back on their previous node.
    EXPECT_EQ(Slot().uMapActionState, 1u);
}

// The veteran's file of the demo save: the lightning boss's wandering marker saved on its node and the hero on the
// airship's stage below it, the node's one neighbour. The hero's node is taken, so the map's wander leaves the
// marker where it stood, and one step up meets it and leaves for its encounter.
// A demo file whose hero stands beside a wandering boss's saved marker, on the one neighbour it may take (the
// veteran's lightning boss above the airship; the road file's reaper rival, whose node's other neighbour is avoided
// in the first 25 minutes of play), keeps the marker on its node: stored where it stayed, one step onto it meets it.
TEST_F(LevelMapScreenTest, AMarkerBesideTheHeroWaitsOnItsNodeAndOneStepMeetsIt) {
    const struct {
        uint32_t slot, record;
        const char* node;
    } files[] = {{fixture::kVeteranSlot, fixture::kBoltEncounterRecord, "node_bolt"},
                 {fixture::kKestrinSlot, fixture::kKestrinEncounterRecord, "node_kestrin"}};
    // The demo entries are written out as a settings file and parsed again, so the slot is filled
    // in the same way as from a file on disk.
    const fixture::Bytes bytes = fixture::WriteSettings(fixture::DemoSaveEntries());
    for (const auto& file : files) {
        SCOPED_TRACE(file.node);
        // Cleaning up at the start of the round takes care of what the previous file left, its
        // screen, its pending switch and its session.
        m_screen.reset();
        DropStateRequest();
        Session().Reset();
        Slot() = SaveSlotRecord();
        qzFileSettings document;
        document.Parse(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()));
        SaveData::ReadSlot(Slot(), document, file.slot);
        // If the encounter were already won, no marker would be made and the rest of the test
        // would mean nothing.
        ASSERT_EQ(Slot().uMapEncounterFlags & MapEncounterTable::kRecordsTable[file.record].m_bit, 0u);
        LevelMapEnv& map = Build();
        EXPECT_TRUE(map.GetRevealQueue().IsEmpty()) << "the saved marker is already shown";
        ASSERT_EQ(map.GetLiveMarkers().GetSize(), 1u);
        const MapEncounterMarker* marker = map.GetLiveMarkers().GetFirst();
        EXPECT_EQ(marker->m_record, file.record);
        bool walked = false;
        for (int frame = 0; frame < 600 && map.GetState() != LevelMapEnv::kState_Idle; ++frame) {
            map.Update(kStep);
            // Looked at in each frame, since a marker that went away and came back would stand in
            // the right place at the end.
            walked = walked || marker->GetState() == MapMarker::kWalking;
        }
        ASSERT_EQ(map.GetState(), LevelMapEnv::kState_Idle);
        EXPECT_FALSE(walked) << "nowhere free to wander";
        const qzVec3 node = Node(file.node)->GetPosition();
        EXPECT_FLOAT_EQ(marker->GetPosition().x, node.x + LevelMapEnv::kHeroOffsetX);
        EXPECT_FLOAT_EQ(marker->GetPosition().y, node.y);
        EXPECT_FLOAT_EQ(Slot().rEncounterPosY[0], node.y) << "stored where it stayed";

        map.GetMenu()->Select(Key(file.node), false, false);
        StepUntil(map, LevelMapEnv::kState_Touched);
        ASSERT_EQ(map.GetState(), LevelMapEnv::kState_Touched);
        // 62 frames are just over the 1.0 s the heroes wait before the encounter's state is
        // requested.
        Step(map, 62);
        EXPECT_EQ(qzWorldManager::s_pendingState, MapEncounterTable::kRecordsTable[file.record].m_gameState);
    }
}

TEST_F(LevelMapScreenTest, GoToStateSavesUnlessTheVisitorPlays) {
    const SaveSlotRecord savedRecord = SaveData::GetFileData().slots[0];
    const uint8_t savedSlot = SaveManager::Get()->GetActiveSlotIndex();
    const bool savesEnabled = qzPlatform::Get().IsSaveEnabled();
    // The check reads the file data held in memory, so the platform's own saving is switched off
    // for the test and restored afterwards.
    qzPlatform::Get().SetSaveEnabled(false);
    SaveManager::Get()->SetActiveSlot(0);
    for (bool visitor : {false, true}) {
        SaveData::GetFileData().slots[0] = SaveSlotRecord();
        Session().SetNameCode(LevelMapEnv::kNameCode_Visitor, visitor);
        LevelMapEnv& map = Build();
        Slot().uPlayerMoney = 123;
        map.GoToState(11);
        // For a visitor the slot keeps the 0 it was given above, while the money is stored for
        // anyone else. The switch of state itself is requested in both cases.
        EXPECT_EQ(SaveData::GetFileData().slots[0].uPlayerMoney, visitor ? 0u : 123u) << visitor;
        EXPECT_EQ(qzWorldManager::s_pendingState, 11);
        DropStateRequest();
        m_screen.reset();
    }
    Session().SetNameCode(LevelMapEnv::kNameCode_Visitor, false);
    // The former index can lie beyond the last slot, and then it is not handed back to
    // SetActiveSlot.
    if (savedSlot <= SaveManager::kDebugSlot) SaveManager::Get()->SetActiveSlot(savedSlot);
    qzPlatform::Get().SetSaveEnabled(savesEnabled);
    SaveData::GetFileData().slots[0] = savedRecord;
}

TEST_F(LevelMapScreenTest, ShortPansAreSkippedLongOnesEaseTheCameraOver) {
    LevelMapEnv& map = Build();
    Idle(map);
    map.Update(kStep);
    // Read after one idle update, when the camera rests on the heroes; the distances below are
    // measured from here.
    const float heroes = map.m_camera->GetTarget().x;
    // Up to 4.8 units the target counts as near enough: the screen goes on to the reveal in the
    // same step and the camera does not move.
    for (float distance : {4.8f, 4.0f}) {
        map.m_panTarget = qzVec3(heroes + distance, 0.0f, 0.0f);
        map.m_stateMachine.RequestState(LevelMapEnv::kState_PanOut);
        map.Update(kStep);
        EXPECT_EQ(map.m_stateMachine.m_requestedState, LevelMapEnv::kState_RevealAtTarget) << distance;
        EXPECT_FLOAT_EQ(map.m_camera->GetTarget().x, heroes);
        Idle(map);
        map.Update(kStep);
    }
    m_sounds->Clear();
    map.m_panTarget = qzVec3(heroes + 10.0f, 0.0f, 0.0f);
    map.m_stateMachine.RequestState(LevelMapEnv::kState_PanOut);
    // 13 frames are about 0.22 s, before the pan begins, and 17 are about 0.28 s, after it. Sound
    // 163 marks the beginning.
    Step(map, 13);
    EXPECT_EQ(m_sounds->Count(163), 0);
    EXPECT_FLOAT_EQ(map.m_camera->GetTarget().x, heroes) << "the pan starts at 0.25 s";
    Step(map, 4);
    EXPECT_EQ(m_sounds->Count(163), 1);
    Step(map, 40);
    const float x = map.m_camera->GetTarget().x;
    EXPECT_GT(x, heroes);
    EXPECT_LT(x, heroes + 10.0f);
    for (int frame = 0; frame < 120 && map.m_stateMachine.m_requestedState != LevelMapEnv::kState_RevealAtTarget; ++frame)
        map.Update(kStep);
    EXPECT_EQ(map.m_stateMachine.m_requestedState, LevelMapEnv::kState_RevealAtTarget);
    EXPECT_NEAR(map.m_camera->GetTarget().x, heroes + 10.0f, 1e-3f);
}

TEST_F(LevelMapScreenTest, TheScreenLendsItsCameraToTheWorldPassesForItsLifetime) {
    qzRenderPass* world = qzRenderPass::Get(qzRenderPass::kPass_World);
    // The pass may have had any camera, or none, before the screen was built; what counts is that
    // the same one is back at the end.
    qzCamera* before = world->GetCamera(0);
    LevelMapEnv& map = Build();
    EXPECT_EQ(world->GetCamera(0), map.m_camera);
    m_screen.reset();
    EXPECT_EQ(world->GetCamera(0), before);
}

using LevelMapScreenDeathTest = LevelMapScreenTest;

TEST_F(LevelMapScreenDeathTest, AMissingPathsLayerFailsNamingTheLayerFile) {
    fixture::LayerFileDesc layers = fixture::LevelMapLayers();
    // Takes out the second layer. The check that follows makes sure that the special paths layer
    // has moved up into its place, so it is the plain paths layer that is missing.
    layers.layers.erase(layers.layers.begin() + 1);
    ASSERT_EQ(layers.layers[1].name, LevelMapEnv::kSpecialPathsLayer);
    m_folder->Write(LevelMapEnv::kLayerPath, fixture::WriteLayerFile(layers));
    // Build runs in a child process and ends there, so this process has no half-built screen to
    // tidy up. The expected text names both the missing layer and the file to look in.
    EXPECT_DEATH(Build(), "PATHS.*levels/maps/levelMap.ltb");
}

}  // namespace level_map_test
