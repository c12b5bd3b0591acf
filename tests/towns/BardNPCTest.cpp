// The bard on a kit-written stage: his greeting from the save, the songs he knows from the start, the scrolls he buys
// and explains, the all-scrolls line and its achievement, and the pace of his notes.
#include "towns/BardNPC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frontend/SongMenu.h"
#include "hud/GearItems.h"
#include "objects/HeroStageFixture.h"
#include "objects/MusicNote.h"
#include "qzAnimComponent.h"
#include "save/SaveManager.h"
#include "support/qzDialogueFixture.h"
#include "tables/ObjectType.h"

namespace bard_npc_test {

// The scroll bits of the indices.
uint64_t Scrolls(std::initializer_list<uint32_t> indices) {
    uint64_t mask = 0;
    for (uint32_t i : indices) mask |= uint64_t(1) << i;
    return mask;
}

class BardNPCTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        Record() = SaveSlotRecord();
        WriteBank(BardNPC::kBank, fixture::StillsBank({"idle", "talk", "celebrate", "music1", "music2", "music3", "music4"}));
        WriteBank(MusicNote::kBank, fixture::StillsBank({"Default", "idle"}));
        // The kit's dialogue of the towns, his lines among them.
        fixture::StringTableRecipe dialogue = fixture::DemoDialogueRecipe();
        fixture::AddVillagerDialogue(dialogue);
        m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(dialogue));
        m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(fixture::DemoSpeakersRecipe()));
        m_folder->Write(fixture::kDemoPortraitBank, fixture::WriteAnb(fixture::DemoPortraitRecipe()));
        DialogueManager::Get().Init();
        BuildStage(fixture::LevelDesc());
        m_env->m_culling = 0;
        m_hero = AddHero(qzVec3(-2.0f, 0.0f, 0.0f));
    }
    void TearDown() override {
        DialogueManager::Get().Close();
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }

    // A bard at the origin from a node of no keys (his own look), its song mark given; the last one goes.
    BardNPC* Build(float songMark = 0.0f) {
        if (m_bard) {
            m_bard->Kill();
            Step();
        }
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[0] = songMark;
        m_bard = new BardNPC(m_env.get(), point, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
        qzEntity::AddChild(m_env->GetRootEntity(), m_bard);
        return m_bard->m_sprite ? m_bard : nullptr;
    }
    // A talk with the key given (his greeting when null), read to its end; each keyword of it acts as its page ends.
    void Talk(BardNPC* bard, const char* key = nullptr, uint8_t flag = 0) {
        if (key) bard->m_talk.SetOverrideKey(key, flag);
        bard->m_talk.m_startNow = 1;
        Step();
        ASSERT_TRUE(bard->m_talk.m_talking);
        m_said.push_back(ShowingDialogueRow());
        FinishTestDialogue();
        Step();
    }
    // Reads what follows to its end, the rows on show noted, until the talk is over.
    void ReadToTheEnd(BardNPC* bard) {
        for (int i = 0; i < 10 && bard->m_talk.m_talking; ++i) {
            if (!DialogueManager::Get().IsFinished()) m_said.push_back(ShowingDialogueRow());
            FinishTestDialogue();
            Step();
        }
        EXPECT_FALSE(bard->m_talk.m_talking);
    }

    Player* m_hero = nullptr;
    BardNPC* m_bard = nullptr;
    std::vector<std::string> m_said;
};

TEST_F(BardNPCTest, HisGreetingFollowsTheSave) {
    struct Case {
        const char* name;
        uint32_t dialogueFlags, encounterFlags;
        uint64_t collected, turnedIn;
        const char* greeting;
        bool celebrates;
    };
    const uint64_t known = BardNPC::kFirstSongs;
    const Case cases[] = {
        {"never met", 0, 0, 0, 0, "NPC_bard_initial_01", false},
        {"the cameo asked for", BardNPC::kMetFlag, BardNPC::kCameoEncounterFlag, known, known, "NPC_bard_cameo1_01", true},
        {"the cameo heard", BardNPC::kMetFlag | BardNPC::kCameoFlag, BardNPC::kCameoEncounterFlag, known, known,
         "NPC_bard_greet_01", false},
        {"one new scroll", BardNPC::kMetFlag, 0, known | Scrolls({9}), known, "NPC_bard_scrollNew_01", true},
        {"two new scrolls", BardNPC::kMetFlag, 0, known | Scrolls({9, 46}), known, "NPC_bard_scrollNewMulti_01", true},
        {"nothing new", BardNPC::kMetFlag, 0, known, known, "NPC_bard_greet_01", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record() = SaveSlotRecord();
        Record().uDialogueFlags = c.dialogueFlags;
        Record().uMapEncounterFlags = c.encounterFlags;
        Record().uSongScrollsCollected = c.collected;
        Record().uSongScrollsTurnedIn = c.turnedIn;
        BardNPC* bard = Build();
        ASSERT_NE(bard, nullptr);
        EXPECT_STREQ(bard->m_talk.GetOverrideKey(), c.greeting);
        EXPECT_EQ(bard->m_sprite->IsSequence("celebrate"), c.celebrates);
    }
}

// The first talk ends with the five songs he knows from the start learned, scroll 0 not among them; the cameo's talk
// marks it heard.
TEST_F(BardNPCTest, TheFirstTalkGivesScrollsOneToFiveAndTheCameoIsHeardOnce) {
    InventoryChangedFlag = false;
    BardNPC* bard = Build();
    ASSERT_NE(bard, nullptr);
    Talk(bard);
    ReadToTheEnd(bard);
    EXPECT_EQ(Record().uSongScrollsCollected, Scrolls({1, 2, 3, 4, 5}));
    EXPECT_EQ(Record().uSongScrollsTurnedIn, Scrolls({1, 2, 3, 4, 5}));
    EXPECT_TRUE(Record().uDialogueFlags & BardNPC::kMetFlag);
    EXPECT_TRUE(InventoryChangedFlag);
    EXPECT_STREQ(bard->m_talk.GetOverrideKey(), "NPC_bard_greet_01");

    Record().uMapEncounterFlags = BardNPC::kCameoEncounterFlag;
    bard = Build();
    ASSERT_NE(bard, nullptr);
    bard->OnTalkEvent(NPCTalkComponent::kEvent_Started);
    EXPECT_TRUE(Record().uDialogueFlags & BardNPC::kCameoFlag);
    EXPECT_TRUE(bard->m_sprite->IsSequence("idle"));
}

// Three new scrolls: 1500 paid, all three handed in, one of them explained after his lead-in; with none new the
// same keyword does nothing.
TEST_F(BardNPCTest, ExchangingThreeNewScrollsPaysFifteenHundredAndExplainsOneOfThem) {
    const uint64_t known = BardNPC::kFirstSongs, found = Scrolls({7, 12, 40});
    Record().uDialogueFlags = BardNPC::kMetFlag;
    Record().uSongScrollsCollected = known | found;
    Record().uSongScrollsTurnedIn = known;
    BardNPC* bard = Build();
    ASSERT_NE(bard, nullptr);
    m_hero->m_money = 100;
    Talk(bard);
    EXPECT_EQ(m_said.front(), "NPC_bard_scrollNewMulti_01");
    EXPECT_EQ(m_hero->GetMoney(), 1600u);
    EXPECT_EQ(Record().uSongScrollsTurnedIn, known | found);
    const uint32_t explained = bard->GetExplainedScroll();
    EXPECT_TRUE(found & Scrolls({explained})) << explained;
    EXPECT_EQ(ShowingDialogueRow(), BardNPC::kPreExplainKey);
    ReadToTheEnd(bard);
    const std::vector<std::string> story = {"NPC_bard_scroll_" + std::to_string(explained) + "_desc_01",
                                            BardNPC::kPostExplainKey};
    EXPECT_EQ(std::vector<std::string>(m_said.end() - 2, m_said.end()), story);

    m_said.clear();
    Talk(bard, "NPC_bard_scrollNew_01");
    EXPECT_TRUE(DialogueManager::Get().IsFinished()) << "no new scroll: no line";
    EXPECT_EQ(m_hero->GetMoney(), 1600u);
    ReadToTheEnd(bard);
}

// From 46 songs handed in the talk's end says the all-scrolls line at once; every talk end after it unlocks the
// achievement.
TEST_F(BardNPCTest, FromFortySixSongsTheAllScrollsLinePlaysAtOnceAndLaterTalksUnlockTheAchievement) {
    Record().uDialogueFlags = BardNPC::kMetFlag;
    Record().uSongScrollsCollected = Record().uSongScrollsTurnedIn = (uint64_t(1) << 46) - 1;
    BardNPC* bard = Build();
    ASSERT_NE(bard, nullptr);
    Talk(bard, BardNPC::kPostExplainKey);
    Step();
    EXPECT_TRUE(bard->m_talk.m_talking) << "said at once";
    EXPECT_EQ(ShowingDialogueRow(), BardNPC::kAllScrollsKey);
    EXPECT_TRUE(bard->m_sprite->IsSequence("celebrate"));
    EXPECT_TRUE(Record().uDialogueFlags & BardNPC::kAllScrollsFlag);
    const auto unlocked = [] {
        const auto& all = qzUnlockWatch::Unlocked();
        return std::find(all.begin(), all.end(), BardNPC::kAllScrollsAchievement) != all.end();
    };
    EXPECT_FALSE(unlocked());
    ReadToTheEnd(bard);
    EXPECT_TRUE(unlocked());
    // A fresh table, as a platform whose unlock was lost: the next talk's end unlocks it again.
    m_unlocks.reset();
    m_unlocks = std::make_unique<qzUnlockWatch>();
    Talk(bard, BardNPC::kPostExplainKey);
    ReadToTheEnd(bard);
    EXPECT_TRUE(unlocked());
}

// A song he was performing goes on as he is built again: a note every 0.2667 s, 1.0667 s after every fourth.
TEST_F(BardNPCTest, HisSongGivesANoteEveryQuarterSecondAndAPauseAfterEveryFourth) {
    Record().uDialogueFlags = BardNPC::kMetFlag;
    BardNPC* bard = Build(36.0f);
    ASSERT_NE(bard, nullptr);
    EXPECT_EQ(bard->GetSong(), 36);
    // At 60 updates a second 0.2667 s is spent on the 17th update and 1.0667 s on the 65th: notes on updates 17,
    // 34, 51, 68, then 133 and 150.
    const std::pair<int, uint32_t> counts[] = {{16, 0}, {17, 1}, {67, 3}, {68, 4}, {132, 4}, {133, 5}, {150, 6}};
    int steps = 0;
    for (const auto& [at, notes] : counts) {
        for (; steps < at; ++steps) Step();
        EXPECT_EQ(bard->GetNoteCount(), notes) << at;
    }
}

}  // namespace bard_npc_test
