#pragma once
// The inventory's alchemy page: a menu of slots; a slot that offers a choice opens its part menu, which
// takes the input until it closes. (The slots' contents come with the inventory; the page keeps its menu,
// cursor, sub-menu and selection lock.)
#include <cstdint>

#include "qzMenuManager.h"
#include "qzObject.h"

class AlchemyPartMenu;
class CornerCursor;
class qzRenderPass;

class PlagueInventoryMenu : public qzComponent, public qzObject, public qzMenuImplementor {
public:
    static constexpr float kSelectionLock = 0.13333334f;  // seconds after a part menu closes

    explicit PlagueInventoryMenu(qzRenderPass* pass);
    ~PlagueInventoryMenu() override;

    void Update(float dt) override;
    bool CanSelect(int32_t currentKey, int32_t newKey) override;
    void OnAccept(int32_t key) override;

    // Ends the part menu and gives control back to the page.
    void ClosePartMenu();
    void RefreshSlots() { ++m_slotRefreshes; }
    // Whether accepting the slot opens a choice (every slot until the inventory's contents arrive).
    virtual bool OpensChoice(int32_t /*key*/) const { return true; }
    // The part category a slot chooses (the casing until the inventory's contents arrive).
    virtual int32_t PartCategory(int32_t /*key*/) const { return 0; }

    qzMenuManager* GetMenu() const { return m_menu; }
    uint32_t GetSlotRefreshes() const { return m_slotRefreshes; }

    AlchemyPartMenu* m_partMenu = nullptr;
    CornerCursor* m_cursor;
    float m_selectionLock = 0.0f;
    uint8_t m_skipUpdate = 0;  // set: the next update only clears it

private:
    qzMenuManager* m_menu;
    qzRenderPass* m_pass;
    uint32_t m_slotRefreshes = 0;
};
