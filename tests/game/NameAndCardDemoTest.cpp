// The name keyboard and the save-slot card in process on the demo data: the keyboard types a name and stores
// it, and the card shows the slot with that name and its play time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/NameEntryPrompt.h"
#include "frontend/ProfileDisplay.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "qzMain.h"
#include "qzTextComponent.h"
#include "support/qzDemoGame.h"
#include "support/qzOwnProcess.h"

namespace name_and_card_demo_test {

QZ_OWN_PROCESS_SUITE(NameAndCardDemo);

TEST(NameAndCardDemo, TheKeyboardTypesANameAndTheCardShowsItWithThePlayTime) {
    qzDemoGame game;
    ASSERT_TRUE(game.RunToSplash());
    NameEntryPrompt prompt(0);
    for (int32_t column = 0; column < 3; ++column) prompt.OnAccept(NameEntryPrompt::KeyOf(column, 0));
    prompt.OnAccept(NameEntryPrompt::kNameEntryKey_Done);
    ASSERT_TRUE(prompt.m_bDone);
    EXPECT_STREQ(prompt.m_rName, "ABC");

    SaveSlotRecord& slot = SaveManager::Get()->GetSlot(0);
    memcpy(slot.m_rPlayerName, prompt.m_rName, sizeof(slot.m_rPlayerName));
    slot.fPlayTime = 2 * 3600.0 + 25 * 60.0 + 9.0;
    ProfileDisplay card;
    card.SetVisible(true);
    card.Show(0);
    card.Update(1.0f / 60.0f);
    EXPECT_STREQ(card.GetNameText()->m_renderObject.GetText(), "ABC");
    EXPECT_STREQ(card.GetPlayTimeText()->m_renderObject.GetText(), "2:25:09");
    game.m_app.Shutdown();
}

}  // namespace name_and_card_demo_test
