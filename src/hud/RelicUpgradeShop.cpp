/*
 * Runs the modal store that sells a first upgrade for relics the save already owns, and supplies
 * the static helpers for windows, header, money and the modal slot. Open claims the world's modal
 * slot and starts a state machine that goes from opening through browsing, confirming and perhaps
 * a message to closing. Browsing builds one hidden-in-place menu item for each qualifying relic,
 * and every selection change rewrites the shared texts, price and picture from the item type
 * stored in its action. Purchase writes the upgrade to the save record and hands the relic over
 * through a pickup. The windows outlive the menu that loaded them, so layout teardown must unlink
 * them first and delete them only after their closing animation.
 */
#include "hud/RelicUpgradeShop.h"

#include <cmath>
#include <cstdio>

#include "frontend/ScreenSprite.h"
#include "hud/ArrowWidget.h"
#include "hud/ConfirmMenu.h"
#include "hud/HUD.h"
#include "hud/ItemDefines.h"
#include "hud/RelicHUD.h"
#include "hud/ShopMenu.h"
#include "hud/ShopMenuItem.h"
#include "hud/TiledRectAnim.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/HeroInfoTable.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSoundManager.h"
#include "qzTextComponent.h"

namespace {
// The order matters: the last window is not animated like the others but simply shown and hidden,
// and the first one's animation decides when opening and closing are done.
constexpr const char* kWindowNames[RelicUpgradeShop::kWindows] = {"window1", "window2", "window3", "window4"};
constexpr const char* kReturnActions[] = {"buttonA", "buttonB", "buttonC", "start", "selectMenu", "cancelMenu"};
constexpr float kMessageGuard = 0.2f;
// Both values only fill the price button until the first selection calls SetItem with the real
// relic and price.
constexpr int32_t kPriceItem = 146, kPricePlaceholder = 9999;
constexpr int32_t kMessageText = 4;

qzRenderPass* Pass() { return qzRenderPass::Get(qzMenuManager::kDefaultPass); }
SaveSlotRecord& ShopRecord() { return SaveManager::Get()->GetActiveRecord(); }

qzAnimComponent* NewSprite(const char* bank, const char* sequence, const qzVec3& at) {
    return NewScreenSprite(Pass(), bank, sequence, at);
}
}  // namespace

// ---- the store menus' shared pieces ----

float RelicUpgradeShop::BorderY() {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return device ? device->GetBorderOffset().y : 0.0f;
}

// The buyer is player 0, and the result is null when there is no world or environment, so callers
// test it.
Player* RelicUpgradeShop::Buyer() {
    tqWorld* world = tqWorld::TryGet();
    return world && world->m_pEnv ? world->m_pEnv->m_pPlayer[0] : nullptr;
}

// Returns a menu even when the layout is absent from the data. Such a menu has nothing built,
// which is why BuildLayout checks GetLayout and tests each looked-up item for null.
qzMenuManager* RelicUpgradeShop::LoadStoreLayout(qzMenuImplementor* owner, const char* layout) {
    qzMenuManager* menu = new qzMenuManager(owner);
    menu->m_applyBorderOffset = true;
    menu->m_variant = int32_t(ShopRecord().uPlayerType) + 1;
    menu->m_inputMode = 1;
    if (qzFileReader::IsInData(layout)) {
        menu->Load(layout);
        menu->Build("base");
    }
    return menu;
}

// Fills both arrays by name, leaving null where a window or its frame is missing. The frames are
// components of the items, so they are borrowed pointers that live no longer than the items.
void RelicUpgradeShop::OpenWindows(qzMenuManager* menu, qzMenuItem* (&items)[kWindows], TiledRectAnim* (&frames)[kWindows]) {
    for (int32_t i = 0; i < kWindows; ++i) {
        items[i] = menu->FindItemByName(kWindowNames[i]);
        frames[i] = items[i] ? items[i]->FindComponent<TiledRectAnim>() : nullptr;
        if (!frames[i]) continue;
        // The last window stays hidden while the others animate; the browse state reveals it
        // together with the content.
        if (i == kWindows - 1) frames[i]->SetVisible(false);
        else frames[i]->Open();
    }
}

void RelicUpgradeShop::CloseWindows(TiledRectAnim* const (&frames)[kWindows]) {
    for (int32_t i = 0; i < kWindows - 1; ++i) {
        if (frames[i]) frames[i]->Close();
    }
    if (frames[kWindows - 1]) frames[kWindows - 1]->SetVisible(false);
}

// Only the first window is watched. A missing one counts as settled, so a layout without windows
// cannot hold the shop in its opening state.
bool RelicUpgradeShop::WindowsSettled(TiledRectAnim* const (&frames)[kWindows]) {
    return !frames[0] || !frames[0]->IsAnimating();
}

// Takes the window items out of the menu's list so that deleting the menu leaves them alive. From
// then on the caller must update them and finally delete them through ClearWindows.
void RelicUpgradeShop::UnlinkWindows(qzMenuItem* const (&items)[kWindows]) {
    for (qzMenuItem* item : items) {
        if (item) item->m_node.Unlink();
    }
}

qzAnimComponent* RelicUpgradeShop::NewContinueArrow() {
    qzAnimComponent* arrow = NewSprite(ShopMenu::kArrowBank, "arrow_right", qzVec3(18.4f, 2.0f, -12.0f));
    arrow->m_rotation = -float(M_PI) * 0.5f;
    arrow->SetVisible(false);
    return arrow;
}

qzTextComponent* RelicUpgradeShop::NewMoneyText() {
    // The text starts as a single space and gets its digits from WriteMoney.
    qzTextComponent* text = new qzTextComponent();
    qzTextBox box;
    box.type = 1;
    box.width = 12.0f;
    if (qzFileReader::IsInData(ShopMenu::kFont)) {
        text->Setup(Pass(), ShopMenu::kFont, " ", 0xFFFFFFFFu, 0x51, qzVec3(1.0f, 1.0f, 1.0f), 0, 1, false, false, box);
    }
    text->m_position = qzVec3(-17.8f, 8.8f + BorderY(), 2.0f);
    text->SetVisible(true);
    return text;
}

// Creates the portrait, money icon and name and adds them to the owner, so Destroy must be called
// with that same owner. The skulls flag swaps the hero's own money icon for the skull one.
void RelicUpgradeShop::SpeakerHeader::Build(qzObject& owner, const qzLocalizedStringTable& strings, bool skulls) {
    const float b = BorderY();
    const SaveSlotRecord& save = ShopRecord();
    const char* bank = DialogueManager::Get().GetSpeakerName(-1);
    portrait = NewSprite(bank ? BodySwap::RemapAnimBankPath(0, bank) : nullptr, "Default", qzVec3(-16.0f, 5.5f + b, 2.0f));
    // The reaper in her armour 7 keeps the portrait's own colours.
    PaletteManager* palettes = PaletteManager::GetIfExists();
    // Recolouring needs a speaker bank, a palette manager and a sprite whose bank did load;
    // failing any of these, the portrait stays as first created. The sequence is started again
    // after the bank is set with its palette.
    if (bank && palettes && portrait->GetBank() && !(save.uPlayerType == 2 && save.uPlayerArmor == 7)) {
        const int32_t palette = PlayerUtil::GetPlayerPaletteId(true, 0, save.uPlayerType, save.uPlayerArmor);
        portrait->SetAnb(BodySwap::RemapAnimBankPath(0, bank), palettes->GetPalette(palette, true));
        portrait->Play("Default", -1, 1.0f, true);
    }
    owner.AddComponent(portrait, true);

    const CharacterInfo& hero = HeroInfoTable::Get(int32_t(save.uPlayerType));
    moneyIcon = NewSprite(skulls ? "HUD/HUD.anb" : hero.m_hudAnim, skulls ? "vorozerSkull" : hero.m_moneySequence,
                          qzVec3(-18.2f, 8.0f + b, 2.0f));
    owner.AddComponent(moneyIcon, true);

    // This one pairing of hero and language takes its name from the string table, with another
    // alignment and position, and gets a backing box. Everyone else uses the dialogue speaker's
    // display name, or a space if that is null or empty.
    const bool reaperRussian = save.uPlayerType == 2 && qzPlatform::Get().GetLanguage() == kLanguage_Russian;
    const char* speaker = DialogueManager::Get().GetSpeakerDisplayName(-1);
    name = new qzTextComponent();
    qzTextBox box;
    box.type = 1;
    box.width = reaperRussian ? 7.9f : 8.0f;
    if (qzFileReader::IsInData(ShopMenu::kFont)) {
        name->Setup(Pass(), ShopMenu::kFont, reaperRussian ? strings.GetOrBlank(kReaperNameKey) : speaker && *speaker ? speaker : " ",
                    0xFFFFFFFFu, reaperRussian ? 0x51 : 0x54, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, box);
    }
    name->m_renderObject.m_extraSpacing = 0.2f;
    name->m_position = qzVec3(reaperRussian ? -19.6f : -16.0f, 11.0f + b, 2.0f);
    name->SetVisible(true);
    owner.AddComponent(name, true);
    if (reaperRussian) {
        nameBox = new qzShapeDraw(Pass(), 2, 0);
        owner.AddComponent(nameBox, true);
    }
}

// Does nothing unless Build made the backing box. The box is placed relative to the name: with the
// name at x -19.6 its centre is -16.0, and the half width 3.9 makes it span -19.9 to -12.1.
void RelicUpgradeShop::SpeakerHeader::Draw() {
    if (!nameBox || !name) return;
    qzBox box;
    box.m_centre = name->m_position + qzVec3(3.6f, -0.6f, 0.0f);
    box.m_halfExtents = qzVec3(3.9f, 0.7f, 0.0f);
    nameBox->DrawBox(box, kReaperNameBoxColour, true);
}

void RelicUpgradeShop::SpeakerHeader::Destroy(qzObject& owner) {
    DeleteChild(owner, portrait);
    DeleteChild(owner, name);
    DeleteChild(owner, moneyIcon);
    DeleteChild(owner, nameBox);
}

// Amounts above the display cap are shown as the cap; the real balance is untouched. Sixteen
// characters hold any 32-bit number, which needs ten digits at most.
void RelicUpgradeShop::WriteMoney(qzTextComponent* text, uint32_t money) {
    if (!text) return;
    char digits[16];
    snprintf(digits, sizeof(digits), "%u", money < ShopMenu::kMaxShownMoney ? money : ShopMenu::kMaxShownMoney);
    text->SetText(digits);
}

bool RelicUpgradeShop::MessageDismissed(float timeInState) {
    // The actions below are read as current values, not as new presses, so without this wait the
    // button that confirmed the purchase could dismiss the message at once.
    if (timeInState <= kMessageGuard) return false;
    qzInput* input = qzInput::GetIfExists();
    Player* buyer = Buyer();
    // With no buyer, player index 0 is used. With no controller the message is never dismissed
    // from here.
    const qzController* controller = input ? input->GetPlayerController(uint32_t(buyer ? buyer->m_playerIndex : 0)) : nullptr;
    if (!controller) return false;
    for (const char* action : kReturnActions) {
        if (controller->GetActionValueByName(action) != 0.0f) return true;
    }
    return false;
}

// Acts only if this menu still holds the world's modal slot, so a late call cannot release a slot
// that another object has taken. The forget form clears the pointer at once, for a menu being
// destroyed; the other form asks the world for a normal transition.
void RelicUpgradeShop::ReleaseModalSlot(const qzComponent* menu, bool forget) {
    tqWorld* world = tqWorld::TryGet();
    if (!world || world->m_pPauseObject != menu) return;
    if (forget) {
        world->m_pPauseObject = nullptr;
        world->m_pauseKind = tqWorld::kPause_None;
    } else {
        world->RequestTransition(tqWorld::kPause_None, nullptr);
    }
}

void RelicUpgradeShop::RequestState(qzStateMachine& machine, int32_t state) {
    if (machine.GetState() != state) machine.RequestState(state);
}

void RelicUpgradeShop::PlaySound(qzSoundEmitter& emitter, int32_t sound) {
    // Sounds are dropped while the sound manager has no scene loaded.
    if (qzSoundManager::Get().GetSceneCount() > 0) emitter.Play(0, sound);
}

void RelicUpgradeShop::UpdateWindowItems(qzMenuItem* const* items, int32_t count, float dt) {
    for (int32_t i = 0; i < count; ++i) {
        if (items[i]) items[i]->Update(dt);
    }
}

// Meant to be polled: it returns false while the first window still animates, then gives back the
// modal slot and returns true, on which the caller leaves its closing state. A null window
// finishes at once.
bool RelicUpgradeShop::FinishClosing(const qzComponent* menu, const TiledRectAnim* firstWindow) {
    if (firstWindow && firstWindow->IsAnimating()) return false;
    ReleaseModalSlot(menu, false);
    return true;
}

// Deletes the items only, since each frame belongs to its item. The items must already be unlinked
// from the menu, or gone from it, before this runs.
void RelicUpgradeShop::ClearWindows(qzMenuItem* (&items)[kWindows], TiledRectAnim* (&frames)[kWindows]) {
    for (int32_t i = 0; i < kWindows; ++i) {
        delete items[i];
        items[i] = nullptr;
        frames[i] = nullptr;
    }
}

// A relic is on sale when its slot is in the shop's range, its collected bit is set and its
// upgrade level is still 0. Slot 5, for instance, tests bit 0x20. An upgraded relic therefore no
// longer appears at the next opening.
bool RelicUpgradeShop::Qualifies(int32_t slot) {
    const SaveSlotRecord& save = ShopRecord();
    return slot >= kFirstSlot && slot <= kLastSlot && ((save.uSubWeaponCollected >> slot) & 1u) != 0 &&
           GetRelicUpgradeLevel(save, slot) == 0;
}

RelicUpgradeShop::RelicUpgradeShop() {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_emitter, false);
    m_strings.Bind(ShopMenu::kStrings);
    // The update with zero time makes the idle request take effect now; otherwise Open would find
    // a request pending and refuse.
    m_stateMachine.RequestState(kState_Idle);
    m_stateMachine.Update(0.0f);
}

RelicUpgradeShop::~RelicUpgradeShop() {
    // The world must drop its pointer to this object before anything else is torn down.
    ReleaseModalSlot(this, true);
    DeleteChild(*this, m_confirm);
    // This unlinks the windows before deleting the menu, so the ClearWindows call that follows
    // deletes them exactly once. After a normal close both calls find only null pointers.
    DestroyLayout();
    ClearWindows(m_windowItems, m_windowFrames);
    m_emitter.StopAll();
    RemoveComponent(&m_stateMachine);
    DestroyComponents();
}

void RelicUpgradeShop::Open() {
    // A second call is ignored, even in the same frame, because the first leaves a request pending
    // before the state itself changes.
    if (GetState() != kState_Idle || m_stateMachine.m_requestPending) return;
    if (tqWorld* world = tqWorld::TryGet()) world->RequestTransition(ShopMenu::kModalKind, this);
    Request(kState_Opening);
}

void RelicUpgradeShop::Update(float dt) {
    m_header.Draw();
    UpdateComponents(dt);
    // Once DestroyLayout has deleted the menu, nobody else updates the unlinked windows, and their
    // closing animation would never end. The menu test keeps them from being updated here while it
    // exists.
    if (GetState() == kState_Closing && !m_menu) UpdateWindowItems(m_windowItems, kWindows, dt);
}

void RelicUpgradeShop::RefreshMoney() {
    Player* buyer = Buyer();
    if (!m_moneyText || !buyer) return;
    WriteMoney(m_moneyText, buyer->GetMoney());
}

// ---- layout ----

void RelicUpgradeShop::LoadLayout() {
    if (!m_menu) {
        m_menu = LoadStoreLayout(this, kLayout);
        AddComponent(m_menu, true);
    }
    OpenWindows(m_menu, m_windowItems, m_windowFrames);
}

void RelicUpgradeShop::BuildLayout() {
    if (!m_menu) return;
    const float b = BorderY();
    // The windows came from the "base" part at opening; the content part is added only now that
    // they have settled.
    if (m_menu->GetLayout()) m_menu->Build("selection");
    m_band = new TiledRectAnim(0, false);
    m_band->m_pass = Pass();
    m_band->Build(21, 2);
    m_band->m_position = qzVec3(-16.8f, 2.3f + b, 1.0f);
    m_band->HideRows();
    m_band->SetVisible(true);
    AddComponent(m_band, true);
    const int32_t language = qzPlatform::Get().GetLanguage();
    // Spanish and Brazilian Portuguese texts get a wider box that starts further left: Spanish
    // moves by -0.6 and widens from 19.04 to 20.0.
    const float shift = language == kLanguage_Spanish ? -0.6f : language == kLanguage_BrazilianPortuguese ? -0.2f : 0.0f;
    const float width = language == kLanguage_Spanish ? 20.0f : language == kLanguage_BrazilianPortuguese ? 19.2f : 19.04f;
    for (int32_t i = 0; i < kTexts; ++i) {
        qzMenuItem* item = m_menu->FindItemByName(kTextNames[i]);
        qzTextComponent* text = item ? item->FindComponent<qzTextComponent>() : nullptr;
        m_texts[i] = text;
        if (!text) continue;
        // The shift is added to the loaded position, so this must run once per loaded menu. It
        // does, since only the step from opening to browsing calls it and closing deletes the
        // menu.
        text->m_position.x += shift;
        text->SetBox(1, i == kMessageText ? 14.0f : width, 0.0f, 0.0f);
        text->m_renderObject.m_extraSpacing = 0.2f;
        text->m_renderObject.m_alignment = 0x51;
        if (i == 2) text->SetText(" ");
        if (i == kMessageText) text->SetVisible(false);
    }
    m_continueArrow = NewContinueArrow();
    AddComponent(m_continueArrow, true);
    m_moneyText = NewMoneyText();
    AddComponent(m_moneyText, true);
    m_header.Build(*this, m_strings, false);
    m_cursor = new ArrowWidget(ShopMenu::kCursorBank, "cursorLarge", Pass());
    // The cursor follows the menu's selection transform, and as listener it hears from the menu,
    // so DestroyLayout clears the listener before the menu is deleted.
    m_cursor->SetParent(&m_menu->m_selectionTransform, qzRenderComponent::kSync_Position);
    m_cursor->StoreOffset(qzVec3(0.0f, -0.4f, 0.0f));
    AddComponent(m_cursor, true);
    m_menu->m_listener = m_cursor;
    m_arrows[0] = NewSprite(ShopMenu::kArrowBank, "arrow_left", qzVec3(-11.2f, 6.6f + b, 2.0f));
    m_arrows[1] = NewSprite(ShopMenu::kArrowBank, "arrow_right", qzVec3(-2.0f, 6.6f + b, 2.0f));
    AddComponent(m_arrows[0], true);
    AddComponent(m_arrows[1], true);

    int32_t slots[kLastSlot - kFirstSlot + 1] = {};
    m_relicCount = 0;
    // Packs the qualifying slots to the front in ascending order: if only slots 3 and 6 qualify,
    // the list begins 3, 6 and the count is 2.
    for (int32_t slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        if (Qualifies(slot)) slots[m_relicCount++] = slot;
    }
    for (int32_t k = 0; k < m_relicCount; ++k) {
        qzMenuItem* item = new qzMenuItem();
        char name[32];
        // The key is the hash of this name, column first and row 0, so the third relic is
        // "item_20". The links below use ButtonKey with the same pair and have to arrive at the
        // same key.
        snprintf(name, sizeof(name), "item_%i%i", k, 0);
        item->SetName(name);
        item->m_key = int32_t(item->m_nameHash);
        item->AddComponent(new qzTransformComponent(), true);
        // All relic items share one position, because only the selected relic is displayed and
        // left or right merely changes which one that is.
        item->GetTransform()->m_position = qzVec3(-6.4f, 9.2f + b, 2.0f);
        qzMenuAction* action = new qzMenuAction(m_menu, item->m_key);
        // The action carries the item type; SelectedRelic reads it back from here.
        action->m_spare = kRelicSlots[slots[k]].itemType;
        // Neighbours wrap around: with three relics, left from 0 goes to 2 and right from 2 goes
        // to (2 + 1) % 3 = 0. A single relic gets no links, so it never links to itself.
        if (m_relicCount > 1) {
            action->SetLink(kMenuInput_Left, ShopMenu::ButtonKey(k == 0 ? m_relicCount - 1 : k - 1, 0));
            action->SetLink(kMenuInput_Right, ShopMenu::ButtonKey((k + 1) % m_relicCount, 0));
        }
        item->AddComponent(action, true);
        m_relicItems[k] = item;
        m_menu->AddItem(item);
    }
    m_priceButton = new ShopMenuItem(qzVec3(-6.4f, 9.2f + b, 2.0f), kPriceItem, kPricePlaceholder);
    // The menu takes the relic items and the price button, so the shop's pointers to them are only
    // borrowed and DestroyLayout just clears them.
    m_menu->AddItem(m_priceButton);
    m_picture = NewSprite("", "", qzVec3(-6.4f, 9.2f + b - 4.2f, 2.0f));
    m_picture->SetVisible(false);
    AddComponent(m_picture, true);
    m_border = NewSprite("HUD/vorozerRelicIcons.anb", "relicBorderFancy", qzVec3(-6.4f, 9.2f + b - 4.2f, 2.0f));
    AddComponent(m_border, true);
    // Selecting the first relic fills the texts, price and picture through OnSelectionChanged, so
    // it has to come after all of them are built.
    if (m_relicCount > 0) m_menu->Select(m_relicItems[0]->m_key, true, false);
    RefreshMoney();
}

// Takes down everything except the window items. It also runs a second time from the destructor,
// so each step accepts pointers that are already null.
void RelicUpgradeShop::DestroyLayout() {
    UnlinkWindows(m_windowItems);
    if (m_menu) m_menu->m_listener = nullptr;
    DeleteChild(*this, m_menu);
    // The texts and items went with the menu, so these pointers would dangle if they were kept.
    for (qzTextComponent*& text : m_texts) text = nullptr;
    for (qzMenuItem*& item : m_relicItems) item = nullptr;
    m_relicCount = 0;
    m_priceButton = nullptr;
    DeleteChild(*this, m_band);
    DeleteChild(*this, m_continueArrow);
    DeleteChild(*this, m_moneyText);
    m_header.Destroy(*this);
    DeleteChild(*this, m_cursor);
    DeleteChild(*this, m_arrows[0]);
    DeleteChild(*this, m_arrows[1]);
    DeleteChild(*this, m_picture);
    DeleteChild(*this, m_border);
}

// ---- input ----

int32_t RelicUpgradeShop::SelectedRelic() const {
    // Returns 0 when there is no menu or the selected key has no action, which callers treat as no
    // relic.
    qzMenuAction* action = m_menu ? m_menu->FindAction(m_selectedKey) : nullptr;
    return action ? action->m_spare : 0;
}

void RelicUpgradeShop::OnSelectionChanged(int32_t key) {
    m_selectedKey = key;
    // Muting lasts for one selection only: code that selects by itself sets the flag first, and it
    // is cleared here so the player's next move sounds again.
    if (!m_mute) Play(ShopMenu::kSound_Move);
    m_mute = false;
    const int32_t relic = SelectedRelic();
    const int32_t slot = GetRelicSlot(relic);
    // Leaves the display as it was for anything that is not a relic of this shop, and keeps the
    // format index below within its table.
    if (relic == 0 || slot < kFirstSlot || slot > kLastSlot) return;
    m_strings.SelectLanguage();
    const ItemDefine& row = ItemDefines::Get(relic);
    if (m_texts[0]) m_texts[0]->SetText(m_strings.Get(row.nameKey));
    if (m_texts[1]) m_texts[1]->SetText(m_strings.Get(row.descKey));
    if (m_texts[2]) {
        char levelKey[64];
        // The text key is built with number 2 for the upgraded relic, although the save stores
        // that first upgrade as level 1.
        snprintf(levelKey, sizeof(levelKey), kDescriptionFormats[slot - kFirstSlot], 2);
        m_texts[2]->SetText(m_strings.Get(levelKey));
    }
    m_currentRelicKey = key;
    if (m_priceButton) {
        m_priceButton->SetItem(relic, int32_t(kRelicSlots[slot].upgradePrice));
        m_priceButton->SetShown(true);
    }
    if (m_picture && qzFileReader::IsInData(row.bank)) {
        m_picture->SetAnb(row.bank);
        m_picture->Play(row.sequence, -1, 0.0f, true);
        m_picture->SetFrame(1);
    }
    if (m_picture) m_picture->SetVisible(true);
}

void RelicUpgradeShop::OnAccept(int32_t) {
    // The short delay keeps the press that ended a confirmation or message from opening a new
    // confirmation at once. With no relics there is nothing to confirm.
    if (GetState() != kState_Browse || m_stateMachine.GetStateTime() < 0.1f || m_relicCount == 0) return;
    Play(ShopMenu::kSound_Accept);
    Request(kState_Confirm);
}

// Back closes the shop when browsing and returns to browsing from a message. Other states ignore
// it; the confirm menu reports its own answer.
void RelicUpgradeShop::OnBack(int32_t) {
    if (m_stateMachine.GetStateTime() <= 0.1f) return;
    if (GetState() == kState_Browse) Request(kState_Closing);
    else if (GetState() == kState_Message) Request(kState_Browse);
}

void RelicUpgradeShop::Purchase() {
    Player* buyer = Buyer();
    const int32_t price = m_priceButton ? m_priceButton->GetPrice() : 0;
    SaveSlotRecord& save = ShopRecord();
    // The live player's balance is preferred, with the save record as fallback. Having exactly the
    // price is enough: at a price of 500, 500 buys and 499 leads to the message.
    const uint32_t money = buyer ? buyer->GetMoney() : save.uPlayerMoney;
    if (money < uint32_t(price)) {
        if (m_texts[kMessageText]) m_texts[kMessageText]->SetText(m_strings.Get(m_noFundsKey ? m_noFundsKey : "shop_nofunds"));
        Request(kState_Message);
        return;
    }
    const int32_t relic = SelectedRelic();
    const int32_t slot = GetRelicSlot(relic);
    Play(ShopMenu::kSound_Purchase);
    save.uMoneySpent += uint32_t(price);
    save.rStats[3] += uint32_t(price);
    if (buyer) buyer->RemoveMoney(uint32_t(price), false);
    // Only raises level 0 to 1, so a higher level is never lowered.
    if (slot > 0 && slot < kRelicSlotCount && save.rSubWeaponUpgradeLevel[slot] == 0) save.rSubWeaponUpgradeLevel[slot] = 1;
    // Requested after the spending totals, money and level have been changed, so that they all
    // belong to the same save.
    SaveManager::Get()->RequestSave(true);
    ItemPickup::CheckCollectAchievements();
    if (buyer && buyer->GetGameEnv()) {
        tqEnv* env = buyer->GetGameEnv();
        qzVec3 offset;
        buyer->GetKnockbackVector(offset, false);
        // The relic is handed over as a real pickup placed by the buyer and collected at once. The
        // upgrade level is already written by then, so whatever collecting reads from the record
        // is the upgraded state.
        ItemPickup* pickup = new ItemPickup(env, nullptr, buyer->GetPosition() + offset, relic);
        if (pickup->m_pAnim) pickup->m_pAnim->SetFrame(1);
        qzEntity::AddChild(env->GetRootEntity(), pickup);
        if (pickup->OnCollected(buyer)) pickup->Collect(false);
        buyer->StartShowPurchase(relic);
        if (HUD* hud = env->m_pHud[0]) hud->ShowItemInfo(relic, false, 0, kPopupDelay);
    }
    Play(ShopMenu::kSound_Hand);
    // One purchase ends the visit; the shop does not go back to browsing.
    Request(kState_Closing);
}

// ---- states ----

void RelicUpgradeShop::OnStateEnter() {
    const int32_t from = m_stateMachine.GetPreviousState();
    switch (GetState()) {
    case kState_Opening:
        // Silences the automatic first selection that BuildLayout will make.
        m_mute = true;
        Play(ShopMenu::kSound_Open);
        LoadLayout();
        if (tqWorld* world = tqWorld::TryGet()) world->m_bModalMenuOpen = true;
        break;
    case kState_Browse: {
        // Read before BuildLayout, whose own selection overwrites the key. On a fresh opening it
        // is 0, as closing reset it, so the restore below applies only when coming back from a
        // confirmation or message.
        const int32_t stored = m_selectedKey;
        if (from == kState_Opening) {
            BuildLayout();
            if (m_windowFrames[3]) m_windowFrames[3]->SetVisible(true);
        }
        if (stored != 0 && m_menu && m_menu->FindItem(stored)) {
            m_mute = true;
            m_menu->Select(stored, true, false);
        }
        if (m_cursor) m_cursor->SetVisible(true);
        for (int32_t i = 0; i < 4; ++i) {
            if (m_texts[i]) m_texts[i]->SetVisible(true);
        }
        break;
    }
    case kState_Confirm:
        if (m_cursor) m_cursor->SetVisible(false);
        // Hides the four relic texts but not the message text, which has index 4. They stay hidden
        // through a following message and return when browsing does.
        for (int32_t i = 0; i < 4; ++i) {
            if (m_texts[i]) m_texts[i]->SetVisible(false);
        }
        m_mute = true;
        m_confirm = new ConfirmMenu(9.5f, 7.8f, 0.0f);
        AddComponent(m_confirm, true);
        break;
    case kState_Message:
        if (m_texts[kMessageText]) m_texts[kMessageText]->SetVisible(true);
        if (m_continueArrow) m_continueArrow->SetVisible(true);
        break;
    case kState_Closing:
        Play(ShopMenu::kSound_Close);
        // The content goes first, leaving only the unlinked window frames, which then play their
        // closing animation.
        DestroyLayout();
        m_selectedKey = 0;
        CloseWindows(m_windowFrames);
        break;
    default: break;
    }
}

void RelicUpgradeShop::OnStateUpdate() {
    switch (GetState()) {
    case kState_Opening:
        if (WindowsSettled(m_windowFrames)) {
            Play(ShopMenu::kSound_Opened);
            Request(kState_Browse);
        }
        break;
    case kState_Confirm: {
        // A missing confirm menu counts as No, so the shop cannot get stuck here. Any other result
        // means the player has not answered yet.
        const int32_t answer = m_confirm ? m_confirm->GetResult() : ConfirmMenu::kResult_No;
        if (answer == ConfirmMenu::kResult_No) Request(kState_Browse);
        else if (answer == ConfirmMenu::kResult_Yes) Purchase();
        break;
    }
    case kState_Message: {
        const float time = m_stateMachine.GetStateTime();
        // Blinks at 60 steps a second, 40 on and 40 off: 0.5 s gives step 30, shown; 1.0 s gives
        // 60, hidden; 1.5 s gives 90 % 80 = 10, shown again.
        if (m_continueArrow) m_continueArrow->SetVisible(int32_t(time * 60.0f) % 80 < 40);
        if (MessageDismissed(time)) Request(kState_Browse);
        break;
    }
    case kState_Closing:
        if (FinishClosing(this, m_windowFrames[0])) Request(kState_Idle);
        break;
    default: break;
    }
}

// The machine already holds the new state here: the state left is the previous one.
void RelicUpgradeShop::OnStateExit() {
    switch (m_stateMachine.GetPreviousState()) {
    // The menu is deleted whichever way the confirmation ended, after its result has been read.
    case kState_Confirm: DeleteChild(*this, m_confirm); break;
    case kState_Message:
        if (m_texts[kMessageText]) m_texts[kMessageText]->SetVisible(false);
        if (m_continueArrow) m_continueArrow->SetVisible(false);
        break;
    case kState_Closing:
        // The windows can go only now, when their closing animation has finished. The modal flag
        // set at opening is held until the same moment.
        ClearWindows(m_windowItems, m_windowFrames);
        if (tqWorld* world = tqWorld::TryGet()) world->m_bModalMenuOpen = false;
        break;
    default: break;
    }
}
