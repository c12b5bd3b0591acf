#pragma once
// Lets a bank drive sounds: when the watched sprite steps onto a frame carrying "sfxEvent", the named event plays
// in sound scene 0. A frame that also carries "onScreen" plays only while the owner stands in the view with its
// sprite shown. The creator adds it to the owner as an owned component, after the sprite.
#include <cstdint>

#include "qzObject.h"

struct qzAnbSequenceNode;
class qzAnimComponent;
class qzEntity;

class OnScreenSfxComponent : public qzComponent {
public:
    static constexpr const char* kEventProperty = "sfxEvent";
    static constexpr const char* kOnScreenProperty = "onScreen";

    OnScreenSfxComponent(qzEntity* owner, qzAnimComponent* anim);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    float m_volume = 1.0f;
    qzAnimComponent* m_anim;
    qzEntity* m_owner;

private:
    // A new sequence, another frame or a restart since the last update; a one-frame loop wrapping onto itself
    // is no change.
    bool FrameChanged();
    bool OwnerShown() const;

    const qzAnbSequenceNode* m_lastSequence = nullptr;
    uint32_t m_lastFrame = 0;
    float m_lastSequenceTime = 0.0f;
};
