/*
 * Runs a modal shop whose layout and goods come from the kShopTable row picked by the kind given
 * at construction. Open starts a state machine that goes through Opening to Browse, then to
 * Confirm and Message and back, and ends through Closing in Idle. OnStateEnter builds what a state
 * shows, OnStateUpdate decides when to move on and OnStateExit removes what the state leaves
 * behind. A menu key leads through its action's m_spare to a button in m_slots, which is how
 * selecting and accepting find the good. The window items outlive the menu so that they can still
 * animate shut.
 */
#include "hud/ShopMenu.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "heroes/PlagueBombManager.h"
#include "hud/ArrowWidget.h"
#include "hud/ConfirmMenu.h"
#include "hud/ItemIcon.h"
#include "hud/RelicHUD.h"
#include "hud/RelicUpgradeShop.h"
#include "hud/ShopMenuItem.h"
#include "hud/TiledRectAnim.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/LevelMapStageTable.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzNotificationQueue.h"
#include "qzPlatform.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzTextComponent.h"

namespace {
constexpr uint32_t kAlignTexts = 0x51;
constexpr float kLineSpacing = 0.2f, kMessageWidth = 14.0f;
constexpr int32_t kArrowBlinkPeriod = 80, kArrowBlinkOn = 40;  // frames
constexpr uint32_t kNameCodeAnyRelic = 97, kNameCodeRandomPrice = 98;
constexpr int32_t kBigBagItem = 65, kBigBagPrice = 7500;
constexpr int32_t kWillItem = 138, kDarknessItem = 139, kUpgradePrice = 4000, kFirstStageUpgradePrice = 1000;
constexpr int32_t kFirstStage = 11;

qzRenderPass* MenuPass() { return qzRenderPass::Get(qzMenuManager::kDefaultPass); }
SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
bool NameCode(uint32_t code) { return SessionManager::Exists() && SessionManager::Get()->IsNameCodeActive(code); }
// A bit outside 0 to 31 counts as not owned, which also keeps the shift defined when a slot lookup
// yields no usable index.
bool Owns(uint32_t word, int32_t bit) { return bit >= 0 && bit < 32 && ((word >> bit) & 1u) != 0; }
// All bits of the mask are required; a mask of 0 is met by any flags.
bool Contains(uint32_t flags, uint32_t mask) { return (flags & mask) == mask; }

// BuildItems calls this as it creates a button, so under the name code each such good draws its
// own price instead of the table's.
int32_t PickPrice(int32_t price) { return NameCode(kNameCodeRandomPrice) ? qzRandomRangeInt(1500, 9999) : price; }

bool IsArmour(int32_t item) { return (item >= 10 && item <= 15) || (item >= 158 && item <= 164); }
bool IsIchorItem(int32_t item) { return item >= 46 && item <= 49; }
// Goods that end the visit at once: relics, alchemy parts and the reaper's relics.
bool ClosesShop(int32_t item) {
    return (item >= 33 && item <= 45) || (item >= 67 && item <= 98) || (item >= 146 && item <= 156);
}

// The text stays part of the layout's menu item, so the pointer is good only as long as m_menu
// lives. Null when the item or its text component is missing, which callers must test.
qzTextComponent* LayoutText(qzMenuManager* menu, const char* name, float width) {
    qzMenuItem* item = menu->FindItemByName(name);
    qzTextComponent* text = item ? item->FindComponent<qzTextComponent>() : nullptr;
    if (!text) return nullptr;
    text->SetBox(1, width, 0.0f, 0.0f);
    text->m_renderObject.m_extraSpacing = kLineSpacing;
    text->m_renderObject.m_alignment = kAlignTexts;
    return text;
}

}  // namespace

int32_t FindShopKind(const char* kind) {
    if (!kind) return -1;
    for (int32_t i = 0; i < kShopKindCount; ++i) {
        if (strcmp(kShopTable[i].kind, kind) == 0) return i;
    }
    return -1;
}

bool IsShopExit(int32_t item) {
    return item == kShopEntry_Exit || item == kShopEntry_ExitDumbril || item == kShopEntry_ExitDone;
}

// Must build the name exactly as AddButton does, because the hash is the button's key. Column 2 of
// row 1 gives "item_21". Links can thus point at a button before it exists.
int32_t ShopMenu::ButtonKey(int32_t column, int32_t row) {
    char name[32];  // "item_" and two of any int
    snprintf(name, sizeof(name), "item_%i%i", column, row);
    return int32_t(qzHashString(name));
}

ShopMenu::ShopMenu(const char* kind) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_emitter, false);
    m_strings.Bind(kStrings);
    // The zero-length update carries out the request at once, so the machine is already idle when
    // Open tests for it.
    m_stateMachine.RequestState(kState_Idle);
    m_stateMachine.Update(0.0f);
    // An unknown or null kind leaves -1 here, and Open then refuses to start.
    m_kindIndex = FindShopKind(kind);
    if (kind && strcmp(kind, "relicVorozer") == 0) m_currency = kCurrency_Skulls;
    if (kind && strcmp(kind, "armorVorozer") == 0) m_reaperArmour = true;
}

ShopMenu::~ShopMenu() {
    RelicUpgradeShop::ReleaseModalSlot(this, true);
    RelicUpgradeShop::DeleteChild(*this, m_confirm);
    // This unlinks the window items and deletes the menu; only afterwards may ClearWindows delete
    // the items themselves.
    ShopMenu::DestroyLayout();
    RelicUpgradeShop::ClearWindows(m_windowItems, m_windowFrames);
    m_emitter.StopAll();
    RemoveComponent(&m_stateMachine);
    DestroyComponents();
}

Player* ShopMenu::Buyer() { return RelicUpgradeShop::Buyer(); }

void ShopMenu::Open() {
    // The pending test stops a second call from taking the modal slot again before the first
    // request has been carried out.
    if (GetState() != kState_Idle || m_stateMachine.m_requestPending || m_kindIndex < 0) return;
    if (tqWorld* world = tqWorld::TryGet()) world->RequestTransition(kModalKind, this);
    Request(kState_Opening);
}

// Only Browse entered from Message has to wait, so the press that dismissed the message does not
// also accept or leave.
bool ShopMenu::InputGuardPassed() const {
    return m_stateMachine.GetPreviousState() != kState_Message || m_stateMachine.GetStateTime() >= kInputGuard;
}

void ShopMenu::Update(float dt) {
    m_header.Draw();
    UpdateComponents(dt);
    // DestroyLayout has taken the window items out of the menu and deleted it, so they must be
    // driven from here. Without this the first frame would not progress and FinishClosing would
    // keep waiting for it.
    if (GetState() == kState_Closing && !m_menu) {
        RelicUpgradeShop::UpdateWindowItems(m_windowItems, RelicUpgradeShop::kWindows, dt);
    }
}

// ---- layout ----

void ShopMenu::LoadLayout() {
    if (!m_menu) {
        // Indexes the table without a check; Open has already turned away a negative m_kindIndex.
        m_menu = RelicUpgradeShop::LoadStoreLayout(this, kShopTable[m_kindIndex].layout);
        AddComponent(m_menu, true);
    }
    RelicUpgradeShop::OpenWindows(m_menu, m_windowItems, m_windowFrames);
}

void ShopMenu::BuildLayout() {
    if (!m_menu) return;
    m_titleText = LayoutText(m_menu, "item_title", m_titleWidth);
    m_descText = LayoutText(m_menu, "item_description", m_descWidth);
    m_messageText = LayoutText(m_menu, "message", kMessageWidth);
    m_tradeText = LayoutText(m_menu, "trade", kMessageWidth);
    // OnSelectionChanged shifts both texts for each good and starts again from these positions, so
    // they must be taken before the first selection.
    if (m_titleText) m_titleHome = m_titleText->m_position;
    if (m_descText) m_descHome = m_descText->m_position;
    if (m_messageText) m_messageText->SetVisible(false);
    if (m_tradeText) {
        m_tradeText->SetVisible(false);
        if (!m_tradeIcon) {
            m_tradeIcon = new ItemIcon();
            m_tradeIcon->Create(m_tradeText->m_position, MenuPass(), false, m_outsideTradeRelic);
            m_tradeIcon->SetVisible(false);
            AddComponent(m_tradeIcon, true);
        }
    }
    if (!m_continueArrow) {
        m_continueArrow = RelicUpgradeShop::NewContinueArrow();
        AddComponent(m_continueArrow, true);
    }
    if (!m_moneyText) {
        m_moneyText = RelicUpgradeShop::NewMoneyText();
        AddComponent(m_moneyText, true);
        m_header.Build(*this, m_strings, m_currency == kCurrency_Skulls);
    }
    if (!m_cursor) {
        m_cursor = new ArrowWidget(kCursorBank, "cursorLarge", MenuPass());
        m_cursor->SetParent(&m_menu->m_selectionTransform, qzRenderComponent::kSync_Position);
        m_cursor->StoreOffset(qzVec3(0.0f, -0.6f, 0.0f));
        AddComponent(m_cursor, true);
        m_menu->m_listener = m_cursor;
    }
    // Both steps need what was built above: RefreshMoney does nothing without the money text, and
    // the selection made at the end of BuildItems fills the title, description and trade icon.
    RefreshMoney();
    BuildItems();
}

void ShopMenu::DestroyLayout() {
    // Has to come before the menu is deleted, or the window items would go with it and nothing
    // would be left to animate shut.
    RelicUpgradeShop::UnlinkWindows(m_windowItems);
    if (m_menu) m_menu->m_listener = nullptr;
    RelicUpgradeShop::DeleteChild(*this, m_menu);
    // These texts and the buttons belong to the menu deleted above, so the pointers are only
    // cleared, not deleted again.
    m_titleText = m_descText = m_messageText = m_tradeText = nullptr;
    for (ShopMenuItem*& slot : m_slots) slot = nullptr;
    RelicUpgradeShop::DeleteChild(*this, m_tradeIcon);
    RelicUpgradeShop::DeleteChild(*this, m_continueArrow);
    RelicUpgradeShop::DeleteChild(*this, m_moneyText);
    m_header.Destroy(*this);
    RelicUpgradeShop::DeleteChild(*this, m_cursor);
}

qzMenuAction* ShopMenu::AddButton(int32_t i, ShopMenuItem* button, int32_t column, int32_t row) {
    char name[32];
    snprintf(name, sizeof(name), "item_%i%i", column, row);
    button->SetName(name);
    // The key is the hash of the name, so the name has to be set first. It equals ButtonKey for
    // the same column and row.
    button->m_key = int32_t(button->m_nameHash);
    qzMenuAction* action = new qzMenuAction(m_menu, button->m_key);
    // Stores the slot index in the action; GetSelectedButton and OnAccept use it to get from a
    // menu key back to m_slots.
    action->m_spare = i;
    button->AddComponent(action, true);
    m_slots[i] = button;
    m_menu->AddItem(button);
    return action;
}

// Turns the kind's table row into buttons. The row's first exit among entries 1 to 3 sets the
// count, otherwise there are eight, and the last button is the exit in either case. Entries with a
// special code are resolved against the save record as it is now, so the goods on offer can differ
// between visits.
void ShopMenu::BuildItems() {
    if (!m_menu || m_kindIndex < 0) return;
    const ShopKindRow& row = kShopTable[m_kindIndex];
    const SaveSlotRecord& save = Record();
    const float b = RelicUpgradeShop::BorderY();
    const int32_t e1 = row.entries[1].item, e2 = row.entries[2].item, e3 = row.entries[3].item;
    int32_t count = 8;
    float x0 = -9.6f, step = 3.2f, y0 = 9.8f + b;
    // The small shops are centred on x -4.8: two buttons stand at -7.2 and -2.4, three at -8.8,
    // -4.8 and -0.8.
    if (IsShopExit(e1)) count = 2, x0 = -7.2f, step = 4.8f, y0 = 7.7f + b;
    else if (IsShopExit(e2)) count = 3, x0 = -8.8f, step = 4.0f, y0 = 7.7f + b;
    else if (IsShopExit(e3)) count = 4, x0 = -9.6f, step = 3.2f, y0 = 7.7f + b;
    const int32_t exitVariant = e3 == kShopEntry_ExitDumbril ? ShopMenuItem::kStatus_ExitDumbril
                                : e1 == kShopEntry_ExitDone  ? ShopMenuItem::kStatus_ExitDone
                                                             : ShopMenuItem::kStatus_Exit;
    const bool anyRelic = NameCode(kNameCodeAnyRelic);
    // Each pick starts after the last one taken, so two entries of the same code offer different
    // goods. If relic slots 2 and 5 qualify, the first entry takes 2 and sets the cursor to 3, and
    // the second finds 5.
    int32_t cursor = 0;  // one running cursor serves every pick of the shop
    for (int32_t i = 0; i < SHOP_ITEM_MAX; ++i) m_slots[i] = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t column = i % kButtonX, line = i / kButtonX;
        const qzVec3 at(x0 + step * float(column), y0 - 4.2f * float(line), 2.0f);
        ShopMenuItem* button = nullptr;
        const int32_t item = row.entries[i].item;
        if (i == count - 1) {
            button = ShopMenuItem::CreateExit(at, exitVariant);
        } else if (item == 0 || item == kShopEntry_SoldOut) {
            button = ShopMenuItem::CreateExit(at, ShopMenuItem::kStatus_SoldOut);
        } else if (item == kShopEntry_Outside) {
            // The outside good is set from elsewhere through m_outsideItem; 0 means there is none
            // and the place shows as sold out.
            if (m_outsideItem == 0) {
                button = ShopMenuItem::CreateExit(at, ShopMenuItem::kStatus_SoldOut);
            } else {
                button = new ShopMenuItem(at, m_outsideItem, m_outsidePrice);
                button->m_tradeRelic = m_outsideTradeRelic;
            }
        } else if (item == kShopEntry_Relic) {
            for (int32_t r = cursor; r < 13 && !button; ++r) {
                const RelicSlotRow& slot = kRelicSlots[r];
                // Skips relics already collected and those with price 0, which are not for sale.
                // The name code waives only the progress flags, not these two tests.
                if (Owns(save.uSubWeaponCollected, r) || slot.price == 0) continue;
                if (!Contains(save.uProgressFlags, slot.flags) && !anyRelic) continue;
                cursor = r + 1;
                button = new ShopMenuItem(at, slot.itemType, PickPrice(int32_t(slot.price)));
            }
        } else if (item == kShopEntry_ReaperRelic) {
            // The reaper's relics follow the 13 others in the same table and ownership word, so j
            // from 0 to 10 stands for slots 13 to 23.
            for (int32_t j = cursor; j < 11 && !button; ++j) {
                const RelicSlotRow& slot = kRelicSlots[13 + j];
                if (Owns(save.uSubWeaponCollected, 13 + j) || slot.price == 0) continue;
                // Having completed the game at least once lifts the progress condition here,
                // unlike for the relics above.
                if (!Contains(save.uProgressFlags, slot.flags) && !anyRelic && save.uGameCompleteCount == 0) continue;
                cursor = j + 1;
                button = new ShopMenuItem(at, slot.itemType, PickPrice(int32_t(slot.price)));
            }
        } else if (item == kShopEntry_WillDarkness) {
            for (int32_t j = cursor; j < 9 && !button; ++j) {
                const WillDarknessPair& pair = kWillDarknessPairs[j];
                // Each pair is sold once, and only after its stage has been cleared. GivePurchase
                // sets the bit tested here, which takes the pair off the next visit's list.
                if (Owns(save.uMealTicketCollected, pair.bit) || !tqEnv::IsStageCleared(pair.stage)) continue;
                cursor = j + 1;
                // Bits up to 5 sell item 138 and higher ones item 139. Either costs 4000, or 1000
                // when the pair belongs to stage 11.
                const int32_t good = pair.bit <= 5 ? kWillItem : kDarknessItem;
                button = new ShopMenuItem(at, good, pair.stage == kFirstStage ? kFirstStageUpgradePrice : kUpgradePrice);
                button->m_upgradeBit = pair.bit;
                button->m_stageRow = j + 1;
            }
        } else if (item == kShopEntry_AlchemistRelic) {
            // Takes the first place while uMealsToServe is 0. The cursor stays put, so the alchemy
            // goods are not skipped but start one button later.
            if (i == 0 && save.uMealsToServe == 0) {
                button = new ShopMenuItem(at, kBigBagItem, kBigBagPrice);
            }
            for (int32_t k = cursor; k < 8 && !button; ++k) {
                const AlchemistRelicRow& relic = kAlchemistRelics[k];
                if (PlagueBombManager::HasPart(relic.item, save)) continue;
                if (!Contains(save.uProgressFlags, relic.progressMask) && !anyRelic) continue;
                cursor = k + 1;
                // A player who owns the matching relic pays with it instead of money: the price
                // becomes 0 and m_tradeRelic makes the button a trade.
                const bool trade = Owns(save.uSubWeaponCollected, GetRelicSlot(relic.relic));
                button = new ShopMenuItem(at, relic.item, trade ? 0 : PickPrice(relic.price));
                if (trade) button->m_tradeRelic = relic.relic;
            }
        } else {
            button = new ShopMenuItem(at, item, row.entries[i].price);
        }
        // Reached when a search above ran out of candidates, so the place is still filled and the
        // grid keeps its shape.
        if (!button) button = ShopMenuItem::CreateExit(at, ShopMenuItem::kStatus_SoldOut);
        qzMenuAction* action = AddButton(i, button, column, line);
        // The links wrap around at every edge, so up from the top row leads to the bottom one.
        // They are keys rather than pointers, because the target may only be created later in this
        // loop.
        action->SetLink(kMenuInput_Up, ButtonKey(column, line == 0 ? kButtonY - 1 : line - 1));
        action->SetLink(kMenuInput_Down, ButtonKey(column, (line + 1) % kButtonY));
        action->SetLink(kMenuInput_Left, ButtonKey(column == 0 ? kButtonX - 1 : column - 1, line));
        action->SetLink(kMenuInput_Right, ButtonKey((column + 1) % kButtonX, line));
        if (i == count - 1) m_exitKey = button->m_key;
    }
    if (m_slots[0]) m_menu->Select(m_slots[0]->m_key, true, false);
}

void ShopMenu::RefreshPrices() {
    for (ShopMenuItem* slot : m_slots) {
        if (slot) slot->RefreshState();
    }
}

void ShopMenu::RefreshMoney() {
    Player* buyer = Buyer();
    // The skull count comes from the save record, but a buyer is required for either currency;
    // without one the old figure stays.
    if (!buyer || !m_moneyText) return;
    RelicUpgradeShop::WriteMoney(m_moneyText, m_currency == kCurrency_Skulls ? Record().uCoinCollectables : buyer->GetMoney());
}

// Null when there is no menu, no action for the key or an index outside m_slots, so callers need
// only one test.
ShopMenuItem* ShopMenu::GetSelectedButton() const {
    qzMenuAction* action = m_menu ? m_menu->FindAction(m_selectedKey) : nullptr;
    return action && action->m_spare >= 0 && action->m_spare < SHOP_ITEM_MAX ? m_slots[action->m_spare] : nullptr;
}

// ---- input ----

bool ShopMenu::IsSelectable() const { return GetState() == kState_Browse && !m_stateMachine.m_requestPending; }

void ShopMenu::OnAccept(int32_t key) {
    // A pending request means an earlier press was already taken, so a second one before the state
    // changes is dropped.
    if (GetState() != kState_Browse || m_stateMachine.m_requestPending || !InputGuardPassed()) return;
    qzMenuAction* action = m_menu ? m_menu->FindAction(key) : nullptr;
    ShopMenuItem* button = action && action->m_spare >= 0 && action->m_spare < SHOP_ITEM_MAX ? m_slots[action->m_spare] : nullptr;
    if (!button) return;
    if (button->IsExit()) {
        Request(kState_Closing);
    } else if (button->GetItem() == 0) {
        Play(kSound_Empty);
    } else if (!button->IsSoldOut()) {
        Play(kSound_Accept);
        Request(kState_Confirm);
    }
}

// Backing out takes two presses: the first moves the selection to the exit button, the second, now
// on the exit, closes the shop.
void ShopMenu::OnBack(int32_t key) {
    if (GetState() != kState_Browse || !InputGuardPassed()) return;
    if (key == m_exitKey) {
        Request(kState_Closing);
    } else if (m_exitKey != 0 && m_menu && m_menu->FindItem(m_exitKey)) {
        Play(kSound_Move);
        // The move sound was just played, so the selection change that follows must not play it
        // again.
        m_mute = true;
        m_menu->Select(m_exitKey, false, false);
    }
}

// Also called by hand when Browse is entered again, because Confirm hid the trade label and icon
// and a purchase may have changed the button's texts.
void ShopMenu::OnSelectionChanged(int32_t key) {
    m_selectedKey = key;
    if (!m_mute) Play(kSound_Move);
    // Muting covers a single selection change; the next one by the player is heard again.
    m_mute = false;
    ShopMenuItem* button = GetSelectedButton();
    if (!button) return;
    if (m_titleText && m_descText) {
        // Positions and widths are reset first so that the shifts below never add up from one good
        // to the next.
        m_titleText->m_position = m_titleHome;
        m_titleText->SetBox(1, m_titleWidth, 0.0f, 0.0f);
        m_descText->m_position = m_descHome;
        m_descText->SetBox(1, m_descWidth, 0.0f, 0.0f);
        button->SetTexts(m_titleText, m_descText);
        const int32_t lines = m_titleText->GetLineCount();
        // A title that wraps would run into the description: two lines lower it by 1.0, three or
        // more by 2.0.
        if (lines >= 3) m_descText->m_position.y -= 2.0f;
        else if (lines == 2) m_descText->m_position.y -= 1.0f;
        for (int32_t l = 0; l < lines && l < 3; ++l) {
            // One line wider than 16.0 moves the whole title left, once, however many of the first
            // three lines are too wide.
            if (m_titleText->GetLineWidth(l) > 16.0f) {
                m_titleText->m_position.x -= 0.8f;
                break;
            }
        }
        m_descText->m_renderObject.m_extraSpacing =
            button->GetItem() == 88 ? 0.4f : m_reaperArmour ? 0.25f : kLineSpacing;
        // Has to come last, since it adds to the positions and replaces the widths set above.
        NudgeTexts(button->GetItem());
    }
    // An outside trade relic overrides the button's own for every good in the shop; exits show no
    // trade.
    const int32_t tradeRelic = m_outsideTradeRelic != 0 ? m_outsideTradeRelic : button->m_tradeRelic;
    const bool trade = !button->IsExit() && tradeRelic != 0;
    if (m_tradeText) {
        m_tradeText->SetVisible(trade);
        if (trade) m_tradeText->SetText(m_strings.Get("shop_trade_label"));
    }
    if (m_tradeIcon) {
        if (trade) {
            m_tradeIcon->SetItem(tradeRelic, false);
            if (m_tradeText) {
                const float gap = qzPlatform::Get().GetLanguage() == kLanguage_Italian ? 0.8f : 0.4f;
                // Relies on the label having been set above, because its width places the icon. A
                // label 5.0 wide puts it 5.4 to the right of the label's position, or 5.8 in
                // Italian.
                m_tradeIcon->SetPosition(m_tradeText->m_position + qzVec3(m_tradeText->GetTextWidth() + gap, 0.0f, 0.0f));
            }
        }
        m_tradeIcon->SetVisible(trade);
    }
}

// Longer translations of a few goods would overrun the window.
void ShopMenu::NudgeTexts(int32_t item) {
    // Uses both texts without testing them; OnSelectionChanged calls this only when it has both.
    const uint32_t language = uint32_t(qzPlatform::Get().GetLanguage());
    const bool italian = language == kLanguage_Italian, german = language == kLanguage_German;
    qzVec3& title = m_titleText->m_position;
    qzVec3& desc = m_descText->m_position;
    if (item == 82 && german) {
        title.x -= 0.7f;
        m_titleText->SetBox(1, m_titleWidth + 8.0f, 0.0f, 0.0f);
    }
    if (m_reaperArmour) {
        title += qzVec3(-0.6f, 0.2f, 0.0f);
        desc.y += 0.5f;
        desc.x -= german ? 1.0f : 0.6f;
        m_descText->SetBox(1, german ? 16.8f : 16.0f, 0.0f, 0.0f);
        if (italian && item == 162) desc += qzVec3(-0.6f, -0.4f, 0.0f);
        // Replaces the 16.0 just set for the reaper's armour, so these two tests must stay below
        // it.
        if (italian && item == 160) m_descText->SetBox(1, 16.8f, 0.0f, 0.0f);
        if (italian && item == 161) m_descText->SetBox(1, 16.48f, 0.0f, 0.0f);
    }
    if ((item == 138 || item == 139) && (italian || language == kLanguage_BrazilianPortuguese)) {
        title.x -= 0.9f;
        m_titleText->SetBox(1, m_titleWidth + 0.6f, 0.0f, 0.0f);
        desc.x -= 0.9f;
        m_descText->SetBox(1, m_descWidth + 0.6f, 0.0f, 0.0f);
    }
}

// ---- messages and purchase ----

void ShopMenu::SetTextMessage(const char* key) {
    if (m_messageText) m_messageText->SetText(m_strings.Get(key));
}

void ShopMenu::ShowMessage(int32_t code) {
    // A code out of range leaves the message text as it was but still enters the message state.
    if (code >= 0 && code < kMessageCount) {
        SetTextMessage(code == kMessage_NoFunds && m_noFundsKey ? m_noFundsKey : kMessageKeys[code]);
    }
    Request(kState_Message);
}

// Despite the name, true means the purchase may go ahead. On false the matching message has been
// set and its state requested, so the caller just returns. Only the first failing test is
// reported, and nothing in the save record is changed here.
bool ShopMenu::GetPurchaseError(ShopMenuItem* button) {
    const SaveSlotRecord& save = Record();
    const int32_t item = button->GetItem();
    const int32_t price = button->GetPrice();
    const int32_t trade = button->m_tradeRelic;
    if (trade != 0 && !Owns(save.uSubWeaponCollected, GetRelicSlot(trade))) {
        ShowMessage(kMessage_NoRelic);
        return false;
    }
    Player* buyer = Buyer();
    // Without a buyer the gold counts as 0, which refuses any good that has a price.
    const uint32_t money = m_currency == kCurrency_Skulls ? save.uCoinCollectables : buyer ? buyer->GetMoney() : 0u;
    // The sign test comes first, so a price below 0 is never converted into a huge unsigned
    // number. A trade at price 0 passes even with an empty purse.
    if (price > 0 && uint32_t(price) > money) {
        ShowMessage(kMessage_NoFunds);
        return false;
    }
    if (item == 59 || item == 60 || item == 167 || item == 168) {
        // Holding 5 potions is full at the smaller limit, but leaves room for 5 more with player
        // type 3 or a non-zero uMealsToServe.
        const uint32_t capacity = save.uPlayerType == 3 || save.uMealsToServe != 0 ? 10u : 5u;
        if (save.uPlayerPotion >= capacity) {
            ShowMessage(kMessage_InventoryFull);
            return false;
        }
    }
    if (IsIchorItem(item)) {
        // One chalice that is both owned and empty is enough; the relic bits 11 and 12 go with
        // contents 0 and 1.
        const bool emptyChalice = (Owns(save.uSubWeaponCollected, 11) && save.rChaliceContents[0] == 0) ||
                                  (Owns(save.uSubWeaponCollected, 12) && save.rChaliceContents[1] == 0);
        if (!emptyChalice) {
            ShowMessage(kMessage_InventoryFull);
            return false;
        }
    }
    const uint32_t type = save.uPlayerType, armour = save.uPlayerArmor;
    // Each player type has its own run of armour items, numbered from 1 in uPlayerArmor. For type
    // 0, item 12 is armour 3; for type 2, item 158 is armour 1. Armour 0 matches no item.
    const bool worn = (type == 0 && item >= 10 && item <= 15 && armour == uint32_t(item - 9)) ||
                      (type == 1 && item >= 23 && item <= 28 && armour == uint32_t(item - 22)) ||
                      (type == 2 && item >= 158 && item <= 164 && armour == uint32_t(item - 157));
    if (worn) {
        ShowMessage(kMessage_Equipped);
        return false;
    }
    return true;
}

void ShopMenu::Purchase(ShopMenuItem* button) {
    if (!button || button->IsSoldOut() || button->GetItem() == 0) {
        SetTextMessage(m_noFundsKey ? m_noFundsKey : kMessageKeys[kMessage_NoFunds]);
        Request(kState_Message);
        return;
    }
    if (button->IsExit()) {
        Request(kState_Closing);
        return;
    }
    // All refusals happen here, before the first write, so a refused purchase costs nothing and is
    // not counted.
    if (!GetPurchaseError(button)) return;
    SaveSlotRecord& save = Record();
    const int32_t item = button->GetItem();
    const int32_t price = button->GetPrice();
    ++m_purchaseCount;
    Play(kSound_Purchase);
    m_lastPrice = price;
    if (m_currency == kCurrency_Skulls) {
        // Takes no more than there is, so the unsigned count cannot wrap: a price of 5 with 3
        // skulls leaves 0.
        save.uCoinCollectables -= uint32_t(price) < save.uCoinCollectables ? uint32_t(price) : save.uCoinCollectables;
    } else {
        save.uMoneySpent += uint32_t(price);
        // EndVisit reads this total for its spending achievements; payment in skulls does not add
        // to it.
        save.rStats[3] += uint32_t(price);
        if (Player* buyer = Buyer()) buyer->RemoveMoney(uint32_t(price), false);
    }
    if (button->m_tradeRelic != 0) {
        const int32_t slot = GetRelicSlot(button->m_tradeRelic);
        // Slot 0 is left out, and so is a failed lookup below it, which would make the shift
        // undefined.
        if (slot > 0 && slot < 32) save.uSubWeaponTurnedIn |= 1u << slot;
        m_relicTraded = true;
    }
    OnPurchased(button);
    // Comes after both the payment and OnPurchased, so the figure shows the balance once both are
    // done.
    RefreshMoney();
    int32_t code = kMessage_Purchase;
    if (m_currency == kCurrency_Recipe) {
        const int32_t draw = qzRandomRangeInt(0, 2);
        // The recipe messages must keep consecutive codes, because a random offset is added to the
        // first.
        code = kMessage_Recipe1 + draw;
    } else if (IsArmour(item)) {
        code = kMessage_PurchaseArmor;
    } else if (IsIchorItem(item)) {
        code = kMessage_PurchaseDumbril;
    }
    ShowMessage(code);
    // GivePurchase takes the good and its bit from these members, so they must be set before it is
    // called.
    m_purchasedItem = item;
    m_purchasedBit = button->m_upgradeBit;
    if (m_giveOnPurchase) GivePurchase();
    // ShowMessage has just asked for the message state; this later request sends goods that end
    // the visit straight to Closing.
    if (m_closeAfterPurchase || ClosesShop(item)) m_stateMachine.RequestState(kState_Closing);
}

void ShopMenu::GivePurchase() {
    Player* buyer = Buyer();
    if (m_purchasedItem == 0 || !buyer) return;
    tqEnv* env = buyer->GetGameEnv();
    if (!env) return;
    qzVec3 offset;
    buyer->GetKnockbackVector(offset, false);
    const int32_t item = m_purchasedItem;
    ItemPickup* pickup = new ItemPickup(env, nullptr, buyer->GetPosition() + offset, item);
    pickup->m_price = m_lastPrice;
    qzEntity::AddChild(env->GetRootEntity(), pickup);
    if (item == kWillItem || item == kDarknessItem) {
        const bool left = buyer->IsFacingLeft();
        // Puts the pickup 0.8 behind the buyer and a little lower, then turns it the way the buyer
        // faces.
        pickup->SetPosition(pickup->GetPosition() + qzVec3(left ? 0.8f : -0.8f, -0.4f, 0.0f));
        if (left) pickup->FaceLeft();
        else pickup->FaceRight();
        if (m_purchasedBit >= 0 && m_purchasedBit < 32) Record().uMealTicketCollected |= 1u << m_purchasedBit;
        pickup->m_presentMode = ItemPickup::kPresentHanded;
        pickup->m_targetPlayer = buyer;
    } else if (pickup->OnCollected(buyer)) {
        pickup->Collect(false);
    }
    buyer->StartShowPurchase(item);
    Play(kSound_Hand);
}

void ShopMenu::EndVisit() {
    qzNotificationQueue* queue = qzNotificationQueue::GetIfExists();
    const SaveSlotRecord& save = Record();
    // Free trades count as purchases too, so the spending total must also be above 0.
    if (queue && m_purchaseCount > 0 && save.rStats[3] > 0) queue->UnlockAchievement(kAchievementFirstPurchase, 0.0f);
    if (queue && save.rStats[3] >= kBigSpending) queue->UnlockAchievement(kAchievementBigSpender, 0.0f);
    // 0x1FE is bits 1 to 8, so all eight of those relics must have been turned in, and at least
    // one trade made during this visit.
    if (queue && m_relicTraded && (save.uSubWeaponTurnedIn & 0x1FEu) == 0x1FEu) {
        queue->UnlockAchievement(kAchievementTrades, 0.0f);
    }
    // The menu object can be opened again, so the counts must start from zero for the next visit.
    m_purchaseCount = 0;
    m_relicTraded = false;
}

// ---- states ----

void ShopMenu::OnStateEnter() {
    const int32_t from = m_stateMachine.GetPreviousState();
    switch (GetState()) {
    case kState_Opening:
        Play(kSound_Open);
        LoadLayout();
        if (tqWorld* world = tqWorld::TryGet()) world->m_bModalMenuOpen = true;
        break;
    case kState_Browse:
        // Entering Browse selects or reselects a button without any move by the player, so that
        // change stays silent.
        m_mute = true;
        // The layout is built once per visit, when the windows have opened. Coming back from
        // Confirm or Message only refreshes the buttons, since a purchase may have changed what
        // can be bought.
        if (from == kState_Opening) {
            BuildLayout();
            if (m_windowFrames[3]) m_windowFrames[3]->SetVisible(true);
        } else {
            RefreshPrices();
            OnSelectionChanged(m_selectedKey);
        }
        if (m_cursor) m_cursor->SetVisible(true);
        if (m_titleText) m_titleText->SetVisible(true);
        if (m_descText) m_descText->SetVisible(true);
        break;
    case kState_Confirm: {
        if (m_cursor) m_cursor->SetVisible(false);
        if (m_titleText) m_titleText->SetVisible(false);
        if (m_descText) m_descText->SetVisible(false);
        if (m_tradeIcon) m_tradeIcon->SetVisible(false);
        if (m_tradeText) m_tradeText->SetVisible(false);
        const float x = m_currency == kCurrency_Recipe ? 12.8f : 10.8f;
        m_confirm = new ConfirmMenu(x, 7.8f, 0.0f);
        AddComponent(m_confirm, true);
        break;
    }
    case kState_Message:
        if (m_messageText) m_messageText->SetVisible(true);
        if (m_continueArrow) m_continueArrow->SetVisible(true);
        if (m_tradeIcon) m_tradeIcon->SetVisible(false);
        if (m_tradeText) m_tradeText->SetVisible(false);
        break;
    case kState_Closing:
        Play(kSound_Close);
        // Leaves the window frames alive; CloseWindows animates them and OnStateExit deletes them
        // once they are shut.
        DestroyLayout();
        RelicUpgradeShop::CloseWindows(m_windowFrames);
        break;
    default: break;
    }
}

void ShopMenu::OnStateUpdate() {
    switch (GetState()) {
    case kState_Opening:
        if (RelicUpgradeShop::WindowsSettled(m_windowFrames)) {
            Play(kSound_Opened);
            Request(kState_Browse);
        }
        break;
    case kState_Confirm: {
        // A missing dialogue counts as No. Any result other than No or Yes means there is no
        // answer yet, and the state stays.
        const int32_t answer = m_confirm ? m_confirm->GetResult() : ConfirmMenu::kResult_No;
        if (answer == ConfirmMenu::kResult_No) Request(kState_Browse);
        else if (answer == ConfirmMenu::kResult_Yes) Purchase(GetSelectedButton());
        break;
    }
    case kState_Message: {
        const float time = m_stateMachine.GetStateTime();
        // Counts in sixtieths of a second: shown for 40 and hidden for 40. At 0.5 s the count is
        // 30 and the arrow shows, at 1.0 s it is 60 and it is hidden.
        if (m_continueArrow) m_continueArrow->SetVisible(int32_t(time * 60.0f) % kArrowBlinkPeriod < kArrowBlinkOn);
        if (RelicUpgradeShop::MessageDismissed(time)) Request(kState_Browse);
        break;
    }
    case kState_Closing:
        if (RelicUpgradeShop::FinishClosing(this, m_windowFrames[0])) {
            Request(kState_Idle);
            EndVisit();
        }
        break;
    default: break;
    }
}

// The machine already holds the new state here: the state left is the previous one.
void ShopMenu::OnStateExit() {
    switch (m_stateMachine.GetPreviousState()) {
    // Deleted only on leaving the state, so the dialogue is still there while OnStateUpdate reads
    // its answer and runs Purchase.
    case kState_Confirm: RelicUpgradeShop::DeleteChild(*this, m_confirm); break;
    case kState_Message:
        if (m_messageText) m_messageText->SetVisible(false);
        if (m_continueArrow) m_continueArrow->SetVisible(false);
        break;
    case kState_Closing:
        RelicUpgradeShop::ClearWindows(m_windowItems, m_windowFrames);
        if (tqWorld* world = tqWorld::TryGet()) world->m_bModalMenuOpen = false;
        break;
    default: break;
    }
}
