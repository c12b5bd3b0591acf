// The menu widgets: frames the menus ask for, the corner cursor, the slider and the portrait icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fixture/qzInterfaceManifest.h"
#include "fixture/qzMenuWriter.h"
#include "fixture/qzAnbWriter.h"
#include "fixture/qzDemoDialogue.h"
#include "fixture/qzPaletteWriter.h"
#include "fixture/qzStringTableWriter.h"
#include "frontend/ScreenTintRect.h"
#include "hud/CharacterPortraitIcon.h"
#include "hud/HudTables.h"
#include "hud/MenuFrames.h"
#include "hud/SliderWidget.h"
#include "hud/TiledRectAnim.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzMenuManager.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "support/qzFileSet.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzTempFolder.h"

namespace {
// Writes the font, strings and interface data that the widgets load, and installs the frame hooks.
// The files go into the test's folder before any menu or widget is made.
class MenuWidgetsTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        WritePixelTestFont(qzMenuManager::kFontPath);
        fixture::StringTableRecipe strings;
        // The label portrait shows this row's text, "All".
        strings.rows = {"soundTest_all"};
        strings.columns = {"English"};
        strings.cells = {{std::string("All")}};
        m_folder->Write(qzMenuManager::kStringsPath, fixture::WriteStringTable(strings));
        // Install replaces the global hooks, so they are copied first and put back in TearDown.
        // GoogleTest runs TearDown even when the assertion below fails.
        m_saved = qzMenuManager::s_hooks;
        MenuFrames::Install();
        ASSERT_TRUE(qzFileSet::WriteOnceFrom<fixture::WriteInterfaceData>(*m_folder));
    }
    void TearDown() override {
        qzMenuManager::s_hooks = m_saved;
        qzRenderTestEnv::TearDown();
    }
    qzMenuHooks m_saved;
    qzMenuImplementor m_screen;
};

// Passes a null item on as a null result, so a name missing from the menu fails an assertion
// instead of crashing.
template <typename T>
T* Find(const qzMenuItem* item) {
    return item ? item->FindComponent<T>() : nullptr;
}
}  // namespace

TEST_F(MenuWidgetsTest, MenuItemsGetTheirFramesAndHideThemWithTheItem) {
    fixture::MenuItemRecipe framed;
    framed.name = "panel";
    framed.key = 1;
    framed.x = 50.0f;
    framed.y = 30.0f;
    framed.width = 6.0f;
    framed.height = 2.0f;
    framed.frameStyle = 2;
    framed.frameFlag = 1;
    framed.flags = 3;  // centred both ways
    fixture::MenuItemRecipe tint;
    tint.name = "dim";
    tint.key = 2;
    // Style -1 asks for the screen tint and style 2 above for a tiled frame; the third item leaves
    // the style at its default and must get neither.
    tint.frameStyle = -1;
    fixture::MenuItemRecipe bare;
    bare.name = "bare";
    bare.key = 3;
    m_folder->Write("menus/test.mnb", fixture::WriteMenuLayout({{"screen", {framed, tint, bare}}}));
    qzMenuManager menu(&m_screen);
    menu.Load("menus/test.mnb");
    // Items are looked up only after Load and Build have both run.
    menu.Build(nullptr);

    TiledRectAnim* frame = Find<TiledRectAnim>(menu.FindItemByName("panel"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetStyle(), 2);
    EXPECT_EQ(frame->GetColumns(), 6u);
    EXPECT_EQ(frame->GetRows(), 2u);
    EXPECT_EQ(frame->m_option, 1);
    // The layout's 50 and 30 become 5 and 3. A tile is 1.6 units wide, so half of six tiles is 4.8
    // and x ends at 0.2; half of two rows is 1.6 and y ends at 4.6.
    EXPECT_FLOAT_EQ(frame->m_position.x, 5.0f - 6.0f * 0.8f) << "moved left by half its width";
    EXPECT_FLOAT_EQ(frame->m_position.y, 3.0f + 2.0f * 0.8f) << "moved up by half its height";
    EXPECT_NE(Find<ScreenTintRect>(menu.FindItemByName("dim")), nullptr);
    EXPECT_EQ(Find<TiledRectAnim>(menu.FindItemByName("bare")), nullptr);
    EXPECT_EQ(Find<ScreenTintRect>(menu.FindItemByName("bare")), nullptr);

    // Shown, the frame draws its tiles in one batch; hidden with its item, it leaves its pass.
    menu.Update(0.0f);
    EXPECT_TRUE(frame->GetRenderObject().IsInPass());
    // Four vertices for each of the 12 tiles, 48 in all.
    EXPECT_EQ(frame->GetRenderObject().m_vertexCount, 6u * 2u * 4u);
    menu.FindItemByName("panel")->SetVisible(false, true);
    // The frame leaves its pass during the menu's Update, while the tint below reports itself
    // hidden without one.
    menu.Update(0.0f);
    EXPECT_FALSE(frame->GetRenderObject().IsInPass());
    menu.FindItemByName("dim")->SetVisible(false, true);
    EXPECT_FALSE(Find<ScreenTintRect>(menu.FindItemByName("dim"))->IsVisible());
}

TEST_F(MenuWidgetsTest, ScreenTintCoversFarBeyondTheScreenInOpaqueBlack) {
    ScreenTintRect tint(1.0f, 2.0f, -1.0f, qzRenderPass::Get(qzRenderPass::kPass_Screen));
    // The shape is read after an Update, which draws the rectangle.
    tint.Update(0.0f);
    const qzShapeDraw& shape = tint.GetShape();
    ASSERT_GT(shape.GetLastTriangleVertCount(), 0u);
    // Starts each bound beyond any expected vertex, so the first one read replaces it.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (uint32_t i = 0; i < shape.GetLastTriangleVertCount(); ++i) {
        const qzShapeVertex& v = shape.GetTriangleVerts()[i];
        EXPECT_EQ(v.colour, 0xff000000u);
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    // A 400 x 240 box around the drawer's place.
    EXPECT_FLOAT_EQ(minX, -200.0f);
    EXPECT_FLOAT_EQ(maxX, 200.0f);
    EXPECT_FLOAT_EQ(minY, -120.0f);
    EXPECT_FLOAT_EQ(maxY, 120.0f);
}

TEST_F(MenuWidgetsTest, SliderKnobFollowsItsValue) {
    qzEnv env;
    SliderWidget slider(&env, qzRenderPass::Get(qzRenderPass::kPass_Screen), 8.0f);
    EXPECT_EQ(slider.GetBackPieces().size(), 8u);
    qzVec3 offset;
    for (float v : {0.0f, 0.5f, 1.0f}) {
        slider.SetValue(v);
        slider.GetKnob()->LoadOffset(offset);
        // The knob moves down as the value grows: a length of 8 gives a travel of 12.8, so y is
        // 1.5 at value 0, -4.9 at 0.5 and -11.3 at 1.
        EXPECT_FLOAT_EQ(offset.y, 1.5f - v * 8.0f * 1.6f) << v;
    }
}

TEST_F(MenuWidgetsTest, PortraitIconsGreyOutWhenNotSelected) {
    // A palette without a grey partner falls back to 6, which is also what kind 0 expects below.
    EXPECT_EQ(CharacterPortraitIcon::GreyPalette(451), 6) << "any other palette";

    // Every speaker's portrait and the battle portrait come from one bank with a palette of its own.
    constexpr int32_t kBankPalette = 12;
    constexpr const char* kPortraitBank = "dialogue/charPortraitTest.anb";
    fixture::AnbRecipe bank = fixture::StillsBank({"Default"});
    bank.paletteIndex = kBankPalette;
    m_folder->Write(kPortraitBank, fixture::WriteAnb(bank));
    m_folder->Write(CharacterPortraitIcon::kBattleBank, fixture::WriteAnb(bank));
    fixture::StringTableRecipe speakers;
    speakers.columns = {"Speaker", "Portrait"};
    // Row 0 has no cells, so the six speakers occupy rows 1 to 6.
    speakers.rows = {"unused"};
    speakers.cells = {{}};
    for (int i = 0; i < 6; ++i) {
        speakers.rows.push_back("speaker" + std::to_string(i));
        // All six speakers share one portrait bank, so the expected palette does not depend on
        // which speaker a kind looks up.
        speakers.cells.push_back({speakers.rows.back(), std::string(kPortraitBank)});
    }
    m_folder->Write(DialogueManager::kSpeakersPath, fixture::WriteStringTable(speakers));
    m_folder->Write(DialogueManager::kDialoguePath, fixture::WriteStringTable(fixture::DemoDialogueRecipe()));
    ASSERT_TRUE(fixture::WritePalettes(m_folder->GetPath()));
    PaletteManager palettes;
    // The speaker and dialogue tables must be written before Init.
    DialogueManager::Get().Init();

    struct Case {
        int32_t which, colour, grey;
    };
    // Kind 0 has no colour palette: selected, it shows its bank's own.
    const Case cases[] = {{0, kBankPalette, 6}, {1, 236, 232}, {2, 58, 233}, {3, 21, 234}, {4, 388, 389}, {6, 594, 595}};
    qzEnv env;
    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    for (const Case& c : cases) {
        CharacterPortraitIcon icon(&env, c.which, pass);
        const qzTexture* colour = palettes.GetPalette(c.colour, true);
        // If both numbers gave the same texture, the checks below would pass without any switch,
        // so that counts as a failure too.
        const qzTexture* grey = palettes.GetPalette(c.grey, true);
        // No assertion returns here: the dialogue tables are closed below.
        if (!icon.GetSprite() || !colour || !grey || colour == grey) {
            ADD_FAILURE() << "kind " << c.which << " has no sprite or no two palettes to tell apart";
            continue;
        }
        // A new icon starts out selected, before SetSelected has been called.
        EXPECT_EQ(icon.GetSprite()->m_sprite.m_palette, colour) << c.which;
        icon.SetSelected(false);
        EXPECT_EQ(icon.GetSprite()->m_sprite.m_palette, grey) << c.which;
        // Selecting again must bring the colour palette back, which a one-way change to grey would
        // not do.
        icon.SetSelected(true);
        EXPECT_EQ(icon.GetSprite()->m_sprite.m_palette, colour) << c.which;
    }
    // The dialogue manager is global, so its tables are closed before the assertion below can
    // leave the test.
    DialogueManager::Get().Close();

    CharacterPortraitIcon label(&env, CharacterPortraitIcon::kKind_Label, pass);
    ASSERT_NE(label.GetLabel(), nullptr);
    EXPECT_STREQ(label.GetLabel()->m_renderObject.GetText(), "All");
    label.SetSelected(false);
    EXPECT_EQ(label.GetLabel()->m_renderObject.m_colour, CharacterPortraitIcon::kGreyText);
}

TEST_F(MenuWidgetsTest, TheFigurePortraitShowsTheFigureBank) {
    qzEnv env;
    CharacterPortraitIcon figure(&env, CharacterPortraitIcon::kKind_Figure, qzRenderPass::Get(qzRenderPass::kPass_Screen));
    ASSERT_NE(figure.GetSprite(), nullptr);
    EXPECT_TRUE(figure.GetSprite()->IsAnb(HudTables::kFigurePortraitBank));
    figure.SetSelected(false);
    // Read as a palette number because this test makes no PaletteManager to compare textures with.
    // 389 is the grey that kind 4 also uses.
    EXPECT_EQ(figure.GetShownPalette(), 389);
}

// Sizes come from a layout file and may be any float. NaN and negative sizes must give 0 and
// anything above 64 must give 64.
TEST_F(MenuWidgetsTest, FrameSizesFromALayoutAreBounded) {
    struct Case {
        const char* name;
        float width, height;
        uint32_t columns, rows;
    };
    // 3e9 is past the range of a 32-bit int, and converting such a float, or a NaN, to int is
    // undefined in C++. The bounds therefore have to be applied before the conversion.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"nan", nan, 2.0f, 0, 2},          {"negative", -5.0f, 3.0f, 0, 3},
        {"huge", 1e30f, 4e9f, 64, 64},     {"past int", 3e9f, 1.0f, 64, 1},
        {"just past", 65.0f, 64.0f, 64, 64},
    };
    std::vector<fixture::MenuItemRecipe> items;
    for (const Case& c : cases) {
        fixture::MenuItemRecipe item;
        item.name = c.name;
        // Keys run from 1, as the size is read before the item is added.
        item.key = int32_t(items.size()) + 1;
        item.width = c.width;
        item.height = c.height;
        item.frameStyle = 2;
        items.push_back(item);
    }
    m_folder->Write("menus/sizes.mnb", fixture::WriteMenuLayout({{"screen", items}}));
    qzMenuManager menu(&m_screen);
    menu.Load("menus/sizes.mnb");
    menu.Build(nullptr);
    for (const Case& c : cases) {
        TiledRectAnim* frame = Find<TiledRectAnim>(menu.FindItemByName(c.name));
        ASSERT_NE(frame, nullptr) << c.name;
        EXPECT_EQ(frame->GetColumns(), c.columns) << c.name;
        EXPECT_EQ(frame->GetRows(), c.rows) << c.name;
    }
    // Also steps the frames with no columns and the 64 by 64 one, which must get through an Update
    // without crashing.
    menu.Update(0.0f);
}
