/*
 * Runs a shop page that sells bomb parts in a grid where the column is the part group and the row
 * is the position among that group's parts still on offer. The buttons are built once and
 * RefreshGrid fills them from the active save. Selecting a slot near the edge starts a tween,
 * Update moves the slots by one row, and only then does the page number change. Accept and back
 * are ignored while that tween runs. BuildLayout creates what is missing, so DestroyLayout has to
 * clear the pointers it tests.
 */
#include "hud/RecipeMenu.h"

#include <cstdio>

#include "heroes/PlagueBombManager.h"
#include "hud/ArrowWidget.h"
#include "qzAnimComponent.h"
#include "hud/RelicUpgradeShop.h"
#include "hud/ShopMenuItem.h"
#include "hud/SliderWidget.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzBox.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSoundManager.h"
#include "qzTextComponent.h"

namespace {
constexpr int32_t kFirstPart = 67;
constexpr int32_t kPlaceholderPrice = 2000;
// The full grid has 28 cells; leaving out the last three gives the 25 that the assertion below
// compares with the shop's limit.
constexpr int32_t kSlotCount = RecipeMenu::kColumns * RecipeMenu::kSlotRows - 3;  // 25
static_assert(kSlotCount == SHOP_ITEM_MAX, "the recipe grid fills the shop's slots");

qzRenderPass* Pass() { return qzRenderPass::Get(qzMenuManager::kDefaultPass); }
SaveSlotRecord& RecipeRecord() { return SaveManager::Get()->GetActiveRecord(); }
// Keeps the low eight bits and reads them as signed, so 255 becomes -1 and 259 becomes 3. Levels
// and unlock stages both pass through here, which keeps their comparison consistent.
int8_t SignedByte(int32_t value) { return int8_t(uint8_t(uint32_t(value) & 0xFFu)); }

qzTextComponent* NewText(const char* font, uint32_t colour, uint32_t alignment, bool upperCase, const qzVec3& at,
                         const char* text) {
    qzTextComponent* label = new qzTextComponent();
    qzTextBox box;
    box.type = 1;
    box.width = 12.0f;
    // When the font is not in the data, the label is returned without Setup, so callers still get
    // an object to position and add.
    if (qzFileReader::IsInData(font)) {
        label->Setup(Pass(), font, text, colour, alignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 1, upperCase, false, box);
    }
    label->m_position = at;
    label->SetVisible(true);
    return label;
}

}  // namespace

RecipeMenu::RecipeMenu() : ShopMenu("recipe") {
    m_currency = kCurrency_Recipe;
    m_reopen = true;
    m_tween.m_curve = 40;
    // Time equals duration, which puts the tween at its end before any scroll has run; one still
    // counted as running would block input.
    m_tween.m_t = 1.0f;
    m_tween.m_change = 1.0f;
    m_tween.m_duration = 1.0f;
}

RecipeMenu::~RecipeMenu() {
    // The slider is never added as a component, so it is deleted by hand here and in
    // DestroyLayout.
    delete m_slider;
    m_slider = nullptr;
}

// Returns the part at zero-based position n among the group's unlocked, unowned rows, in table
// order, or 0 when there are too few. With three unlocked rows of which the first is owned, n = 0
// gives the second, n = 1 the third and n = 2 gives 0. Buying a part therefore moves the later
// ones up a row.
int32_t RecipeMenu::GetOfferedPart(int32_t group, int32_t n) {
    const SaveSlotRecord& save = RecipeRecord();
    const int8_t level = SignedByte(int32_t(save.uAlchemyRecipeLevel));
    for (const BombPartRow& row : PlagueBombManager::kBombPartTable) {
        if (row.m_group != group || SignedByte(row.m_unlockStage) > level) continue;
        if (PlagueBombManager::HasPart(row.m_itemType, save)) continue;
        if (n-- == 0) return row.m_itemType;
    }
    return 0;
}

void RecipeMenu::BuildItems() {
    if (!m_menu) return;
    const float b = RelicUpgradeShop::BorderY();
    for (ShopMenuItem*& slot : m_slots) slot = nullptr;
    for (int32_t i = 0; i < SHOP_ITEM_MAX; ++i) {
        const int32_t c = i % kColumns, r = i / kColumns;
        // The part and price are only placeholders until RefreshGrid, called below, sets the real
        // contents.
        ShopMenuItem* button = new ShopMenuItem(qzVec3(4.2f * float(c) - 9.2f, b + 9.4f - kRowStep * float(r), 2.0f),
                                                kFirstPart, kPlaceholderPrice);
        qzMenuAction* action = AddButton(i, button, c, r);
        // Up and down stop at the ends of the grid, while left and right wrap around within a row.
        if (r != 0) action->SetLink(kMenuInput_Up, ButtonKey(c, r - 1));
        if (r != kRows - 1) action->SetLink(kMenuInput_Down, ButtonKey(c, (r + 1) % kRows));
        action->SetLink(kMenuInput_Left, ButtonKey(c == 0 ? kColumns - 1 : c - 1, r));
        action->SetLink(kMenuInput_Right, ButtonKey((c + 1) % kColumns, r));
    }
    // Page and count must be valid before RefreshGrid, which asserts that the page is below the
    // count.
    m_uCurrentPage = 0;
    m_uPageCount = 1;
    RefreshGrid();
    m_menu->Select(m_slots[0]->m_key, true, false);
}

// Refills the existing buttons from the save, then derives the lowest used row, the page count and
// the slider from the result. It moves no slots, so it can run at whatever page is showing.
void RecipeMenu::RefreshGrid() {
    QZ_ASSERT_TEXT(m_uCurrentPage < m_uPageCount, "m_uCurrentPage < m_uPageCount");
    const float b = RelicUpgradeShop::BorderY();
    int32_t offered = 0, lastRow = 0;
    bool exitPlaced = false;
    for (int32_t i = 0; i < SHOP_ITEM_MAX; ++i) {
        ShopMenuItem* slot = m_slots[i];
        if (!slot) continue;
        const int32_t c = i % kColumns, r = i / kColumns;
        const int32_t item = GetOfferedPart(c, r);
        if (item == 0) {
            // The exit takes the first free cell of the last column: with two parts on offer
            // there, it lands in row 2. Further free cells are emptied.
            if (c == kColumns - 1 && !exitPlaced) {
                slot->MakeRecipeExit();
                slot->SetNewLabel(false);
                slot->SetShown(true);
                exitPlaced = true;
                if (r > lastRow) lastRow = r;
            } else {
                slot->SetItem(0, 0);
                slot->SetNewLabel(false);
            }
        } else {
            ++offered;
            if (r > lastRow) lastRow = r;
            const BombPartRow& row = PlagueBombManager::FindPartRow(item);
            slot->SetItem(item, row.m_price);
            // Marks parts whose unlock stage equals the newly reached recipe level; a level of 0
            // marks nothing.
            slot->SetNewLabel(m_newRecipeLevel > 0 && m_newRecipeLevel == SignedByte(row.m_unlockStage));
        }
        const float y = slot->GetPosition().y;
        // Must come after the contents are set, because it overrides the visibility of slots lying
        // outside the visible band.
        if (y <= b + kBandLow || y >= b + kBandHigh) slot->SetShown(false);
    }
    m_reopen = offered > 1;
    for (int32_t c = 0; c < kColumns; ++c) {
        // Cuts the downward links of the lowest row in use, so the selection cannot move into the
        // empty rows below it.
        if (qzMenuAction* action = m_menu ? m_menu->FindAction(ButtonKey(c, lastRow)) : nullptr) {
            action->SetLink(kMenuInput_Down, 0);
        }
    }
    // Three rows fit on a page and each scroll moves one row, so a lowest row of 4 gives 3 pages,
    // and 2 or less gives 1.
    m_uPageCount = uint8_t(lastRow > 2 ? lastRow - 1 : 1);
    if (m_slider) {
        m_slider->SetVisible(m_uPageCount > 1);
        if (m_uPageCount > 1) m_slider->SetValue(float(m_uCurrentPage) / float(m_uPageCount - 1));
    }
}

// Adjusts what the base class lays out and adds this page's own widgets. Most of these are created
// only when their pointer is null, so the method can run again without duplicating them; the mask
// is replaced each time.
void RecipeMenu::BuildLayout() {
    const float b = RelicUpgradeShop::BorderY();
    RelicUpgradeShop::DeleteChild(*this, m_mask);
    m_mask = new qzShapeDraw(Pass(), 4, 0);
    AddComponent(m_mask, true);
    if (!m_categoryLabel) {
        m_categoryLabel = NewText(kFont, kCategoryColour, 1, true, qzVec3(12.8f, b + 11.0f, 2.0f), " ");
        AddComponent(m_categoryLabel, true);
    }
    ShopMenu::BuildLayout();
    if (!m_menu) return;
    if (m_cursor && qzPlatform::Get().GetLanguage() == kLanguage_French) m_cursor->SetSequence(kWideCursor);
    if (m_messageText) {
        m_messageText->m_position.x += 2.4f;
        m_messageText->SetBox(1, 13.0f, 0.0f, 0.0f);
    }
    if (m_titleText) {
        m_titleWidth = 13.5f;
        m_titleText->SetBox(1, m_titleWidth, 0.0f, 0.0f);
        const bool kanji = qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji;
        // Offsets are taken from where the base class put the text, so this must follow
        // ShopMenu::BuildLayout.
        m_titleHome = m_titleText->m_position - qzVec3(0.0f, kanji ? 1.4f : 1.0f, 0.0f);
        m_titleText->m_position = m_titleHome;
    }
    if (m_descText) {
        m_descWidth = 12.5f;
        m_descText->SetBox(1, m_descWidth, 0.0f, 0.0f);
        m_descHome = m_descText->m_position - qzVec3(0.0f, 1.8f, 0.0f);
        m_descText->m_position = m_descHome;
        m_mute = true;
        // The handler is called by hand because the selection itself has not changed; it also
        // refills the category label.
        OnSelectionChanged(m_selectedKey);
    }
    if (!m_slider) {
        m_slider = new SliderWidget(nullptr, Pass(), 6.0f);
        m_slider->SetPosition(qzVec3(-10.8f, b + 8.8f, -4.0f));
    }
    if (m_continueArrow) m_continueArrow->m_position = qzVec3(18.4f, -0.8f, -12.0f);
    for (int32_t g = 0; g < kColumns; ++g) {
        if (m_headings[g]) continue;
        // The formula would give -0.8 for column 2; its heading sits slightly further left.
        const float x = g == 2 ? -0.9f : 4.2f * float(g) - 9.2f;
        const char* text = m_strings.IsBound() ? m_strings.Get(kHeadingKeys[g]) : " ";
        m_headings[g] = NewText(kHeadingFont, 0xFFFFFFFFu, 0x54, false, qzVec3(x, b + 11.4f, -1.0f), text);
        AddComponent(m_headings[g], true);
    }
    if (!m_separator) {
        m_separator = new qzShapeDraw(Pass(), 2, 0);
        m_separator->SetPosition(qzVec3(1.3f, b + 5.6f, -1.0f));
        AddComponent(m_separator, true);
    }
    // Repeated now that the slider exists, since a RefreshGrid run without it leaves its
    // visibility and value unset.
    RefreshGrid();
    RefreshMoney();
}

void RecipeMenu::DestroyLayout() {
    ShopMenu::DestroyLayout();
    delete m_slider;
    m_slider = nullptr;
    // Taken by reference so the array entries themselves can be cleared; BuildLayout skips a
    // heading whose pointer is not null.
    for (qzTextComponent*& heading : m_headings) RelicUpgradeShop::DeleteChild(*this, heading);
    RelicUpgradeShop::DeleteChild(*this, m_categoryLabel);
    RelicUpgradeShop::DeleteChild(*this, m_mask);
    RelicUpgradeShop::DeleteChild(*this, m_separator);
}

// The tween runs from 0 to 1 as a fraction of one row and the direction is kept apart from it. The
// cursor stays hidden until Update sees the tween finish.
void RecipeMenu::StartScroll(bool down) {
    m_tween.m_start = 0.0f;
    m_tween.m_change = 1.0f;
    m_tween.Init(kScrollCurve, kScrollTime);
    m_scrollDown = down;
    if (m_cursor) m_cursor->SetVisible(false);
}

void RecipeMenu::OnSelectionChanged(int32_t key) {
    ShopMenu::OnSelectionChanged(key);
    qzMenuAction* action = m_menu ? m_menu->FindAction(key) : nullptr;
    // m_spare holds the slot index, so it is checked against the slot range before use.
    if (!action || action->m_spare < 0 || action->m_spare >= SHOP_ITEM_MAX || !m_slots[action->m_spare]) return;
    ShopMenuItem* slot = m_slots[action->m_spare];
    const float b = RelicUpgradeShop::BorderY(), y = slot->GetPosition().y;
    // Scrolling starts as soon as the selection reaches a slot at the band's edge. This precedes
    // the label check so that it works without a label.
    if (y <= b + kScrollDownAt) StartScroll(true);
    else if (y >= b + kScrollUpAt) StartScroll(false);
    if (!m_categoryLabel) return;
    const int32_t item = slot->GetItem();
    // The exit, a sold-out slot and an empty slot have no category, so the label is blanked.
    if (item == ShopMenuItem::kRecipeExitItem || item == ShopMenuItem::kSoldOutItem || item == 0) {
        m_categoryLabel->SetText(" ");
        return;
    }
    for (const BombPartRow& row : PlagueBombManager::kBombPartTable) {
        if (row.m_itemType != item) continue;
        if (row.m_bitCategory >= 0 && row.m_bitCategory < kColumns) {
            m_categoryLabel->SetText(m_strings.Get(kCategoryKeys[row.m_bitCategory]));
        }
        break;
    }
}

void RecipeMenu::Update(float dt) {
    const float b = RelicUpgradeShop::BorderY();
    if (m_mask) {
        m_mask->SetPosition(qzVec3(0.0f, 0.0f, 0.5f));
        // The strips are 1.6 high and cover the ends of the grid, from b + 10.3 to b + 11.9 and
        // from b - 0.7 to b + 0.9, where slots slide in and out.
        for (const float y : {b + 11.1f, b + 0.1f}) {
            qzBox box;
            box.m_centre = qzVec3(-3.0f, y, 0.0f);
            box.m_halfExtents = qzVec3(7.84f, 0.8f, 1.0f);
            m_mask->DrawBox(box, kMaskColour, true);
        }
    }
    if (!m_tween.IsDone()) {
        m_tween.Advance(dt);
        // Only this frame's share is applied: a tween value going from 0.25 to 0.40 moves the
        // slots by 0.15 of a row. Scrolling down raises them, hence the sign change for up.
        float delta = (m_tween.m_value - m_tween.m_previous) * kRowStep;
        if (!m_scrollDown) delta = -delta;
        for (ShopMenuItem* slot : m_slots) {
            if (!slot) continue;
            slot->SetPosition(slot->GetPosition() + qzVec3(0.0f, delta, 0.0f));
            // Empty slots are moved too, to stay aligned with the grid, but are not shown.
            if (slot->GetItem() == 0) continue;
            const float y = slot->GetPosition().y;
            slot->SetShown(y > b + kBandLow && y < b + kBandHigh);
        }
        if (m_menu) m_menu->RefreshSelection();
        // The page changes only once the slots have arrived, so until then m_uCurrentPage names
        // the page being left.
        if (m_tween.IsDone()) {
            if (m_cursor) m_cursor->SetVisible(true);
            if (m_scrollDown) ++m_uCurrentPage;
            else if (m_uCurrentPage > 0) --m_uCurrentPage;
        }
    }
    if (m_slider) {
        m_slider->Update(dt);
        if (m_uPageCount >= 2) {
            const float span = float(m_uPageCount - 1);
            float value = float(m_uCurrentPage) / span;
            if (!m_tween.IsDone()) {
                // Adds the unfinished scroll to the old page. With 3 pages, halfway down from page
                // 0 gives 0.5 / 2 = 0.25; at the end the new page gives the same value as the
                // tween did, so the slider does not jump.
                value = m_scrollDown ? (float(m_uCurrentPage) + m_tween.m_value) / span
                                     : (float(m_uCurrentPage) - m_tween.m_value) / span;
            }
            m_slider->SetValue(value);
        }
    }
    if (m_separator) {
        qzBox line;
        line.m_halfExtents = qzVec3(0.05f, 4.8f, -4.0f);
        m_separator->DrawBox(line, kSeparatorColour, true);
    }
    ShopMenu::Update(dt);
}

// Moving the selection needs a finished scroll, the browse state and no state change waiting.
bool RecipeMenu::IsSelectable() const {
    return m_tween.IsDone() && GetState() == kState_Browse && !m_stateMachine.m_requestPending;
}

void RecipeMenu::OnAccept(int32_t key) {
    if (m_tween.IsDone()) ShopMenu::OnAccept(key);
}

void RecipeMenu::OnBack(int32_t key) {
    if (!m_tween.IsDone()) return;
    // Outside browsing, the base class decides what back means; while browsing, it closes the
    // page.
    if (GetState() != kState_Browse) {
        ShopMenu::OnBack(key);
        return;
    }
    Play(kSound_Close);
    // Pressing back again does not repeat a closing request that is already pending.
    if (!(m_stateMachine.m_requestPending && m_stateMachine.m_requestedState == kState_Closing)) {
        Request(kState_Closing);
    }
}

void RecipeMenu::OnStateEnter() {
    ShopMenu::OnStateEnter();
    if (!m_categoryLabel) return;
    // States other than these three leave the label as it was.
    if (GetState() == kState_Browse) m_categoryLabel->SetVisible(true);
    else if (GetState() == kState_Confirm || GetState() == kState_Message) m_categoryLabel->SetVisible(false);
}
