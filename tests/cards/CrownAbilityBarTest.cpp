// The crown menu's ability bar: which segments light with which look for a level and the change of the card under
// the editor's cursor, the level text, where the pieces sit, and that an unchanged change draws nothing; and the
// crown ability table against the item table.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cards/CardDataManager.h"
#include "cards/CrownAbilityBar.h"
#include "cards/CrownAbilityTable.h"
#include "cards/DeckEditor.h"
#include "fixture/qzAnbWriter.h"
#include "fixture/qzCardDataWriter.h"
#include "hud/InterfaceRig.h"
#include "hud/ItemDefines.h"
#include "qzAnimComponent.h"
#include "qzTextComponent.h"
#include "save/SessionManager.h"

namespace crown_ability_bar_test {

// These are indexes from 0 into the seven card ability categories. The same number picks a column
// of a card's modifiers, an element of m_cardAbilityLevels and the bar's row in the menu.
constexpr int32_t kHealth = 0, kBash = 3;
// Cards of the bench's document: 4 and 5 both +2 health (and differ elsewhere), 6 +1 health, 9 +3 health.
constexpr int32_t kPlusTwo = 4, kAlsoPlusTwo = 5, kPlusOne = 6, kPlusThree = 9;

// Sets up what a bar reads: card modifiers from a written document, the segment bank, an editor in
// crown mode and the session's ability levels. A test calls Build once, then changes the inputs
// with Show and reads the result back through Segments.
class CrownAbilityBarTest : public PaletteInterfaceRig {
protected:
    void SetUp() override {
        PaletteInterfaceRig::SetUp();
        fixture::CardDataRecipe cards = fixture::DemoCardDataRecipe();
        // Each row is a card and its seven modifiers in category order. Cards 4 and 5 agree in
        // column 0 but not in columns 1, 3 and 6, so moving between them changes the card while
        // the health change stays at +2.
        const std::pair<int32_t, std::array<int32_t, 7>> modifiers[] = {{kPlusTwo, {2, 0, 0, 1, 0, 0, 0}},
                                                                         {kAlsoPlusTwo, {2, 1, 0, 0, 0, 0, 3}},
                                                                         {kPlusOne, {1, 0, 0, 0, 0, 0, 0}},
                                                                         {kPlusThree, {3, 0, 0, 0, 0, 0, 0}}};
        for (const auto& [id, values] : modifiers) {
            for (size_t c = 0; c < 7; ++c) cards.cards[size_t(id)].abilities[c] = values[c];
        }
        // The document has to be in the folder before Load reads it, and the bank is written
        // before the editor and bars are built.
        m_folder->Write(CardDataManager::kPath, fixture::WriteCardData(cards));
        ASSERT_TRUE(CardDataManager::Load());
        m_folder->Write(CrownAbilityTable::kBank, fixture::WriteAnb(fixture::CrownSlotsBankRecipe()));
        m_editor = std::make_unique<DeckEditor>(DeckEditor::kCrownMode, true);
    }
    void TearDown() override {
        // The bar was given a raw pointer to the editor, so it goes first.
        m_bar.reset();
        m_editor.reset();
        // The levels sit in the session singleton, which outlives the fixture. Without this a
        // later test would start from the last level shown here.
        for (int32_t& level : SessionManager::Get()->m_cardAbilityLevels) level = 0;
        CardDataManager::Release();
        PaletteInterfaceRig::TearDown();
    }
    void Build(int32_t category) { m_bar = std::make_unique<CrownAbilityBar>(m_editor.get(), category); }
    // Puts the three inputs straight into the session and the editor, without any button input,
    // then runs one update. The level goes to m_category, which must be the category passed to
    // Build or the bar would be looking at another level.
    void Show(int32_t level, int32_t card, int32_t state) {
        SessionManager::Get()->m_cardAbilityLevels[m_category] = level;
        m_editor->m_shownId = card;
        m_editor->m_state = state;
        m_bar->Update(InterfaceRig::kStep);
    }
    // One letter per segment: F filled, G gain, L loss, - hidden.
    std::string Segments() const {
        // A visible segment playing none of the three known sequences becomes '?', so it can't
        // pass for a hidden or a correct one.
        std::string out;
        for (int32_t k = 0; k < CrownAbilityBar::kSegments; ++k) {
            qzAnimComponent* segment = m_bar->GetSegment(k);
            if (!segment->m_visible) out += '-';
            else if (segment->IsSequence("abilityFilled")) out += 'F';
            else if (segment->IsSequence("abilityGain")) out += 'G';
            else if (segment->IsSequence("abilityLoss")) out += 'L';
            else out += '?';
        }
        return out;
    }

    std::unique_ptr<DeckEditor> m_editor;
    std::unique_ptr<CrownAbilityBar> m_bar;
    int32_t m_category = kHealth;
};

TEST_F(CrownAbilityBarTest, SegmentsAndTheLevelTextFollowTheLevelAndTheCardsChange) {
    Build(kHealth);
    struct Case {
        int32_t level, card, state;
        const char* segments;
        const char* text;
    };
    const int32_t library = DeckEditor::kState_Library, crown = DeckEditor::kState_CrownSlots,
                  closing = DeckEditor::kState_CloseLibrary;
    // The library state adds the card's modifier and the other two states subtract it. Level 1
    // with +2 in the library lights one segment and marks two as gain, and the text reads 3. Level
    // 5 with +3 in the crown leaves 5 - 3 = 2 filled, and the loss covers just segments 3 and 4,
    // though the text still counts from 5.
    const Case cases[] = {
        {0, DeckEditor::kShownBlank, library, "----", "0"},
        {5, DeckEditor::kShownBlank, library, "FFFF", "5"},        // above four: all lit, the true value shown
        {2, DeckEditor::kShownEmpty, library, "FF--", "2"},
        {3, kPlusTwo, library, "FFFG", "<f c=0x00FF00>5</f>"},    // no fifth segment to gain
        {1, kPlusTwo, library, "FGG-", "<f c=0x00FF00>3</f>"},
        {3, kPlusTwo, crown, "FLL-", "<f c=0xFF0000>1</f>"},      // in the crown the card would leave
        {3, kPlusTwo, closing, "FLL-", "<f c=0xFF0000>1</f>"},
        {1, kPlusThree, crown, "L---", "<f c=0xFF0000>-2</f>"},   // below zero: the minus format
        {6, kPlusOne, crown, "FFFF", "<f c=0xFF0000>5</f>"},      // still above four after the loss
        {5, kPlusThree, crown, "FFLL", "<f c=0xFF0000>2</f>"},    // the loss starts at the last segment there is
        {2, 0, library, "FF--", "2"},                             // card 0 changes nothing
    };
    // The cases share one bar, so each also checks that nothing is left of the look before it: the
    // row after "FFFF" must hide two segments again.
    for (const Case& c : cases) {
        Show(c.level, c.card, c.state);
        EXPECT_EQ(Segments(), c.segments) << c.level << " card " << c.card << " state " << c.state;
        EXPECT_EQ(m_bar->GetLevelString(), c.text) << c.level << " card " << c.card << " state " << c.state;
        for (int32_t k = 0; k < CrownAbilityBar::kSegments; ++k) {
            qzAnimComponent* segment = m_bar->GetSegment(k);
            if (!segment->m_visible) continue;
            // A shown segment is held on the first frame of its sequence; it must not animate.
            EXPECT_EQ(segment->GetSpeed(), 0.0f) << k;
            EXPECT_EQ(segment->GetFrameIndex(), 0u) << k;
        }
    }
    // The words come from the menu table through its formats.
    EXPECT_EQ(MenuText("crownmenu_ability_add_cat"), "<f c=%s>%i</f>%s");
}

TEST_F(CrownAbilityBarTest, MovingBetweenCardsWithTheSameModifierRedrawsNothing) {
    Build(kHealth);
    Show(2, kPlusTwo, DeckEditor::kState_Library);
    ASSERT_EQ(Segments(), "FFGG");
    // A segment hidden behind the bar's back stays hidden unless the bar draws again.
    m_bar->GetSegment(0)->SetVisible(false);
    // The card id changes from 4 to 5 and back, but the level stays 2 and the change +2. Segment
    // 0, hidden by hand above, would reappear if either update drew the bar again.
    Show(2, kAlsoPlusTwo, DeckEditor::kState_Library);
    Show(2, kPlusTwo, DeckEditor::kState_Library);
    EXPECT_EQ(Segments(), "-FGG");
    // The change drops from +2 to +1, which forces a redraw: segment 0 comes back and the fourth
    // segment is hidden.
    Show(2, kPlusOne, DeckEditor::kState_Library);
    EXPECT_EQ(Segments(), "FFG-");
}

TEST_F(CrownAbilityBarTest, PiecesSitInTheCategorysRowWithItsNameAndIcons) {
    m_category = kBash;
    Build(kBash);
    // Rows are 1.92 apart going down and bash is category 3, so everything in its row sits 5.76
    // below the health row. The name, for example, lands at 6.54 - 5.76 = 0.78.
    const float row = 1.92f * 3.0f;
    EXPECT_EQ(m_bar->GetNameText()->m_renderObject.GetText(), std::string("Bash"));
    // The expected x values fit a step of 2.5 from the frame's 14.72: icon 2 is at 14.72 + 5.0 and
    // segment 3 at 14.72 + 7.5.
    const struct {
        qzVec3 got, want;
    } places[] = {{m_bar->GetNameText()->m_position, {7.1f, 6.54f - row, -6.75f}},
                  {m_bar->GetLevelText()->m_position, {8.8f, 6.54f - row, -6.75f}},
                  {m_bar->GetIcon(2)->m_position, {19.72f, 6.64f - row, -9.75f}},
                  {m_bar->GetSegment(3)->m_position, {22.22f, 6.64f - row, -8.75f}},
                  {m_bar->GetFrame()->m_position, {14.72f, 6.64f - row, -7.75f}}};
    for (const auto& place : places) {
        EXPECT_NEAR(place.got.x, place.want.x, 1e-4f);
        EXPECT_NEAR(place.got.y, place.want.y, 1e-4f);
        EXPECT_NEAR(place.got.z, place.want.z, 1e-4f);
    }
    // Icon k is the bash icon of level k + 1, held.
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(m_bar->GetIcon(k)->IsSequence("chargeIcons")) << k;
        EXPECT_EQ(m_bar->GetIcon(k)->GetFrameIndex(), uint32_t(k)) << k;
    }
    EXPECT_TRUE(m_bar->GetFrame()->IsSequence("abilityBar"));
    EXPECT_EQ(m_bar->GetNameText()->m_renderObject.m_alignment, 10u);
}

TEST(CrownAbilityTableTest, EntriesAreTheCategoriesAbilityItemsInLevelOrder) {
    const char* const names[] = {"healthPlus1", "healthPlus2", "healthPlus3", "healthPlus4", "trowelHandle",
                                 "scepterWave", "rapidSmack",  "spinSlash",   "floatSpin",   "healingSpin",
                                 "shockDrop",   "spinMaster",  "voltImpact",  "damageBash",  "greedVortex",
                                 "risingBash",  "damageJuice", "leechJuice",  "bigBoom",     "liquidGold",
                                 "skidStopper", "spikeSaver",  "hitSaver",    "pitRat",      "fancyHUD",
                                 "fancyIdle",   "fancyCharge", "fancyDance",  "fancyIntro",  "fancyClothes"};
    // This has to be an ASSERT: the loop indexes names by the table's count and would read past
    // its 30 strings if the table grew.
    ASSERT_EQ(CrownAbilityTable::kEntryCount, 30);
    for (int32_t i = 0; i < CrownAbilityTable::kEntryCount; ++i) {
        const CrownAbilityTable::Entry& entry = CrownAbilityTable::kEntries[i];
        EXPECT_STREQ(ItemDefines::Get(entry.item).name, names[i]) << i;
        // Comparing addresses makes sure that no two entries share a category and level, since the
        // lookup could return just one of them.
        EXPECT_EQ(CrownAbilityTable::Find(entry.category, entry.level), &entry) << i;
    }
    // Both numbers in the key count from 1, so the last of the seven categories appears as 7.
    EXPECT_EQ(CrownAbilityTable::TitleKey(CrownAbilityTable::kEntries[29]), "crown_abl_title_7_6");
    // Health ends at its fourth item, and asking for a fifth level gives null, not the nearest
    // entry. A caller has to expect that.
    EXPECT_EQ(CrownAbilityTable::Find(0, 5), nullptr);
}

}  // namespace crown_ability_bar_test
