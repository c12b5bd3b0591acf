/*
 * Declares one object that is the environment, the menu's implementor and the state machine's
 * listener at once. Menu callbacks bring an item key, while the state callbacks bring nothing, so
 * the sub-state is read back from the machine. The sub-state, the mode in m_mode and the page in
 * m_page are separate values, and a slot key means a particular save slot only together with a
 * page. The public getters expose this state and the child components without changing them.
 */
#pragma once
// The file select screen (game state 188): twenty save slots on two pages of ten with the highlighted slot's
// card, and the controls to turn the page, copy, delete one or delete every file. A free slot starts a new file
// (character, name, name-code question, body question and body swap); a used slot goes through a chain of
// confirmations and starts the game. Every change to the slots is saved by a request it does not wait for.
#include <cstdint>
#include <initializer_list>

#include "qzEnv.h"
#include "qzMenuManager.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class BodySwapEnv;
class CharacterSelectPrompt;
class CoopPrompt;
class CornerCursor;
class NameEntryPrompt;
class ProfileDisplay;
class TiledRectAnim;
class qzAnimComponent;
struct qzConsoleArgs;
struct SaveSlotRecord;

class FileSelectEnv : public qzEnv, public qzMenuImplementor, public StateListener {
public:
    // Kept in m_mode, apart from the sub-state held by the machine, so the two can change
    // independently. Browse is 0, the value m_mode starts with.
    enum Mode : int32_t { kMode_Browse = 0, kMode_Delete = 1, kMode_CopySource = 2, kMode_CopyTarget = 3 };
    enum SubState : int32_t {
        kState_Browse = 0,
        kState_Character = 1,
        kState_Name = 2,
        kState_BodyQuestion = 3,
        kState_BodySwap = 4,
        kState_NameCodeQuestion = 5,
        kState_Delete = 6,
        kState_DeleteAll = 7,
        kState_Copy = 8,
        kState_Confirm = 9,
        kState_DeleteAllConfirm = 10,
    };
    // Item keys as Item() passes them to the menu's FindItem, so they have to match the keys in
    // the layout. The slot keys 23 to 32 are consecutive and stand for a position on a page: key
    // 25 is the third slot of whichever page is meant.
    enum Key : int32_t {
        kKey_Header = 1,
        kKey_HintFree = 8,
        kKey_HintDelete = 9,
        kKey_HintCopy = 10,
        kKey_HintPage = 11,
        kKey_HintDeleteAll = 12,
        kKey_HintAny = 13,
        kKey_ArrowRight = 14,
        kKey_ArrowLeft = 15,
        kKey_FirstSlot = 23,
        kKey_LastSlot = 32,
        kKey_Page = 33,
        kKey_Copy = 34,
        kKey_Delete = 35,
        kKey_DeleteAll = 36,
        kKey_Start = 38,
        kKey_DeleteYes = 42,
        kKey_DeleteAllYes = 46,
        kKey_CopyNo = 48,
        kKey_CopyYes = 49,
        kKey_GamePlusText = 52,
        kKey_GamePlusDesc = 53,
        kKey_GamePlusStart = 54,
        kKey_GamePlusNext = 55,
        kKey_ClearStart = 59,
        kKey_ClearNext = 60,
        kKey_KeepCode = 71,
        kKey_BodySwap = 76,
        kKey_PlayAlone = 86,
        kKey_FeatsText = 89,
        kKey_Continue = 91,
    };
    enum Sound : int32_t {
        kSound_Back = 77,
        kSound_Accept = 78,
        kSound_Start = 79,
        kSound_Move = 80,
        kSound_Confirm = 81,
        kSound_Delete = 200,
        kSound_DeleteAll = 201,
        kSound_Refused = 253,
        kSound_Copied = 356,
        kSound_Music = 36,
    };
    // Held in m_confirmStage beside the sub-state, so the confirmation chain can move on without a
    // sub-state of its own for each question.
    enum ConfirmStage : int32_t { kStage_Plain = 0, kStage_Mismatch = 1, kStage_NoFeats = 2, kStage_Cleared = 3 };
    static constexpr const char* kLayoutPath = "menus/fileSelect.mnb";
    static constexpr const char* kCommand = "fileClear";
    static constexpr int32_t kMusicScene = 2;
    // Has to agree with the slot keys: kKey_LastSlot - kKey_FirstSlot + 1 is 32 - 23 + 1 = 10.
    static constexpr int32_t kSlotsPerPage = 10;
    static constexpr float kInputDelay = 0.5f;
    static constexpr float kMaxTime = 10.0f;
    static constexpr float kDeleteTime = 0.8f;
    static constexpr float kDeleteAllTime = 1.0f;
    static constexpr float kCopyTime = 0.8f;
    static constexpr float kPulseTime = 1.2f;
    static constexpr uint32_t kNameCode_QuickPlay = 232;
    static constexpr uint32_t kNameCode_LostCity = 249;
    // Size of m_nameCodeText with its terminator, which leaves room for 27 bytes of text.
    static constexpr uint32_t kNameSize = 28;
    // Ordered in pairs, the wiiu name before the 3ds name for each prefix, so entries 2 and 3
    // belong together. Code that indexes the array depends on this order.
    static constexpr const char* kBottomBackgrounds[6] = {"tq_bottomBG_wiiu",  "tq_bottomBG_3ds",  "plq_bottomBG_wiiu",
                                                          "plq_bottomBG_3ds", "spq_bottomBG_wiiu", "spq_bottomBG_3ds"};

    FileSelectEnv();
    ~FileSelectEnv() override;
    void Update(float dt) override;

    // qzMenuImplementor.
    bool CanSelect(int32_t value, int32_t key) override { return MaySelect(value, key); }
    // Const and separate from the CanSelect callback, which forwards to it unchanged, so the
    // selection rule can be asked without going through the menu.
    bool MaySelect(int32_t value, int32_t key) const;
    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;

    // StateListener.
    void OnStateEnter() override;
    // The callback carries no time step, so per-frame work done in a state has to take it from
    // elsewhere, such as a member.
    void OnStateUpdate() override;
    void OnStateExit() override;

    void RefreshSelection(int32_t key);
    void SetMode(int32_t mode);
    void ApplyMenuStyle();
    void ShowBottomBackground();
    void SetBottomBackgroundsVisible(bool on);
    void FinishNewFile();
    // Static, so it has no instance to work on and must find the screen by other means.
    static void CmdFileClear(const qzConsoleArgs& args);
    // The save record of the selected slot, or null when the selection is no slot of a page.
    SaveSlotRecord* SelectedRecord() const;
    // Takes the page as an argument instead of using m_page, so a slot on the page not shown can
    // be addressed too, as a copy source on the other page needs.
    int32_t SlotIndex(int32_t key, int32_t page) const;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    int32_t GetMode() const { return m_mode; }
    int32_t GetPage() const { return m_page; }
    int32_t GetConfirmStage() const { return m_confirmStage; }
    int32_t GetCopySourceKey() const { return m_copySourceKey; }
    bool IsLeaving() const { return m_leaving; }
    bool IsCopyArrowShown() const;
    qzMenuManager* GetMenu() const { return m_pMenu; }
    CornerCursor* GetCursor() const { return m_pCursor; }
    ProfileDisplay* GetCard() const { return m_pCard; }
    CoopPrompt* GetCoopPrompt() const { return m_pCoopPrompt; }
    CharacterSelectPrompt* GetCharacterPrompt() const { return m_pCharacterPrompt; }
    NameEntryPrompt* GetNamePrompt() const { return m_pNamePrompt; }
    BodySwapEnv* GetBodySwap() const { return m_pBodySwap; }
    // Points into this object's own buffer: the text can change later and the pointer dies with
    // the screen.
    const char* GetNameCodeText() const { return m_nameCodeText; }
    // The text of a menu item, or null.
    const char* ItemText(int32_t key) const;
    bool IsItemShown(int32_t key) const;

private:
    void Request(int32_t state);
    void Play(int32_t event);
    void BuildGroup(const char* group, int32_t selectKey);
    // The array behind a braced list lives only for the call, so the list itself must not be
    // stored.
    void RemoveGroups(std::initializer_list<const char*> groups);
    void LabelSlots();
    void LinkDeleteAll();
    void LeaveDeleteMode(int32_t oldMode);
    void SetHeader(int32_t mode);
    void SetHint(int32_t key, bool on);
    void ShowCopyArrow(bool on);
    void AcceptInBrowse(int32_t key);
    void AcceptSlot(int32_t key);
    void AcceptConfirm(int32_t key);
    void CancelConfirm(int32_t key);
    void StartNewFile();
    void StartFile(int32_t key);
    void EnterConfirm();
    void UpdateCharacter();
    void UpdateName();
    void UpdateBodySwap();
    void UpdateCoopPrompt(float dt);
    void UpdateLightPulse(float dt);
    void MoveItemByName(const char* name, float dx, float dy);
    void MoveItemAnim(int32_t key, float dx);
    // Uses m_pMenu without a check, so it may be called only once the menu exists. Callers should
    // expect null for a key that is not built.
    qzMenuItem* Item(int32_t key) const { return m_pMenu->FindItem(key); }

    // Receives this while the members below are not yet initialised, so no callback may run before
    // construction is over.
    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_emitter;
    qzMenuManager* m_pMenu = nullptr;
    TiledRectAnim* m_pFrame = nullptr;
    CornerCursor* m_pCursor = nullptr;
    ProfileDisplay* m_pCard = nullptr;
    qzAnimComponent* m_pArrow = nullptr;
    CoopPrompt* m_pCoopPrompt = nullptr;
    qzAnimComponent* m_pCoopIcon = nullptr;
    qzVec3 m_coopIconPosition;
    CharacterSelectPrompt* m_pCharacterPrompt = nullptr;
    NameEntryPrompt* m_pNamePrompt = nullptr;
    BodySwapEnv* m_pBodySwap = nullptr;

    int32_t m_selectedKey = kKey_FirstSlot;
    // Needs m_copySourcePage beside it, because both pages use the same ten keys. The initial 0 is
    // no slot key, as those begin at 23.
    int32_t m_copySourceKey = 0;
    int32_t m_copySourcePage = 0;
    bool m_leaving = false;
    int32_t m_mode = kMode_Browse;
    bool m_copyArrowVisible = false;
    bool m_armouredHeroChosen = false;
    float m_time = 0.0f;
    int32_t m_page = 0;
    char m_nameCodeText[kNameSize] = {};
    uint64_t m_savedBody[3] = {};
    uint64_t m_newBody[3] = {};
    int32_t m_confirmStage = kStage_Plain;
    float m_pulseTimer = 0.0f;
    float m_lastDt = 0.0f;
};
