/*
 * Builds a tree of menu lines from the state table and runs it frame by frame. The constructor
 * loads the saved settings first, then creates the groups and entries, then restores the last
 * selected line or, failing that, the pinned one. Each update turns input into commands for the
 * root, which hands them down along m_current; it then locates the selected line, scrolls to keep
 * it in view, and draws from that same base position. The chain of m_current pointers is the whole
 * selection, and the item ids carry it from one menu instance to the next. The s_stateInfo
 * callback has to be set before construction for the tree to have any lines below the root.
 */
#include "qzDevMenu.h"

#include <cstring>

#include "qzCamera.h"
#include "qzConsole.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzKeyboard.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kColourSelected = 0xFF00FFFFu;
constexpr uint32_t kColourEntry = 0xFFFFFFFFu;
constexpr uint32_t kClearDevMenu = 0xFF400000u;
constexpr uint32_t kClearBlack = 0xFF000000u;
constexpr float kIndent = 1.0f;
constexpr float kLineStep = 1.2f;
// Positions are worked out in pixels from the screen centre and multiplied by this to get world
// units. kIndent and kLineStep are already in world units.
constexpr float kMenuToWorld = qzCamera::kUnitsPerPixel;
constexpr int32_t kOutType = 0;
constexpr int32_t kInType = 4;
constexpr float kOutTime = 0.1f;
constexpr float kInTime = 0.75f;
constexpr float kLayoutStep = 1.0f / 60.0f;

// Maps one input action to a menu command. The slot is an index into qzDevMenu::m_repeat, so rows
// with the same slot, such as "up" and "upMenu", share one repeat timer.
struct InputRow {
    const char* action;
    int32_t command;
    int32_t slot;  // -1: no repeat
};
const InputRow kInputTable[] = {
    {"up", qzDevMenu::kCommand_Up, 0},          {"down", qzDevMenu::kCommand_Down, 1},
    {"left", qzDevMenu::kCommand_Left, 2},      {"right", qzDevMenu::kCommand_Right, 3},
    {"buttonA", qzDevMenu::kCommand_Select, -1}, {"buttonC", qzDevMenu::kCommand_Select, -1},
    {"buttonB", qzDevMenu::kCommand_Back, -1},  {"upMenu", qzDevMenu::kCommand_Up, 0},
    {"downMenu", qzDevMenu::kCommand_Down, 1},  {"leftMenu", qzDevMenu::kCommand_Left, 2},
    {"rightMenu", qzDevMenu::kCommand_Right, 3}, {"selectMenu", qzDevMenu::kCommand_Select, -1},
    {"cancelMenu", qzDevMenu::kCommand_Back, -1},
};

void SetupText(qzTextComponent& text, const char* label, uint32_t colour) {
    qzTextBox box;
    text.Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), qzDevMenuItem::kFont, label, colour, 0,
               qzVec3{1.0f, 1.0f, 1.0f}, 0, 0, false, false, box);
}

// Halves as integers before converting, so an odd size rounds down: 405 gives 202.
void HalfRenderSize(float* cx, float* cy) {
    int width = 0, height = 0;
    qzRenderDevice::GetBaseRenderSize(&width, &height);
    *cx = float(width / 2);
    *cy = float(height / 2);
}

// Fades out and in around the change to the given state. Callers check IsStatePending first, so
// that a change already under way is not replaced.
void StartState(uint32_t state) {
    qzWorldManager::SetTransition(new qzTransitionEffect(kOutType, kOutTime, 0.0f),
                                  new qzTransitionEffect(kInType, kInTime, 0.0f), int32_t(state));
}
}  // namespace

qzDevMenu::StateInfo (*qzDevMenu::s_stateInfo)(uint32_t state) = nullptr;
bool (*qzDevMenu::s_readAction)(const char* action, bool* pressed, bool* held) = nullptr;
// Restarted at 0 by each menu, so the same state table yields the same id for the same line every
// time. That is what lets s_rememberedId, which outlives the menu, find its line again.
uint32_t qzDevMenu::s_nextItemId = 0;
uint32_t qzDevMenu::s_rememberedId = 0;

// The label pointer is kept, not copied, so the string must live as long as the item. Ids follow
// construction order: the root gets 0, the first category 1, and that category's entries the
// numbers from 2 on.
qzDevMenuItem::qzDevMenuItem(qzDevMenu* menu, const char* label)
    : m_id(qzDevMenu::NextItemId()), m_menu(menu), m_label(label) {
    SetupText(m_text, label, kColourEntry);
}

qzDevMenuGroup::qzDevMenuGroup(qzDevMenu* menu, const char* label, bool root) : qzDevMenuItem(menu, label) {
    m_text.SetColour(root ? kColourRoot : kColourCategory);
    // The root starts open, and m_keepOpen makes its selection wrap around at both ends.
    // Categories start closed.
    m_open = m_keepOpen = root;
}

// Appends to the doubly linked list of children. The child's sibling link is overwritten, so an
// item may belong to one group only.
void qzDevMenuGroup::AddChild(qzDevMenuItem* child) {
    child->m_previousSibling = m_lastChild;
    if (m_lastChild) m_lastChild->m_nextSibling = child;
    else m_firstChild = child;
    m_lastChild = child;
    ++m_childCount;
}

template <typename Pick>
bool qzDevMenuGroup::Select(bool own, Pick pick) {
    if (own) {
        m_open = true;
        return true;
    }
    // The search is depth first, and each group on the way back up opens itself and points
    // m_current at the accepted child. With a category of id 1 and entries 2 and 3, asking the
    // root for 3 makes the category select entry 3 and the root select the category. When nothing
    // matches, neither the selection nor the open flag changes.
    for (qzDevMenuItem* child = m_firstChild; child; child = child->m_nextSibling) {
        if (!pick(child)) continue;
        m_current = child;
        m_open = true;
        return true;
    }
    return false;
}

bool qzDevMenuGroup::SelectById(uint32_t id) {
    return Select(id == m_id, [id](qzDevMenuItem* child) { return child->SelectById(id); });
}

bool qzDevMenuGroup::SelectByName(const char* name) {
    return Select(strcmp(name, m_label) == 0, [name](qzDevMenuItem* child) { return child->SelectByName(name); });
}

// Repeats the line layout of Draw without drawing, so any change to the spacing has to be made in
// both. No current child means the group's own line is the selected one.
qzDevMenuItem* qzDevMenuGroup::GetSelectedPosition(const qzVec3& position, bool selected, qzVec3* out) {
    if (!m_current) {
        *out = position;
        return this;
    }
    qzVec3 line{position.x + kIndent, position.y, position.z};
    for (qzDevMenuItem* child = m_firstChild; child; child = child->m_nextSibling) {
        line.y -= kLineStep;
        if (child == m_current) return child->GetSelectedPosition(line, selected, out);
        // An open child pushes the following lines down by its own lines. From y 0, an open first
        // category with two entries sits at -1.2, its entries take -2.4 and -3.6, and the next
        // category lands at -4.8. GetLineCount counts direct children only, which is enough for a
        // tree of two levels.
        if (child->IsOpen()) line.y -= float(child->GetLineCount()) * kLineStep;
    }
    *out = position;
    return this;
}

void qzDevMenuGroup::Draw(const qzVec3& position, bool visible, bool selected) {
    m_text.SetVisible(visible);
    uint32_t colour = m_keepOpen ? kColourRoot : kColourCategory;
    if (selected && !m_current) {
        colour = kColourSelected;
        // m_onHeader records that the selection was drawn on this group's own line. The Up command
        // relies on it to tell leaving the group upwards from entering it from below, and it is
        // cleared as soon as the group is no longer on the selected path.
        m_onHeader = true;
    }
    if (!selected) m_onHeader = false;
    m_text.SetColour(colour);
    m_text.m_position = position;
    qzVec3 line{position.x + kIndent, position.y, position.z};
    for (qzDevMenuItem* child = m_firstChild; child; child = child->m_nextSibling) {
        line.y -= kLineStep;
        // Children of a closed group are still visited, because this call is what hides their
        // text.
        child->Draw(line, visible && m_open, selected && child == m_current);
        if (child->IsOpen()) line.y -= float(child->GetLineCount()) * kLineStep;
    }
}

// For Up and Down, false means the command was used up here, and true means the selection has left
// this group and the parent should move on. Back reads differently: true from an open child tells
// the parent that nothing more is to be done.
bool qzDevMenuGroup::HandleCommand(int32_t command) {
    if (!m_open) {
        if (command == qzDevMenu::kCommand_Select || command == qzDevMenu::kCommand_Right) {
            m_open = true;
            return false;
        }
        return true;
    }
    switch (command) {
        case qzDevMenu::kCommand_Up:
            // The open child gets the first chance to move within its own lines; this group steps
            // to a sibling only when the child answers true.
            if (IsOpenGroup(m_current) && !m_current->HandleCommand(command)) return false;
            if (m_current) {
                if (m_current->m_previousSibling) {
                    m_current = m_current->m_previousSibling;
                    // Stepping up into an open group should land on its last line, not its header.
                    // Passing the same command on does that, since its m_onHeader is false and it
                    // picks m_lastChild.
                    if (IsOpenGroup(m_current)) m_current->HandleCommand(command);
                } else if (m_keepOpen) {
                    m_current = m_lastChild;
                } else {
                    m_current = nullptr;
                    m_onHeader = true;
                }
                return false;
            }
            // Up on the header leaves the group. Without the flag set, the selection is arriving
            // from below and starts at the last child.
            if (m_onHeader) {
                m_onHeader = false;
                return true;
            }
            m_current = m_lastChild;
            return false;
        case qzDevMenu::kCommand_Down:
            if (IsOpenGroup(m_current) && !m_current->HandleCommand(command)) return false;
            if (m_current) {
                if (m_current->m_nextSibling) {
                    m_current = m_current->m_nextSibling;
                    return false;
                }
                if (m_keepOpen) {
                    m_current = m_firstChild;
                    return false;
                }
                // Going past the last child clears the selection here, so the group shows no stale
                // line when it is entered again, and the parent moves to the next sibling.
                m_current = nullptr;
                return true;
            }
            m_current = m_firstChild;
            return false;
        case qzDevMenu::kCommand_Select:
        case qzDevMenu::kCommand_Right:
            if (m_current) m_current->HandleCommand(command);
            else m_open = false;
            return false;
        case qzDevMenu::kCommand_Left:
        case qzDevMenu::kCommand_Back: {
            if (m_current) {
                // Back on an entry closes its category and leaves the selection on the category's
                // header. The root sees true from the category and stops; when the category was
                // already on its header it answers false, and the root then stops at m_keepOpen,
                // staying open.
                if (IsOpenGroup(m_current) && m_current->HandleCommand(command)) return true;
                if (m_keepOpen) return true;
                m_open = false;
                m_onHeader = true;
                m_current = nullptr;
                return true;
            }
            m_open = false;
            return !m_onHeader;
        }
        case qzDevMenu::kCommand_Pin:
            if (m_current) m_current->HandleCommand(command);
            return true;
        default: return true;
    }
}

qzDevMenuEntry::qzDevMenuEntry(qzDevMenu* menu, const char* label, uint32_t state)
    : qzDevMenuItem(menu, label), m_state(state) {}

bool qzDevMenuEntry::SelectByName(const char* name) { return strcmp(name, m_label) == 0; }

qzDevMenuItem* qzDevMenuEntry::GetSelectedPosition(const qzVec3& position, bool, qzVec3* out) {
    *out = position;
    return this;
}

void qzDevMenuEntry::Draw(const qzVec3& position, bool visible, bool selected) {
    m_text.SetVisible(visible);
    m_text.SetColour(selected ? kColourSelected : kColourEntry);
    m_text.m_position = position;
}

bool qzDevMenuEntry::HandleCommand(int32_t command) {
    if (command == qzDevMenu::kCommand_Select || command == qzDevMenu::kCommand_Right) {
        Launch();
        return false;
    }
    if (command == qzDevMenu::kCommand_Pin) m_menu->SetAutoBootState(m_state);
    return true;
}

// Does not start a second transition while a state change is pending, although m_launched is set
// in either case.
void qzDevMenuEntry::Launch() {
    m_launched = true;
    if (!qzWorldManager::IsStatePending()) StartState(m_state);
}

qzDevMenu::qzDevMenu() {
    for (float& timer : m_repeat) timer = kRepeatFirst;
    // Must come before the root is created, or the ids would not match the remembered one.
    s_nextItemId = 0;
    Load();
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(kClearDevMenu);
    clear->m_clearColourFlag = 1;
    float cx = 0.0f, cy = 0.0f;
    HalfRenderSize(&cx, &cy);

    m_root = new qzDevMenuGroup(this, "DevMenu", true);
    AddComponent(m_root, true);
    BuildTree();
    if (s_rememberedId > 0) m_root->SelectById(s_rememberedId);

    SetupText(m_helpText, "p: Pin u: Unpin i: Go", kColourEntry);
    // The text gets one update before its width is read for the position below.
    m_helpText.Update(kLayoutStep);
    m_helpText.m_position = qzVec3{(cx - m_helpText.GetTextWidth()) * kMenuToWorld, (cy - 16.0f) * kMenuToWorld, 0.0f};
    AddComponent(&m_helpText, false);
    SetupText(m_pinnedText, "None", kColourEntry);
    m_pinnedText.m_position = qzVec3{10.6f, (cy - 28.0f) * kMenuToWorld, 0.0f};
    AddComponent(&m_pinnedText, false);

    // Accepts 0 to 271. A larger saved value, 272 for instance, is replaced by kNoState in memory,
    // and the file keeps the old number until the next Save.
    if (uAutoBootGameState < kListedStates + 1) {
        m_pinnedText.SetText(StateName(uAutoBootGameState));
        // The line remembered from an earlier menu wins over the pinned one. Id 0 is the root, so
        // it doubles as nothing remembered.
        if (s_rememberedId < 1) m_root->SelectByName(StateName(uAutoBootGameState));
    } else {
        uAutoBootGameState = kNoState;
        m_pinnedText.SetText("None");
    }
    m_menuTime = 0.0f;
}

qzDevMenu::~qzDevMenu() {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(kClearBlack);
    clear->m_clearColourFlag = 1;
    m_document.Clear();
    // Both texts are members of this class and are destroyed before the qzEnv base, so they have
    // to leave the component list while they still exist.
    RemoveComponent(&m_helpText);
    RemoveComponent(&m_pinnedText);
}

// Turns a missing callback or name into an empty string, so the result can go straight to strcmp
// and SetText.
const char* qzDevMenu::StateName(uint32_t state) const {
    const char* name = s_stateInfo ? s_stateInfo(state).displayName : nullptr;
    return name ? name : "";
}

// Groups appear in the order their category first occurs, and entries in state order. If states 0,
// 1 and 2 have categories A, B and A, group A holds 0 and 2 and group B holds 1. States without a
// category are left out.
void qzDevMenu::BuildTree() {
    if (!s_stateInfo) return;
    uint32_t seen[kListedStates] = {};
    uint32_t seenCount = 0;
    for (uint32_t state = 0; state < kListedStates; ++state) {
        const char* category = s_stateInfo(state).category;
        if (!category) continue;
        const uint32_t hash = qzHashString(category);
        bool met = false;
        for (uint32_t i = 0; i < seenCount && !met; ++i) met = seen[i] == hash;
        if (met) continue;
        // Each state adds one hash at most, so the array of kListedStates elements cannot
        // overflow.
        seen[seenCount++] = hash;
        qzDevMenuGroup* group = new qzDevMenuGroup(this, category, false);
        m_root->AddChild(group);
        AddComponent(group, true);
        for (uint32_t other = 0; other < kListedStates; ++other) {
            const StateInfo info = s_stateInfo(other);
            if (!info.category || strcmp(info.category, category) != 0) continue;
            qzDevMenuEntry* entry = new qzDevMenuEntry(this, info.displayName ? info.displayName : "", other);
            group->AddChild(entry);
            AddComponent(entry, true);
        }
    }
}

void qzDevMenu::Save() {
    m_document.SetInt("uAutoBootGameState", int32_t(uAutoBootGameState));
    m_document.SetInt("uGameType", int32_t(uGameType));
    m_document.SetUIntArray("rGameInfo", rGameInfo, 16);
    m_document.Save(kFile, kFileMode_SaveWrite, true);
}

// The current field values are passed as defaults, so a key that is absent from the file keeps
// what the field already holds.
void qzDevMenu::Load() {
    m_document.Clear();
    m_document.Load(kFile, kFileMode_SaveRead);
    uAutoBootGameState = uint32_t(m_document.GetInt("uAutoBootGameState", int32_t(uAutoBootGameState)));
    uGameType = uint32_t(m_document.GetInt("uGameType", int32_t(uGameType)));
    m_document.GetUIntArray("rGameInfo", rGameInfo, 16);
}

// Writes the file at once, so the pin does not depend on the menu being closed normally. kNoState
// removes the pin.
void qzDevMenu::SetAutoBootState(uint32_t state) {
    uAutoBootGameState = state;
    Save();
    m_pinnedText.SetText(state == kNoState ? "None" : StateName(state));
}

void qzDevMenu::HandleInput(float dt) {
    bool sent[8] = {};
    bool held[4] = {};
    for (const InputRow& row : kInputTable) {
        bool pressed = false, down = false;
        if (!s_readAction || !s_readAction(row.action, &pressed, &down)) continue;
        if (row.slot >= 0 && (down || pressed)) {
            // The timer runs from the frame of the press. At 60 frames a second the first repeat
            // comes after about 19 frames (0.3167 s), and later ones about every 3 frames (0.05
            // s).
            m_repeat[row.slot] -= dt;
            held[row.slot] = true;
        }
        const bool fires = pressed || (row.slot >= 0 && m_repeat[row.slot] <= 0.0f);
        if (!fires) continue;
        // Only a repeat shortens the timer; the press itself leaves the longer first delay
        // running.
        if (row.slot >= 0 && !pressed) m_repeat[row.slot] = kRepeatNext;
        // Two actions for the same command in one frame, such as "up" and "upMenu", move the
        // selection once.
        if (!sent[row.command]) {
            m_root->HandleCommand(row.command);
            sent[row.command] = true;
        }
    }
    for (int slot = 0; slot < 4; ++slot) {
        // A released direction gets the full first delay back for its next press.
        if (!held[slot]) m_repeat[slot] = kRepeatFirst;
    }

    const qzKeyboard* keyboard = qzKeyboard::GetIfExists();
    if (!keyboard) return;
    // The pin and go keys are letters that may be typed into the console, so they are ignored
    // while it is open.
    const bool keysFree = !qzConsole::IsOpen();
    if (keysFree && keyboard->m_pressed[kKeyPin] != 0.0f) m_root->HandleCommand(kCommand_Pin);
    if (keyboard->IsPressedOrHeld(kKeyUnpin)) SetAutoBootState(kNoState);
    if (keysFree && keyboard->m_pressed[kKeyGo] != 0.0f && uAutoBootGameState != kNoState &&
        !qzWorldManager::IsStatePending()) {
        StartState(uAutoBootGameState);
    }
}

void qzDevMenu::Update(float dt) {
    // Input comes first, so a move made in this frame is already in the position and colours drawn
    // below.
    HandleInput(dt);
    float cx = 0.0f, cy = 0.0f;
    HalfRenderSize(&cx, &cy);
    qzVec3 base{(18.0f - cx) * kMenuToWorld, (cy - 16.0f) * kMenuToWorld, 0.0f};
    qzVec3 selectedPosition;
    const qzDevMenuItem* selected = m_root->GetSelectedPosition(base, true, &selectedPosition);
    s_rememberedId = selected->m_id;
    const float limit = -0.05f * cy;
    // Scrolls by lifting the whole tree when the selected line is too low. With cy 240 the limit
    // is -12; a line at -15 raises the base by 3 and ends up exactly on the limit. Lines above it
    // cause no scrolling.
    if (limit > selectedPosition.y) base.y += limit - selectedPosition.y;
    m_root->Draw(base, true, true);
    qzEnv::Update(dt);

    m_menuTime += dt;
    const qzKeyboard* keyboard = qzKeyboard::GetIfExists();
    const bool unpinKey = keyboard && keyboard->IsPressedOrHeld(kKeyUnpin);
    // Starts the pinned state once the menu has been up for half a second, and only if no state
    // ran before it, so coming back from a state does not launch it again. Holding the unpin key
    // blocks it, and the pending check keeps later frames from repeating the request.
    if (m_menuTime >= kAutoBootDelay && !qzWorldManager::IsStatePending() && !unpinKey &&
        uAutoBootGameState != kNoState && qzWorldManager::s_previousState == int32_t(kNoState)) {
        qzWorldManager::RequestState(kOutType, int32_t(uAutoBootGameState), kInType, -1.0f, -1.0f, 0.0f);
    }
}
