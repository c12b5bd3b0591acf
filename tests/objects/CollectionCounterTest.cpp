// The world map's collection counter: the song scrolls of the selected stage and the alchemist's coin count.
#include <gtest/gtest.h>

#include <memory>

#include "fixture/qzItemBanks.h"
#include "hud/InterfaceRig.h"
#include "objects/CollectionCounter.h"
#include "save/SaveManager.h"
#include "qzPlatform.h"

namespace collection_counter_test {

// The cases sit on the edges of the song ranges, such as 5 and 6, 12 and 13, or 46 and 47. A
// result of 0 comes back for songs 0, 1, 5, 13 and 47. Song 12 is the one row where the campaign
// matters: 23 becomes 27.
TEST(CollectionCounterTable, EachSongLiesInItsStageAndTheAlchemistsTwelfthInTheHallOfChamps) {
    const struct {
        uint32_t song;
        int32_t state, alchemistState;
    } cases[] = {{0, 0, 0},   {1, 0, 0},   {5, 0, 0},   {6, 23, 23},  {12, 23, 27}, {13, 0, 0},   {18, 43, 43},
                 {19, 20, 20}, {20, 11, 11}, {21, 11, 11}, {40, 20, 20}, {41, 21, 21}, {42, 22, 22}, {46, 22, 22},
                 {47, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CollectionCounter::SongState(c.song, false), c.state) << "song " << c.song;
        EXPECT_EQ(CollectionCounter::SongState(c.song, true), c.alchemistState) << "song " << c.song;
    }
}

// Sets up the interface rig with the item banks, which have to be in the folder before a counter
// is built. Tests write straight into the active save record and then build or refresh a counter
// to see the effect.
class CollectionCounterTest : public PaletteInterfaceRig {
protected:
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        for (const auto& [path, recipe] : fixture::ItemPickupBanks()) m_folder->Write(path, fixture::WriteAnb(recipe));
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    // Counts the visible sprites of the song row, so a result of 0 can mean a hidden row as well
    // as a stage without songs.
    static int Shown(const CollectionCounter& counter) {
        int shown = 0;
        for (const qzAnimComponent* sprite : counter.m_songRow->m_sprites) shown += sprite->m_visible ? 1 : 0;
        return shown;
    }
    const qzTexture* Palette(int32_t index) const { return m_palettes->GetPalette(index, true); }
};

// A bit's position in the scroll words is the song's number. Stage 11 holds songs 20 and 21, so
// bit 20 colours the first sprite and bit 21 the second. Either word, collected or turned in, is
// enough for the colour.
TEST_F(CollectionCounterTest, TheStagesScrollsShowOnlyWhenAskedColouredWhenHeldOrTurnedIn) {
    Slot().uSongScrollsTurnedIn = 1ull << 20;  // only turned in: still coloured
    CollectionCounter counter;
    EXPECT_EQ(counter.m_countText, nullptr) << "no coin count outside the alchemist's campaign";
    const struct {
        int32_t state;
        int shown;
    } cases[] = {{22, 5}, {11, 2}, {17, 3}, {24, 0}, {189, 0}};
    for (const auto& c : cases) {
        // Refresh only prepares the row for a state and leaves it hidden; SetVisible then shows
        // it. Hiding it again at the end of the round lets the next Refresh start from a hidden
        // row.
        counter.Refresh(c.state);
        EXPECT_EQ(Shown(counter), 0) << "prepared hidden, state " << c.state;
        counter.SetVisible(true);
        EXPECT_EQ(Shown(counter), c.shown) << "state " << c.state;
        counter.SetVisible(false);
        EXPECT_EQ(Shown(counter), 0) << "state " << c.state;
    }
    counter.Refresh(11);
    EXPECT_EQ(counter.m_songRow->m_sprites[0]->m_sprite.m_palette, Palette(CollectionCounter::kPaletteFound));
    EXPECT_EQ(counter.m_songRow->m_sprites[1]->m_sprite.m_palette, Palette(CollectionCounter::kPaletteMissing));
    Slot().uSongScrollsCollected = 1ull << 21;
    // The save record has changed since the last call, so the row is refreshed before the second
    // sprite's palette is compared again.
    counter.Refresh(11);
    EXPECT_EQ(counter.m_songRow->m_sprites[1]->m_sprite.m_palette, Palette(CollectionCounter::kPaletteFound));
}

TEST_F(CollectionCounterTest, TheAlchemistCountsTheStagesCoinsAndHidesTheCountWhereThereAreNone) {
    // Set before the counter is built, because the count text and the coin icon exist or not from
    // construction on.
    Slot().uPlayerType = 1;
    Slot().rStageCollectables[0] = 0x7u | 0x40000000u;  // the plains (stage bit 0x1): three coins; bit 30 is no coin
    CollectionCounter counter;
    ASSERT_NE(counter.m_countText, nullptr);
    ASSERT_NE(counter.m_coinIcon, nullptr);
    EXPECT_STREQ(counter.m_countText->m_renderObject.GetText(), "0/25");
    EXPECT_FALSE(counter.m_countText->IsVisible());

    // State 11 reads word 0 of the collectables: 0x7 has three bits set, giving 3 of 30. Bit 30 is
    // set as well and must not raise the count to 4.
    counter.Refresh(11);
    EXPECT_STREQ(counter.m_countText->m_renderObject.GetText(), "3/30");
    EXPECT_FALSE(counter.m_countText->IsVisible());
    counter.SetVisible(true);
    EXPECT_TRUE(counter.m_countText->IsVisible());
    EXPECT_TRUE(counter.m_coinIcon->m_visible);
    EXPECT_EQ(Shown(counter), 2);

    // The index into the collectables is the position of the stage's bit, not the state number:
    // state 25 reads word 24. The value 0x3 has two bits set, and this stage's total is 6.
    Slot().rStageCollectables[24] = 0x3u;  // the armorer's stage bit is 0x1000000, bit 24
    counter.Refresh(25);
    counter.SetVisible(true);
    EXPECT_STREQ(counter.m_countText->m_renderObject.GetText(), "2/6");

    // The last tower's stage holds songs but no coins: the count stays hidden.
    counter.Refresh(22);
    counter.SetVisible(true);
    EXPECT_EQ(Shown(counter), 5);
    EXPECT_FALSE(counter.m_countText->IsVisible());
    EXPECT_FALSE(counter.m_coinIcon->m_visible);
}

// Moving song 12 takes one scroll from state 23 and adds one to state 27: 4 and 2 become 3 and 3,
// so the sum stays 6. A new counter is built per row, after the campaign is set.
TEST_F(CollectionCounterTest, TheAlchemistsTwelfthSongLiesInTheHallOfChampsAndNotInTheVillage) {
    const struct {
        uint32_t campaign;
        int32_t state;
        int shown;
    } cases[] = {{0, 23, 4}, {0, 27, 2}, {1, 23, 3}, {1, 27, 3}};
    for (const auto& c : cases) {
        Slot().uPlayerType = c.campaign;
        CollectionCounter counter;
        counter.Refresh(c.state);
        counter.SetVisible(true);
        EXPECT_EQ(Shown(counter), c.shown) << "campaign " << c.campaign << ", state " << c.state;
    }
}

TEST_F(CollectionCounterTest, AFullStageWordCountsThirtyCoinsAndKanjiLowersTheCount) {
    Slot().uPlayerType = 1;
    Slot().rStageCollectables[0] = 0xffffffffu;  // bits 30 and 31 are no coins
    // The language belongs to the shared platform object, so it is kept here and put back after
    // the loop. The checks inside are EXPECT, which carry on after a failure, so a wrong value
    // does not skip the restore.
    const uint32_t language = qzPlatform::Get().GetLanguage();
    for (const uint32_t lang : {0u, 5u}) {
        qzPlatform::Get().SetLanguage(lang);
        CollectionCounter counter;
        counter.Refresh(11);
        EXPECT_STREQ(counter.m_countText->m_renderObject.GetText(), "30/30");
        EXPECT_FLOAT_EQ(counter.m_countText->m_position.y, lang == 5u ? -9.7f : -9.9f) << "language " << lang;
    }
    qzPlatform::Get().SetLanguage(language);
}

}  // namespace collection_counter_test
