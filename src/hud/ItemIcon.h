#pragma once
// One item of the game as a sprite, from its row of the item definition table: bank, sequence, frame and
// palettes; with an optional border (plain or small), the fancy border of the reaper's upgraded relics, a frame
// showing a relic's upgrade level, and an overlay sprite its owner fills. Chalices take their contents' palette.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzRenderPass;

class ItemIcon : public qzComponent {
public:
    static constexpr float kScrollOffset = -0.8f;  // the song scroll's picture sits lower
    static constexpr float kCoinOffset = -0.6f;    // coins, blood skulls and crown coins

    ItemIcon() = default;
    ~ItemIcon() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // A type past the table is fatal here; SetItem hides such a type instead.
    void Create(const qzVec3& position, qzRenderPass* pass, bool withBorder, int32_t itemType);
    void SetItem(int32_t itemType, bool forceReload);
    void SetBorder(qzRenderPass* pass, bool small);
    void SetBorderFancy();
    void SetRelicLevelFrame();
    void SetChalicePalette();
    void SetVisible(bool on);
    void SetPosition(const qzVec3& position);
    qzVec3 GetPosition() const;
    void AddOverlay(qzRenderPass* pass);
    void RemoveOverlay();
    // The overheat mark over a relic the alchemist has traded in.
    void ShowTradedInMark(qzRenderPass* pass);

    // The vertical offset a type takes; other types keep the one they had.
    static bool TakesOffset(int32_t itemType, float* offset);

    qzAnimComponent* m_pSprite = nullptr;
    qzAnimComponent* m_pBorder = nullptr;
    bool m_fancyBorderVisible = false;
    qzAnimComponent* m_pOverlay = nullptr;
    int32_t m_itemType = 0;
    qzVec3 m_offset;  // applied to the sprite
    qzObject m_children;

private:
    void LoadRow(int32_t itemType);
    void ApplyPalette(int32_t palette);
    // The relic level of the item's slot: 1 for slot 24, else the record's; 0 outside slots 1 to 24.
    uint32_t RelicLevel() const;
};
