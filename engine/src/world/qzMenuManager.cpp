/*
 * Runs a menu: it builds items from a layout, reads the controllers and reports moves and button
 * presses to an implementor and a listener. Load must come before Build, which turns records into
 * items and takes the first action it makes as the selection if there is none. Update ticks the
 * items, then walks the input table and hands inputs to the selected action, which calls back into
 * Select, Accept or Back. The selection is a bare pointer to a component owned by an item, so
 * removal goes through DeleteItem, which clears it first.
 */
#include "qzMenuManager.h"

#include <cstring>

#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzTextTag.h"
#include "qzWorldManager.h"

// Called for an animation when its item is built and again when the language is reloaded; null
// turns both off.
void (*g_animLocalizeHook)(qzAnimComponent* anim) = nullptr;
qzMenuHooks qzMenuManager::s_hooks;

namespace {
enum InputKind : int32_t { kKind_Any = 0, kKind_Gameplay = 1, kKind_Menu = 2 };
enum InputSpecial : int32_t { kSpecial_None = 0, kSpecial_Start = 1, kSpecial_ThirdButton = 2 };

// A frame side in tiles from a layout's float: NaN and negatives give 0, huge values a bound the frame holds
// down further, so the cast is always defined.
int32_t FrameTiles(float size) {
    constexpr float kLimit = 65536.0f;
    // NaN fails every comparison, so the test is written negated to catch it. Fractions are
    // dropped: 3.7 gives 3 tiles.
    if (!(size > 0.0f)) return 0;
    return size < kLimit ? int32_t(size) : int32_t(kLimit);
}

struct MenuInputRow {
    const char* name;
    int32_t input;
    int32_t kind;
    // Marks the rows whose input Update may replace or ignore, depending on settings and hooks.
    int32_t special;
};

// Read in this order on every update: the gameplay rows come before the menu rows.
constexpr MenuInputRow kMenuInputTable[] = {
    {"up", kMenuInput_Up, kKind_Gameplay, kSpecial_None},
    {"down", kMenuInput_Down, kKind_Gameplay, kSpecial_None},
    {"left", kMenuInput_Left, kKind_Gameplay, kSpecial_None},
    {"right", kMenuInput_Right, kKind_Gameplay, kSpecial_None},
    {"upMenu", kMenuInput_Up, kKind_Menu, kSpecial_None},
    {"downMenu", kMenuInput_Down, kKind_Menu, kSpecial_None},
    {"leftMenu", kMenuInput_Left, kKind_Menu, kSpecial_None},
    {"rightMenu", kMenuInput_Right, kKind_Menu, kSpecial_None},
    {"start", kMenuInput_Accept, kKind_Any, kSpecial_Start},
    {"selectMenu", kMenuInput_Accept, kKind_Menu, kSpecial_None},
    {"cancelMenu", kMenuInput_Back, kKind_Menu, kSpecial_None},
    {"buttonA", kMenuInput_Accept, kKind_Gameplay, kSpecial_None},
    {"buttonB", kMenuInput_Back, kKind_Gameplay, kSpecial_None},
    {"buttonC", kMenuInput_Accept, kKind_Gameplay, kSpecial_ThirdButton},
};
static_assert(sizeof(kMenuInputTable) / sizeof(kMenuInputTable[0]) == 14, "the menu input table");

constexpr uint32_t kTextAlignLeftTop = 0x11;
constexpr uint32_t kTextAlignCentreTop = 0x14;
constexpr uint32_t kTextAlignTop = 0x10;
constexpr uint32_t kTextAlignMiddle = 0x08;
constexpr uint32_t kTextAlignLeft = 0x01;
constexpr uint32_t kTextAlignRight = 0x02;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint8_t kFollowPositionAndScale = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
constexpr float kLayoutStep = 1.0f / 60.0f;

// Starts from left and top and swaps one bit group per flag: no flags give 0x11, centring on x
// gives 0x14, centring on both axes 0x0C, and right alone 0x12.
uint32_t TextAlignment(uint32_t flags) {
    uint32_t alignment = kTextAlignLeftTop;
    if (flags & qzMenuLayoutItem::kFlag_CentreX) alignment = kTextAlignCentreTop;
    if (flags & qzMenuLayoutItem::kFlag_CentreY) alignment = (alignment & ~kTextAlignTop) | kTextAlignMiddle;
    if (flags & qzMenuLayoutItem::kFlag_Right) alignment = (alignment & ~kTextAlignLeft) | kTextAlignRight;
    return alignment;
}

// The comparison is exact, case included; an unknown name or an absent table gives white.
uint32_t NamedColour(const char* name) {
    for (int32_t i = 0; g_namedColours && i < g_namedColourCount; ++i) {
        if (strcmp(g_namedColours[i].name, name) == 0) return g_namedColours[i].colour;
    }
    return kWhite;
}

// The partners an input takes with it in one update.
uint32_t TakenMask(int32_t input) {
    // Up gives 0x06 and accept gives 0xE0, so opposite directions, or accept and back, cannot both
    // act in one update: the earlier table row wins. Extra takes only itself.
    uint32_t mask = 1u << input;
    switch (input) {
    case kMenuInput_Up: mask |= 1u << kMenuInput_Down; break;
    case kMenuInput_Down: mask |= 1u << kMenuInput_Up; break;
    case kMenuInput_Left: mask |= 1u << kMenuInput_Right; break;
    case kMenuInput_Right: mask |= 1u << kMenuInput_Left; break;
    case kMenuInput_Accept: mask |= (1u << kMenuInput_Back) | (1u << kMenuInput_Extra); break;
    case kMenuInput_Back: mask |= (1u << kMenuInput_Accept) | (1u << kMenuInput_Extra); break;
    default: break;
    }
    return mask;
}
}  // namespace

qzMenuManager::qzMenuManager(qzMenuImplementor* implementor)
    : m_pImplementor(implementor), m_pass(qzRenderPass::Get(kDefaultPass)) {}

qzMenuManager::~qzMenuManager() {
    // The listener may already have gone with the screen that owns both.
    m_listener = nullptr;
    DeleteItems();
    m_layoutRef.Reset();
}

// Changes only what the next Build reads; items already built stay.
void qzMenuManager::Load(const char* layoutPath) {
    m_strings.Bind(kStringsPath);
    m_layoutRef = qzMenuLayout::Acquire(layoutPath);
}

// Builds one menu by name, or all of them when the name is null. Items are appended, so a second
// call adds to those already there; RemoveItems clears a group first if it is to be replaced.
void qzMenuManager::Build(const char* menuName) {
    QZ_ASSERT_TEXT(m_layoutRef, "m_layoutRef");
    if (!m_layoutRef) return;
    const qzMenuLayout& layout = *m_layoutRef.Get();
    for (uint32_t m = 0; m < layout.GetMenuCount(); ++m) {
        char group[qzMenuLayout::kNameSize + 1];
        layout.GetMenuName(m, group);
        if (menuName && strcmp(group, menuName) != 0) continue;
        for (uint32_t i = 0; i < layout.GetItemCount(m); ++i) {
            qzMenuLayoutItem record;
            layout.GetItem(m, i, &record);
            // The three conditions add up, and a record is built only if it passes them all. A
            // record of variant 2, for example, is left out while m_variant is 1.
            if (record.onlyWhenZero != 0) continue;
            if (record.onlyWhenZeroOrOne != 0 && record.onlyWhenZeroOrOne != 1) continue;
            if (record.variant != 0 && record.variant != m_variant) continue;
            m_items.PushBack(&BuildItem(record, group)->m_node);
        }
    }
    if (m_pImplementor) {
        m_pImplementor->OnBuilt(0);
        // The selection is read only after OnBuilt has returned, so a choice made in that callback
        // is the one announced.
        if (m_pSelection) {
            CopyTransform(FindItem(m_pSelection->m_key));
            m_pImplementor->OnSelectionChanged(m_pSelection->m_key);
        }
    }
    // Passes instant as true, since this is a starting selection and not a move from another item.
    if (m_listener && m_pSelection) m_listener->OnSelect(GetSelectedItem(), true);
}

// Creates one item with the parts its record asks for. The item is not yet in m_items, so the
// caller has to link it; the selection may already point at its action.
qzMenuItem* qzMenuManager::BuildItem(const qzMenuLayoutItem& record, const char* group) {
    qzMenuItem* item = new qzMenuItem();
    item->SetName(record.name);
    item->m_key = record.key;
    item->SetGroup(group);

    // Only x and y are in pixels and need scaling; z is already in world units.
    qzVec3 position(record.x * kPixelScale, record.y * kPixelScale, record.z);
    if (m_applyBorderOffset && qzRenderDevice::GetIfExists()) position = position + qzRenderDevice::Get()->GetBorderOffset();
    // Made before the visible parts because the animation and the label follow it by pointer.
    qzTransformComponent* transform = new qzTransformComponent();
    transform->m_position = position;
    item->AddComponent(transform, true);

    if (record.anim[0]) {
        qzAnimComponent* anim = new qzAnimComponent(m_pass);
        anim->SetAnb(record.anim);
        if (record.sequence[0]) anim->PlayHash(qzHashString(record.sequence), -1, 1.0f);
        anim->SetParent(transform, kFollowPositionAndScale);
        anim->m_sprite.m_depthBias = record.depth;
        item->AddComponent(anim, true);
        if (g_animLocalizeHook) g_animLocalizeHook(anim);
    }

    if (record.text[0]) {
        const uint32_t colour = record.colour[0] ? NamedColour(record.colour) : kWhite;
        const char* text = record.text;
        // With a string table bound, a text of two or more characters is a key into it, while a
        // single character is shown as it stands. A null answer becomes an empty label below.
        if (m_strings.IsBound() && strlen(text) >= 2) text = m_strings.Get(text);
        qzTextBox box;
        // Without a positive width the text box keeps its default settings.
        if (record.width > 0.0f) {
            box.type = 1;
            box.width = record.width;
        }
        qzTextComponent* label = new qzTextComponent();
        label->Setup(m_pass, kFontPath, text ? text : "", colour, TextAlignment(record.flags), qzVec3(1.0f, 1.0f, 1.0f),
                     0, 0, true, false, box);
        // The line count is read right after this, so the text gets one update first to be laid
        // out.
        label->Update(kLayoutStep);
        int32_t lines = label->GetLineCount();
        const int32_t limit = label->m_renderObject.m_shownLines;
        // A limit of 0 or less means none. Three lines with a limit of 1 count as one and get no
        // extra spacing.
        if (limit > 0 && lines > limit) lines = limit;
        if (lines >= 2) {
            label->m_renderObject.m_extraSpacing = kLineSpacing;
            // The spacing changes after the text was laid out, so it has to be marked for another
            // layout.
            label->m_renderObject.m_dirty = true;
        }
        label->SetParent(transform, kFollowPositionAndScale);
        label->m_renderObject.m_depthBias = record.depth;
        item->AddComponent(label, true);
    }

    if (record.frameStyle != 0 && s_hooks.m_createFrame) {
        // The frame gets a copy of the position, not the transform that the animation and label
        // follow.
        qzMenuFrameDesc desc{record.frameStyle, FrameTiles(record.width), FrameTiles(record.height), record.frameFlag >= 1,
                             position, record.depth, m_pass};
        if (record.frameStyle != -1) {
            // Centring moves the frame left by half its width and up by half its height, as y
            // points up: a width of 10 shifts it by 5 tile sizes. The record's own float size is
            // used here, not the whole tiles. A screen tint keeps its position.
            if (record.flags & qzMenuLayoutItem::kFlag_CentreX) desc.position.x -= record.width * kTileSize * 0.5f;
            if (record.flags & qzMenuLayoutItem::kFlag_CentreY) desc.position.y += record.height * kTileSize * 0.5f;
        }
        if (qzComponent* frame = s_hooks.m_createFrame(desc)) item->AddComponent(frame, true);
    }

    const int32_t* links = record.links;
    // An item without links gets no action, and so can never become the selection.
    if (links[0] || links[1] || links[2] || links[3]) {
        qzMenuAction* action = new qzMenuAction(this, record.key);
        for (int32_t dir = kMenuInput_Up; dir < kMenuInputDirCount; ++dir) {
            // The record's links start at up while direction 0 means none, hence the shift by one:
            // links[0] goes to slot 1, and slot 0 stays 0.
            if (links[dir - 1]) action->SetLink(dir, links[dir - 1]);
        }
        item->AddComponent(action, true);
        // The first action built wins, so the order of records in the layout decides where the
        // menu starts.
        if (!m_pSelection) m_pSelection = action;
    }
    return item;
}

void qzMenuManager::Update(float dt) {
    m_step = dt;
    // Items are updated even while input is off or a world state is pending. Doing it before the
    // input pass lets the repeat timers advance before HandleInput compares them.
    m_items.ForEach([dt](qzMenuItem* item) { item->Update(dt); });
    uint32_t taken = 0;
    m_held = false;
    if (!m_enabled || qzWorldManager::IsStatePending()) return;
    qzInput* input = qzInput::GetIfExists();
    for (const MenuInputRow& row : kMenuInputTable) {
        // Mode 1 drops the menu rows and mode 2 the gameplay rows; rows of kind any pass in both,
        // and any other mode reads them all.
        if (m_inputMode == 1 && row.kind == kKind_Menu) continue;
        if (m_inputMode == 2 && row.kind == kKind_Gameplay) continue;
        if (m_ignoreStart && row.special == kSpecial_Start && row.kind != kKind_Menu) continue;
        const char* name = row.name;
        if (s_hooks.m_swapButtonName) {
            // Only the name looked up on the controller changes; the row keeps its input and its
            // special handling.
            if (const char* swapped = s_hooks.m_swapButtonName(name)) name = swapped;
        }
        int32_t menuInput = row.input;
        if (m_startIsExtra && row.special == kSpecial_Start) menuInput = kMenuInput_Extra;
        if (row.special == kSpecial_ThirdButton) {
            const bool swapped = s_hooks.m_isConfirmCancelSwapped && s_hooks.m_isConfirmCancelSwapped();
            // The input in the table for this row is not used: the button means back, or accept
            // while confirm and cancel are swapped.
            menuInput = swapped ? kMenuInput_Accept : kMenuInput_Back;
        }
        bool pressed = false;
        // Cleared for each row, so that HandleInput is told about this row's button and not the
        // one before.
        m_held = false;
        for (int32_t channel = m_firstChannel; input && channel < m_firstChannel + m_channelCount; ++channel) {
            if (channel < 0) continue;
            qzController* controller = input->GetPlayerController(uint32_t(channel));
            if (!controller) continue;
            const int32_t action = controller->GetActionIndex(name);
            if (action < 0) continue;
            // One controller is enough: the results of all channels in the range are joined. With
            // no input object the loop does not run and the row does nothing.
            if (controller->GetActionValue(action) != 0.0f) pressed = true;
            if (controller->GetActionDownTime(action) != 0.0f) m_held = true;
        }
        const bool horizontal = menuInput == kMenuInput_Left || menuInput == kMenuInput_Right;
        // Up comes before left in the table, so a diagonal of the two moves up only. The rule
        // works one way: a left or right already taken does not stop a later up or down.
        if (m_exclusiveAxes && horizontal && (taken & ((1u << kMenuInput_Up) | (1u << kMenuInput_Down)))) continue;
        // The taken test also keeps a button bound to both "up" and "upMenu" from moving twice in
        // one update.
        if ((!pressed && !m_held) || (taken & (1u << menuInput))) continue;
        taken |= TakenMask(menuInput);
        // The selection is read anew for each row, because a move made by an earlier row may have
        // changed it.
        if (m_pSelection && (!m_pImplementor || m_pImplementor->IsInputEnabled())) {
            m_pSelection->HandleInput(menuInput, m_held);
            continue;
        }
        // Reached without a selection or while the implementor has input turned off: directions
        // are dropped, and buttons are reported with key 0 in place of an item's key.
        switch (menuInput) {
        case kMenuInput_Accept: Accept(0); break;
        case kMenuInput_Back:
            if (pressed) Back(0);
            break;
        case kMenuInput_Extra:
            if (pressed && m_pImplementor) m_pImplementor->OnExtraButton(0);
            break;
        default: break;
        }
    }
}

qzMenuItem* qzMenuManager::FindItemByName(const char* name) const {
    const uint32_t hash = qzHashString(name);
    for (qzListNode<qzMenuItem>* node = m_items.head; node; node = node->next) {
        if (node->owner->m_nameHash == hash) return node->owner;
    }
    return nullptr;
}

// If several items share a key, the first in list order is found, so keys should be unique among
// the items present.
qzMenuItem* qzMenuManager::FindItem(int32_t key) const {
    for (qzListNode<qzMenuItem>* node = m_items.head; node; node = node->next) {
        if (node->owner->m_key == key) return node->owner;
    }
    return nullptr;
}

qzMenuAction* qzMenuManager::FindAction(int32_t key) const {
    qzMenuItem* item = FindItem(key);
    // The cast rests on the type id, which rows and sliders derived from qzMenuAction share; an
    // item without an action gives null.
    return item ? static_cast<qzMenuAction*>(item->FindComponent(qzMenuAction::StaticTypeId())) : nullptr;
}

qzMenuItem* qzMenuManager::GetSelectedItem() const { return m_pSelection ? FindItem(m_pSelection->m_key) : nullptr; }

void qzMenuManager::AddItem(qzMenuItem* item) { m_items.PushBack(&item->m_node); }

void qzMenuManager::CopyTransform(const qzMenuItem* item) {
    const qzTransformComponent* transform = item ? item->GetTransform() : nullptr;
    // A null item, or one without a transform, leaves the last copied values in place.
    if (!transform) return;
    m_selectionTransform.m_position = transform->m_position;
    m_selectionTransform.m_scale = transform->m_scale;
    m_selectionTransform.m_rotation = transform->m_rotation;
}

void qzMenuManager::Select(int32_t key, bool instant, bool fastRepeat) {
    // Set before the implementor can refuse, so after a refused move both pointers name the same
    // action.
    m_pPreviousSelection = m_pSelection;
    QZ_ASSERT_TEXT(m_pSelection == nullptr || m_pImplementor, "m_pSelection == NULL || m_pImplementor");
    if (m_pSelection && m_pImplementor && !m_pImplementor->CanSelect(m_pSelection->m_key, key)) return;
    qzMenuItem* item = FindItem(key);
    if (m_pImplementor) {
        // The implementor hears of the key before m_pSelection changes and even if no item has it,
        // so during this call the selection is still the old one.
        m_pImplementor->OnSelectionChanged(key);
        if (item) {
            CopyTransform(item);
            // Only an item with an action takes over the selection; for any other the old action
            // stays selected, although the transform has been copied.
            if (qzMenuAction* action = static_cast<qzMenuAction*>(item->FindComponent(qzMenuAction::StaticTypeId()))) {
                m_pSelection = action;
            }
        }
    }
    // The item is null here when the key was not found, so a listener has to allow for that.
    if (m_listener) m_listener->OnSelect(item, instant);
    // Timers change only on a real move. HandleInput passes its held flag as fastRepeat, so the
    // first move after a press is followed by a wait of 0.3 seconds and later ones by 0.125.
    if (m_pSelection != m_pPreviousSelection) {
        if (m_pPreviousSelection) m_pPreviousSelection->StopRepeat();
        if (m_pSelection) m_pSelection->ResetRepeat(fastRepeat);
    }
}

void qzMenuManager::Accept(int32_t key) {
    if (m_pImplementor) m_pImplementor->OnAccept(key);
    // The item is looked up after the implementor has returned, so one it deleted is not handed to
    // the listener. Back keeps the same order.
    if (m_listener) m_listener->OnAccept(FindItem(key));
}

void qzMenuManager::Back(int32_t key) {
    if (m_pImplementor) m_pImplementor->OnBack(key);
    if (m_listener) m_listener->OnBack(FindItem(key));
}

void qzMenuManager::CallListener(bool visible) {
    if (m_listener) m_listener->OnShow(visible);
}

// The selection transform is a copy, so this has to be called after the selected item has been
// moved.
void qzMenuManager::RefreshSelection() {
    if (m_pSelection) CopyTransform(FindItem(m_pSelection->m_key));
}

qzVec3 qzMenuManager::GetDirectionVector(int32_t dir) {
    switch (dir) {
    case kMenuInput_Up: return qzVec3(0.0f, 1.0f, 0.0f);
    case kMenuInput_Down: return qzVec3(0.0f, -1.0f, 0.0f);
    case kMenuInput_Left: return qzVec3(-1.0f, 0.0f, 0.0f);
    case kMenuInput_Right: return qzVec3(1.0f, 0.0f, 0.0f);
    default: return qzVec3(0.0f, 0.0f, 0.0f);
    }
}

// Removes one group, or everything when group is null. The selection is cleared in either case,
// even if the selected item belongs to another group and stays, so the caller has to select again.
void qzMenuManager::RemoveItems(const char* group) {
    m_pSelection = nullptr;
    m_pPreviousSelection = nullptr;
    const uint32_t hash = group ? qzHashString(group) : 0;
    m_items.ForEach([&](qzMenuItem* item) {
        // Deleting an item unlinks it from the list being walked, so ForEach has to allow the
        // current node to go.
        if (!group || item->m_groupHash == hash) DeleteItem(item);
    });
}

void qzMenuManager::DeleteItems() {
    m_pSelection = nullptr;
    m_pPreviousSelection = nullptr;
    m_items.ForEach([&](qzMenuItem* item) { DeleteItem(item); });
}

// Clears the pointers into the item and tells the listener while the item is still whole; the
// item's destructor then takes it out of m_items.
void qzMenuManager::DeleteItem(qzMenuItem* item) {
    if (m_pSelection && m_pSelection->GetOwner() == item) m_pSelection = nullptr;
    if (m_pPreviousSelection && m_pPreviousSelection->GetOwner() == item) m_pPreviousSelection = nullptr;
    if (m_listener) m_listener->OnRemove(item);
    delete item;
}

// Closes the gap an action leaves by giving each neighbour the removed action's link in the same
// direction. With 1, 2 and 3 in a column, removing 2 sets the down link of 1 to 3 and the up link
// of 3 to 1. Without deleteItem the item stays and keeps its own links.
void qzMenuManager::UnlinkAction(int32_t key, bool deleteItem) {
    if (qzMenuAction* removed = FindAction(key)) {
        for (int32_t d = 0; d < kMenuInputDirCount; ++d) {
            const int32_t link = removed->m_links[d];
            if (!link) continue;
            qzMenuAction* neighbour = FindAction(link);
            if (!neighbour) continue;
            for (int32_t e = 0; e < kMenuInputDirCount; ++e) {
                if (neighbour->m_links[e] != key) continue;
                if (e != 0) neighbour->m_links[e] = removed->m_links[e];
                // One slot is changed per visit. A neighbour linked twice is visited twice: in a
                // ring of two, the remaining action ends up linked to itself both ways.
                break;
            }
        }
    }
    if (!deleteItem) return;
    // Comes last because the links of the removed action are needed above.
    if (qzMenuItem* item = FindItem(key)) DeleteItem(item);
}

// Puts an action between two others, where dir leads from the inserted one to the previous one.
// With up, 5, 1, 2 and down, 5 gets 1 above and 2 below, the down link of 1 becomes 5 and so does
// the up link of 2. If one of the three has no action, no link changes.
void qzMenuManager::InsertAction(int32_t dir, int32_t insertKey, int32_t previousKey, int32_t nextKey,
                                 int32_t oppositeDir) {
    qzMenuAction* pInsertAction = FindAction(insertKey);
    qzMenuAction* pPreviousAction = FindAction(previousKey);
    qzMenuAction* pNextAction = FindAction(nextKey);
    QZ_ASSERT_TEXT(pInsertAction && pPreviousAction && pNextAction, "pInsertAction && pPreviousAction && pNextAction");
    if (!pInsertAction || !pPreviousAction || !pNextAction) return;
    pInsertAction->SetLink(dir, previousKey);
    pNextAction->SetLink(dir, insertKey);
    pPreviousAction->SetLink(oppositeDir, insertKey);
    pInsertAction->SetLink(oppositeDir, nextKey);
}

void qzMenuManager::AppendAction(int32_t newKey, int32_t afterKey) {
    qzMenuAction* pAppendAction = FindAction(afterKey);
    if (afterKey != 0) QZ_ASSERT_TEXT(pAppendAction, "pAppendAction");
    // Key 0 with no such action is no error: the call does nothing.
    if (!pAppendAction) return;
    const int32_t down = pAppendAction->m_links[kMenuInput_Down];
    // The old down neighbour becomes the next one. A lone entry 4 has none and stands in for it,
    // so 4 and a new 9 form a ring, each linked to the other both up and down.
    InsertAction(kMenuInput_Up, newKey, afterKey, down ? down : afterKey, kMenuInput_Down);
}

// The string table switches first and the implementor is told last, so its callback already reads
// the new language. Labels built earlier are not changed here.
void qzMenuManager::ReloadLanguage() {
    if (m_strings.IsBound()) m_strings.SelectLanguage();
    if (g_animLocalizeHook) {
        m_items.ForEach([](qzMenuItem* item) {
            if (qzComponent* anim = item->FindComponent(qzAnimComponent::StaticTypeId())) {
                g_animLocalizeHook(static_cast<qzAnimComponent*>(anim));
            }
        });
    }
    if (m_pImplementor) m_pImplementor->OnLanguageChanged();
}
