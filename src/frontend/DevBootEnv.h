/*
 * Declares the menu as a qzDevMenu that adds its own texts, two cycling rows and the input
 * handover. Construction records how the players were connected and destruction applies the
 * result, so the object's lifetime spans the whole input change. Other code can read the choice
 * through the static accessors and the shown texts through the getters.
 */
#pragma once
// The developer boot menu: the engine's state list with build information, save-slot keys, the language and
// character rows, stored equipment and the single or multiplayer choice for the states started from here.
#include <cstdint>

#include "qzDevMenu.h"

class DevCharacterRow;
class DevLanguageRow;
class qzController;
class qzTextComponent;

class DevBootEnv : public qzDevMenu {
public:
    static constexpr uint32_t kPlayers = 16;
    // The last of 21 slots; the ones below it, 0 to 19, are shown as 1 to 20.
    static constexpr uint32_t kDebugSlot = 20;
    // Length copied both ways between rGameInfo and the record's equipment.
    static constexpr uint32_t kEquipmentWords = 10;
    static constexpr int32_t kBuildRevision = 0;  // the build stamps no revision number
    static constexpr const char* kMultiplayerKey = "m_multiplayer";

    DevBootEnv();
    ~DevBootEnv() override;
    void Update(float dt) override;
    void Save() override;
    void UpdateSlotText();
    void UpdateMultiplayerText();

    static bool IsMultiplayerChosen() { return s_multiplayerChosen; }
    // After this the destructor no longer forces the menu's mode unless a battle's setup was
    // recorded or M is pressed again.
    static void ClearMultiplayerChoice() { s_multiplayerChosen = false; }
    int32_t GetMultiplayer() const { return m_multiplayer; }
    const qzTextComponent* GetSlotText() const { return m_pSlotText; }
    const qzTextComponent* GetSlotNameText() const { return m_pSlotNameText; }
    const qzTextComponent* GetEquipmentText() const { return m_pEquipmentText; }
    const qzTextComponent* GetMultiplayerText() const { return m_pMultiplayerText; }
    const DevLanguageRow* GetLanguageRow() const { return m_languageRow; }
    const DevCharacterRow* GetCharacterRow() const { return m_characterRow; }

private:
    // One player's channel as the last battle left it; a negative channel means none.
    struct SavedChannel {
        int32_t channel = 0;
        bool hasKeyboard = false;
    };

    void StartAtFirstBoot();
    void BuildLayout();
    void SetUpInput();
    void ChangeSlot(int32_t step);
    void DeleteSlot();
    void DeleteAll();
    void ApplyInputChoice();
    qzTextComponent* AddText(const char* text, uint32_t colour, float x, float y);

    qzTextComponent* m_pSlotNameText = nullptr;
    qzTextComponent* m_pEquipmentText = nullptr;
    qzTextComponent* m_pMultiplayerText = nullptr;
    qzTextComponent* m_pSlotText = nullptr;
    int32_t m_multiplayer = 1;  // 1 multiplayer, 0 single player
    // True when the menu was entered from a battle state with no mode chosen; m_savedChannels and
    // m_savedPlayerCount hold meaningful data only then.
    bool m_restoreInput = false;
    SavedChannel m_savedChannels[kPlayers];
    int32_t m_savedPlayerCount = 1;
    DevLanguageRow* m_languageRow = nullptr;
    DevCharacterRow* m_characterRow = nullptr;
    // Key indices looked up in BuildLayout; Update ignores a negative one.
    int32_t m_keyPrevSlot = -1, m_keyNextSlot = -1, m_keyDelete = -1, m_keyHome = -1, m_keyEquipment = -1,
            m_keyMultiplayer = -1;

    static bool s_multiplayerChosen;
};
