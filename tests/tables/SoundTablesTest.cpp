#include "tables/SoundTables.h"

#include <gtest/gtest.h>

#include "fixture/qzSoundProjectWriter.h"
#include "qzHashString.h"
#include "qzSoundScene.h"
#include "support/qzTempFolder.h"
#include "tables/NamedSoundEvents.h"

TEST(SoundTables, RowsAndHashes) {
    const qzSoundEventName* names = SoundTables::GetEventNames();
    EXPECT_STREQ(names[0].name, "EVENT_000");
    EXPECT_STREQ(names[633].name, "EVENT_633");
    EXPECT_EQ(names[726].hash, qzHashString("EVENT_726"));
    EXPECT_EQ(SoundTables::GetGroupCount(), 10);
    EXPECT_EQ(SoundTables::GetGroups()[7].hash, qzHashString("MUSIC_V2"));
    EXPECT_STREQ(SoundTables::GetNamedRecords()[11].name, "SOUND_11");
}

// The demo's project holds every group the boot can load, for every edition, and every numbered event.
TEST(SoundTables, DemoProjectBindsEveryGroupAndEvent) {
    qzTempFolder folder;
    const fixture::SoundProjectRecipe recipe = fixture::DemoSoundProjectRecipe();
    folder.Write("sound.fev", fixture::WriteSoundProject(recipe));
    EXPECT_EQ(recipe.events.size(), size_t(SoundTables::kEventCount));
    qzSoundManager& sound = qzSoundManager::Get();
    const qzSoundInitParams params = {"sound.fev", 3, SoundTables::GetEventNames(), SoundTables::kEventCount,
                                      SoundTables::GetGroups(), SoundTables::GetGroupCount(),
                                      SoundTables::GetNamedRecords(), SoundTables::kNamedRecordCount, 256};
    sound.Init(&params);
    for (int32_t i = 0; i < SoundTables::GetGroupCount(); ++i) {
        const qzSoundGroup& group = SoundTables::GetGroups()[i];
        EXPECT_NE(group.eventGroup, nullptr) << group.name;
        sound.LoadGroup(group.name);
    }
    for (int i = 0; i < 16 && !sound.AreGroupsLoaded(); ++i) sound.UpdateEventSystem();
    ASSERT_TRUE(sound.AreGroupsLoaded());
    EXPECT_TRUE(sound.GetScene(0)->Play(sound.FindEventIndex("EVENT_633"))) << "a looping effect of the boot's groups";
    EXPECT_TRUE(sound.GetScene(2)->Play(SoundTables::kEventCount - 1));
    sound.Release();
}

// Only tunes loop in the demo's project: an effect that looped would keep its channel after its emitter went,
// and a long fight would fill every slot.
TEST(SoundTables, DemoProjectLoopsTunesAndOnlyTheHeldEffects) {
    const fixture::SoundProjectRecipe recipe = fixture::DemoSoundProjectRecipe();
    // The plains' level music, the rival's themes, the title, the campfire, the credits, the epilogues, the
    // alchemist's and the reaper's tunes, and a named tune.
    const int32_t tunes[] = {10, 13, 14, 15, 19, 24, 36, 52, 533, 540, 636, 645,
                             NamedSoundEvents::Id("MUSIC_ENCHANTRESS_FINAL")};
    for (int32_t id : tunes) {
        const fixture::SoundProjectRecipe::Event& event = recipe.events.at(size_t(id));
        EXPECT_EQ(event.group, 0u) << id;
        EXPECT_TRUE(event.loops) << id;
    }
    // One-shot effects a stage plays over and over (block breaks and landings, hits, menu moves), and named ones.
    const int32_t effects[] = {80, 115, 240, 245, 285, 305, 310, 550, 655, NamedSoundEvents::Id("EFFECT_PLAYER_LAND")};
    for (int32_t id : effects) {
        const fixture::SoundProjectRecipe::Event& event = recipe.events.at(size_t(id));
        EXPECT_NE(event.group, 0u) << id;
        EXPECT_FALSE(event.loops) << id;
    }
    for (int32_t id : {58, 71, 536}) {
        EXPECT_EQ(recipe.events.at(size_t(id)).group, 0u) << id;
        EXPECT_FALSE(recipe.events.at(size_t(id)).loops) << "a dance ends with its tune " << id;
    }
    for (int32_t id : {70, 535, 633}) {
        EXPECT_TRUE(recipe.events.at(size_t(id)).loops) << "a held looping effect " << id;
        EXPECT_NE(recipe.events.at(size_t(id)).group, 0u) << id;
    }
}
