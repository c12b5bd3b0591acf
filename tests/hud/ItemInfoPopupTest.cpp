// The item information popup: the delay that waits on another overlay, the frame size by item and language,
// the texts it builds for each hero, and closing on a fresh press with the world's overlay released.
#include "hud/ItemInfoPopup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "hud/InterfaceRig.h"
#include "media/PaletteManager.h"
#include "hud/TiledRectAnim.h"
#include "qzPlatform.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "hud/ItemDefines.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"

namespace item_info_popup_test {

// Values for the record's uPlayerType, which selects the hero.
constexpr int32_t kArmoured = 0, kAlchemist = 1, kReaper = 2;

// Runs popups against a world and a blank save record. The record, language, input type and world
// state are global, so SetUp changes them only after saving the first three, and TearDown puts
// those back and sets the state to 0.
class ItemInfoPopupTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_savedLanguage = qzPlatform::Get().GetLanguage();
        m_saved = SaveManager::Get()->GetActiveRecord();
        m_savedInputType = SaveData::GetGlobalBlock().uRelicInputType;
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;
        m_world = new tqWorld(nullptr, 0);
    }
    void TearDown() override {
        // The popups are locals of the test bodies, so they are gone before the world they
        // registered with is deleted.
        delete m_world;
        qzWorldManager::s_currentState = 0;
        SaveManager::Get()->GetActiveRecord() = m_saved;
        SaveData::GetGlobalBlock().uRelicInputType = m_savedInputType;
        qzPlatform::Get().SetLanguage(m_savedLanguage);
        InterfaceRig::TearDown();
    }
    SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
    // One step of the game: the input is set first so that this Update already sees it. Without a
    // list no button is held.
    void Frame(ItemInfoPopup& popup, std::initializer_list<int> buttons = {}) {
        Input(buttons);
        popup.Update(kStep);
    }
    // Steps with the buttons held until the popup reaches the state; false after 10 s.
    bool RunUntil(ItemInfoPopup& popup, int32_t state, std::initializer_list<int> buttons = {}) {
        // The state is tested before each step, so a popup already there is not stepped at all.
        // 600 steps make 10 s, which puts one step at 1/60 s.
        for (int i = 0; i < 600 && popup.m_state != state; ++i) Frame(popup, buttons);
        // The loop can also end by running out of steps, so the state is tested once more.
        return popup.m_state == state;
    }
    std::string TextOf(const ItemInfoPopup& popup, int32_t index) const {
        const qzTextComponent* text = popup.GetText(index);
        // A missing text becomes a marker string, since building a std::string from null is
        // undefined. A comparison then fails with a readable message.
        return text && text->m_renderObject.GetText() ? text->m_renderObject.GetText() : "<none>";
    }
    // Counts the recorded plays of one event, so a test can tell a sound played once from one that
    // was repeated or missing.
    int32_t CountPlays(int32_t event) const {
        const auto& plays = m_sounds->Plays();
        return int32_t(std::count_if(plays.begin(), plays.end(),
                                     [event](const qzSoundRecorder::Play& play) { return play.eventId == event; }));
    }

    tqWorld* m_world = nullptr;
    SaveSlotRecord m_saved;
    uint32_t m_savedLanguage = 0;
    uint32_t m_savedInputType = 0;
};

// GetFrameSize takes the item, language and record as arguments, so the table is tested without a
// popup, a world or the global language.
TEST_F(ItemInfoPopupTest, FrameSizeFollowsTheItemAndLanguageTable) {
    struct Case {
        int32_t item;
        uint32_t language;
        int32_t hero;
        int32_t upgradedSlot;  // slot given upgrade level 1, 0 none
        ItemInfoPopup::FrameSize size;
    };
    // Item 101 in German changes only the description width, from 17 to 19, while item 40 in
    // Spanish changes only the columns, from 11 to 15. The three numbers therefore have to be
    // checked separately.
    const Case cases[] = {
        {101, kLanguage_English, kArmoured, 0, {15, 7, 17}},
        {101, kLanguage_French, kArmoured, 0, {15, 7, 17}},
        {101, kLanguage_German, kArmoured, 0, {15, 7, 19}},
        {66, kLanguage_Spanish, kArmoured, 0, {13, 6, 17}},
        {28, kLanguage_English, kArmoured, 0, {13, 6, 19}},
        {144, kLanguage_Russian, kArmoured, 0, {13, 7, 19}},
        {138, kLanguage_Italian, kArmoured, 0, {13, 5, 17}},
        {139, kLanguage_Russian, kArmoured, 0, {11, 5, 17}},
        {40, kLanguage_English, kArmoured, 0, {11, 6, 17}},
        {40, kLanguage_Spanish, kArmoured, 0, {15, 6, 17}},
        {40, kLanguage_Russian, kArmoured, 0, {15, 6, 17}},
        {40, kLanguage_BrazilianPortuguese, kArmoured, 0, {13, 6, 17}},
        {40, kLanguage_JapaneseKana, kArmoured, 0, {11, 6, 17}},
        // Blink slash (relic slot 21): taller in English once upgraded, whoever the hero.
        {154, kLanguage_English, kArmoured, 0, {11, 6, 17}},
        {154, kLanguage_English, kArmoured, 21, {13, 7, 17}},
        // Other languages: only the reaper's upgraded relics grow; caltrops (slot 24) counts as upgraded.
        {148, kLanguage_German, kReaper, 15, {13, 7, 19}},
        {148, kLanguage_German, kArmoured, 15, {13, 6, 17}},
        {148, kLanguage_German, kReaper, 0, {13, 6, 17}},
        {157, kLanguage_JapaneseKanji, kReaper, 0, {11, 7, 19}},
    };
    for (const Case& c : cases) {
        // A new record for each case keeps one case's upgrade from enlarging the next one's frame.
        SaveSlotRecord record;
        record.uPlayerType = uint32_t(c.hero);
        if (c.upgradedSlot) record.rSubWeaponUpgradeLevel[c.upgradedSlot] = 1;
        const ItemInfoPopup::FrameSize size = ItemInfoPopup::GetFrameSize(c.item, c.language, record);
        EXPECT_EQ(size.columns, c.size.columns) << c.item << " language " << c.language;
        EXPECT_EQ(size.rows, c.size.rows) << c.item << " language " << c.language;
        EXPECT_EQ(size.descWidth, c.size.descWidth) << c.item << " language " << c.language;
    }
}

TEST_F(ItemInfoPopupTest, TheDelayWaitsWhileAnotherOverlayHoldsTheStage) {
    qzTextComponent other;  // stands for a dialogue
    // With another object holding the overlay, the popup's delay must not count down; otherwise it
    // would open on top of the dialogue.
    m_world->RequestTransition(tqWorld::kPause_Dialogue, &other);
    ItemInfoPopup popup(40, qzVec3(), 0, 0.1f);
    // 30 steps are 0.5 s, five times the delay, so a timer that kept running would have opened the
    // popup by now.
    for (int i = 0; i < 30; ++i) Frame(popup);
    EXPECT_EQ(popup.GetFrame(), nullptr) << "a 0.1 s delay waited half a second under the dialogue";
    EXPECT_EQ(CountPlays(ItemInfoPopup::kOpenSound), 0);

    m_world->RequestTransition(tqWorld::kPause_None, nullptr);
    // At 1/60 s a step, five steps are about 0.083 s. They would be enough if any of the time
    // under the dialogue had been counted.
    for (int i = 0; i < 5; ++i) Frame(popup);
    EXPECT_EQ(popup.GetFrame(), nullptr) << "5 frames are less than 0.1 s";
    // The sixth step reaches 0.1 s on paper, but the float sum may fall just short, so a seventh
    // is allowed.
    for (int i = 0; i < 2; ++i) Frame(popup);
    // ASSERT rather than EXPECT, because the lines below dereference the frame.
    ASSERT_NE(popup.GetFrame(), nullptr);
    // 11 by 6 is the size the table test expects for item 40 in English.
    EXPECT_EQ(popup.GetFrame()->GetColumns(), 11u);
    EXPECT_EQ(popup.GetFrame()->GetRows(), 6u);
    EXPECT_EQ(CountPlays(ItemInfoPopup::kOpenSound), 1);
    EXPECT_EQ(m_world->m_pauseKind, ItemInfoPopup::kOverlayKind);
    EXPECT_EQ(m_world->m_pPauseObject, &popup);
    EXPECT_FALSE(m_world->m_bPauseObjectOwned) << "the HUD deletes the popup";
}

TEST_F(ItemInfoPopupTest, OnlyAPressMadeWhileShownClosesItAndReleasesTheOverlay) {
    ItemInfoPopup popup(40, qzVec3(), 0, 0.01f);
    // A is held from the very first step, as when the player is still pressing the button while
    // the popup opens.
    ASSERT_TRUE(RunUntil(popup, ItemInfoPopup::kState_Shown, {kA}));
    for (int i = 0; i < 30; ++i) Frame(popup, {kA});
    EXPECT_EQ(popup.m_state, ItemInfoPopup::kState_Shown) << "A held since before the texts";
    ASSERT_GT(popup.GetTextCount(), 0);
    EXPECT_TRUE(popup.GetText(0)->IsVisible());

    // A step with nothing held ends the long press of A. The B that follows is a new press and
    // must start the closing within that same step.
    Frame(popup);
    Frame(popup, {kB});
    EXPECT_EQ(popup.m_state, ItemInfoPopup::kState_Closing);
    EXPECT_EQ(CountPlays(ItemInfoPopup::kCloseSound), 1);
    // The texts go at once, while the frame is still closing.
    for (int32_t i = 0; i < popup.GetTextCount(); ++i) EXPECT_FALSE(popup.GetText(i)->IsVisible()) << i;
    EXPECT_EQ(m_world->m_pPauseObject, &popup) << "the stage waits for the frame to close";

    ASSERT_TRUE(RunUntil(popup, ItemInfoPopup::kState_Finished));
    // The overlay is released by the time the popup is finished, not when the button is pressed.
    EXPECT_EQ(m_world->m_pauseKind, tqWorld::kPause_None);
    EXPECT_EQ(m_world->m_pPauseObject, nullptr);
}

TEST_F(ItemInfoPopupTest, ClosingLeavesAnotherOverlayThatReplacedIt) {
    ItemInfoPopup popup(40, qzVec3(), 0, 0.01f);
    ASSERT_TRUE(RunUntil(popup, ItemInfoPopup::kState_Shown));
    qzTextComponent shop;  // stands for a shop menu
    // The shop takes the overlay while the popup is still shown. From here on the popup no longer
    // owns the pause and must not clear it when it finishes.
    m_world->RequestTransition(7, &shop);
    Frame(popup, {kStart});
    ASSERT_TRUE(RunUntil(popup, ItemInfoPopup::kState_Finished));
    EXPECT_EQ(m_world->m_pauseKind, 7);
    EXPECT_EQ(m_world->m_pPauseObject, &shop);
    // Drops the world's pointer to shop, a local that is destroyed before TearDown deletes the
    // world.
    m_world->RequestTransition(tqWorld::kPause_None, nullptr);
}

// The texts have a fixed order: the name at index 0, the use line at index 1 if there is one, and
// the description last.
TEST_F(ItemInfoPopupTest, TextsFollowTheHeroAndTheItem) {
    struct Case {
        int32_t hero;
        int32_t item;
        uint32_t relicInputType;
        const char* useLine;  // null: none
        const char* description;
    };
    // For the reaper's item 156, input type 4 gives the alternative use line with the plain
    // description, and type 0 the plain use line with the alternative description. The armoured
    // hero's dagger gets the plain line at type 4. The alchemist has no use line in any case here;
    // items 43 and 44 show the chalice prompt, and 33, 40 and 45 the trash text.
    const Case cases[] = {
        {kArmoured, 40, 4, "iteminfo_use", "relic_dagger_prompt"},
        {kArmoured, 40, 1, "iteminfo_use_alt", "relic_dagger_prompt"},
        {kAlchemist, 33, 4, nullptr, "relic_plq_trash_desc"},
        {kAlchemist, 40, 4, nullptr, "relic_plq_trash_desc"},
        {kAlchemist, 43, 4, nullptr, "chalice_prompt"},
        {kAlchemist, 44, 4, nullptr, "chalice_prompt"},
        {kAlchemist, 45, 4, nullptr, "relic_plq_trash_desc"},
        {kReaper, 156, 4, "iteminfo_use_alt", "relic_spq_skeleton_desc_lvl1"},
        {kReaper, 156, 0, "iteminfo_use", "relic_spq_skeleton_desc_lvl1_alt"},
        {kArmoured, 1, 4, nullptr, " "},  // a blank prompt is shown, not replaced
    };
    for (const Case& c : cases) {
        Record() = SaveSlotRecord();
        Record().uPlayerType = uint32_t(c.hero);
        // Hero and input type are in place before the popup is made, so it cannot build its texts
        // from the previous case.
        SaveData::GetGlobalBlock().uRelicInputType = c.relicInputType;
        ItemInfoPopup popup(c.item, qzVec3(), 0, 0.01f);
        ASSERT_TRUE(RunUntil(popup, ItemInfoPopup::kState_Shown)) << c.item;
        const ItemDefine& row = ItemDefines::Get(c.item);
        // A blank is not a string key, so it is expected as it stands and not looked up.
        const std::string description = strcmp(c.description, " ") == 0 ? " " : MenuText(c.description);
        EXPECT_EQ(TextOf(popup, 0), MenuText(row.nameKey)) << c.item;
        EXPECT_EQ(popup.GetText(0)->m_localOffset.z, 4.0f) << "the name's depth offset";
        EXPECT_EQ(popup.GetTextCount(), c.useLine ? 3 : 2) << "hero " << c.hero << " item " << c.item;
        if (c.useLine) {
            EXPECT_EQ(TextOf(popup, 1), MenuText(c.useLine)) << c.item;
        }
        // Counting from the end finds the description whether or not a use line comes before it.
        EXPECT_EQ(TextOf(popup, popup.GetTextCount() - 1), description) << "hero " << c.hero << " item " << c.item;
        EXPECT_NE(popup.GetIcon(), nullptr);
    }
}

// An upgraded relic joins both level texts in one description, with the second wrapped in a font
// tag. English separates them with a space and Japanese with a line break.
TEST_F(ItemInfoPopupTest, TheReapersUpgradedRelicShowsBothLevelsOnSeparateLinesInJapanese) {
    struct Case {
        uint32_t language;
        const char* expected;
        float boxWidth;  // one unit of margin each side in Japanese
    };
    const Case cases[] = {
        {kLanguage_English, " <f cn=en>", 17.0f},
        {kLanguage_JapaneseKanji, "\n<f cn=en>", 18.0f},
    };
    // Read once, before the loop sets a language, and then expected under both languages.
    const std::string first = MenuText("relic_spq_claw_desc_lvl1"), second = MenuText("relic_spq_claw_desc_lvl2");
    for (const Case& c : cases) {
        qzPlatform::Get().SetLanguage(c.language);
        Record() = SaveSlotRecord();
        Record().uPlayerType = kReaper;
        Record().rSubWeaponUpgradeLevel[15] = 1;  // death touch, item 148
        ItemInfoPopup popup(148, qzVec3(), 0, 0.01f);
        ASSERT_TRUE(RunUntil(popup, ItemInfoPopup::kState_Shown));
        EXPECT_EQ(TextOf(popup, popup.GetTextCount() - 1), first + c.expected + second + "</f>") << c.language;
        EXPECT_FLOAT_EQ(popup.GetText(popup.GetTextCount() - 1)->m_renderObject.m_boxWidth, c.boxWidth) << c.language;
    }
    // Not upgraded: the level-1 text alone.
    qzPlatform::Get().SetLanguage(kLanguage_English);
    // The record from the loop's last pass still names the reaper, so only the upgrade differs
    // from the cases above.
    Record().rSubWeaponUpgradeLevel[15] = 0;
    ItemInfoPopup plain(148, qzVec3(), 0, 0.01f);
    ASSERT_TRUE(RunUntil(plain, ItemInfoPopup::kState_Shown));
    EXPECT_EQ(TextOf(plain, plain.GetTextCount() - 1), MenuText("relic_spq_claw_desc_lvl1"));
}

TEST_F(ItemInfoPopupTest, UnderThePaletteOverrideTheFrameDrawsTheRemappedTilesAndTheTextsTheRemappedColours) {
    // The palette files have to be on disk before the manager is asked for a palette.
    ASSERT_TRUE(fixture::WritePalettes(m_root));
    auto palettes = std::make_unique<PaletteManager>();
    {
        // The inner block ends this popup's life before the override is switched on, so it serves
        // purely as the comparison without a palette.
        ItemInfoPopup plain(40, qzVec3(), 0, 0.01f);
        ASSERT_TRUE(RunUntil(plain, ItemInfoPopup::kState_Shown));
        EXPECT_EQ(plain.GetFrame()->GetRenderObject().m_palette, nullptr) << "the tiles' own colours";
    }
    // Set before the next popup is made, so its frame and texts are built with the override
    // already active.
    palettes->SetSepiaOverride();
    ItemInfoPopup popup(40, qzVec3(), 0, 0.01f);
    ASSERT_TRUE(RunUntil(popup, ItemInfoPopup::kState_Shown));
    qzTexture* remapped = palettes->GetPalette(palettes->m_overrideIndex, false);
    ASSERT_NE(remapped, nullptr);
    EXPECT_EQ(popup.GetFrame()->GetRenderObject().m_palette, remapped);
    // The name's usual colour is 0xFF0038FC; the expected value is that colour passed through the
    // override's own mapping, so no remapped number is written down here.
    EXPECT_EQ(popup.GetText(0)->m_renderObject.m_colour, palettes->MapFromSourcePalette(palettes->m_overrideIndex, 0xFF0038FCu));
    // Switched off while the manager still exists; the popup and then the manager are destroyed
    // after this.
    palettes->ClearOverride();
}

}  // namespace item_info_popup_test
