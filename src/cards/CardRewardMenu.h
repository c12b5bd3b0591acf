#pragma once
// The panel that ends a card match: after a win the player picks one of the opponent's cards or the money and
// confirms it; after a loss the money given up is shown, then play again, edit the deck, or give up. The match
// updates it and reads the outputs once it is Done.
#include <cstdint>
#include <string>
#include <vector>

#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzRenderComponent.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class CardGameCard;
class CornerCursor;
class TiledRectAnim;
class qzAnimComponent;
class qzTextComponent;

struct CardRewardRecord {
    int32_t cards[3] = {0, 0, 0};  // 1 or more: a card id
    int32_t money = 0;             // won as an item; given up after a loss
    int32_t coins = 0;             // the coin line when more than 0
    std::string figures[2];        // banks of the player's and the opponent's figure; empty: body-swap row 0
    int32_t winner = 0;            // 0 the player won, 1 the player lost
};

class CardRewardMenu : public qzMenuImplementor, public qzComponent {
public:
    enum State : int32_t { kState_Opening, kState_Choosing, kState_Reward, kState_Retry, kState_RetryChosen, kState_Done };
    enum Retry : int32_t { kRetry_None = 0, kRetry_Again = 1, kRetry_Edit = 2, kRetry_GiveUp = 3 };
    static constexpr uint32_t kNoCardsCode = 232;
    static constexpr int32_t kPlayerPalette = 414;  // a figure bank in this palette takes the player's
    static constexpr int32_t kSoundScene = 0;
    static constexpr int32_t kOptionKeys = 10;  // option j is menu key kOptionKeys + j
    static constexpr uint32_t kTitleColour = 0xFF0038FCu, kLineColour = 0xFF00B8FCu, kWhite = 0xFFFFFFFFu;
    static constexpr const char* kStringKeys[] = {
        "card_reward_win",   "card_reward_lose",       "card_reward_coins",      "card_reward_coin",
        "card_reward_choose", "card_reward_choose_lose", "card_reward_sure",      "card_reward_retry",
        "card_reward_retry_yes", "card_reward_retry_edit", "card_reward_retry_checkpoint", "card_reward_retry_no",
        "confirm_button_a",  "yes",                    "no"};

    CardRewardMenu(const CardRewardRecord& record, float x, float y, float z);
    ~CardRewardMenu() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;

    int32_t GetState() const { return m_state; }
    int32_t GetMoneyChange() const { return m_moneyChange; }
    int32_t GetCardWon() const { return m_cardWon; }
    int32_t GetRetryResult() const { return m_retryResult; }
    const CardRewardRecord& GetRecord() const { return m_record; }
    int32_t GetItemCount() const { return int32_t(m_items.size()); }
    // An item: its card id, or 0 for the money item.
    int32_t GetItemCard(int32_t k) const { return m_items[size_t(k)].card; }
    bool IsItemShown(int32_t k) const;
    int32_t GetOptionCount() const { return int32_t(m_options.size()); }
    // The key of an option's text.
    const char* GetOptionKey(int32_t j) const { return m_options[size_t(j)].key; }
    bool IsOptionShown(int32_t j) const;
    bool IsQuestionUp() const { return m_question; }
    qzMenuManager* GetMenu() const { return m_menu; }
    CornerCursor* GetCursor(int32_t i) const { return m_cursors[i]; }
    qzTextComponent* GetHint() const { return m_hint; }
    qzTextComponent* GetChoiceLine() const { return m_choice; }
    qzAnimComponent* GetFigure(int32_t side) const { return m_figures[side]; }

    bool m_busy = false;

private:
    struct Item {
        int32_t card = 0;
        CardGameCard* sprite = nullptr;
        std::vector<qzRenderComponent*> pieces;  // the money element
    };
    struct Option {
        const char* key;
        qzTextComponent* text;
    };
    void Build();
    void BuildFigure(int32_t side);
    void AddMenuItem(int32_t key, const qzVec3& at, int32_t previous, int32_t next, bool horizontal);
    void ShowOptions(bool shown);
    void ShowItem(int32_t k, bool shown);
    void SetHint(const char* key, const qzVec3& at);
    void Blink(int32_t k, bool option);
    void Play(int32_t sound);
    bool Won() const { return m_record.winner == 0; }

    CardRewardRecord m_record;
    qzVec3 m_position;
    qzObject m_children;
    qzMenuManager* m_menu = nullptr;
    qzSoundEmitter m_emitter;
    TiledRectAnim* m_frame = nullptr;
    qzTextComponent* m_title = nullptr;
    qzTextComponent* m_coinLine = nullptr;
    qzTextComponent* m_choice = nullptr;
    qzTextComponent* m_hint = nullptr;
    qzAnimComponent* m_figures[2] = {};
    CornerCursor* m_cursors[2] = {};
    std::vector<Item> m_items;
    std::vector<Option> m_options;
    int32_t m_state = kState_Opening;
    float m_timer = 0.01f;
    int32_t m_chosen = 0;
    int32_t m_option = 0;
    int32_t m_moneyItem = -1;
    bool m_question = false;
    float m_m = 0.0f;  // the layout's drop when a coin line shows
    int32_t m_moneyChange = 0;
    int32_t m_cardWon = 0;
    int32_t m_retryResult = kRetry_None;
};
