/*
 * A state machine drives the menu: Open requests Opening, whose entry makes the menu and its
 * window frames, and whose update builds the grid and moves on to Choosing. The input callbacks
 * act in Choosing and mostly just request another state. Both dialogue states tear the menu down
 * and come back through Opening, which builds it afresh, while m_selected survives so that the
 * same entry is selected again. Closing keeps the window items alive without the menu until their
 * animation ends, and then gives back the world's modal slot.
 */
#include "frontend/CardboardMenu.h"

#include <cstdio>
#include <string>

#include "frontend/ScreenSprite.h"
#include "hud/CornerCursor.h"
#include "hud/TiledRectAnim.h"
#include "media/DialogueManager.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"

namespace {
constexpr const char* kWindowNames[CardboardMenu::kWindows] = {"window1", "window2", "window3"};

qzRenderPass* ScreenPass() { return qzRenderPass::Get(qzMenuManager::kDefaultPass); }

float BorderY() {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return device ? device->GetBorderOffset().y : 0.0f;
}

SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }
uint64_t Progress() { return Record().uProgressFlags; }
int32_t CurrentState() { return qzWorldManager::s_currentState; }

bool BoardCodeActive() {
    const SessionManager* session = SessionManager::GetIfExists();
    return session && session->IsNameCodeActive(CardboardMenu::kNameCodeBoard);
}

// The dialogue manager loads its tables on first use; without them in the data it stays unready.
DialogueManager& ReadyDialogue() {
    DialogueManager& dialogue = DialogueManager::Get();
    if (!dialogue.IsInitialised() && qzFileReader::IsInData(DialogueManager::kDialoguePath)) dialogue.Init();
    return dialogue;
}
}  // namespace

// An active name code wins over the game state, so its board replaces the two state-specific ones
// as well as the default.
const BoardEntry* CardboardMenu::BoardVariantTable() {
    if (BoardCodeActive()) return kBoardTables[3];
    switch (CurrentState()) {
    case GAMESTATE_ARMORER: return kBoardTables[1];
    case GAMESTATE_DUMBRIL_KING: return kBoardTables[2];
    default: return kBoardTables[0];
    }
}

// Needs the whole mask: with cleared bits 0b110 and progress 0b010 the AND gives 0b010, which is
// not cleared. The test for zero matters because an empty mask would otherwise match any progress.
bool CardboardMenu::IsCleared(const BoardEntry& entry, uint64_t progressFlags) {
    return entry.m_gameState != 0 && entry.m_clearedBits != 0 &&
           (progressFlags & entry.m_clearedBits) == entry.m_clearedBits;
}

// Here an empty mask does pass, so an entry without required bits is open from the start. A
// nonzero lock value closes the entry whatever the progress.
bool CardboardMenu::IsAvailable(const BoardEntry& entry, uint64_t progressFlags) {
    return entry.m_lockValue == 0 && (progressFlags & entry.m_requiredBits) == entry.m_requiredBits;
}

// One shared bit is enough here, whereas IsCleared wants the full mask. The event of the current
// state is left out. Elements of the array past the returned count are not written and may hold
// pointers from an earlier call.
int32_t CardboardMenu::ListEvents(int32_t gameState, uint64_t progressFlags, const BoardEntry* (&events)[kMaxEvents]) {
    int32_t count = 0;
    for (const BoardEntry& entry : kEventEntries) {
        if (gameState != entry.m_gameState && (progressFlags & entry.m_clearedBits) != 0) events[count++] = &entry;
    }
    return count;
}

void CardboardMenu::OpenWindows(qzObject& owner, qzMenuImplementor* implementor, qzMenuManager*& menu,
                                const char* layout, qzMenuItem* (&items)[kWindows], TiledRectAnim* (&frames)[kWindows],
                                uint32_t hiddenMask) {
    // An existing menu is kept, but the frames below restart in either case. The item and frame
    // arrays are overwritten without deleting anything, so the caller must have run DestroyWindows
    // on earlier windows first.
    if (!menu) {
        menu = new qzMenuManager(implementor);
        menu->m_applyBorderOffset = true;
        menu->m_variant = int32_t(Record().uPlayerType) + 1;
        if (qzFileReader::IsInData(layout)) {
            menu->Load(layout);
            menu->Build("base");
        }
        owner.AddComponent(menu, true);
    }
    for (int32_t i = 0; i < kWindows; ++i) {
        items[i] = menu ? menu->FindItemByName(kWindowNames[i]) : nullptr;
        frames[i] = items[i] ? items[i]->FindComponent<TiledRectAnim>() : nullptr;
        TiledRectAnim* frame = frames[i];
        if (!frame) continue;
        // The frame starts over with no columns and takes its first step here instead of waiting
        // for an update.
        frame->m_stepTime = 1.0f / 60.0f;
        frame->m_stepTimer = frame->m_stepTime;
        frame->m_shownColumns = 0;
        frame->m_mode = TiledRectAnim::kMode_Opening;
        frame->StepAnimation();
        // Bit i belongs to window i + 1: a mask of 1 hides "window1" and leaves the other two
        // visible.
        if (hiddenMask & (1u << i)) frame->SetVisible(false);
    }
}

// The frames were looked up as components of the items, so deleting an item is enough and the
// frame pointers are just cleared.
void CardboardMenu::DestroyWindows(qzMenuItem* (&items)[kWindows], TiledRectAnim* (&frames)[kWindows]) {
    for (int32_t i = 0; i < kWindows; ++i) {
        delete items[i];
        items[i] = nullptr;
        frames[i] = nullptr;
    }
}

// The column comes first in the name: slot 5 gives 5 % 4 = 1 and 5 / 4 = 1, so "item_1_1".
// BuildBoard names its items with the same pattern, and the links and selections depend on the two
// staying alike.
int32_t CardboardMenu::SlotKey(int32_t slot) {
    char name[32];  // "item_" and two of any int
    snprintf(name, sizeof(name), "item_%i_%i", slot % kColumns, slot / kColumns);
    return int32_t(qzHashString(name));
}

CardboardMenu::CardboardMenu() {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_emitter, false);
    m_labels.Bind("menus/menus.stb");
    // The zero-length update lets the machine take up the closed state now. Open refuses to run
    // while a request is pending, so without it the first call could be lost.
    m_stateMachine.RequestState(kState_Closed);
    m_stateMachine.Update(0.0f);
}

CardboardMenu::~CardboardMenu() {
    // The world must not keep a pointer to a menu that is going away. The slot is cleared
    // directly, since a transition would be requested on behalf of an object that is being
    // destroyed.
    if (tqWorld* world = tqWorld::TryGet(); world && world->m_pPauseObject == this) {
        world->m_pPauseObject = nullptr;
        world->m_pauseKind = tqWorld::kPause_None;
    }
    // Teardown comes first because it unlinks the window items from the menu before deleting it.
    // DestroyWindows can then delete them without the menu still holding them.
    Teardown();
    DestroyWindows(m_windowItems, m_windowFrames);
    m_emitter.StopAll();
    RemoveComponent(&m_stateMachine);
    DestroyComponents();
}

void CardboardMenu::Open() {
    // The pending test catches a second call made before the machine has moved on, when the state
    // still reads as closed.
    if (GetState() != kState_Closed || m_stateMachine.m_requestPending) return;
    if (tqWorld* world = tqWorld::TryGet()) world->RequestTransition(kModalKind, this);
    Request(kState_Opening);
}

void CardboardMenu::Update(float dt) {
    UpdateComponents(dt);
    // Without the menu the window items are nobody's: their frames still close.
    if (!m_menu) {
        for (qzMenuItem* item : m_windowItems) {
            if (item) item->Update(dt);
        }
    }
}

// Asking for the state the machine is already in does nothing, so the state is not entered again.
void CardboardMenu::Request(int32_t state) {
    if (GetState() != state) m_stateMachine.RequestState(state);
}

void CardboardMenu::Play(int32_t sound) {
    if (qzSoundManager::Get().GetSceneCount() > 0) m_emitter.Play(0, sound);
}

// Slots 0 to 3 come from the board and the events follow. With two events, slot 5 gives
// m_events[1] and slot 6 gives null. Before the first opening there is no board, so any slot gives
// null.
const BoardEntry* CardboardMenu::GetEntry(int32_t slot) const {
    if (slot < 0 || slot >= kBoardEntries + m_eventCount || !m_board) return nullptr;
    return slot < kBoardEntries ? &m_board[slot] : m_events[slot - kBoardEntries];
}

bool CardboardMenu::IsPlayShown() const {
    qzMenuItem* play = m_menu ? m_menu->FindItemByName("info_play") : nullptr;
    return play && play->m_visible;
}

// Hashes the slot names one by one until a key matches. Keys of menu items outside the grid give
// -1, which callers have to handle.
int32_t CardboardMenu::SlotOfKey(int32_t key) const {
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (SlotKey(slot) == key) return slot;
    }
    return -1;
}

// ---- building ----

void CardboardMenu::OpenLayout() {
    Play(kSound_Open);
    // This flag stays set while a dialogue runs and through each reopening; OnStateExit clears it
    // after Closing.
    if (tqWorld* world = tqWorld::TryGet()) world->m_bModalMenuOpen = true;
    OpenWindows(*this, this, m_menu, kLayout, m_windowItems, m_windowFrames, 1u);
    // Board and events are read again at each opening, so progress or a name code that changed
    // since the last one is taken into account.
    m_board = BoardVariantTable();
    m_eventCount = ListEvents(CurrentState(), Progress(), m_events);
}

void CardboardMenu::BuildBoard() {
    // m_infoFrame doubles as the mark that the board is built. OnStateUpdate builds it at the end
    // of Opening, and entering Choosing calls this again, which then returns here.
    if (!m_menu || m_infoFrame) return;
    const float b = BorderY();
    if (m_menu->GetLayout()) m_menu->Build("info");
    m_infoFrame = new TiledRectAnim(12, false);
    m_infoFrame->m_pass = ScreenPass();
    m_infoFrame->Build(21, 2);
    m_infoFrame->SetPosition(-16.8f, b + 7.2f, 1.0f);
    m_infoFrame->HideRows();
    AddComponent(m_infoFrame, true);

    m_cursor = new CornerCursor(ScreenPass());
    m_cursor->SetParent(&m_menu->m_selectionTransform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_cursor->StoreOffset(qzVec3(0.0f, -0.6f, 0.0f));
    AddComponent(m_cursor, true);
    // The listener is a plain pointer to the cursor, so Teardown has to reset it before the cursor
    // is deleted.
    m_menu->m_listener = m_cursor;

    // If the layout has no "info" item, the portrait is placed from the screen border instead.
    qzVec3 portraitAt(0.0f, b, 0.0f);
    if (qzMenuItem* info = m_menu->FindItemByName("info")) {
        if (const qzTransformComponent* box = info->GetTransform()) portraitAt = box->m_position;
    }
    // The first board entry's portrait is just a start value: OnSelectionChanged swaps in the bank
    // of the selected entry.
    m_portrait = NewScreenSprite(ScreenPass(), m_board[0].m_portraitBank, "Default",
                                 portraitAt + qzVec3(2.4f, -2.4f, 0.0f));
    AddComponent(m_portrait, true);

    if (qzMenuItem* name = m_menu->FindItemByName("stage_name")) {
        m_stageNameText = name->FindComponent<qzTextComponent>();
        if (m_stageNameText) {
            m_stageNameText->SetBox(1, 16.0f, 0.0f, 0.0f);
            m_stageNameText->m_renderObject.m_extraSpacing = 0.2f;
            m_stageNameText->m_position = m_stageNameText->m_position + qzVec3(0.0f, -0.8f, 0.0f);
        }
    }
    m_arrows[0] = NewScreenSprite(ScreenPass(), kArrowBank, "arrow_left", qzVec3(-11.2f, b + 6.6f, 2.0f));
    m_arrows[1] = NewScreenSprite(ScreenPass(), kArrowBank, "arrow_right", qzVec3(1.2f, b + 6.6f, 2.0f));
    AddComponent(m_arrows[0], true);
    AddComponent(m_arrows[1], true);

    const uint64_t progress = Progress();
    // With events the first row moves up by 0.9 to make room, and the second row lies 2.4 lower,
    // at 10.5 - 2.4 = 8.1 above the border.
    const float y0 = b + (m_eventCount > 0 ? 10.5f : 9.6f);
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        const int32_t column = slot % kColumns, row = slot / kColumns;
        // The event row can be partly filled. With two events the loop ends at slot 6, leaving the
        // item pointers of slots 6 and 7 null. This also ensures that GetEntry below does not
        // return null.
        if (row == 1 && column >= m_eventCount) break;
        const BoardEntry& entry = *GetEntry(slot);
        const qzVec3 at(2.4f * float(column) - 13.9f, y0 - 2.4f * float(row), 2.0f);
        char name[32];
        snprintf(name, sizeof(name), "item_%i_%i", column, row);
        qzMenuItem* item = NewPlacedMenuItem(name, at);
        // Events never get the cleared mark, although their cleared bits are what put them in the
        // list.
        const bool cleared = slot < kBoardEntries && IsCleared(entry, progress);
        // A cleared stage shows the king's mark in place of its node.
        m_nodes[slot] = cleared ? NewScreenSprite(ScreenPass(), kMapBank, kClearedNode, qzVec3(at.x, at.y - 0.8f, 1.9f))
                                : NewScreenSprite(ScreenPass(), kMapBank, entry.m_nodeSequence, at + qzVec3(0.0f, -0.8f, 0.0f));
        item->AddComponent(m_nodes[slot], true);
        qzMenuAction* action = new qzMenuAction(m_menu, item->m_key);
        // Left and right wrap within the row: from column 0, (0 + 4 - 1) % 4 = 3. In a partly
        // filled event row a link may name a slot without an item, and CanSelect then finds the
        // next filled one.
        action->SetLink(kMenuInput_Left, SlotKey(row * kColumns + (column + kColumns - 1) % kColumns));
        action->SetLink(kMenuInput_Right, SlotKey(row * kColumns + (column + 1) % kColumns));
        // 1 - row switches between the two rows. The links are set just for columns that have an
        // event, so up and down do not lead to an empty slot.
        if (column < m_eventCount) {
            action->SetLink(kMenuInput_Up, SlotKey((1 - row) * kColumns + column));
            action->SetLink(kMenuInput_Down, SlotKey((1 - row) * kColumns + column));
        }
        item->AddComponent(action, true);
        m_gridItems[slot] = item;
        m_menu->AddItem(item);
    }
}

void CardboardMenu::Teardown() {
    // Unlinked items are no longer in the menu's list and outlive its deletion below, which the
    // closing animation needs.
    for (qzMenuItem* item : m_windowItems) {
        if (item) item->m_node.Unlink();
    }
    if (m_menu) m_menu->m_listener = nullptr;
    DeleteOwnedComponent(*this, m_infoFrame);
    DeleteOwnedComponent(*this, m_menu);
    m_stageNameText = nullptr;
    // The grid items were handed to the menu and the nodes to the items, so both went with it. The
    // pointers are cleared so that nothing reads them afterwards.
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        m_gridItems[slot] = nullptr;
        m_nodes[slot] = nullptr;
    }
    DeleteOwnedComponent(*this, m_portrait);
    DeleteOwnedComponent(*this, m_cursor);
    DeleteOwnedComponent(*this, m_arrows[0]);
    DeleteOwnedComponent(*this, m_arrows[1]);
}

// ---- states ----

void CardboardMenu::StartDialogue(const char* key, const char* insert) {
    DialogueManager& dialogue = ReadyDialogue();
    // A missing table, key or line starts nothing and reports nothing to the caller.
    if (!dialogue.IsInitialised() || !key || !dialogue.HasLine(key)) return;
    // The insert text is set for this one start and cleared right after, so that it does not carry
    // over into another dialogue.
    dialogue.SetInsertText(insert);
    dialogue.Start(key, false);
    dialogue.SetInsertText(nullptr);
}

void CardboardMenu::OnStateEnter() {
    switch (GetState()) {
    case kState_Opening: OpenLayout(); break;
    case kState_Choosing:
        if (m_stateMachine.GetPreviousState() == kState_Opening) BuildBoard();
        // The selection below is made by code, so its move sound is suppressed. OnSelectionChanged
        // resets the flag, and the player's next move is heard again.
        m_quietSelect = true;
        // Returns to the entry chosen before a dialogue. If that slot has no item after the
        // rebuild, no selection is made here.
        if (m_menu && m_gridItems[m_selected]) m_menu->Select(SlotKey(m_selected), true, false);
        break;
    case kState_Closing:
        Play(kSound_Close);
        // With the menu gone, Update moves the window items itself. They are deleted when the
        // machine leaves this state.
        Teardown();
        for (TiledRectAnim* frame : m_windowFrames) {
            if (!frame) continue;
            // A widened frame shows all its rows: it closes from there.
            frame->m_shownRows = frame->GetRows();
            frame->Close();
        }
        break;
    case kState_Information: {
        Teardown();
        // Unlike Closing, the dialogue states drop the windows at once. Returning through Opening
        // finds new ones, so none may be left over.
        DestroyWindows(m_windowItems, m_windowFrames);
        m_quietSelect = true;
        const BoardEntry* entry = GetEntry(m_selected);
        if (entry) StartDialogue(IsAvailable(*entry, Progress()) ? entry->m_infoKey : entry->m_unavailableInfoKey, nullptr);
        break;
    }
    case kState_Question: {
        Teardown();
        DestroyWindows(m_windowItems, m_windowFrames);
        m_quietSelect = true;
        const BoardEntry* entry = GetEntry(m_selected);
        if (entry) {
            m_labels.SelectLanguage();
            // Board entries put their text key into the question and events their title key. If
            // the string table has no text, the key itself is shown.
            const char* nameKey = m_selected < kBoardEntries ? entry->m_textKey : entry->m_titleKey;
            const char* name = m_labels.IsBound() ? m_labels.Get(nameKey) : nullptr;
            StartDialogue(kQuestionKey, name ? name : nameKey);
        }
        break;
    }
    default: break;
    }
}

void CardboardMenu::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
    case kState_Opening:
        // A layout without its windows builds at once rather than holding the modal slot for ever.
        if (t >= kOpenTime || !m_windowFrames[0]) {
            BuildBoard();
            // "window1" was hidden during the opening by the mask given in OpenLayout.
            if (m_windowFrames[0]) m_windowFrames[0]->SetVisible(true);
            Play(kSound_Opened);
            Request(kState_Choosing);
        }
        break;
    case kState_Closing:
        // The first window stands for all three: its end, or its absence, finishes the closing.
        if (!m_windowFrames[0] || !m_windowFrames[0]->IsAnimating()) {
            // The slot is given back only if this menu still holds it, so that another object's
            // pause is left alone.
            if (tqWorld* world = tqWorld::TryGet(); world && world->m_pPauseObject == this) {
                world->RequestTransition(tqWorld::kPause_None, nullptr);
            }
            Request(kState_Closed);
        }
        break;
    case kState_Information:
        // The finished state is ignored for the first 0.2 seconds, so the menu cannot reopen
        // before the dialogue has had time to get going.
        if (t > kDialogueGuard && DialogueManager::Get().IsFinished()) Request(kState_Opening);
        break;
    case kState_Question:
        if (t > kDialogueGuard && DialogueManager::Get().IsFinished()) {
            DialogueManager& dialogue = DialogueManager::Get();
            if (dialogue.HasTrigger(kYesTrigger)) {
                // Cleared before playing, so that the answer cannot count for a later question.
                dialogue.ClearTrigger();
                PlayEntry();
            } else {
                Request(kState_Opening);
            }
        }
        break;
    default: break;
    }
}

// The machine already holds the new state here: the state left is the previous one.
void CardboardMenu::OnStateExit() {
    // Leaving any other state keeps the windows and the modal flag, because the menu is still in
    // use then.
    if (m_stateMachine.GetPreviousState() != kState_Closing) return;
    DestroyWindows(m_windowItems, m_windowFrames);
    if (tqWorld* world = tqWorld::TryGet()) world->m_bModalMenuOpen = false;
}

void CardboardMenu::PlayEntry() {
    const BoardEntry* entry = GetEntry(m_selected);
    // An entry without a game state leads nowhere, so the board opens again.
    if (!entry || entry->m_gameState == 0) {
        Request(kState_Opening);
        return;
    }
    // The scene index is 1, so at least two scenes must exist, whereas Play needs just one.
    if (qzSoundManager::Get().GetSceneCount() > kYesScene) m_emitter.Play(kYesScene, kSound_Yes);
    SessionManager& session = *SessionManager::Get();
    // The return action, next state and stage state are reset before the save and the state change
    // are requested.
    SessionFields::MapReturnAction(session) = 0;
    SessionFields::NextState(session) = GAMESTATE_BLANK;
    session.ResetStageState();
    if (!BoardCodeActive()) SaveManager::Get()->RequestSave(true);
    qzWorldManager::RequestState(kPlayOut, entry->m_gameState, kPlayIn, -1.0f, -1.0f, 0.0f);
}

// ---- input ----

bool CardboardMenu::CanSelect(int32_t from, int32_t to) {
    if (GetState() != kState_Choosing) return false;
    const int32_t target = SlotOfKey(to);
    // Keys outside the grid and filled slots are accepted as they are; the search below is for
    // empty slots.
    if (target < 0 || GetEntry(target)) return true;
    // An empty slot is passed over in the direction of the move, wrapping along its row.
    const int32_t start = SlotOfKey(from);
    if (start < 0) return false;
    const int32_t row = target / kColumns;
    // A distance of one column to the right means step 1; otherwise step 3 walks left modulo 4.
    // With two events, moving right from slot 5 targets slot 6, passes slot 7 and reaches slot 4.
    const int32_t step = (target % kColumns - start % kColumns + kColumns) % kColumns == 1 ? 1 : kColumns - 1;
    for (int32_t column = (target % kColumns + step) % kColumns;; column = (column + step) % kColumns) {
        const int32_t slot = row * kColumns + column;
        // Back at the start, no other slot in the row is filled and the selection stays. With a
        // single event, moving right from slot 4 tries 5, 6 and 7 and ends here.
        if (slot == start) return false;
        if (GetEntry(slot)) {
            // The slot found is selected directly, so the move that was asked about is still
            // refused.
            m_menu->Select(SlotKey(slot), false, false);
            return false;
        }
    }
}

void CardboardMenu::OnSelectionChanged(int32_t key) {
    if (!m_quietSelect) Play(kSound_Move);
    m_quietSelect = false;
    const int32_t slot = SlotOfKey(key);
    const BoardEntry* entry = GetEntry(slot);
    // A key outside the grid hides the portrait and name below but leaves m_selected on the last
    // slot.
    if (slot >= 0) m_selected = slot;
    if (!entry) {
        if (m_portrait) m_portrait->SetVisible(false);
        if (m_stageNameText) m_stageNameText->SetVisible(false);
        return;
    }
    if (m_portrait) {
        // If the bank is not in the data, the portrait keeps the picture it had.
        if (qzFileReader::IsInData(entry->m_portraitBank)) {
            m_portrait->SetAnb(entry->m_portraitBank);
            m_portrait->Play("Default", -1, 1.0f, true);
        }
        m_portrait->SetVisible(true);
    }
    m_labels.SelectLanguage();
    // A text that cannot be found is shown as its key, so the result is never null.
    auto text = [this](const char* key) -> std::string {
        const char* value = m_labels.IsBound() ? m_labels.Get(key) : nullptr;
        return value ? value : key;
    };
    const uint64_t progress = Progress();
    if (m_stageNameText) {
        std::string shown;
        if (IsAvailable(*entry, progress)) {
            const bool cleared = slot < kBoardEntries && IsCleared(*entry, progress);
            shown = text(entry->m_titleKey) + "\n" + text(cleared ? "cardboard_clear" : entry->m_textKey);
        } else {
            shown = text("cardboard_unknown") + "\n" + text("cardboard_unknown_desc");
        }
        m_stageNameText->SetText(shown.c_str());
        m_stageNameText->SetVisible(true);
    }
    if (qzMenuItem* play = m_menu ? m_menu->FindItemByName("info_play") : nullptr) {
        // IsPlayShown reads this visibility back, so it also decides whether accepting leads to
        // the question or to the information.
        play->SetVisible(entry->m_gameState != 0, true);
        if (entry->m_gameState != 0) play->SetText(text("mirror_play").c_str());
    }
}

void CardboardMenu::OnAccept(int32_t) {
    if (GetState() == kState_Choosing) Request(IsPlayShown() ? kState_Question : kState_Information);
}

void CardboardMenu::OnExtraButton(int32_t) {
    if (GetState() == kState_Choosing) Request(kState_Information);
}

void CardboardMenu::OnBack(int32_t) {
    if (GetState() == kState_Choosing) Request(kState_Closing);
}
