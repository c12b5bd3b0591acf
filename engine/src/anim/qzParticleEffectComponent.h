#pragma once
// Keeps a particle effect at its entity: the effect copies this component's transform every update. The
// component's destructor stops emission and lets the system delete the effect once its particles died.
#include <cstdint>

#include "qzRenderComponent.h"

class qzParticleEffect;
struct qzParticleModule;

class qzParticleEffectComponent : public qzRenderComponent {
public:
    explicit qzParticleEffectComponent(qzParticleEffect* effect) : m_effect(effect) {}
    ~qzParticleEffectComponent() override;

    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void StopEmission();
    void ResumeEmission();
    bool IsFinished() const;
    // The first module of the type in the effect's emitter, or null.
    qzParticleModule* FindEmitter(uint32_t type) const;

    qzParticleEffect* GetEffect() const { return m_effect; }
    // The system deleted the effect (RemoveEffect or Clear).
    void Detach() { m_effect = nullptr; }

private:
    qzParticleEffect* m_effect;
};
