// Input icons: the bound key for a keyboard user and the pad skin after a pad press, key names on the key cap,
// numbered pad buttons on the generic skin, unbound actions, the confirm swap, skins by pad family, and the
// "b" tag's glyph snapped to the target's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzInputWriter.h"
#include "hud/ButtonTag.h"
#include "hud/ButtonTagScope.h"
#include "hud/HudTables.h"
#include "hud/InputIcon.h"
#include "hud/InterfaceRig.h"
#include "save/SaveData.h"
#include "qzAnimComponent.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace input_icon_test {

// Follows an input icon from an action's binding to the glyph and key text it shows. SetUp binds
// three actions on channel 0's controller, and Icon builds an icon and updates it once, so a test
// starts from a settled picture. The tests then change the pad input, the family override, the
// confirm swap or the action, and refresh or update the icon before reading it again. The override
// and the swap live in global state, which is why TearDown puts both back.
class InputIconTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        WritePixelTestFont(HudTables::kSmallFont);
        // Read before the assertion below: TearDown runs even when SetUp stops early, and it
        // writes this value back.
        m_savedSwap = SaveData::GetGlobalBlock().uInputConfirmCancelSwap;
        // Key bindings hold an index into the keyboard table, not an SDL key code. A negative
        // result must stop here, as the cast to uint32_t below would turn it into a huge index.
        const int keypad5 = qzKeyboard::FindKey(SDLK_KP_5);
        ASSERT_GE(keypad5, 0);
        // Keyboard bindings first, pad bindings after; "selectMenu" has the pad's X and B.
        Bind({{"buttonA", {{{fixture::kKey, 3}}, {{fixture::kPad, kA}}}},
              {"buttonB", {{{fixture::kKey, uint32_t(keypad5)}}, {{fixture::kPad, 9}}}},
              {"selectMenu", {{{fixture::kPad, 6}}, {{fixture::kPad, 7}}}}});
    }
    void TearDown() override {
        InputIcon::s_familyOverride = InputIcon::kAutomaticFamily;
        SaveData::GetGlobalBlock().uInputConfirmCancelSwap = m_savedSwap;
        InterfaceRig::TearDown();
    }
    void Bind(const std::vector<fixture::InputActionRecipe>& actions) {
        // The bytes go into the rig's member rather than a local, so they stay alive while the
        // controller is bound to the map fixed up from them.
        m_map = fixture::WriteInputMap(actions);
        Controller()->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "icon map"));
    }
    std::unique_ptr<InputIcon> Icon(const char* action) {
        auto icon = std::make_unique<InputIcon>(qzRenderPass::Get(qzRenderPass::kPass_Screen), qzVec3(2.0f, 3.0f, 0.0f), false);
        icon->SetAction(action);
        // The first update picks the skin and glyph, so a family override has to be set before
        // Icon is called.
        icon->Update(kStep);
        return icon;
    }
    uint32_t m_savedSwap = 0;
};

TEST_F(InputIconTest, AKeyboardUserSeesTheKeyAndAPadPressSwitchesToThePadSkinOnTheNextFrame) {
    m_input->GetDevice()->m_padFamily[0] = 5;  // skin 2
    std::unique_ptr<InputIcon> icon = Icon("buttonA");
    // A pad of a known family does not change the skin by itself; without a pad press the user
    // still counts as a keyboard user.
    EXPECT_EQ(icon->m_skin, HudTables::kKeyboardSkin);
    EXPECT_TRUE(icon->GetGlyph()->IsSequence("ENTER"));
    EXPECT_TRUE(icon->GetGlyph()->m_visible);
    Input({kA});
    icon->Update(kStep);
    EXPECT_EQ(icon->m_skin, 2);
    EXPECT_TRUE(icon->GetGlyph()->IsAnb("menus/buttons_xbone.anb"));
    EXPECT_TRUE(icon->GetGlyph()->IsSequence("A"));
}

TEST_F(InputIconTest, AKeyWithoutAGlyphShowsItsNameOnTheKeyCap) {
    std::unique_ptr<InputIcon> icon = Icon("buttonB");
    EXPECT_TRUE(icon->GetGlyph()->IsSequence("blank"));
    EXPECT_STREQ(icon->m_keyText.m_renderObject.GetText(), "5") << "\"Keypad 5\" without \"Keypad \"";
    EXPECT_TRUE(icon->m_keyText.IsVisible());
    // kNumKeys is one past the last valid index, the smallest value that must be refused.
    icon->ShowBinding(qzKeyboard::kNumKeys);
    EXPECT_FALSE(icon->GetGlyph()->m_visible) << "a key past the table shows nothing";
}

TEST_F(InputIconTest, TheGenericSkinShowsAPadButtonsNumberRightOfTheBlankGlyph) {
    // No pad button has been pressed, so it is the override alone that takes the icon off the
    // keyboard skin.
    InputIcon::s_familyOverride = 0;
    std::unique_ptr<InputIcon> icon = Icon("buttonB");
    EXPECT_EQ(icon->m_skin, 0);
    EXPECT_TRUE(icon->GetGlyph()->IsSequence("button_blank"));
    EXPECT_STREQ(icon->m_keyText.m_renderObject.GetText(), "5") << "MapButton(9)";
    EXPECT_FLOAT_EQ(icon->m_keyText.m_position.x - 2.0f, 0.55f);
    // The same icon is reused on purpose: family 1 has a glyph of its own for code 9, so the
    // update has to hide the number and also undo the text offset of the generic skin, from 0.55
    // back to 0.7.
    InputIcon::s_familyOverride = 1;
    icon->Update(kStep);
    EXPECT_TRUE(icon->GetGlyph()->IsSequence("LT"));
    EXPECT_FALSE(icon->m_keyText.IsVisible());
    EXPECT_FLOAT_EQ(icon->m_keyText.m_position.x - 2.0f, 0.7f);
}

TEST_F(InputIconTest, AnUnboundActionHidesGlyphAndText) {
    std::unique_ptr<InputIcon> icon = Icon("buttonB");
    // Keypad 5 shows both a glyph and a text, so both have something to hide. SetAction does it at
    // once, as no update follows.
    icon->SetAction("noSuchAction");
    EXPECT_FALSE(icon->GetGlyph()->m_visible);
    EXPECT_FALSE(icon->m_keyText.IsVisible());
}

TEST_F(InputIconTest, TheConfirmSwapShowsTheSecondButtonOfAMenuAction) {
    InputIcon::s_familyOverride = 1;
    SaveData::GetGlobalBlock().uInputConfirmCancelSwap = 1;
    std::unique_ptr<InputIcon> icon = Icon("selectMenu");
    EXPECT_TRUE(icon->GetGlyph()->IsSequence("X")) << "not a menu action: code 6";
    // The swap is already on, but it only counts for an icon marked as a menu action. Refresh then
    // takes the second binding, code 7, in place of the first, code 6.
    icon->m_menuAction = 1;
    icon->Refresh();
    EXPECT_EQ(icon->m_shownCode, 7);
    EXPECT_TRUE(icon->GetGlyph()->IsSequence("B"));
    SaveData::GetGlobalBlock().uInputConfirmCancelSwap = 0;
    icon->Refresh();
    EXPECT_EQ(icon->m_shownCode, 6);
}

TEST_F(InputIconTest, PadFamiliesChooseTheirSkins) {
    const int32_t skins[11] = {0, 1, 3, 5, 6, 2, 12, 13, 14, 15, 0};  // families 0 to 10
    for (int32_t family = 0; family <= 10; ++family) EXPECT_EQ(InputIcon::SkinOfFamily(family), skins[family]);
    bool number = false;
    EXPECT_STREQ(InputIcon::PadGlyph(10, 4, &number), "X");
    // A missing glyph has two outcomes, told apart by the flag: false draws nothing, true asks for
    // the button's number instead.
    EXPECT_EQ(InputIcon::PadGlyph(11, 13, &number), nullptr);
    EXPECT_FALSE(number) << "hidden on the 3DS-style skins";
    EXPECT_EQ(InputIcon::PadGlyph(7, 21, &number), nullptr);
    EXPECT_TRUE(number);
    // Family 40 is beyond the table's 0 to 10 and has to fall back to skin 0 instead of indexing
    // past the end.
    InputIcon::s_familyOverride = 40;
    std::unique_ptr<InputIcon> icon = Icon("buttonA");
    EXPECT_EQ(icon->m_skin, 0) << "an option past the skin table";
}

TEST_F(InputIconTest, TheTagsGlyphSnapsToTheTargetsPixels) {
    // Declared outside the inner block so that it outlives the text and the tags the text opens.
    ButtonTagScope tags;
    {
        qzTextComponent text;
        text.Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), InterfaceTables::kMenuFont, "ab<b action=buttonA/>c",
                   0xFFFFFFFFu, qzRenderObjectFont::kAlign_Left, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
        // The position is off the pixel grid on purpose; on whole pixels an unsnapped glyph would
        // pass as well.
        text.m_position = qzVec3(1.234f, -2.345f, 0.0f);
        text.Update(kStep);
        ButtonTag* tag = static_cast<ButtonTag*>(text.m_renderObject.GetResults()->openTags.GetFirst());
        ASSERT_NE(tag, nullptr);
        EXPECT_STREQ(tag->GetIcon()->GetActionName(), "buttonA");
        EXPECT_GT(tag->GetWidth(), 0.0f) << "the glyph takes room in the line";
        const float s = qzRenderObjectFont::GetSnapScale();
        // The snapped point lies 1.4 above the glyph's position, so that offset is added back
        // before the test for whole pixels.
        const qzVec3 at = tag->GetIcon()->GetGlyph()->m_position + qzVec3(0.0f, 1.4f, 0.0f);
        EXPECT_FLOAT_EQ(at.x * s, std::round(at.x * s)) << "x " << at.x << " at scale " << s;
        EXPECT_FLOAT_EQ(at.y * s, std::round(at.y * s)) << "y " << at.y << " at scale " << s;
        // A glyph that grows after layout widens its line by as much.
        const float lineWidth = text.m_renderObject.GetLine(0).width;
        const float width = tag->GetWidth();
        fixture::AnbRecipe wide;
        wide.images = {fixture::SolidAnbImage(32, 16, 0xFFFFFFFFu)};
        wide.sequences = {{"Default", {{0, 0.1f, {}}}, {}}};
        m_folder->Write("menus/wideGlyph.anb", fixture::WriteAnb(wide));
        tag->GetIcon()->SetGlyph("menus/wideGlyph.anb");
        tag->Remeasure();
        ASSERT_GT(tag->GetWidth(), width);
        EXPECT_FLOAT_EQ(text.m_renderObject.GetLine(0).width - lineWidth, tag->GetWidth() - width);
    }
}

TEST_F(InputIconTest, ALongAttributeValueIsCutAtThirtyTwoCharacters) {
    ButtonTag tag;
    const char value[] = "anActionNameThatRunsFarPastThirtyTwoCharacters";
    // The length leaves out the terminator: 46 characters go in and the first 32 stay, ending in
    // "PastThirt".
    tag.SetAttribute(ButtonTag::kAttr_Action, value, int32_t(sizeof(value) - 1));
    EXPECT_EQ(std::string(tag.GetIcon()->GetActionName()), std::string(value, 32));
}

}  // namespace input_icon_test
