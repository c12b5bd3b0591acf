#pragma once
// The buy menu a town character opens inside a stage as the world's modal menu: a framed window with one page
// of at most seven goods and the exit, the selected good's title and description, the buyer's money, a confirm
// prompt, purchase and refusal messages, and the hand-over of the bought good. The goods come from the kind's
// row of the shop table; the recipe menu derives from it.
#include <cstdint>

#include "hud/RelicUpgradeShop.h"
#include "hud/ShopStock.h"
#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class ArrowWidget;
class ConfirmMenu;
class ItemIcon;
class Player;
class ShopMenuItem;
class TiledRectAnim;
class qzMenuAction;
class qzAnimComponent;
class qzTextComponent;

class ShopMenu : public qzMenuImplementor, public qzComponent, public qzObject, public StateListener {
public:
    enum State : int32_t { kState_Idle = 0, kState_Browse = 1, kState_Confirm = 2, kState_Message = 3,
                           kState_Opening = 4, kState_Closing = 5 };
    enum Currency : int32_t { kCurrency_Money = 0, kCurrency_Recipe = 1, kCurrency_Skulls = 2 };
    enum Sound : int32_t { kSound_Move = 72, kSound_Accept = 78, kSound_Empty = 253, kSound_Purchase = 383,
                           kSound_Hand = 384, kSound_Open = 385, kSound_Close = 386, kSound_Opened = 387 };
    enum Message : int32_t { kMessage_NoFunds = 0, kMessage_InventoryFull = 1, kMessage_Equipped = 2,
                             kMessage_Purchase = 3, kMessage_PurchaseArmor = 4, kMessage_PurchaseDumbril = 5,
                             kMessage_Recipe1 = 6, kMessage_NoRelic = 12, kMessageCount = 14 };
    static constexpr const char* kMessageKeys[kMessageCount] = {
        "shop_nofunds", "shop_inventoryfull", "shop_equipped", "shop_purchase", "shop_purchase_armor",
        "shop_purchase_dumbril", "shop_purchase_recipe_1", "shop_purchase_recipe_2", "shop_purchase_recipe_3",
        "shop_purchase_recipe_max", "shop_noscrolls", "shop_nocoins", "shop_norelic", "shop_nofunds_curio"};
    static constexpr int32_t kModalKind = 7;
    static constexpr int32_t kWindows = 4;
    static constexpr uint32_t kMaxShownMoney = 99999;
    static constexpr float kInputGuard = 0.1f;    // seconds in browse after a message before input counts
    static constexpr int32_t kAchievementFirstPurchase = 18, kAchievementBigSpender = 12, kAchievementTrades = 57;
    static constexpr uint32_t kBigSpending = 25000;
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    static constexpr const char* kArrowBank = "menus/cursors.anb";
    static constexpr const char* kCursorBank = "menus/store.anb";
    static constexpr const char* kStrings = "menus/menus.stb";

    explicit ShopMenu(const char* kind);
    ~ShopMenu() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }

    // Only while idle with a known kind: takes the world's modal slot and starts opening.
    void Open();
    // Hands the last bought good to the buyer; nothing when none was bought.
    void GivePurchase();
    void ShowMessage(int32_t code);

    // qzMenuImplementor (slots 0 to 9)
    bool CanSelect(int32_t, int32_t) override { return IsSelectable(); }
    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;
    // Slots 3 and 10 to 16.
    virtual bool IsSelectable() const;
    virtual void BuildLayout();
    virtual void DestroyLayout();
    virtual void BuildItems();
    virtual void RefreshPrices();
    virtual void RefreshMoney();
    virtual bool GetPurchaseError(ShopMenuItem* button);
    virtual void OnPurchased(ShopMenuItem*) {}
    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Open, or asked to open or close and not there yet.
    bool IsBusy() const { return GetState() != kState_Idle || m_stateMachine.m_requestPending; }
    int32_t GetKindIndex() const { return m_kindIndex; }
    int32_t GetCurrency() const { return m_currency; }
    int32_t GetExitKey() const { return m_exitKey; }
    int32_t GetSelectedKey() const { return m_selectedKey; }
    int32_t GetPurchaseCount() const { return m_purchaseCount; }
    // The talk that owns the shop clears the count once it has played the purchase's animations.
    void SetPurchaseCount(int32_t count) { m_purchaseCount = count; }
    int32_t GetLastPrice() const { return m_lastPrice; }
    int32_t GetPurchasedItem() const { return m_purchasedItem; }
    // The owner has taken the purchase: no item and no record of it left.
    void ClearPurchase() {
        m_purchasedItem = 0;
        m_purchasedBit = 0;
    }
    ShopMenuItem* GetSlot(int32_t i) const { return i >= 0 && i < SHOP_ITEM_MAX ? m_slots[i] : nullptr; }
    ShopMenuItem* GetSelectedButton() const;
    qzMenuManager* GetMenu() const { return m_menu; }
    ConfirmMenu* GetConfirm() const { return m_confirm; }
    qzTextComponent* GetTitleText() const { return m_titleText; }
    qzTextComponent* GetDescriptionText() const { return m_descText; }
    qzTextComponent* GetMessageText() const { return m_messageText; }
    qzTextComponent* GetMoneyText() const { return m_moneyText; }
    const RelicUpgradeShop::SpeakerHeader& GetSpeakerHeader() const { return m_header; }
    TiledRectAnim* GetWindowFrame(int32_t i) const { return m_windowFrames[i]; }
    // The key of the button named "item_%i%i" with the column and row.
    static int32_t ButtonKey(int32_t column, int32_t row);

    bool m_giveOnPurchase = true;
    bool m_closeAfterPurchase = false;
    bool m_reopen = false;
    int32_t m_outsideItem = 0, m_outsidePrice = 0, m_outsideTradeRelic = 0;
    const char* m_noFundsKey = nullptr;

protected:
    // The environment's first player, who pays and receives.
    static Player* Buyer();
    void Request(int32_t state) { RelicUpgradeShop::RequestState(m_stateMachine, state); }
    void Play(int32_t sound) { RelicUpgradeShop::PlaySound(m_emitter, sound); }
    bool InputGuardPassed() const;
    void LoadLayout();
    void SetTextMessage(const char* key);
    // Moves and widens the title and description for the languages whose names of some goods run long.
    void NudgeTexts(int32_t item);
    // Names the button "item_%i%i" by column and row, keys it by that name, gives it an action of value i,
    // stores it in slot i and appends it to the menu; the caller links the action.
    qzMenuAction* AddButton(int32_t i, ShopMenuItem* button, int32_t column, int32_t row);
    void Purchase(ShopMenuItem* button);
    void EndVisit();

    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_emitter;
    qzLocalizedStringTable m_strings;
    int32_t m_purchaseCount = 0;
    TiledRectAnim* m_windowFrames[kWindows] = {};
    qzMenuItem* m_windowItems[kWindows] = {};
    qzTextComponent* m_titleText = nullptr;
    qzTextComponent* m_descText = nullptr;
    qzTextComponent* m_messageText = nullptr;
    qzTextComponent* m_tradeText = nullptr;
    qzAnimComponent* m_continueArrow = nullptr;
    ItemIcon* m_tradeIcon = nullptr;
    qzMenuManager* m_menu = nullptr;
    qzTextComponent* m_moneyText = nullptr;
    RelicUpgradeShop::SpeakerHeader m_header;
    ArrowWidget* m_cursor = nullptr;
    int32_t m_selectedKey = 0;
    int32_t m_purchasedItem = 0;
    int32_t m_purchasedBit = 0;
    int32_t m_kindIndex = -1;
    ConfirmMenu* m_confirm = nullptr;
    int32_t m_exitKey = 0;
    bool m_mute = true;
    bool m_relicTraded = false;
    qzVec3 m_titleHome, m_descHome;
    float m_titleWidth = 16.5f, m_descWidth = 15.0f;
    int32_t m_lastPrice = 0;
    ShopMenuItem* m_slots[SHOP_ITEM_MAX] = {};
    int32_t m_currency = kCurrency_Money;
    bool m_reaperArmour = false;
};
