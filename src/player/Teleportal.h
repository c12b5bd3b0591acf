#pragma once
// The teleport platform shown under a hero that arrives or leaves by teleport: it opens, idles under its owner
// and closes as soon as the owner moves away, then removes itself.
#include <cstdint>

#include "objects/SilhouetteComponent.h"
#include "qzEntity.h"
#include "qzVec3.h"

class qzAnimComponent;
class tqEnv;

class Teleportal : public qzEntity {
public:
    static constexpr int32_t kBodySwapBankRow = 42;
    static constexpr float kSpriteDepth = -4.5f;

    // A negative verticalScale draws the platform upside down. The owner may be null (the platform then idles
    // until its environment ends); it is held weakly, so an owner destroyed first reads as absent.
    Teleportal(tqEnv* env, const qzVec3& position, float verticalScale, int32_t playerIndex, qzEntity* owner);
    ~Teleportal() override;

    void Update(float dt) override;

    qzAnimComponent* GetAnim() const { return m_pAnim; }

    SilhouetteComponent m_silhouette;
    qzAnimComponent* m_pAnim = nullptr;
    qzEntityRef m_owner;
    qzVec3 m_ownerPos;
};
