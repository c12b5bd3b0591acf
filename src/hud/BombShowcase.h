#pragma once
// The alchemist's assembled bomb: a casing sprite played by the equipped casing and coloured by the equipped
// powder, with the equipped fuse over it. Bursts and arcana are not shown.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzRenderPass;

class BombShowcase : public qzComponent {
public:
    static constexpr int32_t kStartPalette = 279;  // the colourless casing before the first refresh
    static constexpr int32_t kBlackPowderPalette = 280;

    BombShowcase(qzRenderPass* pass, const qzVec3& position);
    ~BombShowcase() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Shows the casing, powder and fuse of the active save's equipment.
    void Refresh();

    // The palette row of an equipped powder; 0 and unknown values give black powder.
    static int32_t PowderPalette(uint32_t item);

    qzAnimComponent* m_casing = nullptr;
    qzAnimComponent* m_fuse = nullptr;
    qzObject m_children;
};
