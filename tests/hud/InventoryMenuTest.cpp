// The inventory's item texts: gear counts of the active record formatted through the checked formatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "hud/InterfaceRig.h"
#include "hud/InventoryMenu.h"
#include "save/SaveManager.h"
#include "qzLocalizedStringTable.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace inventory_menu_test {

class InventoryMenuTextsTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        m_savedRecord = SaveManager::Get()->GetActiveRecord();
        m_savedState = qzWorldManager::s_currentState;
    }
    void TearDown() override {
        SaveManager::Get()->GetActiveRecord() = m_savedRecord;
        qzWorldManager::s_currentState = m_savedState;
        InterfaceRig::TearDown();
    }
    static void SetUpText(qzTextComponent& text) {
        text.Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), InterfaceTables::kMenuFont, "", 0xFFFFFFFFu,
                   qzRenderObjectFont::kAlign_Left, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
    }
    SaveSlotRecord m_savedRecord;
    int32_t m_savedState = 0;
};

TEST_F(InventoryMenuTextsTest, GearCountsFillTheTextAndOtherConversionsAreWrittenOut) {
    fixture::StringTableRecipe recipe = fixture::InterfaceStringsRecipe();
    for (const auto& [key, text] : {std::pair<std::string, std::string>{"gear_magic_name", "Magic"},
                                    {"gear_magic_desc", "%i of %u %n%i"},
                                    {"gear_plq_coin_desc", "%i/%i here %i/%i"}}) {
        // The kit writes these keys with the key as the text: give them formats.
        const size_t row = size_t(std::find(recipe.rows.begin(), recipe.rows.end(), key) - recipe.rows.begin());
        ASSERT_LT(row, recipe.rows.size()) << key;
        recipe.cells[row] = {text, "FR", text};
    }
    m_folder->Write(InterfaceTables::kMenuStrings, fixture::WriteStringTable(recipe));
    qzLocalizedStringTable strings;
    strings.Bind(InterfaceTables::kMenuStrings);

    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    record = SaveSlotRecord();
    record.uPlayerType = 1;
    record.uPlayerMagicUpgrade = 3;
    record.rStageCollectables[0] = 0x3;
    qzWorldManager::s_currentState = 11;
    qzTextComponent title, description;
    SetUpText(title);
    SetUpText(description);
    InventoryMenu::SetItemTexts(strings, 9, &title, &description);
    EXPECT_STREQ(title.m_renderObject.GetText(), "Magic");
    EXPECT_STREQ(description.m_renderObject.GetText(), "3 of 7 %n%i") << "%n is written out, and so is a conversion past the two values";
    InventoryMenu::SetItemTexts(strings, 58, nullptr, &description);
    EXPECT_STREQ(description.m_renderObject.GetText(), "2/420 here 2/30");
}

}  // namespace inventory_menu_test
