// The save-slot card on the interface rig: its texts, the campaign-dependent parts that one card swaps for the
// next, the markers, and untrusted saved values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "fixture/qzItemBanks.h"
#include "frontend/ProfileDisplay.h"
#include "hud/InterfaceRig.h"
#include "hud/ItemIcon.h"
#include "hud/MeterHUD.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "qzAnimComponent.h"
#include "qzTextComponent.h"

namespace profile_display_test {

// Shows one save-slot card on the rig and reads back its texts, icons and visibility. A fixture
// test edits the record of slot 3 in place, calls Show, then checks the card. Several tests show
// the same card again with a changed record, so that anything left over from the earlier display
// comes to light. The record lives in the shared SaveManager, so the fixture keeps a copy of it
// and puts it back afterwards.
constexpr int32_t kSlot = 3;

class ProfileDisplayTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        for (const auto& [path, recipe] : fixture::ItemPickupBanks()) m_folder->Write(path, fixture::WriteAnb(recipe));
        // A manager is made only when none exists. Otherwise m_saves stays null, and the reset in
        // TearDown destroys nothing that belongs to someone else.
        if (!SaveManager::Exists()) m_saves = std::make_unique<SaveManager>();
        // The copy has to come before the next line blanks the slot, or TearDown would put back an
        // empty record.
        m_savedSlot = SaveManager::Get()->GetSlot(kSlot);
        Slot() = SaveSlotRecord();
        m_card = std::make_unique<ProfileDisplay>();
    }
    void TearDown() override {
        // The card goes first, while the manager and the rig still stand. The slot is restored
        // before m_saves may destroy the manager that holds it.
        m_card.reset();
        SaveManager::Get()->GetSlot(kSlot) = m_savedSlot;
        m_saves.reset();
        InterfaceRig::TearDown();
    }
    // Returns a reference into the manager, so an assignment through it edits the stored record
    // and nothing has to be written back.
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetSlot(kSlot); }
    // Runs one update after showing the slot, so the checks see the card as it stands after a
    // frame.
    void Show() {
        m_card->SetVisible(true);
        m_card->Show(kSlot);
        m_card->Update(kStep);
    }
    static std::string Text(const qzTextComponent* text) { return text->m_renderObject.GetText(); }
    // One visible piece is enough. Null pieces are skipped, so a meter without pieces counts as
    // hidden.
    static bool MeterShown(const MeterHUD* meter) {
        for (int32_t i = 0; i < MeterHUD::kMaxPieces; ++i) {
            if (meter->GetPiece(i) && meter->GetPiece(i)->m_visible) return true;
        }
        return false;
    }

    std::unique_ptr<SaveManager> m_saves;
    std::unique_ptr<ProfileDisplay> m_card;
    SaveSlotRecord m_savedSlot;
};

TEST_F(ProfileDisplayTest, PlayTimeShowsAtMost999HoursWithTheTrueMinutesAndReadsBadTimesAsZero) {
    struct Row {
        double seconds;
        const char* text;
    };
    // 3725.9 seconds are 3600 + 2 * 60 + 5.9, and the fraction is dropped, not rounded. In the
    // 1000-hour row only the hours are capped; the minutes and seconds stay 05:07.
    const Row rows[] = {{0.0, "0:00:00"},
                        {3725.9, "1:02:05"},
                        {1000.0 * 3600.0 + 5 * 60 + 7, "999:05:07"},
                        {-30.0, "0:00:00"},
                        {std::numeric_limits<double>::quiet_NaN(), "0:00:00"}};
    for (const Row& row : rows) {
        char text[32];
        ProfileDisplay::FormatPlayTime(text, sizeof(text), row.seconds);
        EXPECT_STREQ(text, row.text) << row.seconds;
    }
    Slot().fPlayTime = 1000.0 * 3600.0 + 5 * 60 + 7;
    Show();
    EXPECT_EQ(Text(m_card->GetPlayTimeText()), "999:05:07");
}

TEST_F(ProfileDisplayTest, NameMoneyMagicAndTheAlchemistsCoins) {
    Show();
    // A blank record's name comes out as a single space, not as an empty text.
    EXPECT_EQ(Text(m_card->GetNameText()), " ");
    strcpy(Slot().m_rPlayerName, "ABC");
    Slot().uPlayerType = 1;
    // 1500 is more than the coin text shows, so 999 is expected below, while the money appears in
    // full.
    Slot().uCoinCollectables = 1500;
    Slot().uPlayerMoney = 4321;
    Slot().uPlayerMagicUpgrade = 2;
    Show();
    EXPECT_EQ(Text(m_card->GetNameText()), "ABC");
    EXPECT_EQ(Text(m_card->GetMoneyText()), "4321");
    EXPECT_EQ(Text(m_card->GetMagicText()), "50");
    EXPECT_EQ(Text(m_card->GetCoinText()), "999");
    EXPECT_TRUE(m_card->GetCoinText()->IsVisible());
    ASSERT_NE(m_card->GetCoinIcon(), nullptr);
    EXPECT_FALSE(m_card->GetMagicIcon()->m_visible);
    EXPECT_EQ(Text(m_card->GetCollectionText()), "00/41");
    // A damaged name is cut on a character boundary within 27 bytes.
    memset(Slot().m_rPlayerName, 'A', sizeof(Slot().m_rPlayerName));
    // Bytes 24 to 26 make one three-byte UTF-8 character. 24 + 3 is exactly 27, so it is kept
    // whole.
    Slot().m_rPlayerName[24] = '\xE3';
    Slot().m_rPlayerName[25] = '\x81';
    Slot().m_rPlayerName[26] = '\x82';
    Show();
    EXPECT_EQ(Text(m_card->GetNameText()), std::string(24, 'A') + "\xE3\x81\x82");
    // 'B' cannot continue the sequence begun at byte 24, so the name ends before that byte and the
    // 'B' is not shown either.
    Slot().m_rPlayerName[25] = 'B';
    Show();
    EXPECT_EQ(Text(m_card->GetNameText()), std::string(24, 'A'));
}

TEST_F(ProfileDisplayTest, AReaperCardThenAnArmouredHeroCardSwapsTheIconAndDropsTheMeter) {
    Slot().uPlayerType = 2;
    Slot().uSubWeaponCollected = 1u << 13;
    Show();
    ASSERT_NE(m_card->GetMeter(), nullptr);
    EXPECT_TRUE(m_card->GetCollectionIcon()->IsSequence("bloodSkull"));
    EXPECT_FLOAT_EQ(m_card->GetCollectionIcon()->m_position.y, -3.2f);
    EXPECT_EQ(Text(m_card->GetCollectionText()), "000/100");
    EXPECT_GT(m_card->GetExtraIconCount(), 0);

    // The sub-weapon bit stays set, so the player type alone has to account for the meter going
    // away.
    Slot().uPlayerType = 0;
    Show();
    EXPECT_EQ(m_card->GetMeter(), nullptr);
    EXPECT_TRUE(m_card->GetCollectionIcon()->IsSequence("idle"));
    // The height differs between the two cards, so showing the second has to set it back from
    // -3.2.
    EXPECT_FLOAT_EQ(m_card->GetCollectionIcon()->m_position.y, -4.0f);
    EXPECT_EQ(Text(m_card->GetCollectionText()), "00/46");
    EXPECT_TRUE(m_card->GetMagicIcon()->m_visible);
}

TEST_F(ProfileDisplayTest, SetVisibleWithoutShowKeepsTheMeterAndTheGridHidden) {
    Slot().uPlayerType = 2;
    // Thirteen bits, 13 to 25.
    Slot().uSubWeaponCollected = 0x1FFFu << 13;
    Show();
    ASSERT_NE(m_card->GetMeter(), nullptr);
    EXPECT_TRUE(MeterShown(m_card->GetMeter()));
    m_card->SetVisible(false);
    m_card->SetVisible(true);
    EXPECT_FALSE(MeterShown(m_card->GetMeter()));
    // An icon without a sprite counts as hidden.
    for (int32_t i = 0; i < m_card->GetExtraIconCount(); ++i) {
        const ItemIcon* icon = m_card->GetExtraIcon(i);
        EXPECT_FALSE(icon->m_pSprite && icon->m_pSprite->m_visible) << i;
    }
    EXPECT_TRUE(m_card->GetNameText()->IsVisible());
}

TEST_F(ProfileDisplayTest, MarkerRowFollowsTheNameCodeAndTheAltModes) {
    struct Row {
        uint32_t cheatName;
        uint32_t altModes;
        const char* sequence;  // null: hidden
    };
    // The name code alone leaves the marker hidden; a non-zero alt mode shows it with or without
    // the code.
    const Row rows[] = {{0, 0, nullptr}, {0x1234567u, 0, nullptr}, {0x1234567u, 1, "noFeatsIcon"}, {0, 1, "noFeatsIcon"}};
    for (const Row& row : rows) {
        Slot().m_rCheatName = row.cheatName;
        Slot().uAltModesPlayed = row.altModes;
        Show();
        const qzAnimComponent* marker = m_card->GetMarkerIcon();
        EXPECT_EQ(marker->m_visible != 0, row.sequence != nullptr) << row.cheatName << " " << row.altModes;
        if (row.sequence) {
            EXPECT_TRUE(marker->IsSequence(row.sequence));
        }
    }
}

TEST_F(ProfileDisplayTest, TheCrownedHeroHidesThePreviousCardsItems) {
    Slot().uPlayerType = 0;
    Slot().uArmorCollected = 0x3F;
    Show();
    // Proves that an item was visible on the first card, so the hidden icons below are a real
    // change.
    EXPECT_TRUE(m_card->GetFixedIcon(0)->m_pSprite->m_visible);
    Slot().uPlayerType = 3;
    Show();
    for (int32_t k = 0; k < ProfileDisplay::kFixedIcons; ++k) {
        EXPECT_FALSE(m_card->GetFixedIcon(k)->m_pSprite->m_visible) << k;
    }
    EXPECT_EQ(m_card->GetExtraIconCount(), 0);
}

}  // namespace profile_display_test
