#pragma once
// The corner prompt that names the button opening the co-op menu. The owner sets its flags every frame:
// active (the update runs), visible (frame and texts shown) and enabled (the button is watched).
#include <cstdint>

#include "qzObject.h"
#include "qzTextComponent.h"
#include "qzVec3.h"

class CoopMenu;
class TiledRectAnim;
class qzController;
class qzLocalizedStringTable;

class CoopPrompt : public qzComponent, public qzObject {
public:
    static constexpr uint32_t kFrameColumns = 7, kFrameRows = 2;
    static constexpr int32_t kFrameStyle = 0;

    CoopPrompt(qzLocalizedStringTable* strings, int32_t style);
    ~CoopPrompt() override;

    void Update(float dt) override;
    void Hide();
    // Sets the button text and the label from the string table.
    void Prepare();
    // The name of the button that opens the menu in this style.
    const char* TriggerName() const;
    // The text of a key; a missing table, column or row shows an error text.
    const char* Text(const char* key) const;

    CoopMenu* GetMenu() const { return m_pMenu; }
    const qzTextComponent& GetButtonText() const { return m_buttonText; }
    const qzTextComponent& GetLabel() const { return m_label; }
    TiledRectAnim* GetFrame() const { return m_pFrame; }

    bool m_active = false;
    bool m_visible = false;
    bool m_enabled = false;

private:
    bool TriggerDown(const qzController* controller) const;

    qzLocalizedStringTable* m_pStrings;
    int32_t m_style;
    int32_t m_language = -1;
    qzVec3 m_origin;
    TiledRectAnim* m_pFrame = nullptr;
    qzTextComponent m_buttonText;
    qzTextComponent m_label;
    bool m_hasLabel = false;
    CoopMenu* m_pMenu = nullptr;
};
