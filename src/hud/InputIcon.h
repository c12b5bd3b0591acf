#pragma once
// Which button or key performs a named input action: a glyph from the button skin of the player's controller
// family (or the keyboard skin), with a small text for keys without a glyph and for unnamed pad buttons. While
// bound to an action it re-chooses the skin every frame, so prompts follow the device the player last used.
#include <cstdint>

#include "qzObject.h"
#include "qzTextComponent.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzController;
class qzRenderPass;

class InputIcon : public qzComponent {
public:
    // The skin option: 0 to 15 force that skin, 16 follows the player's device.
    static constexpr int32_t kAutomaticFamily = 16;
    static int32_t s_familyOverride;
    static constexpr uint32_t kActionNameSize = 33;  // 32 characters and the terminator

    InputIcon(qzRenderPass* pass = nullptr, const qzVec3& position = qzVec3(), bool shownByOwner = false);
    ~InputIcon() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void SetPosition(float x, float y, float z);
    // Copied, cut at 32 characters.
    void SetAction(const char* name);
    // Shows the current binding of the action.
    void Refresh();
    // A pad code or keyboard key index on the current skin; a negative code hides glyph and text.
    void ShowBinding(int32_t code);
    // Follows that player's controller: its skin and its binding.
    void SetPlayer(int32_t playerIndex);
    // Chooses the skin; a changed skin loads its bank and refreshes.
    void SelectSkin(bool force);
    // Loads skin 0 to 15 (a skin outside is ignored) and refreshes.
    void UseSkin(int32_t skin);
    // Shows a bank's "Default" instead of a binding; the icon stops following the device.
    void SetGlyph(const char* bankPath);
    void ShowKeyText(bool on);

    // The skin of a pad family in automatic mode.
    static int32_t SkinOfFamily(int32_t family);
    // The glyph of a pad code on a skin; null when the skin lists no glyph for it (numberOut: show the number).
    static const char* PadGlyph(int32_t skin, int32_t code, bool* numberOut);
    // A keyboard key's glyph, or null for the key cap with the key's name.
    static const char* KeyGlyph(int32_t key);
    // SDL's name of the key with every "Keypad " removed; "" for an index past the key table.
    static const char* KeyName(int32_t key, char* out, uint32_t size);

    qzAnimComponent* GetGlyph() const { return m_glyph; }
    const char* GetActionName() const { return m_action; }

    int32_t m_playerIndex = 0;
    uint8_t m_menuAction = 0;
    uint8_t m_shownByOwner;
    qzAnimComponent* m_glyph = nullptr;
    qzTextComponent m_keyText;
    int32_t m_shownCode = -1;
    uint8_t m_keyTextShown = 0;
    int32_t m_skin = 9;
    char m_action[kActionNameSize] = {};

private:
    qzController* Controller() const;
    void PlayGlyph(const char* sequence);
    void SetKeyText(const char* text);
    void HideAll();
    qzVec3 m_position;
};
