#pragma once
// Wind: a WindSource blows inside an axis-aligned box while it is registered in the global source list; a
// WindListener on anything wind can move gathers, each update, the registered sources overlapping its box,
// keeps the strongest per direction (up, down, left, right) and applies each to its owner's body, never
// pushing faster than the source's maximum speed along the wind. A character controller carries horizontal
// wind as a velocity of its own that outlasts the wind and dies away; vertical wind changes its velocity.
#include <cstdint>

#include "qzBox.h"
#include "qzList.h"
#include "qzObject.h"
#include "qzVec3.h"

class qzPhysicsComponent;

class WindSource : public qzComponent {
public:
    WindSource() : m_registryNode(this) {}
    ~WindSource() override { m_registryNode.Unlink(); }
    WindSource(const WindSource&) = delete;
    WindSource& operator=(const WindSource&) = delete;

    // This frame's push: direction x strength x dt.
    void Update(float dt) override;
    // The registered sources. Owners append m_registryNode (and set m_registered) to switch their wind on.
    static qzList<WindSource>& GetList();
    // Switches the wind on or off (the registry node and m_registered together).
    void Register();
    void Unregister();
    void SetArea(const qzBox& box) { m_box = box; }

    qzListNode<WindSource> m_registryNode;
    float m_maxSpeed = 20.0f;  // along m_direction; beyond it this wind does not push
    bool m_registered = false;
    qzVec3 m_direction{0.0f, 1.0f, 0.0f};
    float m_strength = 5.0f;  // units per second squared
    qzBox m_box;
    qzVec3 m_push;
    uint32_t m_mask = 0;  // 0 blows on every listener
};

class WindListener : public qzComponent {
public:
    void Update(float dt) override;
    // Centred on the body (z 0) with m_halfExtents; asserts a body.
    void GetBounds(qzBox& out) const;
    // Applies one gathered source record.
    void ApplySource(const WindSource& source);

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // Some source pushed the owner in the last update.
    bool IsWindActive() const { return m_enabled && m_pushed; }

    bool m_wasPushed = false;
    bool m_pushed = false;
    uint32_t m_horizontalPush = 0;  // a horizontal source was applied in this update
    float m_decay = 1.0f;           // the carried push shrinks by this per update without horizontal wind
    // x: the carried horizontal wind velocity (characters); y: the vertical change of this update.
    qzVec3 m_push;
    qzVec3 m_halfExtents{1.6f, 1.6f, 1.6f};
    qzPhysicsComponent* m_pPhysics = nullptr;
    bool m_enabled = true;
    uint32_t m_mask = 0;  // 0 takes every source
    bool m_verticalWind = false;
};
