#pragma once
// The developer menu: every game state as a two-level tree (one group per category), walked with the menu
// actions, launched with a screen transition, and one state pinned to start by itself when the menu is the
// first screen of the process. The pin lives in "devmenu.bin" in the save folder.
#include <cstdint>

#include "qzEnv.h"
#include "qzFileSettings.h"
#include "qzTextComponent.h"

class qzDevMenu;

// A line of the menu: a group (the root and the categories) or an entry (one state).
class qzDevMenuItem : public qzComponent {
public:
    static constexpr const char* kFont = "fonts/04b_03_10.fnt";

    qzDevMenuItem(qzDevMenu* menu, const char* label);
    void Update(float dt) override { m_text.Update(dt); }
    virtual bool SelectById(uint32_t id) = 0;
    virtual bool SelectByName(const char* name) = 0;
    // The selected line's item, its position in out.
    virtual qzDevMenuItem* GetSelectedPosition(const qzVec3& position, bool selected, qzVec3* out) = 0;
    virtual void Draw(const qzVec3& position, bool visible, bool selected) = 0;
    virtual bool HandleCommand(int32_t command) = 0;
    virtual bool IsOpen() const { return false; }
    virtual uint32_t GetLineCount() const { return 0; }

    uint32_t m_id;
    qzDevMenu* m_menu;
    qzTextComponent m_text;
    const char* m_label;
    qzDevMenuItem* m_nextSibling = nullptr;
    qzDevMenuItem* m_previousSibling = nullptr;
};

class qzDevMenuGroup : public qzDevMenuItem {
public:
    static constexpr uint32_t kColourRoot = 0xFF00DB00u;
    static constexpr uint32_t kColourCategory = 0xFFC4A080u;

    qzDevMenuGroup(qzDevMenu* menu, const char* label, bool root);
    void AddChild(qzDevMenuItem* child);
    bool SelectById(uint32_t id) override;
    bool SelectByName(const char* name) override;
    qzDevMenuItem* GetSelectedPosition(const qzVec3& position, bool selected, qzVec3* out) override;
    void Draw(const qzVec3& position, bool visible, bool selected) override;
    bool HandleCommand(int32_t command) override;
    bool IsOpen() const override { return m_open; }
    uint32_t GetLineCount() const override { return m_childCount; }

    bool m_onHeader = false;
    qzDevMenuItem* m_current = nullptr;
    bool m_open = false;
    bool m_keepOpen = false;
    qzDevMenuItem* m_firstChild = nullptr;
    qzDevMenuItem* m_lastChild = nullptr;
    uint32_t m_childCount = 0;

private:
    bool IsOpenGroup(const qzDevMenuItem* item) const { return item && item->IsOpen(); }
    // Own line: open and answer true; else the first child pick accepts becomes current.
    template <typename Pick>
    bool Select(bool own, Pick pick);
};

class qzDevMenuEntry : public qzDevMenuItem {
public:
    qzDevMenuEntry(qzDevMenu* menu, const char* label, uint32_t state);
    bool SelectById(uint32_t id) override { return id == m_id; }
    bool SelectByName(const char* name) override;
    qzDevMenuItem* GetSelectedPosition(const qzVec3& position, bool, qzVec3* out) override;
    void Draw(const qzVec3& position, bool visible, bool selected) override;
    bool HandleCommand(int32_t command) override;
    void Launch();

    uint32_t m_state;
    bool m_launched = false;
};

class qzDevMenu : public qzEnv {
public:
    enum Command : int32_t {
        kCommand_Right = 1, kCommand_Up = 2, kCommand_Left = 3, kCommand_Down = 4,
        kCommand_Select = 5, kCommand_Back = 6, kCommand_Pin = 7,
    };
    static constexpr uint32_t kNoState = 273;
    static constexpr uint32_t kListedStates = 271;  // 0 to 270; 271 is not listed
    static constexpr float kRepeatFirst = 0.31666666f;
    static constexpr float kRepeatNext = 0.05f;
    static constexpr float kAutoBootDelay = 0.5f;
    static constexpr const char* kFile = "devmenu.bin";
    static constexpr int kKeyPin = 59, kKeyUnpin = 64, kKeyGo = 52;

    // The game's state table: display name and category of a state below kListedStates + 1.
    struct StateInfo {
        const char* displayName;
        const char* category;
    };
    static StateInfo (*s_stateInfo)(uint32_t state);
    // Player 0's menu actions: pressed this frame and held; false when the controller has no such action.
    static bool (*s_readAction)(const char* action, bool* pressed, bool* held);

    qzDevMenu();
    ~qzDevMenu() override;
    void Update(float dt) override;
    virtual void Save();
    void Load();
    void HandleInput(float dt);
    void SetAutoBootState(uint32_t state);

    qzDevMenuGroup* GetRoot() const { return m_root; }
    const char* GetPinnedText() const { return m_pinnedText.m_renderObject.GetText(); }
    static uint32_t GetRememberedId() { return s_rememberedId; }
    static void ResetRememberedId() { s_rememberedId = 0; }
    static uint32_t NextItemId() { return s_nextItemId++; }

    float m_repeat[4];
    float m_menuTime = 0.0f;
    qzTextComponent m_helpText;
    qzTextComponent m_pinnedText;
    qzFileSettings m_document;
    uint32_t uAutoBootGameState = kNoState;
    uint32_t uGameType = 0;
    uint32_t rGameInfo[16] = {};

private:
    void BuildTree();
    const char* StateName(uint32_t state) const;

    qzDevMenuGroup* m_root = nullptr;
    static uint32_t s_nextItemId;
    static uint32_t s_rememberedId;
};
