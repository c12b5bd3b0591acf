#pragma once
// The card-game deck editor (mode 0) and the crowned hero's crown menu (mode 1), a component its owner adds and
// updates; the owner reads the done flag and destroys it. The crown menu shows the seven ability bars and the
// grid of the crown abilities; the card library, the deck grid and the crown's card slots are still to come, so
// the deck editor leaves on its first update and a confirm on the crown slots is refused.
#include <cstdint>
#include <memory>

#include "frontend/WidgetPieces.h"
#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class CardCursor;
class CrownAbilityBar;
class qzController;
class qzRenderPass;
class qzTextComponent;

class DeckEditor : public qzComponent {
public:
    enum State : int32_t {
        kState_Replace = 0,
        kState_Library = 1,
        kState_CrownSlots = 2,
        kState_OpenLibrary = 3,
        kState_CloseLibrary = 4,
        kState_Deck = 5,
        kState_Abilities = 6,
        kState_LeaveCheck = 7,
        kState_Leave = 8,
    };
    enum Direction : int32_t { kLeft, kRight, kUp, kDown, kDirections };
    static constexpr int32_t kCrownMode = 1;
    static constexpr int32_t kShownEmpty = -1;  // the info panel on an empty slot
    static constexpr int32_t kShownBlank = -2;  // the info panel blank
    static constexpr uint32_t kTextColour = 0xFFFFFFFFu;
    static constexpr float kBase = -0.8f;
    static constexpr float kCrownLeaveSeconds = 0.3f;
    static constexpr int32_t kSoundScene = 0;
    enum Sound : int32_t { kSound_Move = 82, kSound_Edge = 253, kSound_Refused = 316, kSound_Placed = 84, kSound_Back = 77 };
    // The static passes the hide-world flag switches off: the stencil masks, the three world passes, the world's
    // debug pass and the stage HUD. The clear stays, so the screen behind the editor is plain.
    static constexpr uint32_t kWorldPasses[] = {2, 3, 4, 5, 7, 12};
    static constexpr const char* kStringKeys[] = {"crownmenu_title", "crownmenu_abilities", "crownmenu_replace",
                                                  "deck_back", "deck_empty_title", "deck_empty"};

    DeckEditor(int32_t mode, bool hideWorld);
    ~DeckEditor() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    bool IsDone() const { return m_done; }
    bool IsCrownMode() const { return m_mode == kCrownMode; }
    int32_t GetState() const { return m_state; }
    // The card id the info panel shows, or kShownEmpty / kShownBlank.
    int32_t GetShownId() const { return m_shownId; }
    // The info panel: the title and description of the crown ability at (category, level entry column).
    void RefreshAbilityInfo(int32_t row, int32_t column);
    int32_t GetAbilityRow() const { return m_abilityRow; }
    int32_t GetAbilityColumn() const { return m_abilityColumn; }
    CrownAbilityBar* GetBar(int32_t category) const { return m_bars[category].get(); }
    CardCursor* GetCursor() const { return m_cursor.get(); }
    qzTextComponent* GetInfoTitle() const { return m_infoTitle; }
    qzTextComponent* GetInfoDescription() const { return m_infoDescription; }
    qzTextComponent* GetHelp() const { return m_help; }
    // Where the card cursor frames an ability icon.
    static qzVec3 AbilityPosition(int32_t column, int32_t row);

    int32_t m_mode;
    bool m_hideWorld;
    bool m_leaveAllowed = true;  // written by the owner: while clear, back does not leave
    bool m_done = false;
    int32_t m_state;
    int32_t m_shownId = kShownBlank;
    qzSoundEmitter m_emitter;

private:
    void Enter(int32_t state);
    void Exit(int32_t state);
    void ReadInput(float dt);
    void UpdateCrownSlots();
    void UpdateAbilities();
    void MoveAbilityCursor();
    void Play(int32_t sound);
    qzTextComponent* AddText(const char* key, const qzVec3& at, uint32_t alignment);

    qzLocalizedStringTable m_strings;
    qzRenderPass* m_pass;
    qzObject m_children;
    std::unique_ptr<CardCursor> m_cursor;
    std::unique_ptr<CrownAbilityBar> m_bars[7];
    qzTextComponent* m_title = nullptr;
    qzTextComponent* m_header = nullptr;
    qzTextComponent* m_help = nullptr;
    qzTextComponent* m_backHint = nullptr;
    qzTextComponent* m_infoTitle = nullptr;
    qzTextComponent* m_infoDescription = nullptr;
    uint8_t m_passWasEnabled[6] = {};
    int32_t m_previousState = kState_CrownSlots;
    int32_t m_crownRow = 0;
    int32_t m_crownColumn = 0;
    int32_t m_abilityRow = 0;
    int32_t m_abilityColumn = 0;
    float m_timer = 0.0f;
    WidgetPieces::KeyRepeat m_repeat[kDirections];
    bool m_pressed[kDirections] = {};
    bool m_confirm = false;
    bool m_back = false;
};
