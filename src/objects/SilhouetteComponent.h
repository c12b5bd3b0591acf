#pragma once
// The lightning silhouette: draws its entity's sprite as a solid tint while a lightning flash is on and
// restores it afterwards. The owner sets the entity and its animation component, then adds it as owned.
// (The flash itself comes with the lightning areas.)
#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEntity;

class SilhouetteComponent : public qzComponent {
public:
    void Update(float) override {}

    qzVec3 m_tint{1.0f, 1.0f, 1.0f};
    qzEntity* m_pEntity = nullptr;
    qzAnimComponent* m_pAnim = nullptr;
    uint8_t m_refresh = 0;  // the owner's palette changed: take the sprite's colours again
};
