/*
 * Runs the stage's inventory as a state machine: closed, an opening window animation, the hero's
 * page or pages, a closing animation, and closed again. Entering a state builds its page into one
 * shared menu, updating it polls input and requests the next state, and leaving it removes what
 * the next state must not find. Cursor moves come back through OnSelectionChanged, which fills the
 * texts and, on a relic cell, equips that relic at once. The window frame outlives the menu:
 * TearDown has to unlink it before deleting the menu, so that the closing animation still has
 * something to play.
 */
#include "hud/InventoryMenu.h"

#include <cstdio>

#include "cards/DeckEditor.h"
#include "frontend/ConfirmButtons.h"
#include "hud/ArrowWidget.h"
#include "hud/BloodSkulls.h"
#include "hud/GearItems.h"
#include "hud/HudTables.h"
#include "hud/InterfaceTables.h"
#include "hud/ItemDefines.h"
#include "hud/ItemIcon.h"
#include "hud/PauseMenu.h"
#include "hud/PlagueInventoryMenu.h"
#include "hud/RelicHUD.h"
#include "hud/TiledRectAnim.h"
#include "media/PaletteManager.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "player/PlayerLabel.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzLocalizedStringTable.h"
#include "qzMenuAction.h"
#include "qzPlatform.h"
#include "qzRenderComponent.h"
#include "qzSoundManager.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "tables/SoundTables.h"

namespace {
constexpr uint32_t kArmoured = 0, kAlchemist = 1, kReaper = 2, kCrowned = 3;
constexpr int32_t kUiScene = 1;
constexpr int32_t kChallengeMode = 3;
constexpr int32_t kChaliceSlots[2] = {11, 12};
constexpr int32_t kOverheatSlot = 16;
// These two body items take up two gear cells: BuildGearPage draws them in cell 0 and leaves cell
// 1 empty, and ShowGearTexts widens the cursor for them.
constexpr int32_t kWideArmours[2] = {16, 17};
constexpr uint32_t kFollowPositionAndScale = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kLineSpacing = 0.2f;
constexpr uint32_t kUpgradeAlignment = 76;
constexpr float kUpgradeWrap = 20.75f;
constexpr float kGearTitleWrap = 23.0f;
const char* const kPages[] = {"relics", "curio", "gear", "alchemy", "curio_upgrade"};

SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }

// The range test comes first because a shift by a negative amount, or by the full width of the
// word, is undefined. Callers can therefore pass a slot number that has no bit.
bool Collected(int32_t slot) { return slot >= 0 && slot < 32 && ((Record().uSubWeaponCollected >> slot) & 1u); }

qzController* Controller(int32_t player) {
    qzInput* input = qzInput::GetIfExists();
    return input && player >= 0 ? input->GetPlayerController(uint32_t(player)) : nullptr;
}

bool Pressed(const qzController* controller, const char* action) {
    return controller && controller->GetActionValueByName(action) != 0.0f;
}

// The interface scene may not exist yet: with a scene count of 1 only scene 0 is there, and the
// sound is dropped.
void PlayInterfaceSound(int32_t event) {
    qzSoundManager& sound = qzSoundManager::Get();
    if (sound.GetSceneCount() > kUiScene) sound.Play(sound.GetScene(kUiScene), event);
}

// Accepts null, so a lookup by name can be passed straight in; a layout without the item then
// gives a null component, which the callers test for.
template <typename T>
T* FindIn(qzMenuItem* item) {
    return item ? item->FindComponent<T>() : nullptr;
}

void MoveText(qzMenuItem* item, const qzVec3& offset) {
    if (qzTextComponent* text = FindIn<qzTextComponent>(item)) text->m_position += offset;
}
void MoveTransform(qzMenuItem* item, const qzVec3& offset) {
    if (qzTransformComponent* transform = item ? item->GetTransform() : nullptr) transform->m_position += offset;
}
void MoveAnim(qzMenuItem* item, const qzVec3& offset) {
    if (qzAnimComponent* anim = FindIn<qzAnimComponent>(item)) anim->m_position += offset;
}

// The remainder of a negative number is negative in C++, so count is added before the second
// remainder. Wrap(-1, 6) goes through -1 and 5 to give 5, and Wrap(6, 6) gives 0. The count must
// be positive.
int32_t Wrap(int32_t value, int32_t count) { return (value % count + count) % count; }

bool IsWideArmour(int32_t item) { return item == kWideArmours[0] || item == kWideArmours[1]; }
}  // namespace

void InventoryMenu::SetItemTexts(const qzLocalizedStringTable& strings, int32_t itemType, qzTextComponent* title,
                                 qzTextComponent* description) {
    const GearItemTexts texts = GetGearItemTexts(itemType, GearView::Current());
    if (title) title->SetText(strings.Get(texts.titleKey));
    if (!description) return;
    // Only the values the item has: a text asking for more writes the rest out as it stands.
    const int32_t* v = texts.values;
    const char* format = strings.Get(texts.descKey);
    char text[512];
    // An initializer list has its length fixed where it is written, so each count needs its own
    // call. A count outside 0 to 3 passes four values.
    switch (texts.valueCount) {
        case 0: qzLocalizedFormat::Format(text, sizeof(text), format, texts.descKey, {}); break;
        case 1: qzLocalizedFormat::Format(text, sizeof(text), format, texts.descKey, {v[0]}); break;
        case 2: qzLocalizedFormat::Format(text, sizeof(text), format, texts.descKey, {v[0], v[1]}); break;
        case 3: qzLocalizedFormat::Format(text, sizeof(text), format, texts.descKey, {v[0], v[1], v[2]}); break;
        default: qzLocalizedFormat::Format(text, sizeof(text), format, texts.descKey, {v[0], v[1], v[2], v[3]}); break;
    }
    description->SetText(text);
}

// The armoured hero and the reaper share the relic state; BuildRelicPage tells relics from curios
// by the hero.
int32_t InventoryMenu::DefaultPage(uint32_t playerType) {
    if (playerType == kAlchemist) return kState_Alchemy;
    if (playerType == kCrowned) return kState_Deck;
    return kState_Relics;
}

// Starts from the values shared by the languages other than English and overrides some of them.
// French ends as -1.2, -2.8, 0.3, 0, 0, German as -1.6, -3.2, 0.7, 0, 0, and kanji as -1.2, -2.8,
// 0.6, -0.4, 0.2.
InventoryMenu::LanguageOffsets InventoryMenu::GetLanguageOffsets(uint32_t language) {
    LanguageOffsets offsets{-1.2f, -2.8f, 0.6f, 0.0f, 0.0f};
    if (language == kLanguage_English) return {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    if (language == kLanguage_French || language == kLanguage_Italian || language == kLanguage_Spanish) {
        offsets.tabButton = 0.3f;
    } else if (language == kLanguage_German) {
        offsets.tabLeft = -1.6f, offsets.tabRight = -3.2f, offsets.tabButton = 0.7f;
    } else if (language == kLanguage_JapaneseKanji) {
        offsets.description = -0.4f, offsets.magicCost = 0.2f;
    }
    return offsets;
}

// Hashes the same name that BuildRelicPage gives the cell: column 3, row 1 is "relic_31". As the
// key follows from the position alone, a cell can link to a neighbour that has not been created
// yet. Column and row must stay single digits, or two cells could share a name.
int32_t InventoryMenu::CellKey(int32_t column, int32_t row) {
    char name[16];
    std::snprintf(name, sizeof(name), "relic_%i%i", column, row);
    return int32_t(qzHashString(name));
}

// Gear has a single row, so the second digit stays 0: slot 3 is "equip_30".
int32_t InventoryMenu::GearKey(int32_t slot) {
    char name[16];
    std::snprintf(name, sizeof(name), "equip_%i%i", slot, 0);
    return int32_t(qzHashString(name));
}

InventoryMenu::InventoryMenu() { GoTo(kState_Closed); }

// Gives up the world's pause first if this menu still holds it, so that no pointer to a deleted
// object stays behind. The listener is the selection frame, which lives in m_children beside the
// menu; clearing it keeps the menu from calling a frame that may already be gone. The window item
// is deleted here only after TearDown has unlinked it, since until then it belongs to the menu.
InventoryMenu::~InventoryMenu() {
    if (tqWorld* world = tqWorld::TryGet(); world && world->m_pPauseObject == this) {
        world->m_pPauseObject = nullptr;
        world->m_pauseKind = tqWorld::kPause_None;
    }
    if (m_menu) m_menu->m_listener = nullptr;
    if (m_windowOwned) delete m_windowItem;
    delete m_label;
    m_extras.DestroyComponents();
    m_children.DestroyComponents();
}

// Without a save manager, or with a stored type above the crowned hero's, the hero counts as
// armoured. The test relies on kCrowned being the highest of the four type numbers.
uint32_t InventoryMenu::Hero() const {
    const uint32_t type = SaveManager::Exists() ? Record().uPlayerType : 0u;
    return type <= kCrowned ? type : kArmoured;
}

void InventoryMenu::Update(float dt) {
    // The pages come and go with the states: the children are updated before any of them can be deleted.
    m_children.UpdateComponents(dt);
    m_extras.UpdateComponents(dt);
    if (m_label) m_label->Update(dt);
    m_stateMachine.Update(dt);
    const int32_t state = m_stateMachine.GetState();
    if (state == kState_Relics && m_menu) {
        // The cursor follows a relic chosen with the quick-select buttons.
        const int32_t cell = PlayerUtil::GetPlayerSubWeaponSlot(m_playerIndex);
        // OnSelectionChanged stores the cell in m_lastShownCell, so this fires once per change and
        // not on each frame. If quick-select moves from cell 2 to cell 5, Select runs once, the
        // stored cell becomes 5, and the next frame finds them equal.
        if (cell >= 0 && cell < kCells && cell != m_lastShownCell) {
            m_silentSelect = true;
            m_menu->Select(m_cellKeys[cell], true, false);
        }
    } else if (state == kState_Gear && Hero() == kReaper && m_locketIcon && SessionManager::Exists() &&
               SessionManager::Get()->m_stageRecords[0].m_locketState == 1) {
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_locketIcon->m_sprite.m_palette = palettes->GetPalette(kLocketPalette, true);
        }
        // Taken from the state time and not added up per frame, so the row begins again from zero
        // when the gear page is entered anew.
        m_locketIcon->m_sprite.m_paletteRow = m_stateMachine.GetStateTime() * 0.5f;
    }
}

// --- opening and page input -------------------------------------------------------------------------------------

void InventoryMenu::OpeningTest() {
    const SessionManager* session = SessionManager::GetIfExists();
    const int32_t count = session ? session->m_playerCount : 1;
    int32_t player = -1;
    // The loop ends at the first active player pressing "select", so the lowest index wins when
    // two press together. Without a session, only player 0 is polled.
    for (int32_t i = 0; i < count && i < int32_t(SessionManager::kPlayers) && player < 0; ++i) {
        if (session && !session->m_playerActive[i]) continue;
        if (Pressed(Controller(i), "select")) player = i;
    }
    tqWorld* world = tqWorld::TryGet();
    if (!world || player < 0 || world->m_pauseKind != tqWorld::kPause_None) return;
    // Either permission is enough; the menu stays shut only when both are off. The tests below can
    // still refuse it.
    if (!world->m_bPauseAllowed && !world->m_bMenuAllowed) return;
    if (!world->CanOpenMenus() || qzWorldManager::IsTransitioning()) return;
    if (world->m_pEnv && world->m_pEnv->m_mode == kChallengeMode && !world->CanPause()) return;
    // Stored before the state changes, because the menu's input channel, the player label and the
    // relic lookups all read this index while the pages are built.
    m_playerIndex = player;
    world->RequestTransition(kOverlayKind, this, false);
    world->PauseMusicAndLoops();
    PlayInterfaceSound(kOpenSound);
    GoTo(kState_Opening);
}

// Shared by the relic, alchemy and gear pages. Closing is tested before going back, so it wins if
// both are pressed in one frame. Neither does anything unless the world is held by an overlay of
// this kind.
void InventoryMenu::PageInput() {
    if (m_stateMachine.m_framesInState >= 2) PauseMenu::s_focusPauseAllowed = 1;
    const int32_t state = m_stateMachine.GetState();
    const qzController* controller = Controller(m_playerIndex);
    const tqWorld* world = tqWorld::TryGet();
    const bool holding = world && world->m_pauseKind == kOverlayKind;
    bool close = Pressed(controller, "select") || Pressed(controller, "start");
    // On the alchemy page the confirm buttons do not close the menu; only "select" and "start" do.
    if (state != kState_Alchemy) {
        close = close || Pressed(controller, ConfirmButtons::GetConfirmButtonName()) ||
                ConfirmButtons::IsAltConfirmHeld(controller);
    }
    if (holding && close) {
        PlayInterfaceSound(kCloseSound);
        GoTo(kState_Closing);
        return;
    }
    if (!holding || !ConfirmButtons::IsBackPressed(controller)) return;
    // While the alchemy page has its part menu open, the back button must not change the page as
    // well.
    if (state == kState_Alchemy && m_alchemy && m_alchemy->m_partMenu) return;
    SoundTables::Play(m_emitter, 0, kTabSound);
    // Building the next page selects an item, which would add the cursor sound to the tab sound
    // just played.
    m_silentSelect = true;
    // Back toggles between two pages. For the alchemist it goes from alchemy to gear, and from
    // gear to DefaultPage, which is alchemy again.
    GoTo(state == kState_Gear ? DefaultPage(Hero()) : kState_Gear);
}

// --- pages ------------------------------------------------------------------------------------------------------

void InventoryMenu::RemoveItems(const char* group) {
    if (m_menu) m_menu->RemoveItems(group);
}

qzTextComponent* InventoryMenu::BindText(const char* name) { return FindIn<qzTextComponent>(m_menu->FindItemByName(name)); }

// An existing menu is kept and only has its input channel set to the current player. After
// TearDown the pointers are null, so the next opening creates the menu and looks up the background
// and the window again.
void InventoryMenu::BuildBase() {
    if (m_menu) {
        m_menu->m_firstChannel = m_playerIndex;
    } else {
        m_menu = new qzMenuManager(this);
        m_menu->m_firstChannel = m_playerIndex;
        // Without the layout file the menu still exists but is empty. That is why the page
        // builders test GetLayout before Build, and why the components they look up may be null.
        if (qzFileReader::IsInData(InterfaceTables::kInventoryLayout)) m_menu->Load(InterfaceTables::kInventoryLayout);
        if (m_menu->GetLayout()) m_menu->Build("base");
        m_children.AddComponent(m_menu, true);
        if (qzFileReader::IsInData(qzMenuManager::kFontPath)) {
            m_label = PlayerUtil::CreatePlayerLabel(0, &m_menu->m_strings, 0.0f, 7.4000006f, 8.5f);
        }
    }
    if (!m_menuBG) {
        m_menuBGItem = m_menu->FindItemByName("menuBG");
        m_menuBG = FindIn<qzAnimComponent>(m_menuBGItem);
        if (m_menuBG) {
            m_menuBG->SetFrame(0);
            // Stopped for good: the animation's frames serve as still pictures, of which the relic
            // and alchemy pages choose frame 0 and the gear page frame 1.
            m_menuBG->m_speed = 0.0f;
        }
    }
    if (!m_frame) {
        m_windowItem = m_menu->FindItemByName("window");
        m_windowOwned = false;
        m_frame = FindIn<TiledRectAnim>(m_windowItem);
    }
}

// Creates the frame on first use and afterwards only shows it again. It follows the menu's
// selection transform in position and scale, and listens to the menu. If the cursor bank is
// missing there is no frame, so users of m_selectionFrame must test it.
void InventoryMenu::ShowSelectionFrame() {
    if (m_selectionFrame) {
        m_selectionFrame->SetVisible(true);
        return;
    }
    if (!qzFileReader::IsInData(InterfaceTables::kCursorsBank)) return;
    m_selectionFrame = new ArrowWidget(InterfaceTables::kCursorsBank, "selectionFrame", m_menu->m_pass);
    m_selectionFrame->SetParent(&m_menu->m_selectionTransform, kFollowPositionAndScale);
    m_children.AddComponent(m_selectionFrame, true);
    m_menu->m_listener = m_selectionFrame;
}

void InventoryMenu::ShowLabel(bool show) {
    const bool coop = SessionManager::Exists() && SessionManager::Get()->m_multiplayer != 0;
    PlayerUtil::ShowPlayerLabel(show && coop, m_playerIndex, m_label);
}

// The offsets are added to the present positions, so this may run only once on the same items. A
// second run would leave German's tab_left at -3.2 instead of -1.6 from its layout position.
void InventoryMenu::ApplyLanguageOffsets() {
    const uint32_t language = qzPlatform::Get().GetLanguage();
    if (language == kLanguage_English) return;
    const LanguageOffsets o = GetLanguageOffsets(language);
    MoveTransform(m_menu->FindItemByName("tab_left"), qzVec3(o.tabLeft, 0.0f, 0.0f));
    MoveTransform(m_menu->FindItemByName("tab_right"), qzVec3(o.tabRight, 0.0f, 0.0f));
    MoveTransform(m_menu->FindItemByName("tab_button"), qzVec3(o.tabButton, 0.0f, 0.0f));
    MoveText(m_menu->FindItemByName("item_description"), qzVec3(0.0f, o.description, 0.0f));
    MoveText(m_menu->FindItemByName("magic_cost"), qzVec3(0.0f, o.magicCost, 0.0f));
    MoveAnim(m_menu->FindItemByName("magic_icon"), qzVec3(0.0f, o.magicCost, 0.0f));
}

// Builds the layout first, since the offsets and the text lookups need its items, then adds the
// twelve cells with their links by hand and finally selects one. That selection runs through
// OnSelectionChanged, which fills the texts and equips the relic.
void InventoryMenu::BuildRelicPage() {
    const uint32_t hero = Hero();
    if (m_menu->GetLayout()) m_menu->Build(hero == kReaper ? "curio" : "relics");
    if (m_menuBG) m_menuBG->SetFrame(0);
    ApplyLanguageOffsets();
    m_titleText = BindText("item_title");
    m_descriptionText = BindText("item_description");
    if (m_descriptionText) m_descriptionText->m_renderObject.m_extraSpacing = kLineSpacing;
    if (qzMenuItem* tab = m_menu->FindItemByName("tab_button")) PlayerUtil::SetMenuInputIconsPlayer(tab, m_playerIndex);
    m_magicCostText = BindText("magic_cost");
    if (m_magicCostText) {
        m_magicCostText->m_renderObject.SetFont(qzMenuManager::kFontPath,
                                                qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji);
    }
    m_magicIcon = FindIn<qzAnimComponent>(m_menu->FindItemByName("magic_icon"));
    if (m_magicIcon) {
        m_magicIcon->m_position.x -= 0.15f;
        if (hero == kReaper) m_magicIcon->Play("vorozerMagicIcon", -1, 1.0f);
    }
    ShowSelectionFrame();

    // First slot of the hero's run of twelve: 13 to 24 for the reaper, 0 to 11 for the alchemist,
    // 1 to 12 otherwise.
    const int32_t base = hero == kReaper ? 13 : hero == kAlchemist ? 0 : 1;
    const int32_t equipped = PlayerUtil::GetPlayerSubWeapon(m_playerIndex);
    const bool finished = Record().uGameCompleteCount != 0;
    m_equippedKey = 0;
    for (int32_t i = 0; i < kColumns; ++i) {
        for (int32_t j = 0; j < kRows; ++j) {
            // Cells are numbered down each column before moving right. The reaper's column 1, row
            // 1 is cell 3 and so slot 13 + 3 = 16, the overheat slot. A slot not collected yet is
            // shown as 0.
            const int32_t c = 2 * i + j;
            const int32_t s = base + c;
            const int32_t shown = s < kRelicSlotCount && Collected(s) ? s : 0;
            char name[32];  // two of any int
            std::snprintf(name, sizeof(name), "relic_%i%i", i, j);
            auto* item = new qzMenuItem();
            item->SetName(name);
            item->SetGroup("relics");
            item->m_key = CellKey(i, j);
            auto* transform = new qzTransformComponent();
            // The columns run from x = -8 to 8 in steps of 3.2, and the two rows lie at y = 0.8
            // and -2.4.
            transform->m_position = qzVec3(3.2f * float(i) - 8.0f, 0.8f - 3.2f * float(j), 2.0f);
            item->AddComponent(transform, true);
            auto* relic = new RelicHUD(transform->m_position, m_menu->m_pass, shown);
            if (hero == kReaper && shown == kOverheatSlot && finished) relic->ShowOverheatIcon(m_menu->m_pass, true);
            item->AddComponent(relic, true);
            auto* action = new qzMenuAction(m_menu, item->m_key);
            // Carries the cell number, which OnSelectionChanged saves as the player's position in
            // the grid.
            action->m_spare = c;
            // Links wrap round the edges. With two rows, up and down from row 0 both lead to row
            // 1; left from column 0 leads to column 5.
            action->SetLink(kMenuInput_Up, CellKey(i, Wrap(j - 1, kRows)));
            action->SetLink(kMenuInput_Down, CellKey(i, Wrap(j + 1, kRows)));
            action->SetLink(kMenuInput_Left, CellKey(Wrap(i - 1, kColumns), j));
            action->SetLink(kMenuInput_Right, CellKey(Wrap(i + 1, kColumns), j));
            item->AddComponent(action, true);
            m_menu->AddItem(item);
            m_cellKeys[c] = item->m_key;
            // Slot 0 is left out, as otherwise each uncollected cell would match a player with
            // nothing equipped.
            if (shown != 0 && shown == equipped) m_equippedKey = item->m_key;
        }
    }
    // A saved cell past the grid counts as the first.
    int32_t cell = PlayerUtil::GetPlayerSubWeaponSlot(m_playerIndex);
    if (cell < 0 || cell >= kCells) cell = 0;
    // The equipped relic comes before the saved cell, because selecting a cell equips what it
    // shows.
    m_menu->Select(m_equippedKey ? m_equippedKey : m_cellKeys[cell], true, false);
}

void InventoryMenu::BuildGearPage() {
    if (m_menu->GetLayout()) m_menu->Build("gear");
    if (m_menuBG) m_menuBG->SetFrame(1);
    ApplyLanguageOffsets();
    m_titleText = BindText("item_title");
    if (m_titleText) m_titleText->SetBox(1, kGearTitleWrap, 0.0f, 0.0f);
    if (qzMenuItem* tab = m_menu->FindItemByName("tab_button")) PlayerUtil::SetMenuInputIconsPlayer(tab, m_playerIndex);
    m_descriptionText = BindText("item_description");
    if (m_descriptionText) {
        m_descriptionText->m_renderObject.m_extraSpacing = kLineSpacing;
        // Read after ApplyLanguageOffsets so that it includes the language's shift. ShowGearTexts
        // places the description relative to this point.
        m_descriptionPosition = m_descriptionText->m_position;
    }
    // These were bound to the relic page's components, which must not be used once that page has
    // been removed. Null makes OnSelectionChanged pass over them.
    m_magicCostText = nullptr;
    m_magicIcon = nullptr;
    const uint32_t hero = Hero();
    if (qzMenuItem* tab = m_menu->FindItemByName("tab_left"); tab && (hero == kAlchemist || hero == kReaper)) {
        // The tab names the page that the back button leads to; for the other heroes the layout's
        // own text stays.
        tab->SetText(m_menu->m_strings.GetOrBlank(hero == kAlchemist ? "tab_alchemy" : "tab_curios"));
    }
    ShowSelectionFrame();

    const SaveSlotRecord& record = Record();
    const int32_t second = GetGearItem(1);
    const bool wide = IsWideArmour(second);
    // Points to a sprite inside an icon of an earlier gear page, so it is cleared before the new
    // icons are made; this build may not set it again.
    m_locketIcon = nullptr;
    // Steps to the neighbouring slot and passes over cell 1 when a wide armour covers it. Then
    // right from 0 gives 2, and left from 2 gives 0.
    auto next = [wide](int32_t slot, int32_t step) {
        int32_t to = Wrap(slot + step, kGearSlots);
        if (wide && to == 1) to = Wrap(to + step, kGearSlots);
        return to;
    };
    for (int32_t i = 0; i < kGearSlots; ++i) {
        const float px = 3.2f * float(i) - 8.0f;
        int32_t type = GetGearItem(i);
        if (i == 0 && wide) type = second;
        char name[32];
        std::snprintf(name, sizeof(name), "equip_%i%i", i, 0);
        auto* item = new qzMenuItem();
        item->SetName(name);
        item->SetGroup("gear");
        item->m_key = GearKey(i);
        auto* transform = new qzTransformComponent();
        transform->m_position = qzVec3(px, 0.0f, 2.0f);
        item->AddComponent(transform, true);
        // The covered cell is still added as an item, but with no icon and no action, and no link
        // leads to it.
        if (!(wide && i == 1)) {
            qzVec3 at(px, 0.0f, 2.0f);
            if (type == 58 || type == 171 || type == 172) at.y = -0.6f;
            if (type == 134) at.x += 0.1f;
            auto* icon = new ItemIcon();
            icon->Create(at, m_menu->m_pass, false, type);
            if (type == 134 && icon->m_pSprite) {
                // The final skull needs at least 80 blood skulls and dialogue flag bit 9 still
                // clear; once the bit is set the plain one is shown, whatever the count.
                const bool final = CountBloodSkulls(record) >= 80 && !((record.uDialogueFlags >> 9) & 1u);
                if (qzFileReader::IsInData(HudTables::kItemsBank)) icon->m_pSprite->SetAnb(HudTables::kItemsBank);
                icon->m_pSprite->Play(final ? "bloodSkullFinal" : "bloodSkull", -1, 1.0f);
            }
            if (hero == kReaper && type == 145) m_locketIcon = icon->m_pSprite;
            item->AddComponent(icon, true);
            auto* action = new qzMenuAction(m_menu, item->m_key);
            // Here the spare value is the item type, not a cell number. OnSelectionChanged tells
            // the two apart by whether the item has a RelicHUD.
            action->m_spare = type;
            action->SetLink(kMenuInput_Left, GearKey(next(i, -1)));
            action->SetLink(kMenuInput_Right, GearKey(next(i, 1)));
            item->AddComponent(action, true);
        }
        m_menu->AddItem(item);
    }
    m_menu->Select(GearKey(0), true, false);
}

void InventoryMenu::BuildAlchemyPage() {
    if (m_menu->GetLayout()) m_menu->Build("alchemy");
    if (m_menuBG) m_menuBG->SetFrame(0);
    m_titleText = BindText("item_title");
    m_descriptionText = BindText("item_description");
    if (m_descriptionText) m_descriptionText->m_renderObject.m_extraSpacing = kLineSpacing;
    if (qzMenuItem* tab = m_menu->FindItemByName("tab_button")) PlayerUtil::SetMenuInputIconsPlayer(tab, m_playerIndex);
    qzTextComponent* count = BindText("item_count");
    if (count) {
        count->m_renderObject.m_extraSpacing = kLineSpacing;
        if (qzFileReader::IsInData(HudTables::kSmallFont)) count->m_renderObject.SetFont(HudTables::kSmallFont, false);
    }
    ApplyLanguageOffsets();
    // The page object is handed the texts bound just above. OnStateExit deletes it on the way to
    // the gear page, so a return here creates a new one with the new texts.
    if (!m_alchemy) {
        m_alchemy = new PlagueInventoryMenu(m_menu->m_pass, m_descriptionText, m_titleText, count);
        m_children.AddComponent(m_alchemy, true);
    }
    if (m_selectionFrame) m_selectionFrame->SetVisible(false);
}

// --- selection ----------------------------------------------------------------------------------------------------

void InventoryMenu::DeleteExtraIcons() {
    for (ItemIcon*& icon : m_extraIcons) {
        if (!icon) continue;
        // Taken out of m_extras before the delete, or the next update would run a deleted icon.
        m_extras.RemoveComponent(icon);
        delete icon;
        icon = nullptr;
    }
}

// Uses the first free place and returns null when all ten are taken. The largest user, item 31,
// asks for at most eight, and each selection change empties the places first.
ItemIcon* InventoryMenu::AddExtraIcon(int32_t itemType, const qzVec3& position) {
    for (ItemIcon*& slot : m_extraIcons) {
        if (slot) continue;
        slot = new ItemIcon();
        slot->Create(position, m_menu->m_pass, false, itemType);
        m_extras.AddComponent(slot, true);
        return slot;
    }
    return nullptr;
}

// Runs for cursor moves and for the Select calls made by the page builders and Update. It resets
// the frame to its normal shape, drops the last item's extra icons, finds the item type from the
// relic slot or the action's spare value, and then fills the texts. On the alchemy page it stops
// after the sound and the clean-up.
void InventoryMenu::OnSelectionChanged(int32_t key) {
    if (m_selectionFrame) {
        m_selectionFrame->SetVisible(true);
        m_selectionFrame->SetSequence("selectionFrame");
    }
    qzMenuItem* item = m_menu ? m_menu->FindItem(key) : nullptr;
    if (!item) return;
    // Silences one change only. The flag is used up here, after the item was found, so a key
    // without an item leaves it set for the next change.
    if (m_silentSelect) m_silentSelect = false;
    else SoundTables::Play(m_emitter, 0, kMoveSound);
    DeleteExtraIcons();
    const int32_t state = m_stateMachine.GetState();
    if (state != kState_Relics && state != kState_Gear) return;

    int32_t type = 0;
    int32_t slot = 0;
    int32_t cost = 0;
    RelicHUD* relic = item->FindComponent<RelicHUD>();
    const uint32_t hero = Hero();
    if (relic) {
        slot = relic->m_relicSlot;
        const int32_t equip = Collected(slot) || hero != kAlchemist ? slot : 0;
        // Equipping needs a running stage with this player in it. The cell is saved further down
        // in either case.
        if (tqWorld* world = tqWorld::TryGet(); world && world->m_pEnv && m_playerIndex >= 0 &&
                                                m_playerIndex < int32_t(SessionManager::kPlayers)) {
            if (Player* player = world->m_pEnv->m_pPlayer[m_playerIndex]) player->SetSubWeapon(equip, false, false, true);
        }
        const qzMenuAction* action = item->FindComponent<qzMenuAction>();
        const int32_t cell = action ? action->m_spare : 0;
        m_lastShownCell = uint8_t(cell);
        PlayerUtil::SetPlayerSubWeaponSlot(m_playerIndex, cell);
        type = slot >= 0 && slot < kRelicSlotCount ? kRelicSlots[slot].itemType : 0;
        // For the armoured hero the item in slots 11 and 12 is worked out by GetChaliceItemType
        // and replaces the table's fixed entry.
        if (hero == kArmoured && (slot == kChaliceSlots[0] || slot == kChaliceSlots[1])) type = GetChaliceItemType(slot);
        cost = GetRelicMagicCost(slot, true);
    } else if (const qzMenuAction* action = item->FindComponent<qzMenuAction>()) {
        type = action->m_spare;
    }

    // An unknown type falls back to row 0, so there is a row to read whatever the action carried.
    const ItemDefine& row = ItemDefines::Get(ItemDefines::IsValid(type) ? type : 0);
    // A name of a single space marks an item with nothing to show. The texts are blanked, and for
    // the reaper the upgrade text of the previous curio is removed too, since ShowRelicTexts is
    // not reached.
    if (row.nameKey[0] == ' ' && row.nameKey[1] == '\0') {
        if (m_titleText) m_titleText->SetText(" ");
        if (m_descriptionText) m_descriptionText->SetText(" ");
        if (m_magicCostText) m_magicCostText->SetText(" ");
        if (m_magicIcon) m_magicIcon->SetVisible(false);
        if (state == kState_Relics && hero == kReaper) RemoveItems("curio_upgrade");
        return;
    }
    if (state == kState_Relics) ShowRelicTexts(item, type, slot);
    else ShowGearTexts(type);

    // A cost of 0 shows a blank text and no icon. The reaper sees neither, whatever the cost.
    const bool showCost = cost > 0 && state == kState_Relics && hero != kReaper;
    if (m_magicCostText) {
        char text[16];
        std::snprintf(text, sizeof(text), "%i", cost);
        m_magicCostText->SetText(showCost ? text : " ");
        m_magicCostText->SetVisible(state == kState_Relics && hero != kReaper);
    }
    if (m_magicIcon) m_magicIcon->SetVisible(showCost);
}

// Shows the name and description, and for the reaper an added upgrade text. The old upgrade group
// is removed first on each change, so the texts never pile up and a curio without an upgrade shows
// none.
void InventoryMenu::ShowRelicTexts(qzMenuItem* item, int32_t itemType, int32_t /*slot*/) {
    const qzLocalizedStringTable& strings = m_menu->m_strings;
    const GearItemTexts texts = GetGearItemTexts(itemType, GearView::Current());
    if (m_titleText) m_titleText->SetText(strings.GetOrBlank(ItemDefines::Get(itemType).nameKey));
    // Item 156 takes the description key chosen by GetGearItemTexts for the current state of the
    // game; the others use their table row.
    if (m_descriptionText) m_descriptionText->SetText(strings.GetOrBlank(itemType == 156 ? texts.descKey : ItemDefines::Get(itemType).descKey));
    RemoveItems("curio_upgrade");
    if (Hero() != kReaper) return;
    const RelicHUD* relic = item->FindComponent<RelicHUD>();
    const int32_t s = relic ? relic->m_relicSlot : 0;
    // Slot 24 qualifies at any level, the other slots up to 25 only from upgrade level 1. Slot 20
    // at level 0 therefore shows no upgrade text.
    if (!(s == 24 || (s <= 25 && GetRelicUpgradeLevel(Record(), s) >= 1))) return;
    char key[64];
    if (!InterfaceTables::CurioLevelKey(GetRelicSlot(itemType), 2, key, sizeof(key))) return;
    if (m_menu->GetLayout()) m_menu->Build("curio_upgrade");
    m_menu->RefreshSelection();
    if (qzTextComponent* upgrade = BindText("upgrade_desc")) {
        upgrade->m_renderObject.m_alignment = kUpgradeAlignment;
        upgrade->SetBox(1, kUpgradeWrap, 0.0f, 0.0f);
        upgrade->m_renderObject.m_extraSpacing = kLineSpacing;
        upgrade->SetText(strings.GetOrBlank(key));
        upgrade->Update(0.0f);
    }
}

void InventoryMenu::ShowGearTexts(int32_t itemType) {
    SetItemTexts(m_menu->m_strings, itemType, m_titleText, m_descriptionText);
    if (m_titleText) {
        // A zero-length update makes the text lay itself out now, so the line count read next
        // belongs to the new title and not to the last one.
        m_titleText->Update(0.0f);
        const bool twoLines = m_titleText->GetLineCount() >= 2;
        m_titleText->m_renderObject.m_extraSpacing = twoLines ? kLineSpacing : 0.0f;
        if (m_descriptionText) {
            // Set from the stored position and not moved in place, so going back and forth between
            // items does not add up. A title of two lines puts the description 1 lower.
            m_descriptionText->m_position = m_descriptionPosition + (twoLines ? qzVec3(0.0f, -1.0f, 0.0f) : qzVec3());
        }
    }
    const SaveSlotRecord& record = Record();
    const uint32_t hero = Hero();
    const bool kanji = qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji;
    if (IsWideArmour(itemType) && m_selectionFrame) m_selectionFrame->SetSequence("selectionFrameWide");
    if (itemType == 18) {
        // Measured from the description just placed above, so the icons follow it when a long
        // title pushes it down.
        const float y = (m_descriptionText ? m_descriptionText->m_position.y : 0.0f) - 3.8f + (kanji ? 0.4f : 0.0f);
        for (int32_t b = 0; b < 3; ++b) {
            // Upgrade bits 0, 1 and 2 stand for items 19, 20 and 21 at x = -3.4, 0 and 3.4. A
            // missing one leaves its place empty.
            if ((record.uPlayerUpgrades >> b) & 1u) AddExtraIcon(19 + b, qzVec3(3.4f * float(b) - 3.4f, y, 0.0f));
        }
    } else if (itemType == 8 && hero == kAlchemist && ItemPickup::GetHealthBagCapacity(record) > 5) {
        AddExtraIcon(65, kanji ? qzVec3(6.0f, -7.4f, 0.0f) : qzVec3(0.0f, -7.6f, 0.0f));
    } else if (itemType == 31) {
        for (int32_t k = 1; k <= 8; ++k) {
            if (!Collected(k)) continue;
            // Slots 1 to 8 have fixed places from x = -8.4 to 8.4, so an uncollected relic leaves
            // a gap and the others do not move up.
            ItemIcon* icon = AddExtraIcon(kRelicSlots[k].itemType, qzVec3(2.4f * float(k) - 10.8f, -7.6f, 0.0f));
            if (icon && ((record.uSubWeaponTurnedIn >> k) & 1u)) icon->ShowTradedInMark(m_menu->m_pass);
        }
    }
}

// --- states -------------------------------------------------------------------------------------------------------

void InventoryMenu::OnStateEnter() {
    const int32_t state = m_stateMachine.GetState();
    const uint32_t hero = Hero();
    switch (state) {
    case kState_Relics:
    case kState_Alchemy:
    case kState_Gear:
        if (m_frame) m_frame->SetVisible(false);
        if (m_menuBG) m_menuBG->SetVisible(true);
        // Leaving the gear page does not remove its items, so the page that follows does it here
        // before building its own.
        RemoveItems(state == kState_Gear ? "alchemy" : "gear");
        if (!m_menu) break;
        if (state == kState_Gear) ShowLabel(true);
        if (state == kState_Relics) BuildRelicPage();
        else if (state == kState_Alchemy) BuildAlchemyPage();
        else BuildGearPage();
        if (state != kState_Gear) ShowLabel(true);
        break;
    case kState_Deck:
        if (!m_deckEditor) {
            m_deckEditor = new DeckEditor(1, true);
            m_children.AddComponent(m_deckEditor, true);
        }
        break;
    case kState_Opening:
        m_silentSelect = true;
        // The crowned hero has only the deck editor: no menu, window or background is built, and
        // with no frame to wait for, the opening passes at once.
        if (hero == kCrowned) break;
        BuildBase();
        if (m_frame) {
            m_frame->m_stepTime = kStep;
            if (hero == kAlchemist) m_frame->m_stepAmount = 2;
            m_frame->Open();
        }
        if (m_menuBG) m_menuBG->SetVisible(false);
        break;
    case kState_Closing:
        if (hero == kCrowned) break;
        if (m_frame) {
            m_frame->SetVisible(true);
            m_frame->Close();
        }
        ShowLabel(false);
        break;
    default: break;
    }
}

void InventoryMenu::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
    case kState_Closed: OpeningTest(); break;
    case kState_Relics:
    case kState_Alchemy:
    case kState_Gear: PageInput(); break;
    case kState_Deck:
        if (m_deckEditor && m_deckEditor->IsDone()) {
            PlayInterfaceSound(kCloseSound);
            GoTo(kState_Closing);
        }
        break;
    case kState_Opening:
        // Waits for the window to finish opening. Without a frame there is nothing to wait for,
        // and the page follows directly.
        if (m_frame && m_frame->IsAnimating()) break;
        GoTo(DefaultPage(Hero()));
        break;
    case kState_Closing:
        // By now TearDown has unlinked the window and deleted the menu, so nothing else updates
        // the frame. Without this call the animation would not advance and the state would never
        // end.
        if (m_frame) m_frame->Update(m_stateMachine.m_lastDt);
        if (m_frame && m_frame->IsAnimating()) break;
        if (tqWorld* world = tqWorld::TryGet()) {
            // Releases the stage only if it is still held by this menu or its kind of overlay, so
            // another pause is not cancelled.
            if (world->m_pPauseObject == this || world->m_pauseKind == kOverlayKind) world->RequestTransition(0, nullptr);
            world->ResumeMusicAndLoops();
        }
        GoTo(kState_Closed);
        break;
    default: break;
    }
}

// The state machine has already moved on when this runs: GetPreviousState is the state being left
// and GetState the one to come. A change between pages keeps the menu; any other way out of a menu
// page tears it down.
void InventoryMenu::OnStateExit() {
    const int32_t from = m_stateMachine.GetPreviousState();
    const int32_t to = m_stateMachine.GetState();
    switch (from) {
    case kState_Relics:
    case kState_Alchemy:
        RemoveItems("curio_upgrade");
        RemoveItems("relics");
        RemoveItems("alchemy");
        RemoveItems("curio");
        if (to == kState_Gear) {
            // Its title, description and count texts belong to the page just removed, so it must
            // not live on into the gear page.
            if (m_alchemy) {
                m_children.RemoveComponent(m_alchemy);
                delete m_alchemy;
                m_alchemy = nullptr;
            }
        } else {
            TearDown();
        }
        break;
    case kState_Gear:
        DeleteExtraIcons();
        if (to != kState_Relics && to != kState_Alchemy) TearDown();
        break;
    case kState_Deck:
        if (m_deckEditor) {
            m_children.RemoveComponent(m_deckEditor);
            delete m_deckEditor;
            m_deckEditor = nullptr;
        }
        break;
    case kState_Closing:
        // The frame is a component of this item, so both pointers are cleared together. An item
        // that was never unlinked is the menu's to delete.
        if (m_windowOwned) delete m_windowItem;
        m_windowItem = nullptr;
        m_windowOwned = false;
        m_frame = nullptr;
        break;
    default: break;
    }
}

void InventoryMenu::TearDown() {
    // The window survives the menu: it closes after the pages are gone.
    if (m_windowItem && m_menu) {
        // Unlinked first, because deleting the menu below would otherwise take the window with it.
        // From here on the inventory has to delete it, in OnStateExit or in the destructor.
        qzList<qzMenuItem>::Remove(&m_windowItem->m_node);
        m_windowOwned = true;
    }
    // Goes before the menu, as it was built on the menu's render pass and text components.
    if (m_alchemy) {
        m_children.RemoveComponent(m_alchemy);
        delete m_alchemy;
        m_alchemy = nullptr;
    }
    if (m_menu) {
        m_menu->m_listener = nullptr;
        m_children.RemoveComponent(m_menu);
        delete m_menu;
        m_menu = nullptr;
    }
    delete m_label;
    m_label = nullptr;
    if (m_selectionFrame) {
        m_children.RemoveComponent(m_selectionFrame);
        delete m_selectionFrame;
        m_selectionFrame = nullptr;
    }
    // These all point into items that were deleted with the menu. BuildBase looks the background
    // up again only when its pointer is null.
    m_menuBG = nullptr;
    m_menuBGItem = nullptr;
    m_titleText = m_descriptionText = m_magicCostText = nullptr;
    m_magicIcon = nullptr;
    m_locketIcon = nullptr;
    // The pages hid the window, so it is shown again here and moved on by one step of 1/60.
    if (m_frame) {
        m_frame->SetVisible(true);
        m_frame->Update(kStep);
    }
}
