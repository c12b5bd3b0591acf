/*
 * Runs qzMenuManager on menu layouts built in memory, with simulated pad input. A test calls Open
 * to write, load and build a layout, then Frame to set the raw button values and step first the
 * controller and then the menu. Results are read from the selected key and from Recorder, which
 * logs the callbacks of the screen in order. Other tests change the built items directly and check
 * links, texts and the notices sent to a listener, and the last one feeds damaged layout images to
 * the checker.
 */
#include "qzMenuManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixture/qzInputWriter.h"
#include "fixture/qzMenuWriter.h"
#include "fixture/qzStringTableWriter.h"
#include "qzControllerDevicePC.h"
#include "qzInput.h"
#include "qzInputMap.h"
#include "qzRenderComponent.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "support/qzFontFixture.h"
#include "support/qzRenderTestEnv.h"
#include "support/qzTempFolder.h"

namespace qz_menu_manager_test {
using fixture::MenuItemRecipe;
using fixture::MenuRecipe;

// These numbers serve twice: as the button codes in the input map written by SetUp and as indices
// into the button values of the device that Frame fills.
enum Pad { kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kA = 4, kB = 5, kStart = 6 };

// Keys and directions are appended in call order, so a comparison with a whole vector also catches
// extra or repeated calls. An accept or back with nothing selected is logged as key 0.
struct Recorder : qzMenuImplementor {
    void OnAccept(int32_t key) override { accepts.push_back(key); }
    void OnBack(int32_t key) override { backs.push_back(key); }
    void OnSelectionChanged(int32_t key) override { selections.push_back(key); }
    void OnUnlinkedDirection(int32_t dir) override { unlinked.push_back(dir); }
    // Tests flip the flag between frames to take input away from the selected action without
    // rebuilding the menu.
    bool IsInputEnabled() override { return inputEnabled; }
    std::vector<int32_t> accepts, backs, selections, unlinked;
    bool inputEnabled = true;
};

// The link arguments are the keys of the neighbouring items, and 0 stands for no link in that
// direction. Keys used here therefore start at 1.
MenuItemRecipe Entry(const std::string& name, int32_t key, int32_t up, int32_t down, int32_t left = 0,
                     int32_t right = 0) {
    MenuItemRecipe item;
    item.name = name;
    item.key = key;
    item.up = up;
    item.down = down;
    item.left = left;
    item.right = right;
    return item;
}

class qzMenuManagerTest : public qzRenderTestEnv {
protected:
    // Font, strings and input map are all in the test folder before a manager or the input object
    // is created, so both find their files whenever they ask for them.
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        WritePixelTestFont(qzMenuManager::kFontPath);
        fixture::StringTableRecipe strings;
        strings.rows = {"menu_start", "menu_long"};
        strings.columns = {"English"};
        strings.cells = {{std::string("Start game")}, {std::string("one two three four five six seven eight")}};
        m_folder->Write(qzMenuManager::kStringsPath, fixture::WriteStringTable(strings));
        m_map = fixture::WriteInputMap({{"up", {{{fixture::kPad, kUp}}}},
                                        {"down", {{{fixture::kPad, kDown}}}},
                                        {"left", {{{fixture::kPad, kLeft}}}},
                                        {"right", {{{fixture::kPad, kRight}}}},
                                        {"buttonA", {{{fixture::kPad, kA}}}},
                                        {"buttonB", {{{fixture::kPad, kB}}}},
                                        {"start", {{{fixture::kPad, kStart}}}}});
        m_folder->Write(qzInputMap::kFileName, m_map);
        m_input = std::make_unique<qzInput>();
        // FixUp works on the bytes held in m_map, which is a member so that the image stays in
        // place for as long as the controller is bound to it.
        m_input->GetController(0)->BindActions(qzInputMap::FixUp(m_map.data(), m_map.size(), "test map"));
    }
    void TearDown() override {
        // The menu goes first, then the input, and the base class last, because the device and the
        // folder it provides were there before both.
        m_menu.reset();
        m_input.reset();
        qzRenderTestEnv::TearDown();
    }

    // A null name builds the items of all the given menus, a name those of the matching one. The
    // variant must be set before Build, which uses it to filter items.
    qzMenuManager& Open(const std::vector<MenuRecipe>& menus, const char* name = nullptr, int32_t variant = 0) {
        m_folder->Write("menus/test.mnb", fixture::WriteMenuLayout(menus));
        m_menu = std::make_unique<qzMenuManager>(&m_screen);
        m_menu->m_variant = variant;
        m_menu->Load("menus/test.mnb");
        m_menu->Build(name);
        return *m_menu;
    }
    // One frame of dt with these pad buttons down.
    void Frame(std::initializer_list<int> buttons, float dt) {
        // Values are cleared first, so a button missing from the list counts as released. The
        // controller has to update before the menu, because the menu acts on presses and holds
        // that the controller derives from these raw values.
        float* values = m_input->GetDevice()->m_buttonValues[0];
        for (int b = 0; b < qzController::kButtons; ++b) values[b] = 0.0f;
        for (int b : buttons) values[b] = 1.0f;
        m_input->GetController(0)->Update(dt);
        m_menu->Update(dt);
    }
    // Yields 0 when nothing is selected, which cannot be mistaken for an item because the keys
    // start at 1.
    int32_t Selected() const { return m_menu->m_pSelection ? m_menu->m_pSelection->m_key : 0; }

    fixture::Bytes m_map;
    std::unique_ptr<qzInput> m_input;
    Recorder m_screen;
    std::unique_ptr<qzMenuManager> m_menu;
};

// Follows the selected item's transform as a cursor does, and lets go of an item the menu is deleting.
struct MenuItemFollower : qzRenderComponent, qzMenuListener {
    void OnShow(bool) override {}
    void OnSelect(qzMenuItem* item, bool) override {
        // Keeps a pointer into the item, so it must be dropped before the item is freed. A null
        // item leaves the current parent as it is; releasing it is left to OnRemove.
        if (item && item->GetTransform()) SetParent(item->GetTransform(), kSync_Position);
    }
    void OnAccept(qzMenuItem*) override {}
    void OnBack(qzMenuItem*) override {}
    void OnRemove(qzMenuItem* item) override {
        removed.push_back(item->m_key);  // still whole
        LetGoOf(item);
    }
    std::vector<int32_t> removed;
};

// Makes a column with keys 1 to count whose ends are open. For a count of 3, the up and down links
// are 0 and 2 for the first row, 1 and 3 for the second, 2 and 0 for the third.
std::vector<MenuRecipe> Column(int count) {
    MenuRecipe menu{"column", {}};
    for (int k = 1; k <= count; ++k) menu.items.push_back(Entry("row" + std::to_string(k), k, k > 1 ? k - 1 : 0, k < count ? k + 1 : 0));
    return {menu};
}

TEST_F(qzMenuManagerTest, HeldDirectionMovesAtOnceThenAfterTheDelayThenFaster) {
    qzMenuManager& menu = Open(Column(6));
    ASSERT_EQ(Selected(), 1) << "the first linked item";
    // dt 0.04: the slow delay 0.3 passes on the 8th accumulated step, the fast 0.125 on the 4th.
    std::vector<int> moves;
    // The update after a move does not add to the timer. So after the press in frame 0, frames 2
    // to 9 add 8 x 0.04 = 0.32, which passes 0.3. After that, frames 11 to 14 add 0.16, which
    // passes 0.125, while three steps would give just 0.12.
    for (int frame = 0; frame < 20; ++frame) {
        const int32_t before = Selected();
        Frame({kDown}, 0.04f);
        if (Selected() != before) moves.push_back(frame);
    }
    // At once; after 0.3 s of held updates (counted from the update after the press); then every 0.125 s.
    EXPECT_EQ(moves, (std::vector<int>{0, 9, 14, 19}));
    EXPECT_EQ(Selected(), 5);
    EXPECT_FLOAT_EQ(menu.m_pSelection->m_repeatDelay, qzMenuAction::kFastRepeatDelay);

    // The old action's timer stopped: a release and a fresh press on the last row moves nowhere (no link down).
    Frame({}, 0.04f);
    Frame({kDown}, 0.04f);
    Frame({}, 0.04f);
    Frame({kDown}, 0.04f);
    EXPECT_EQ(Selected(), 6);
    EXPECT_EQ(m_screen.unlinked, (std::vector<int32_t>{kMenuInput_Down})) << "a fresh press without a link";
}

TEST_F(qzMenuManagerTest, ExclusiveAxesTakeTheVerticalOfADiagonal) {
    // The keys form a square with 1 and 2 on top and 3 and 4 below, so from 1 both down and right
    // have somewhere to go.
    MenuRecipe grid{"grid", {Entry("a", 1, 0, 3, 0, 2), Entry("b", 2, 0, 4, 1, 0), Entry("c", 3, 1, 0, 0, 4),
                             Entry("d", 4, 2, 0, 3, 0)}};
    qzMenuManager& menu = Open({grid});
    menu.m_exclusiveAxes = true;
    Frame({kDown, kRight}, 1.0f / 60.0f);
    EXPECT_EQ(Selected(), 3) << "down only";

    menu.m_exclusiveAxes = false;
    // An empty frame between two presses makes the second one fresh; without it a button that
    // stays down would be treated as held.
    Frame({}, 1.0f / 60.0f);
    Frame({kUp, kRight}, 1.0f / 60.0f);
    EXPECT_EQ(Selected(), 2) << "up to 1, then right to 2 in the same update";

    Frame({}, 1.0f / 60.0f);
    Frame({kUp, kDown}, 1.0f / 60.0f);
    EXPECT_EQ(Selected(), 2) << "up comes first in the table and takes down with it; b has no up link";
    EXPECT_EQ(m_screen.unlinked, (std::vector<int32_t>{kMenuInput_Up}));
}

TEST_F(qzMenuManagerTest, AcceptWithNothingSelectedRepeatsWhileHeldBackOnlyOnPress) {
    MenuRecipe labels{"labels", {Entry("title", 5, 0, 0), Entry("note", 6, 0, 0)}};
    Open({labels});
    ASSERT_EQ(m_menu->m_pSelection, nullptr) << "items without links are never selectable";
    // Both buttons go down together, yet just the accept is reported. The back button is released
    // again in the next frame, so its later press counts as new.
    Frame({kA, kB}, 1.0f / 60.0f);
    EXPECT_EQ(m_screen.accepts, (std::vector<int32_t>{0})) << "accept takes back in the same update";
    EXPECT_TRUE(m_screen.backs.empty());
    Frame({kA}, 1.0f / 60.0f);
    Frame({kA}, 1.0f / 60.0f);
    EXPECT_EQ(m_screen.accepts, (std::vector<int32_t>{0, 0, 0})) << "held accept fires on every update";
    Frame({}, 1.0f / 60.0f);
    Frame({kB}, 1.0f / 60.0f);
    Frame({kB}, 1.0f / 60.0f);
    EXPECT_EQ(m_screen.backs, (std::vector<int32_t>{0})) << "back only on the press";
}

TEST_F(qzMenuManagerTest, SelectedActionAcceptsOnAFreshPressOnlyAndRespectsIsInputEnabled) {
    Open(Column(2));
    // Here the selected action handles the button, and holding it for a second frame adds nothing.
    // With input disabled below, the manager answers instead with key 0 on both frames.
    Frame({kA}, 1.0f / 60.0f);
    Frame({kA}, 1.0f / 60.0f);
    EXPECT_EQ(m_screen.accepts, (std::vector<int32_t>{1}));
    Frame({}, 1.0f / 60.0f);
    m_screen.inputEnabled = false;
    Frame({kA}, 1.0f / 60.0f);
    Frame({kA}, 1.0f / 60.0f);
    EXPECT_EQ(m_screen.accepts, (std::vector<int32_t>{1, 0, 0})) << "input disabled: the manager's own Accept(0)";

    // A pending state switch stops all input.
    m_screen.inputEnabled = true;
    // The pending state is static and would block input in later tests too, so it is put back as
    // soon as the frames are done.
    qzWorldManager::s_pendingState = 5;
    Frame({}, 1.0f / 60.0f);
    Frame({kDown}, 1.0f / 60.0f);
    qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    EXPECT_EQ(Selected(), 1);
}

TEST_F(qzMenuManagerTest, LayoutFlagsFiltersAndTexts) {
    MenuRecipe menu{"texts", {}};
    const uint32_t flags[] = {0, 1, 2, 3, 4, 5};
    for (int i = 0; i < 6; ++i) {
        MenuItemRecipe item = Entry("t" + std::to_string(i), 10 + i, 0, 0);
        item.text = i == 0 ? "menu_start" : "x";
        item.flags = flags[i];
        // Layout positions are ten times the world units in x and y, so 100 and -40 end up as 10
        // and -4. The z value is taken over unchanged.
        item.x = 100.0f;
        item.y = -40.0f;
        item.z = 2.0f;
        menu.items.push_back(item);
    }
    MenuItemRecipe wrapped = Entry("wrapped", 20, 0, 0);
    wrapped.text = "menu_long";
    // Narrow enough that the long string breaks into at least two lines, which is also what brings
    // in the extra line spacing.
    wrapped.width = 6.0f;
    menu.items.push_back(wrapped);
    // Four items try the filters in a build for variant 2. The first two are dropped because of
    // their conditions, the third because it asks for variant 3, and the fourth stays. Items that
    // name no variant, such as the texts above, are built as well.
    MenuItemRecipe hidden = Entry("hidden", 30, 0, 0);
    hidden.onlyWhenZero = 1;
    MenuItemRecipe two = Entry("two", 31, 0, 0);
    two.onlyWhenZeroOrOne = 2;
    MenuItemRecipe other = Entry("other", 32, 0, 0);
    other.variant = 3;
    MenuItemRecipe mine = Entry("mine", 33, 0, 0);
    mine.variant = 2;
    menu.items.insert(menu.items.end(), {hidden, two, other, mine});
    MenuRecipe elsewhere{"elsewhere", {Entry("e", 40, 0, 0)}};

    qzMenuManager& built = Open({menu, elsewhere}, "texts", 2);
    EXPECT_EQ(built.GetItems().GetSize(), 8u) << "six texts, the wrapped one and the item of variant 2";
    EXPECT_EQ(built.FindItem(30), nullptr);
    EXPECT_EQ(built.FindItem(31), nullptr);
    EXPECT_EQ(built.FindItem(32), nullptr);
    EXPECT_NE(built.FindItem(33), nullptr);
    EXPECT_EQ(built.FindItem(40), nullptr) << "another record";

    // Entry i is the alignment expected for flags[i]; the two tables must keep the same order and
    // length.
    const uint32_t expected[] = {0x11, 0x14, 0x09, 0x0C, 0x12, 0x16};
    for (int i = 0; i < 6; ++i) {
        qzMenuItem* item = built.FindItemByName(("t" + std::to_string(i)).c_str());
        ASSERT_NE(item, nullptr);
        auto* text = item->FindComponent<qzTextComponent>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->m_renderObject.m_alignment, expected[i]) << "flags " << flags[i];
        EXPECT_TRUE(text->m_renderObject.m_upperCase);
        const qzVec3 at = item->GetTransform()->m_position;
        EXPECT_FLOAT_EQ(at.x, 10.0f);
        EXPECT_FLOAT_EQ(at.y, -4.0f);
        EXPECT_FLOAT_EQ(at.z, 2.0f);
    }
    auto* start = built.FindItemByName("t0")->FindComponent<qzTextComponent>();
    EXPECT_STREQ(start->m_renderObject.GetText(), "Start game") << "a key of the menu strings";
    auto* literal = built.FindItemByName("t1")->FindComponent<qzTextComponent>();
    EXPECT_STREQ(literal->m_renderObject.GetText(), "x") << "one character is never looked up";
    EXPECT_FLOAT_EQ(literal->m_renderObject.m_extraSpacing, 0.0f);
    auto* lines = built.FindItemByName("wrapped")->FindComponent<qzTextComponent>();
    EXPECT_GE(lines->GetLineCount(), 2);
    EXPECT_FLOAT_EQ(lines->m_renderObject.m_extraSpacing, qzMenuManager::kLineSpacing);

    // Nothing was built from that menu, so the count stays at 8. A null name clears the items of
    // whatever menu.
    built.RemoveItems("elsewhere");
    EXPECT_EQ(built.GetItems().GetSize(), 8u);
    built.RemoveItems(nullptr);
    EXPECT_TRUE(built.GetItems().IsEmpty());
}

TEST_F(qzMenuManagerTest, UnlinkAndAppendKeepTheColumnLinked) {
    qzMenuManager& menu = Open(Column(3));
    // Taking out the middle row joins its neighbours to each other: 1 now leads down to 3, and 3
    // leads up to 1. The second argument has the item deleted as well.
    menu.UnlinkAction(2, true);
    EXPECT_EQ(menu.FindItem(2), nullptr);
    EXPECT_EQ(menu.FindAction(1)->GetLink(kMenuInput_Down), 3);
    EXPECT_EQ(menu.FindAction(3)->GetLink(kMenuInput_Up), 1);

    qzMenuItem* added = new qzMenuItem();
    added->m_key = 9;
    added->AddComponent(new qzMenuAction(&menu, 9), true);
    // AppendAction receives nothing but keys, so the item and its action must already be in the
    // manager. Key 9 then goes between 1 and the former next row, 3, and all four links are
    // rewritten.
    menu.AddItem(added);
    menu.AppendAction(9, 1);
    EXPECT_EQ(menu.FindAction(9)->GetLink(kMenuInput_Up), 1);
    EXPECT_EQ(menu.FindAction(9)->GetLink(kMenuInput_Down), 3);
    EXPECT_EQ(menu.FindAction(1)->GetLink(kMenuInput_Down), 9);
    EXPECT_EQ(menu.FindAction(3)->GetLink(kMenuInput_Up), 9);
}

TEST_F(qzMenuManagerTest, ADeletedItemIsDeselectedAndTheListenerLetsGoOfItFirst) {
    std::vector<MenuRecipe> menus = Column(3);
    menus.push_back({"other", {Entry("row4", 4, 0, 5), Entry("row5", 5, 4, 0)}});
    qzMenuManager& menu = Open(menus);
    auto follower = std::make_unique<MenuItemFollower>();
    menu.m_listener = follower.get();
    using Keys = std::vector<int32_t>;

    menu.Select(2, true, false);
    ASSERT_EQ(follower->m_parent, menu.FindItem(2)->GetTransform());
    menu.UnlinkAction(2, true);
    // The notice comes before the item is freed, which is why the follower can still read its key.
    EXPECT_EQ(follower->removed, Keys{2});
    EXPECT_EQ(follower->m_parent, nullptr);
    EXPECT_EQ(menu.m_pSelection, nullptr);
    follower->Update(0.0f);  // follows no freed transform

    menu.Select(4, true, false);
    // The listener hears of both deleted items, not just the selected one, in the order in which
    // they were built.
    menu.RemoveItems("other");
    EXPECT_EQ(follower->removed, (Keys{2, 4, 5}));
    EXPECT_EQ(follower->m_parent, nullptr);
    EXPECT_EQ(menu.GetSelectedItem(), nullptr);
    follower->Update(0.0f);

    // An item that is not the one followed leaves the follower where it is.
    menu.Select(3, true, false);
    menu.UnlinkAction(1, true);
    EXPECT_EQ(follower->m_parent, menu.FindItem(3)->GetTransform());
    // Rows 1 and 2 and the items of the other menu are already gone, so row 3 is the one item left
    // to report.
    menu.DeleteItems();
    EXPECT_EQ(follower->removed, (Keys{2, 4, 5, 1, 3}));
    EXPECT_EQ(follower->m_parent, nullptr);
    follower->Update(0.0f);

    // The menu's own end tells no one: the listener may have gone first with the screen that owns both.
    menu.Build("column");
    menu.Select(1, true, false);
    follower.reset();
    m_menu.reset();
}

TEST(qzMenuLayout, DamagedImagesAreRefused) {
    fixture::Bytes good = fixture::WriteMenuLayout(fixture::DemoMenuRecipe());
    ASSERT_EQ(qzMenuLayout::Check(good.data(), good.size()), nullptr);
    // A case overwrites four bytes at offset 'at' with 'value' and passes 'size' as the length of
    // the image.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        size_t size;
    };
    // The large values aim at 32-bit arithmetic: 0xFFFFFFF0 plus 16 wraps to 0, and so does
    // 0x10000000 times 16. A bounds check that let such a sum wrap would accept the image.
    const Case cases[] = {
        {"truncated", 0, 0, good.size() - 1},
        {"menu count", 4, 0x10000000u, good.size()},
        {"table offset", 8, 0xFFFFFFF0u, good.size()},
        {"menu offset", 16, 0xFFFFFFF0u, good.size()},
        {"item count", 24 + 32, 0x40000000u, good.size()},
        {"item array offset", 24 + 40, 0xFFFFFFF0u, good.size()},
        {"relocated flag", 0, 7, good.size()},
        {"header", 0, 0, 15},
    };
    for (const Case& c : cases) {
        fixture::Bytes bad = good;
        // Cases with a shorter size test the length alone and leave the bytes as they are. Copying
        // with memcpy avoids writing through a cast pointer into a byte buffer.
        if (c.size == good.size()) memcpy(bad.data() + c.at, &c.value, sizeof(c.value));
        EXPECT_NE(qzMenuLayout::Check(bad.data(), c.size), nullptr) << c.what;
    }
}

}  // namespace qz_menu_manager_test
