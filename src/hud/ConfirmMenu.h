#pragma once
// A small yes/no menu for keyboard and controller: the title "confirm", the items "yes" and "no" with a corner
// cursor on the selected one. The owner polls the result (1 yes, 2 no) and deletes the menu once it is set.
#include <cstdint>

#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"

class CornerCursor;
class qzTextComponent;

class ConfirmMenu : public qzMenuImplementor, public qzComponent {
public:
    enum Result : int32_t { kResult_None = 0, kResult_Yes = 1, kResult_No = 2 };
    static constexpr int32_t kSoundScene = 0;
    static constexpr int32_t kYesSound = 78, kNoSound = 77, kMoveSound = 72;

    ConfirmMenu(float x, float y, float z);
    ~ConfirmMenu() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;

    int32_t GetResult() const { return m_result; }
    qzMenuManager* GetMenu() const { return m_menu; }
    CornerCursor* GetCursor() const { return m_cursor; }
    qzTextComponent* GetTitle() const { return m_title; }
    // The text of an item (1 yes, 2 no).
    qzTextComponent* GetItemText(int32_t key) const;

    qzSoundEmitter m_emitter;

private:
    void AddItem(const char* name, int32_t key, float x, float y, float z, int32_t linkDir, int32_t linkKey);

    qzObject m_children;
    qzMenuManager* m_menu;
    CornerCursor* m_cursor;
    qzTextComponent* m_title = nullptr;
    int32_t m_result = kResult_None;
    bool m_firstSelection = true;
};
