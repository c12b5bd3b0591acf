#pragma once
// The reaper's relic upgrade menu: lists the reaper's relics owned and not upgraded yet, shows the selected one's
// current and upgraded descriptions, a large picture of the upgraded relic and the price, and after a confirmed
// purchase raises the relic to its upgraded level, takes the money, saves, presents the relic and closes. It
// runs as the world's modal menu like the shop, with the shop's states, sounds and windows.
#include <cstdint>

#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class ArrowWidget;
class ConfirmMenu;
class Player;
class ShopMenuItem;
class TiledRectAnim;
class qzAnimComponent;
class qzMenuItem;
class qzShapeDraw;
class qzTextComponent;

class RelicUpgradeShop : public qzMenuImplementor, public qzComponent, public qzObject, public StateListener {
public:
    static constexpr int32_t kWindows = 4;
    enum State : int32_t { kState_Idle = 0, kState_Browse = 1, kState_Confirm = 2, kState_Message = 3,
                           kState_Opening = 4, kState_Closing = 5 };
    static constexpr int32_t kFirstSlot = 13, kLastSlot = 23;  // items 146 to 156
    static constexpr int32_t kTexts = 5;
    static constexpr const char* kLayout = "menus/relicUpgradeShop.mnb";
    static constexpr const char* kTextNames[kTexts] = {"item_title", "item_description", "upgrade_description",
                                                       "upgrade_label", "message"};
    static constexpr const char* kDescriptionFormats[kLastSlot - kFirstSlot + 1] = {
        "relic_spq_sickle_desc_lvl%i",  "relic_spq_wheel_desc_lvl%i",  "relic_spq_claw_desc_lvl%i",
        "relic_spq_healing_desc_lvl%i", "relic_spq_lantern_desc_lvl%i", "relic_spq_mirror_desc_lvl%i",
        "relic_spq_rebound_desc_lvl%i", "relic_spq_feather_desc_lvl%i", "relic_spq_blink_desc_lvl%i",
        "relic_spq_time_desc_lvl%i",    "relic_spq_skeleton_desc_lvl%i"};
    static constexpr float kPopupDelay = 1.0f;

    // Deletes the window items (their frames go with them) and forgets both.
    static void ClearWindows(qzMenuItem* (&items)[kWindows], TiledRectAnim* (&frames)[kWindows]);

    // What the store-style menus (the shop, the recipe menu and this one) share.
    // A menu manager for the owner over the layout's "base": layout variant of the hero, no menu rows.
    static qzMenuManager* LoadStoreLayout(qzMenuImplementor* owner, const char* layout);
    // Finds "window1" to "window4" and their frames; frames 1 to 3 open, frame 4 hides.
    static void OpenWindows(qzMenuManager* menu, qzMenuItem* (&items)[kWindows], TiledRectAnim* (&frames)[kWindows]);
    static void CloseWindows(TiledRectAnim* const (&frames)[kWindows]);
    // Frame 1 is missing or done animating.
    static bool WindowsSettled(TiledRectAnim* const (&frames)[kWindows]);
    // Takes the window items out of the menu's list so they outlive it.
    static void UnlinkWindows(qzMenuItem* const (&items)[kWindows]);
    static qzAnimComponent* NewContinueArrow();
    static qzTextComponent* NewMoneyText();
    // Beside the money text: the shopkeeper (the dialogue's current speaker) with portrait and name, and the
    // money icon of the currency.
    struct SpeakerHeader {
        static constexpr uint32_t kReaperNameBoxColour = 0xFF000000u;
        static constexpr const char* kReaperNameKey = "spq_shop_trunc";
        qzAnimComponent* portrait = nullptr;
        qzTextComponent* name = nullptr;
        qzAnimComponent* moneyIcon = nullptr;
        qzShapeDraw* nameBox = nullptr;  // the reaper's shortened Russian name sits on a black box
        void Build(qzObject& owner, const qzLocalizedStringTable& strings, bool skulls);
        // Each frame: the box behind the name.
        void Draw();
        void Destroy(qzObject& owner);
    };
    // "%u" of the money, at most 99999.
    static void WriteMoney(qzTextComponent* text, uint32_t money);
    // After 0.2 s in the message state, any of the return actions held on the buyer's controller.
    static bool MessageDismissed(float timeInState);
    // Clears the world's modal slot when the menu holds it; with forget, without asking the world.
    static void ReleaseModalSlot(const qzComponent* menu, bool forget);
    // What the modal menus of stages (these and the hub's mirror and song list) share.
    // Asks for a state unless the machine is in it already.
    static void RequestState(qzStateMachine& machine, int32_t state);
    // An interface sound on the emitter's first scene; silent before the sound scenes are loaded.
    static void PlaySound(qzSoundEmitter& emitter, int32_t sound);
    // Window items outliving their menu (while it closes) still animate.
    static void UpdateWindowItems(qzMenuItem* const* items, int32_t count, float dt);
    // Once the first window has closed, gives the world's modal slot back: true then.
    static bool FinishClosing(const qzComponent* menu, const TiledRectAnim* firstWindow);
    // The environment's first player, who pays and receives.
    static Player* Buyer();
    static float BorderY();
    template <typename T>
    static void DeleteChild(qzObject& owner, T*& component) {
        if (!component) return;
        owner.RemoveComponent(component);
        delete component;
        component = nullptr;
    }
    // Whether a relic slot is offered: owned and not upgraded yet.
    static bool Qualifies(int32_t slot);

    RelicUpgradeShop();
    ~RelicUpgradeShop() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }

    // Only while idle: takes the world's modal slot and starts opening.
    void Open();
    void RefreshMoney();

    bool CanSelect(int32_t, int32_t) override { return GetState() == kState_Browse; }
    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    const SpeakerHeader& GetSpeakerHeader() const { return m_header; }
    qzMenuManager* GetMenu() const { return m_menu; }
    ShopMenuItem* GetPriceButton() const { return m_priceButton; }
    qzTextComponent* GetText(int32_t i) const { return m_texts[i]; }
    int32_t GetRelicCount() const { return m_relicCount; }
    qzMenuItem* GetRelicItem(int32_t k) const { return k >= 0 && k < m_relicCount ? m_relicItems[k] : nullptr; }
    int32_t GetSelectedKey() const { return m_selectedKey; }
    TiledRectAnim* GetSelectionBand() const { return m_band; }

    const char* m_noFundsKey = nullptr;

private:
    void LoadLayout();
    void BuildLayout();
    void DestroyLayout();
    void Purchase();
    void Request(int32_t state) { RequestState(m_stateMachine, state); }
    void Play(int32_t sound) { PlaySound(m_emitter, sound); }
    int32_t SelectedRelic() const;

    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_emitter;
    qzLocalizedStringTable m_strings;
    TiledRectAnim* m_windowFrames[kWindows] = {};
    qzMenuItem* m_windowItems[kWindows] = {};
    TiledRectAnim* m_band = nullptr;
    qzTextComponent* m_texts[kTexts] = {};
    qzMenuManager* m_menu = nullptr;
    qzTextComponent* m_moneyText = nullptr;
    SpeakerHeader m_header;
    ArrowWidget* m_cursor = nullptr;
    qzAnimComponent* m_arrows[2] = {};
    qzAnimComponent* m_continueArrow = nullptr;
    qzAnimComponent* m_picture = nullptr;
    qzAnimComponent* m_border = nullptr;
    ShopMenuItem* m_priceButton = nullptr;
    ConfirmMenu* m_confirm = nullptr;
    qzMenuItem* m_relicItems[kLastSlot - kFirstSlot + 1] = {};
    int32_t m_relicCount = 0;
    int32_t m_selectedKey = 0;
    int32_t m_currentRelicKey = 0;
    bool m_mute = true;
};
