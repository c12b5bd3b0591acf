#pragma once
// The note beside the attack and relic rows of the bindings panel: the heroes whose relics still have a button
// of their own (their bit of the relic input type clear) are shown, with the text that the relic may go on the
// attack button instead.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class TiledRectAnim;
class qzAnimComponent;
class qzLocalizedStringTable;
class qzTextComponent;

class RelicIsAttackPanel : public qzComponent {
public:
    static constexpr int32_t kMaxIcons = 4;
    static constexpr int32_t kHeroTypes = 3;  // the player types whose relic input can be switched
    static constexpr const char* kTextKey = "option_relicIsAttack";

    // Built hidden around p. Without strings the key is shown.
    RelicIsAttackPanel(const qzVec3& p, const qzLocalizedStringTable* strings);
    ~RelicIsAttackPanel() override;
    void Update(float dt) override { m_children.UpdateComponents(dt); }
    uint32_t GetTypeId() const override { return 0; }

    // A hero of the installation still has its relic on a button of its own.
    static bool IsNeeded();
    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    int32_t GetIconCount() const { return m_iconCount; }
    qzAnimComponent* GetIcon(int32_t k) const { return k >= 0 && k < m_iconCount ? m_icons[k] : nullptr; }
    qzTextComponent* GetText() const { return m_text; }
    TiledRectAnim* GetBox() const { return m_box; }

private:
    qzObject m_children;
    TiledRectAnim* m_box = nullptr;
    qzAnimComponent* m_icons[kMaxIcons] = {};
    int32_t m_iconCount = 0;
    qzTextComponent* m_text = nullptr;
    bool m_visible = false;
};
