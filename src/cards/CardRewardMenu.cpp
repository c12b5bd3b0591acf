/*
 * Runs the end-of-match panel as a state machine that Update steps and that OnAccept and OnBack
 * feed with presses. The frame opens first, and only once it has finished does Build create the
 * texts, figures, items, options and cursors. One menu holds items under keys from 0 and options
 * under keys from kOptionKeys; links stay inside each group, so the code itself moves the
 * selection across and switches cursors. A win runs Choosing, Reward, Done; a loss runs Choosing,
 * Reward, Retry, RetryChosen, Done. Accepting a final choice sets m_busy, which blocks further
 * presses while that choice blinks.
 */
#include "cards/CardRewardMenu.h"

#include <cmath>
#include <cstdio>

#include "cards/CardDataManager.h"
#include "cards/CardGameCard.h"
#include "frontend/WidgetPieces.h"
#include "hud/CornerCursor.h"
#include "hud/InterfaceTables.h"
#include "hud/TiledRectAnim.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzLocalizedFormat.h"
#include "qzMenuAction.h"
#include "qzRenderObjectFont.h"
#include "qzTextComponent.h"
#include "media/PaletteManager.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/SoundTables.h"

namespace {
constexpr int32_t kFrameStyle = 2, kFrameColumns = 15, kFrameRows = 8;
// How long the chosen item or option blinks before Update leaves Reward or RetryChosen.
constexpr float kBlinkSeconds = 1.0f;
constexpr float kTitleWidth = 21.5f;
constexpr float kFigureX = 8.8f, kFigureY = -6.2f;
constexpr float kCursorZ = -4.0f;
constexpr uint32_t kCentre = qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_CentreY;
enum Sound : int32_t {
    kSound_Back = 77, kSound_Accept = 78, kSound_Placed = 84, kSound_CardWon = 154, kSound_Money = 289,
    kSound_MoneyChange = 383, kSound_Done = 385, kSound_Open = 386, kSound_Move = 72
};

// Shown while trunc(t x 360) mod 60 < 30.
bool BlinkOn(float t) { return int32_t(t * 360.0f) % 60 < 30; }
}  // namespace

uint32_t CardRewardMenu::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

CardRewardMenu::CardRewardMenu(const CardRewardRecord& record, float x, float y, float z)
    : m_record(record), m_position(x, y, z) {
    // Only a loss is affected: with its cards zeroed, Build makes no card items, and the money is
    // the one item that can remain.
    if (!Won() && SessionManager::IsNameCodeOn(kNoCardsCode)) {
        for (int32_t& card : m_record.cards) card = 0;
    }
    m_menu = new qzMenuManager(this);
    m_menu->m_strings.Bind(InterfaceTables::kMenuStrings);
    // Stays off until Build has added the items, options and cursors that a press would act on.
    m_menu->m_enabled = false;
    m_children.AddComponent(m_menu, true);
}

CardRewardMenu::~CardRewardMenu() {
    // The cursors let go of the items, and the menu of the cursors, whichever of them goes first.
    m_menu->m_listener = nullptr;
    // The cursors are null until Build has run, so a panel destroyed while its frame is still
    // opening has none to detach.
    for (CornerCursor* cursor : m_cursors) {
        if (cursor) cursor->m_parent = nullptr;
    }
    m_children.DestroyComponents();
}

void CardRewardMenu::Play(int32_t sound) { SoundTables::Play(m_emitter, kSoundScene, sound); }

// Lines are centred on their position, so callers pass the middle of the text. Only the title
// passes a wrap width.
static qzTextComponent* NewLine(qzRenderPass* pass, const char* text, uint32_t colour, const qzVec3& at, float wrap = 0.0f) {
    return WidgetPieces::NewText(pass, text, colour, kCentre, WidgetPieces::kFontSize, at, wrap);
}

// previous and next are menu keys, not positions in a list. Items link left and right, options up
// and down. An option's name counts from its own start, so key 10 becomes "confirm_0". A lone item
// is given its own key for both links.
void CardRewardMenu::AddMenuItem(int32_t key, const qzVec3& at, int32_t previous, int32_t next, bool horizontal) {
    qzMenuItem* item = new qzMenuItem();
    char name[24];
    snprintf(name, sizeof(name), horizontal ? "item_%i" : "confirm_%i", horizontal ? key : key - kOptionKeys);
    item->SetName(name);
    item->m_key = key;
    qzTransformComponent* transform = new qzTransformComponent();
    transform->m_position = at;
    item->AddComponent(transform, true);
    qzMenuAction* action = new qzMenuAction(m_menu, key);
    action->SetLink(horizontal ? kMenuInput_Left : kMenuInput_Up, previous);
    action->SetLink(horizontal ? kMenuInput_Right : kMenuInput_Down, next);
    item->AddComponent(action, true);
    m_menu->AddItem(item);
}

// Side 0 is the player on the left, side 1 the opponent on the right. The position uses m_m, so
// Build must set that first.
void CardRewardMenu::BuildFigure(int32_t side) {
    const std::string& given = m_record.figures[side];
    const char* bank = given.empty() ? BodySwap::GetAnimBankPath(0, 0) : given.c_str();
    qzAnimComponent* figure = WidgetPieces::NewSprite(m_menu->m_pass, bank ? bank : "", "idle");
    // True for exactly one side: side 0 after a win, side 1 after a loss, where both comparisons
    // are false and so equal.
    const bool winner = (side == 0) == Won();
    // A figure drawn in the players' palette takes the player's own colours.
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (figure->GetBank() && figure->GetBank()->GetPaletteIndex() == kPlayerPalette && palettes) {
        const SaveSlotRecord& save = SaveManager::Get()->GetActiveRecord();
        const int32_t palette = PlayerUtil::GetPlayerPaletteId(true, 0, save.uPlayerType, save.uPlayerArmor);
        figure->m_sprite.m_palette = figure->m_basePalette = palettes->GetPalette(palette, true);
    }
    // The winner plays "celebrate", or "win" if the bank lacks it; the loser plays "lost", or
    // "idle". If the bank lacks the chosen sequence too, nothing new is played and the figure
    // keeps what it was created with.
    if (figure->GetBank()) {
        const char* look = "idle";
        if (winner) look = figure->HasSequence("celebrate") ? "celebrate" : "win";
        else if (figure->HasSequence("lost")) look = "lost";
        if (figure->HasSequence(look)) figure->Play(look, -1, 1.0f, true);
    }
    const float sign = side == 0 ? -1.0f : 1.0f;
    qzVec3 at(m_position.x + sign * kFigureX, m_position.y + m_m + kFigureY, m_position.z);
    if (figure->GetBank() && figure->HasProperty("card_offset")) at = at + figure->GetPropertyPoint("card_offset");
    figure->m_position = at;
    // Mirrored, so that the two figures face opposite ways.
    if (side == 1) figure->m_scale.x = -1.0f;
    m_children.AddComponent(figure, true);
    m_figures[side] = figure;
}

// Called once, from Update, when the frame has stopped animating. The order matters: m_m comes
// first because the figures, items and options are placed with it, and the title comes before the
// lines below it because its line count sets their height.
void CardRewardMenu::Build() {
    qzRenderPass* pass = m_menu->m_pass;
    const qzLocalizedStringTable& strings = m_menu->m_strings;
    const qzVec3& p = m_position;
    const bool coins = m_record.coins > 0;
    const float c = coins ? 1.0f : 0.0f;
    m_m = coins ? -1.6f : 0.0f;

    m_title = NewLine(pass, strings.GetOrBlank(Won() ? "card_reward_win" : "card_reward_lose"), kTitleColour,
                      qzVec3(p.x, p.y + 5.0f, p.z + 4.0f + c), kTitleWidth);
    m_children.AddComponent(m_title, true);
    const int32_t lines = m_title->GetLineCount();
    // A title that wraps pushes the lines under it down. With two lines h is 1.0, so the choice
    // line sits 2.8 above the panel's position, or 1.2 above it when a coin line takes the space
    // between (1.0 + 1.8 - 1.6).
    const float h = lines <= 1 ? 2.0f : (lines == 2 ? 1.0f : 0.0f);
    if (coins) {
        const char* key = m_record.coins > 1 ? "card_reward_coins" : "card_reward_coin";
        char text[qzTextComponent::kFormatBufferSize];
        qzLocalizedFormat::Format(text, sizeof(text), strings.GetOrBlank(key), key, {m_record.coins});
        m_coinLine = NewLine(pass, text, kLineColour, qzVec3(p.x, p.y + h + 2.0f, p.z));
        m_children.AddComponent(m_coinLine, true);
    }
    m_choice = NewLine(pass, strings.GetOrBlank(Won() ? "card_reward_choose" : "card_reward_choose_lose"), kWhite,
                       qzVec3(p.x, p.y + h + 1.8f + m_m, p.z));
    m_children.AddComponent(m_choice, true);
    // Created blank and filled by SetHint, because the same line later carries the "sure"
    // question.
    m_hint = NewLine(pass, "", kWhite, qzVec3(0.0f, 0.0f, 0.0f));
    m_children.AddComponent(m_hint, true);
    SetHint("confirm_button_a", qzVec3(p.x + 0.25f, p.y + m_m - 4.5f, p.z));
    BuildFigure(0);
    BuildFigure(1);

    // Items: the cards in order, then the money.
    for (int32_t card : m_record.cards) {
        // Empty slots are skipped, so an item's key is its place in the row, not its slot in the
        // record: cards {12, 0, 7} become items 0 and 1, and money would be item 2.
        if (card >= 1) m_items.push_back(Item{card, nullptr, {}});
    }
    if (m_record.money > 0) {
        // Remains -1 when there is no money, a value no item index can equal.
        m_moneyItem = int32_t(m_items.size());
        m_items.push_back(Item{});
    }
    const int32_t n = int32_t(m_items.size());
    for (int32_t k = 0; k < n; ++k) {
        // Centres the row with items 5 apart: four items stand at -7.5, -2.5, 2.5 and 7.5 from the
        // panel's x.
        const qzVec3 at(p.x + 5.0f * float(k) - 2.5f * float(n - 1), p.y + 0.5f + m_m, p.z);
        Item& item = m_items[size_t(k)];
        if (k == m_moneyItem) {
            qzAnimComponent* back = WidgetPieces::NewSprite(pass, CardDataManager::kCardBank, "reward");
            back->m_position = at;
            qzAnimComponent* coin = WidgetPieces::NewSprite(pass, "HUD/HUD.anb", "profileMoney");
            coin->m_position = at + qzVec3(0.2f, 0.1f, 0.0f);
            char amount[16];
            snprintf(amount, sizeof(amount), "%i", m_record.money);
            qzTextComponent* text = NewLine(pass, amount, kWhite, at - qzVec3(0.01f, 0.7f, 0.0f));
            // The backing sprite must stay first, since IsItemShown reads piece 0 as a
            // qzAnimComponent.
            item.pieces = {back, coin, text};
            for (qzRenderComponent* piece : item.pieces) m_children.AddComponent(piece, true);
        } else if (CardDataManager::FindCard(item.card)) {
            item.sprite = new CardGameCard(item.card);
            item.sprite->SetPosition(at);
            m_children.AddComponent(item.sprite, true);
        }
        // The links wrap round: with three items, item 0 has item 2 on its left and item 1 on its
        // right.
        AddMenuItem(k, at, (k + n - 1) % n, (k + 1) % n, true);
    }

    // Options: yes and no after a win; after a loss play again, edit, and the checkpoint or giving up.
    if (Won()) {
        // The order is fixed by OnAccept and OnBack, which take key kOptionKeys + 1 as "no".
        m_options = {{"yes", nullptr}, {"no", nullptr}};
    } else {
        // The order must match the Retry enum, because Update reports the option's index plus one.
        // The flag changes only the last option's text; the result is kRetry_GiveUp either way.
        m_options = {{"card_reward_retry_yes", nullptr},
                     {"card_reward_retry_edit", nullptr},
                     {g_enemyStateFlag ? "card_reward_retry_checkpoint" : "card_reward_retry_no", nullptr}};
    }
    const int32_t count = int32_t(m_options.size());
    const float s = Won() ? 1.3f : 1.6f;
    const float lift = Won() ? 0.0f : 5.0f;
    for (int32_t j = 0; j < count; ++j) {
        // After a win the options sit low, at -4.0 and -5.3 from p.y + m_m, leaving the items in
        // view above. After a loss the lift brings them up to 1.0, -0.6 and -2.2.
        const qzVec3 at(p.x + 0.25f, p.y + m_m - (float(j) * s + 4.0f) + lift, p.z);
        m_options[size_t(j)].text = NewLine(pass, strings.GetOrBlank(m_options[size_t(j)].key), kWhite, at);
        m_children.AddComponent(m_options[size_t(j)].text, true);
        AddMenuItem(kOptionKeys + j, at, kOptionKeys + (j + count - 1) % count, kOptionKeys + (j + 1) % count, false);
    }
    // Hidden until the player must confirm a win's choice or answer the retry question.
    ShowOptions(false);

    for (int32_t i = 0; i < 2; ++i) {
        // Cursor 0 marks the items and cursor 1 the options.
        m_cursors[i] = new CornerCursor(pass);
        m_cursors[i]->m_position.z = kCursorZ;
        m_children.AddComponent(m_cursors[i], true);
    }
    m_cursors[1]->SetVisible(false);
    // The listener is set before Select here and at each later switch, so that the new selection
    // reaches the cursor now in charge.
    m_menu->m_listener = m_cursors[0];
    m_menu->m_enabled = true;
    // A win with nothing offered selects nothing: there is nothing to accept.
    if (n > 0) m_menu->Select(0, true, false);
}

void CardRewardMenu::SetHint(const char* key, const qzVec3& at) {
    m_hint->SetText(m_menu->m_strings.GetOrBlank(key));
    m_hint->m_position = at;
    m_hint->Update(0.0f);
}

void CardRewardMenu::ShowOptions(bool shown) {
    for (const Option& option : m_options) option.text->SetVisible(shown);
}

bool CardRewardMenu::IsOptionShown(int32_t j) const { return m_options[size_t(j)].text->IsVisible(); }

// Works on either kind of item: a card has a sprite and no pieces, the money has pieces and no
// sprite. Pieces are only texts or qzAnimComponents, which is what allows the static_cast; a third
// kind would need its own branch.
void CardRewardMenu::ShowItem(int32_t k, bool shown) {
    Item& item = m_items[size_t(k)];
    if (item.sprite) item.sprite->SetVisible(shown);
    for (qzRenderComponent* piece : item.pieces) {
        if (auto* text = dynamic_cast<qzTextComponent*>(piece)) text->SetVisible(shown);
        else static_cast<qzAnimComponent*>(piece)->SetVisible(shown);
    }
}

bool CardRewardMenu::IsItemShown(int32_t k) const {
    const Item& item = m_items[size_t(k)];
    // A card that has no sprites to ask counts as shown.
    if (item.sprite) return !item.sprite->HasSprites() || item.sprite->GetFront()->m_visible;
    return !item.pieces.empty() && static_cast<qzAnimComponent*>(item.pieces[0])->m_visible;
}

// What a press means depends on the state. In Retry it picks an option. In Choosing, a loss is
// acknowledged with one press, while a win takes two: the first raises the question, the second
// answers it. Presses in other states are ignored.
void CardRewardMenu::OnAccept(int32_t key) {
    if (m_busy) return;
    if (m_state == kState_Retry) {
        m_option = key - kOptionKeys;
        m_timer = 0.0f;
        m_busy = true;
        m_state = kState_RetryChosen;
        Play(kSound_Accept);
        return;
    }
    if (m_state != kState_Choosing) return;
    const qzVec3& p = m_position;
    // After a loss the key decides only what blinks; the money is given up whichever item was
    // selected. A record of 50 gives a change of -50.
    if (!Won()) {
        m_chosen = key;
        m_moneyChange = -m_record.money;
        Play(kSound_MoneyChange);
    } else if (!m_question) {
        // m_chosen later indexes m_items when the answer is yes, so option keys and other values
        // outside the row must stop here.
        if (key < 0 || key >= GetItemCount()) return;
        m_chosen = key;
        m_question = true;
        SetHint("card_reward_sure", qzVec3(p.x + 0.25f, p.y + m_m - 2.5f, p.z));
        ShowOptions(true);
        m_cursors[0]->SetColorRed();
        m_cursors[1]->SetVisible(true);
        m_menu->m_listener = m_cursors[1];
        Play(kSound_Accept);
        m_menu->Select(kOptionKeys, true, false);
        Play(kSound_Placed);
        return;
    } else if (key == kOptionKeys + 1) {
        // "No" undoes the question: the options go, cursor 0 takes over again and the selection
        // returns to the item that was picked.
        m_question = false;
        SetHint("confirm_button_a", qzVec3(p.x + 0.25f, p.y - 4.5f, p.z));
        ShowOptions(false);
        m_cursors[1]->SetVisible(false);
        m_cursors[0]->SetColorDefault();
        m_menu->m_listener = m_cursors[0];
        m_menu->Select(m_chosen, true, false);
        Play(kSound_Back);
        return;
    } else {
        // With the question up, a key other than "no" counts as yes. Only one output is set, the
        // money or the card, and it is set now, before the blink and Done.
        if (m_chosen == m_moneyItem) {
            m_moneyChange = m_record.money;
            Play(kSound_Money);
            Play(kSound_MoneyChange);
        } else {
            m_cardWon = m_items[size_t(m_chosen)].card;
            Play(kSound_CardWon);
        }
    }
    // The blink counts up from zero, while the opening delay left the same timer at or below zero.
    m_timer = 0.0f;
    m_busy = true;
    Play(kSound_Accept);
    m_state = kState_Reward;
}

// Backing out takes two presses unless the last option is already selected: the first only moves
// to it, the second accepts it. After a loss that is key 12, giving up; on a win's question it is
// key 11, "no". Without options on show, back does nothing.
void CardRewardMenu::OnBack(int32_t key) {
    const int32_t last = kOptionKeys + GetOptionCount() - 1;
    if (m_state == kState_Retry) {
        if (key == last) {
            OnAccept(key);
            Play(kSound_Back);
        } else {
            m_menu->Select(last, false, false);
            Play(kSound_Move);
        }
    } else if (m_state == kState_Choosing && m_question) {
        if (key == kOptionKeys + 1) OnAccept(key);
        else {
            m_menu->Select(kOptionKeys + 1, false, false);
            Play(kSound_Move);
        }
    }
}

void CardRewardMenu::Update(float dt) {
    m_emitter.Update(dt);
    switch (m_state) {
    case kState_Opening:
        if (!m_frame) {
            // The timer starts at 0.01, so an update of at least that length opens the frame at
            // once.
            m_timer -= dt;
            if (m_timer > 0.0f) break;
            const bool coins = m_record.coins > 0;
            m_frame = new TiledRectAnim(kFrameStyle, false);
            m_frame->m_pass = m_menu->m_pass;
            m_frame->m_animatable = 1;
            // A coin line makes the frame one row taller.
            m_frame->Build(kFrameColumns, kFrameRows + (coins ? 1 : 0));
            m_frame->m_position = qzVec3(m_position.x - 12.0f, m_position.y + m_frame->GetCenterOffset().y - 0.8f,
                                         m_position.z + 10.0f);
            m_frame->SetVisible(true);
            m_frame->Open();
            m_children.AddComponent(m_frame, true);
            Play(kSound_Open);
        } else if (!m_frame->IsAnimating()) {
            Build();
            m_state = kState_Choosing;
            // A win with nothing offered has nothing to choose: it ends with nothing won.
            if (Won() && m_items.empty()) m_state = kState_Done;
        }
        break;
    case kState_Reward:
    case kState_RetryChosen: {
        const bool retry = m_state == kState_RetryChosen;
        m_timer += dt;
        const bool done = m_timer >= kBlinkSeconds;
        // Forced on at the end so the piece is not left hidden. Until then it flashes six times a
        // second: at 0.1 s the count is 36, hidden; at 0.2 s it is 72, which leaves 12, shown.
        const bool on = done || BlinkOn(m_timer);
        // An option's index came from its key, while an item's is checked here because a loss
        // stores the key unchecked.
        if (retry) m_options[size_t(m_option)].text->SetVisible(on);
        else if (m_chosen >= 0 && m_chosen < GetItemCount()) ShowItem(m_chosen, on);
        if (!done) break;
        if (retry) {
            // Turns the option's index into a Retry value: 0, play again, becomes kRetry_Again,
            // which is 1.
            m_retryResult = m_option + 1;
            m_state = kState_Done;
        } else if (Won()) {
            m_state = kState_Done;
        } else {
            // The retry question.
            m_state = kState_Retry;
            // Without this OnAccept would refuse the answer to the retry question. The other ways
            // out of the blink lead to Done and leave it set.
            m_busy = false;
            // The choice line is reused for the question and moved down, while the hint and the
            // money make room for the options.
            m_choice->SetText(m_menu->m_strings.GetOrBlank("card_reward_retry"));
            m_choice->SetColour(kLineColour);
            m_choice->m_position = qzVec3(m_position.x, m_position.y - 1.0f, m_position.z);
            m_hint->SetVisible(false);
            if (m_moneyItem >= 0) ShowItem(m_moneyItem, false);
            ShowOptions(true);
            m_cursors[0]->SetVisible(false);
            m_cursors[1]->SetVisible(true);
            m_menu->m_listener = m_cursors[1];
            m_menu->Select(kOptionKeys, true, false);
            Play(kSound_Placed);
        }
        break;
    }
    // Reached one update after the state was set, so GetState already reports Done before this
    // case first runs.
    case kState_Done:
        m_menu->m_enabled = false;
        Play(kSound_Done);
        break;
    default:
        break;
    }
    // Runs in every state, since the breaks above leave only the switch; the frame's opening
    // depends on it, and pieces built in this update get their first step here.
    m_children.UpdateComponents(dt);
}
