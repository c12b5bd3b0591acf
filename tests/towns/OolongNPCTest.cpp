// The alchemist's song collector on a kit-written stage: the sheets and bombs he catches and the puffs of the
// breath that follows a swallowed bomb.
#include "towns/OolongNPC.h"

#include <gtest/gtest.h>

#include "combat/BlastFixture.h"
#include "combat/Debris.h"
#include "combat/Explosion.h"
#include "combat/Projectile.h"
#include "enemies/SkullObject.h"
#include "fixture/qzPlagueEffectBanks.h"
#include "heroes/PlagueBomb.h"
#include "objects/ItemPickup.h"
#include "objects/MusicNote.h"
#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"
#include "tables/ObjectType.h"

namespace oolong_test {
// Build() writes the bank under this path and names the same path in his node, so the two cannot
// drift apart.
constexpr const char* kBank = "NPCs/oolong.anb";
constexpr float kTopY = 3.0f;  // the catch point above his feet

// A test calls Build() for a stage with Oolong on it, then drops sheets or bombs under the root
// entity and lets him find them. Update(0.0f) on him alone tests one catch with no time passing,
// while Step() moves the whole stage and RunBreath() waits out what a bomb starts. Results are
// read from his sprite, the played sounds, the save record and the unlock watch.
class OolongNPCTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        // The old watch is destroyed before the new one is made. A plain assignment would build
        // the new one first, and both would exist for a moment.
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(128);
        // The record is wiped before the player type is set, as the assignment would overwrite it.
        Record() = SaveSlotRecord();
        Record().uPlayerType = 1;
        // What the sheets, bombs, puffs and the scroll play.
        WriteBlastBanks(*m_folder);
        WriteEffectBanks(*m_folder);
        m_folder->Write(fixture::kBombCasesBank, fixture::WriteAnb(fixture::BombCasesRecipe()));
        m_folder->Write(fixture::kSparklerBank, fixture::WriteAnb(fixture::SparklerRecipe()));
        m_folder->Write(fixture::kSmokePoofBank, fixture::WriteAnb(fixture::SmokePoofRecipe()));
        // One set of still sequences serves all four banks.
        for (const char* still : {"NPCs/percy.anb", MusicNote::kBank, ItemPickup::kDefaultBank, "objects/songScroll.anb"}) {
            WriteBank(still, fixture::StillsBank({"paper", "Default", "idle"}));
        }
    }
    // Returns a reference, so tests change the live record and not a copy.
    static SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }

    // Oolong at the origin, facing right, with the song scroll "SONG" of the stage when given. His breath lasts
    // `breathFrames` frames of 0.1 s, each open.
    OolongNPC* Build(const char* song = nullptr, int breathFrames = 30) {
        fixture::AnbRecipe bank = fixture::StillsBank({"idle", "celebrate", "paperGet", "bombGet", "music1", "music2",
                                                       "music3", "longIdle"});
        // The breath is the one sequence with a length of its own. The default 30 frames of 0.1 s
        // give the 3.0 s that the pace test counts on; the scroll test asks for 3 frames, 0.3 s,
        // to be done sooner.
        bank.sequences.push_back(fixture::StillAnbSequence(
            "bombExplode", breathFrames,
            {fixture::AnbProperty("open", fixture::kAnbProperty_Bool, {1.0f}), fixture::AnbPoint("mouth", 0.5f, 2.5f)}));
        // Replaces the bank's properties with the one "top" point, which lets tests place a bomb
        // at his position plus kTopY.
        bank.properties = {fixture::AnbPoint("top", 0.0f, kTopY)};
        WriteBank(kBank, bank);
        std::vector<fixture::LevelPropertyDesc> props = {{"animResource", kBank}, {"animSequence", "idle"}};
        // Without the key the stage has no song scroll to give.
        if (song) props.push_back({"SONG", song});
        fixture::LevelDesc level;
        level.spawnNodes = {Node(OBJECTTYPE_OOLONG_NPC, 0.0f, 0.0f, props, tqEnv::kSpawnMode_AtOnce)};
        BuildStage(level);
        m_env->m_culling = 0;
        // Runs the spawn pass; before it he is not in the object list.
        Step();
        const std::vector<OolongNPC*> found = Objects<OolongNPC>(OBJECTTYPE_OOLONG_NPC);
        // Null unless exactly one Oolong was found, so callers assert the result before using it.
        return found.size() == 1 ? found[0] : nullptr;
    }
    SkullObject* Sheet(const qzVec3& at) {
        auto* sheet = new SkullObject(m_env.get(), nullptr, at, 0, 0, SkullObject::kKindPaper);
        qzEntity::AddChild(m_env->GetRootEntity(), sheet);
        return sheet;
    }
    // Of the bomb's parts just the powder is set, as it decides which breath follows; both
    // position arguments get the same point.
    PlagueBomb* Bomb(const qzVec3& at, int32_t powder) {
        PlagueBomb::Parts parts;
        parts.powder = powder;
        auto* bomb = new PlagueBomb(m_env.get(), at, at, qzVec3(), parts, false, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), bomb);
        return bomb;
    }
    // Steps until the breath is over (he plays idle or celebrate again).
    void RunBreath(OolongNPC* oolong) {
        // The cap turns a breath that never ends into a failure instead of a hang. Each pass steps
        // before it looks, so a bomb dropped just before the call is not missed while he is still
        // idle.
        for (int i = 0; i < 600; ++i) {
            Step();
            if (oolong->m_sprite->IsSequence("idle") || oolong->m_sprite->IsSequence("celebrate")) return;
        }
        ADD_FAILURE() << "the breath never ended";
    }
};

// The rows set height against distance: sheets 60 and 45 units to the side are caught because they
// lie low, while sheets 3 and 2 units away are missed because they lie too high. The limit is
// somewhere between 7.4 and 7.7 above his feet.
TEST_F(OolongNPCTest, EverySheetUpToItsReachIsCaughtInOneFrameWhateverItsDistance) {
    OolongNPC* oolong = Build();
    ASSERT_NE(oolong, nullptr);
    ASSERT_FALSE(oolong->IsDead());
    struct Row {
        float x, y;
        bool caught;
    };
    // A sheet rests 0.5 above where it is put: these lie at 0.5, 7.4, 7.7 and 12.5 above his feet.
    const Row rows[] = {{-60.0f, 0.0f, true}, {45.0f, 6.9f, true}, {3.0f, 7.2f, false}, {-2.0f, 12.0f, false}};
    std::vector<std::pair<SkullObject*, bool>> sheets;
    const float feet = oolong->GetPosition().y;
    for (const Row& row : rows) sheets.push_back({Sheet(qzVec3(row.x, feet + row.y, 0.0f)), row.caught});
    // The sound count runs on, so the test compares the difference.
    const int catches = Plays(OolongNPC::kSoundCatch);
    // One call with no time passing must take both low sheets, so they cannot have been caught one
    // after the other.
    oolong->Update(0.0f);
    for (size_t i = 0; i < sheets.size(); ++i) {
        EXPECT_EQ(sheets[i].first->IsDead(), sheets[i].second) << "row " << i;
    }
    // One sound for each caught sheet, two in all.
    EXPECT_EQ(Plays(OolongNPC::kSoundCatch) - catches, 2);
    EXPECT_TRUE(oolong->m_sprite->IsSequence("paperGet"));
    EXPECT_TRUE(oolong->IsNewSongPending()) << "caught before he was ever met";
    // The two sheets out of reach are still in the level and keep the talk off.
    EXPECT_EQ(oolong->m_talk.m_interactionDisabled, 1) << "no talk while sheets are in the level";
}

// The powders go in one by one through a full catch and breath, because a bomb is refused while a
// catch still plays.
TEST_F(OolongNPCTest, SixPowdersSampledOnceEachUnlockTheirAchievement) {
    OolongNPC* oolong = Build();
    ASSERT_NE(oolong, nullptr);
    for (int32_t powder = 0; powder < 6; ++powder) {
        SCOPED_TRACE(powder);
        // Checked at the start of each pass, so it also shows that five powders are not enough.
        EXPECT_TRUE(Unlocked().empty());
        // Half a unit to the side of the catch point and half a unit above it: a bomb need not hit
        // the point exactly.
        PlagueBomb* bomb = Bomb(oolong->GetPosition() + qzVec3(0.5f, kTopY + 0.5f, 0.0f), powder);
        Step();
        // After a full step the swallowed bomb may be marked dead or already gone from the list;
        // both count.
        EXPECT_TRUE(bomb->IsDead() || !IsListed(bomb)) << "swallowed";
        EXPECT_EQ(oolong->GetPowder(), powder);
        RunBreath(oolong);
        // Bits 0 up to this powder are set: powder 0 gives 1, powder 2 gives 7 and powder 5 gives
        // 63.
        EXPECT_EQ(Record().uPowdersSampled, (2u << powder) - 1u);
    }
    // Equality with a list of one also rules out a second unlock.
    EXPECT_EQ(Unlocked(), std::vector<uint32_t>{OolongNPC::kPowderAchievement});
}

TEST_F(OolongNPCTest, TheBreathPuffsAtThePowdersPace) {
    struct Row {
        int32_t powder;
        uint32_t objectType;
        int expected;  // over 30 open frames of 0.1 s
    };
    // 3.0 s of breath: a cascade every 1.5 s, a sparkler every 0.1333 s (8 frames: 23 in 3.0 s).
    const Row rows[] = {{PlagueBomb::kPowderCascade, Explosion::kObjectType, 2},
                        {PlagueBomb::kPowderSparkler, Projectile::kObjectType, 23}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.powder);
        OolongNPC* oolong = Build();
        ASSERT_NE(oolong, nullptr);
        Bomb(oolong->GetPosition() + qzVec3(0.0f, kTopY, 0.0f), row.powder);
        const int puffsBefore = Plays(OolongNPC::kSoundPuff);
        Step();
        ASSERT_TRUE(oolong->m_sprite->IsSequence("bombGet"));
        // Looked for after every step, since a puff may be gone again before the breath ends.
        bool madeKind = false;
        // RunBreath() would hide the steps in between, so the loop is written out here, with its
        // own cap against a breath that never ends.
        for (int i = 0; i < 400 && !oolong->m_sprite->IsSequence("idle"); ++i) {
            Step();
            madeKind = madeKind || !Objects<qzEntity>(row.objectType).empty();
        }
        EXPECT_TRUE(madeKind);
        // Puffs are counted by their sound, which does not depend on how long the puff objects
        // live.
        const int made = Plays(OolongNPC::kSoundPuff) - puffsBefore;
        EXPECT_EQ(made, row.expected);
    }
}

// Both rows drop two bombs. The first row must end with one scroll and not two, the second with
// none because the record already holds the song.
TEST_F(OolongNPCTest, OnlyTheFirstBombOfAVisitBringsTheScrollTheHeroLacks) {
    struct Row {
        bool owned;
        int scrolls;  // after two bombs
    };
    for (const Row& row : {Row{false, 1}, Row{true, 0}}) {
        SCOPED_TRACE(row.owned);
        // Bit 50 belongs to the "50" given to Build(). The constant must be 64 bits wide, as a
        // 32-bit 1 cannot be shifted that far.
        Record().uSongScrollsCollected = row.owned ? (1ull << 50) : 0;
        OolongNPC* oolong = Build("50", 3);
        ASSERT_NE(oolong, nullptr);
        for (int bomb = 0; bomb < 2; ++bomb) {
            Bomb(oolong->GetPosition() + qzVec3(0.0f, kTopY, 0.0f), PlagueBomb::kPowderBlack);
            Step();
            RunBreath(oolong);
        }
        int scrolls = 0;
        // The comparison adds 1 for a scroll and 0 for another pickup.
        for (ItemPickup* pickup : Objects<ItemPickup>(OBJECTTYPE_PICKUP)) scrolls += pickup->m_itemType == OolongNPC::kScrollItem;
        EXPECT_EQ(scrolls, row.scrolls);
        // Holds in both rows: the first bomb uses up the visit's chance even when no scroll is
        // needed.
        EXPECT_TRUE(oolong->WasScrollGiven());
    }
}

// Talking is a flag on his talk, while the two catches are told by the sequence his sprite plays,
// so the test sets them up in two ways.
TEST_F(OolongNPCTest, NoBombIsCaughtWhileTalkingOrWhileACatchPlays) {
    for (const char* busy : {"talk", "bombGet", "paperGet"}) {
        SCOPED_TRACE(busy);
        OolongNPC* oolong = Build();
        ASSERT_NE(oolong, nullptr);
        if (std::string(busy) == "talk") oolong->m_talk.m_talking = true;
        else oolong->m_sprite->Play(busy, 100, 1.0f, true);
        PlagueBomb* bomb = Bomb(oolong->GetPosition() + qzVec3(0.0f, kTopY, 0.0f), PlagueBomb::kPowderBlack);
        // With no time passing, the busy sequence cannot run out before he looks for the bomb.
        oolong->Update(0.0f);
        EXPECT_FALSE(bomb->IsDead());
        EXPECT_EQ(Record().uPowdersSampled, 0u);
        oolong->m_talk.m_talking = false;
    }
}

// Follows the order of his lines: the first meeting, then the song that was caught meanwhile, then
// the plain greeting. Each talk that ends picks the key for the next one.
TEST_F(OolongNPCTest, TheFirstTalkMeetsHimAndAPendingSheetIsAnnouncedNext) {
    OolongNPC* oolong = Build();
    ASSERT_NE(oolong, nullptr);
    EXPECT_STREQ(oolong->m_talk.GetOverrideKey(), "oolong_initial_01");
    // Caught before the first talk ends, so the new song has to wait behind the first meeting.
    Sheet(oolong->GetPosition() + qzVec3(0.0f, 1.0f, 0.0f));
    oolong->Update(0.0f);
    oolong->OnTalkEvent(NPCTalkComponent::kEvent_Ended);
    EXPECT_NE(Record().uDialogueFlags & OolongNPC::kMetFlag, 0u);
    EXPECT_STREQ(oolong->m_talk.GetOverrideKey(), "oolong_newSong_01");
    // Choosing the new song's line clears the pending mark, which is why the talk after it falls
    // back to the greeting.
    EXPECT_FALSE(oolong->IsNewSongPending());
    oolong->OnTalkEvent(NPCTalkComponent::kEvent_Ended);
    EXPECT_STREQ(oolong->m_talk.GetOverrideKey(), "oolong_greet_01");
}

}  // namespace oolong_test
