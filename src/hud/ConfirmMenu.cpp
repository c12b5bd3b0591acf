/*
 * Runs a two-item menu by acting as the implementor of its own menu manager. The constructor
 * builds the manager first, because the cursor, title and items draw in its pass and the texts
 * come from its string table. The manager then reports moves, accept and back through the On...
 * methods, which play sounds, refit the cursor and store the result for the owner.
 */
#include "hud/ConfirmMenu.h"

#include "hud/CornerCursor.h"
#include "hud/InterfaceTables.h"
#include "qzFileReader.h"
#include "qzTextComponent.h"
#include "tables/SoundTables.h"

namespace {
constexpr uint32_t kTitleAlignment = 4;
constexpr float kTextOffsetY = -0.4f;
}  // namespace

ConfirmMenu::ConfirmMenu(float x, float y, float z) {
    m_menu = new qzMenuManager(this);
    m_menu->m_strings.Bind(InterfaceTables::kMenuStrings);
    m_children.AddComponent(m_menu, true);
    m_cursor = new CornerCursor(m_menu->m_pass);
    m_children.AddComponent(m_cursor, true);
    if (qzFileReader::IsInData(InterfaceTables::kMenuFont)) {
        m_title = new qzTextComponent();
        m_title->Setup(m_menu->m_pass, InterfaceTables::kMenuFont, m_menu->m_strings.Get("confirm"), 0xFFFFFFFFu,
                       kTitleAlignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{1, 16.0f, 0.0f, 0.0f});
        m_title->m_position = qzVec3(x, y + 0.3f, z);
        m_title->SetVisible(true);
        m_children.AddComponent(m_title, true);
    }
    // Yes stands on the right and no on the left: with x at 0 they are at 3.4 and -3.4. Each links
    // towards the other, so left leaves yes and right leaves no.
    AddItem("yes", kResult_Yes, x + 3.4f, y - 2.6f, z, kMenuInput_Left, kResult_No);
    AddItem("no", kResult_No, x - 3.4f, y - 2.6f, z, kMenuInput_Right, kResult_Yes);
    m_cursor->MeasureText(GetItemText(kResult_Yes));
    // Selecting comes after the cursor and items exist, as OnSelectionChanged uses both. The menu
    // opens on no.
    m_menu->Select(kResult_No, true, false);
}

// The menu was given a pointer to this object, so the children are destroyed here, while the
// object is still whole.
ConfirmMenu::~ConfirmMenu() { m_children.DestroyComponents(); }

uint32_t ConfirmMenu::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// The name is also the string key of the text, and the key must be a Result value because OnAccept
// stores it unchanged. Without the font the item keeps its transform and action but has no text.
void ConfirmMenu::AddItem(const char* name, int32_t key, float x, float y, float z, int32_t linkDir, int32_t linkKey) {
    qzMenuItem* item = new qzMenuItem();
    item->SetName(name);
    item->m_key = key;
    qzTransformComponent* transform = new qzTransformComponent();
    transform->m_position = qzVec3(x, y, z);
    item->AddComponent(transform, true);
    if (qzFileReader::IsInData(InterfaceTables::kMenuFont)) {
        qzTextComponent* text = new qzTextComponent();
        text->Setup(m_menu->m_pass, InterfaceTables::kMenuFont, m_menu->m_strings.Get(name), 0xFFFFFFFFu, kTitleAlignment,
                    qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
        text->m_position = qzVec3(x, y + kTextOffsetY, z);
        text->SetVisible(true);
        // A step of no time lays the text out before the cursor measures it.
        text->Update(0.0f);
        item->AddComponent(text, true);
    }
    qzMenuAction* action = new qzMenuAction(m_menu, key);
    action->SetLink(linkDir, linkKey);
    item->AddComponent(action, true);
    m_menu->AddItem(item);
}

qzTextComponent* ConfirmMenu::GetItemText(int32_t key) const {
    qzMenuItem* item = m_menu->FindItem(key);
    return item ? item->FindComponent<qzTextComponent>() : nullptr;
}

void ConfirmMenu::OnAccept(int32_t key) {
    m_result = key;
    SoundTables::Play(m_emitter, kSoundScene, key == kResult_No ? kNoSound : kYesSound);
}

// Backing out counts as no, whichever item is selected.
void ConfirmMenu::OnBack(int32_t) {
    SoundTables::Play(m_emitter, kSoundScene, kNoSound);
    m_result = kResult_No;
}

void ConfirmMenu::OnSelectionChanged(int32_t key) {
    // The first change reported is silent; later ones play the move sound.
    if (m_firstSelection) m_firstSelection = false;
    else SoundTables::Play(m_emitter, kSoundScene, kMoveSound);
    m_cursor->MeasureText(GetItemText(key));
}

void ConfirmMenu::Update(float dt) {
    m_emitter.Update(dt);
    m_children.UpdateComponents(dt);
}
