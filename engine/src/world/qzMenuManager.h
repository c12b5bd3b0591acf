#pragma once
// The component behind every menu screen: builds items from a menu layout (".mnb"), moves the selection along
// the actions' direction links with key repeat, and reports choices to the screen's implementor.
#include <cstdint>

#include "qzLocalizedStringTable.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzMenuLayout.h"
#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzRenderPass;

// What a screen implements to hear from its menu; every slot defaults to doing nothing.
class qzMenuImplementor {
public:
    virtual ~qzMenuImplementor() = default;
    virtual void OnBuilt(int32_t) {}
    virtual void OnUnused(int32_t) {}
    virtual bool IsInputEnabled() { return true; }
    // False refuses the move.
    virtual bool CanSelect(int32_t /*currentKey*/, int32_t /*newKey*/) { return true; }
    virtual void OnAccept(int32_t /*key*/) {}
    virtual void OnUnlinkedDirection(int32_t /*dir*/) {}
    virtual void OnBack(int32_t /*key*/) {}
    virtual void OnSelectionChanged(int32_t /*key*/) {}
    virtual void OnExtraButton(int32_t /*key*/) {}
    virtual void OnLanguageChanged() {}
};

// A cursor that follows the selection.
class qzMenuListener {
public:
    virtual ~qzMenuListener() = default;
    virtual void OnShow(bool visible) = 0;
    virtual void OnSelect(qzMenuItem* item, bool instant) = 0;
    virtual void OnAccept(qzMenuItem* item) = 0;
    virtual void OnBack(qzMenuItem* item) = 0;
    // The menu is about to delete the item: let go of anything that points into it.
    virtual void OnRemove(qzMenuItem* /*item*/) {}
};

// A frame an item record asks for: style -1 a screen tint rectangle, any other non-zero style a tiled frame.
// The frame an item asks the game for: its tile style and size, place, depth and pass.
struct qzMenuFrameDesc {
    int32_t style;
    int32_t columns, rows;
    bool flag;
    qzVec3 position;
    float depth;
    qzRenderPass* pass;
};

// What the menus need of the game, installed at boot; each may stay null.
struct qzMenuHooks {
    // The confirm/back swap of an action name; null keeps the name.
    const char* (*m_swapButtonName)(const char* name) = nullptr;
    // The save setting that swaps confirm and cancel.
    bool (*m_isConfirmCancelSwapped)() = nullptr;
    // Frames are game widgets: the game builds them (null: the item gets none).
    qzComponent* (*m_createFrame)(const qzMenuFrameDesc& frame) = nullptr;
    bool (*m_isFrame)(const qzComponent* component) = nullptr;
    void (*m_setFrameVisible)(qzComponent* frame, bool visible) = nullptr;
};

// Switches an animation to its language variant; called on every animation a menu builds.
extern void (*g_animLocalizeHook)(qzAnimComponent* anim);

class qzMenuManager : public qzComponent {
public:
    static constexpr const char* kStringsPath = "menus/menus.stb";
    static constexpr const char* kFontPath = "fonts/pressStart_8.fnt";
    static constexpr uint32_t kDefaultPass = 6;
    static constexpr float kPixelScale = 0.1f;   // layout pixels to world units
    static constexpr float kTileSize = 1.6f;     // one 16-pixel frame tile in world units
    static constexpr float kLineSpacing = 0.2f;  // extra spacing of texts of two lines or more

    static qzMenuHooks s_hooks;

    explicit qzMenuManager(qzMenuImplementor* implementor);
    ~qzMenuManager() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }

    void Load(const char* layoutPath);
    // The items of the named menu record, or of every record when name is null.
    void Build(const char* menuName);

    qzMenuItem* FindItemByName(const char* name) const;
    qzMenuItem* FindItem(int32_t key) const;
    qzMenuAction* FindAction(int32_t key) const;
    qzMenuItem* GetSelectedItem() const;
    void AddItem(qzMenuItem* item);

    void Select(int32_t key, bool instant, bool fastRepeat);
    void Accept(int32_t key);
    void Back(int32_t key);
    void CallListener(bool visible);
    void RefreshSelection();
    static qzVec3 GetDirectionVector(int32_t dir);

    void RemoveItems(const char* group);
    void DeleteItems();
    void UnlinkAction(int32_t key, bool deleteItem);
    void InsertAction(int32_t dir, int32_t insertKey, int32_t previousKey, int32_t nextKey, int32_t oppositeDir);
    void AppendAction(int32_t newKey, int32_t afterKey);
    void ReloadLanguage();

    const qzList<qzMenuItem>& GetItems() const { return m_items; }
    const qzMenuLayout* GetLayout() const { return m_layoutRef.Get(); }

    qzLocalizedStringTable m_strings;
    int32_t m_inputMode = 0;  // 0 every row, 1 no menu rows, 2 no gameplay rows
    bool m_ignoreStart = false;
    bool m_startIsExtra = false;
    bool m_held = false;
    bool m_exclusiveAxes = false;
    qzList<qzMenuItem> m_items;
    qzMenuImplementor* m_pImplementor;
    qzResourceRef<qzMenuLayout> m_layoutRef;
    int32_t m_channelCount = 1;
    int32_t m_firstChannel = 0;
    bool m_enabled = true;
    qzMenuAction* m_pSelection = nullptr;
    qzMenuAction* m_pPreviousSelection = nullptr;
    qzTransformComponent m_selectionTransform;
    qzMenuListener* m_listener = nullptr;
    float m_step = 0.0f;
    qzRenderPass* m_pass;
    bool m_applyBorderOffset = false;
    int32_t m_variant = 0;

private:
    qzMenuItem* BuildItem(const qzMenuLayoutItem& record, const char* group);
    // Clears the selections on the item and tells the listener before deleting it.
    void DeleteItem(qzMenuItem* item);
    void CopyTransform(const qzMenuItem* item);
};
