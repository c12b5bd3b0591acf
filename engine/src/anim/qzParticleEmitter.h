#pragma once
// A particle emitter: its description (capacity, properties, timing, modules) and, once an effect runs it,
// its particles stored as one array per property in one block, slots recycled through a free list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qzParticleValue.h"
#include "qzVec3.h"

class qzParticleEffect;
class qzParticleEffectAnimRenderer;

enum qzParticleProp : uint32_t {
    kParticleProp_Live = 0,      // u16 slots in use, oldest first
    kParticleProp_Free = 1,      // u16 released slots
    kParticleProp_Position = 2,  // vec3
    kParticleProp_Velocity = 3,  // vec3, units per second
    kParticleProp_Life = 4,      // f32 age, seconds
    kParticleProp_InitLife = 5,  // f32 lifetime, seconds
    kParticleProp_Spare = 6,     // f32, not read by the engine's modules
    kParticleProp_Seed = 7,      // u32 0 .. 9999 drawn at birth
    kParticleProp_Count = 8,
};

// One module of an emitter; which fields count depends on the type.
struct qzParticleModule {
    uint32_t m_type = kParticleNode_None;
    // Child values in field order: box spawn (centre, half extents, surface vector, base speed, speed range);
    // rate (base, random extra); burst (count); random velocity (base, range); acceleration (acceleration);
    // lifetime (base, range).
    qzParticleValue m_values[5];
    uint32_t m_surface = 0;    // box spawn: spawn on the surface
    float m_carry = 0.0f;      // rate: running remainder
    float m_threshold = 0.0f;  // kill plane
    uint32_t m_mode = 0;       // kill plane: 0 y >, 1 x >, 2 y <, 3 x <; anim renderer: frame mode 0 .. 3
    // Anim renderer.
    std::string m_anbPath;
    std::string m_sequence;  // empty: frames index the bank's images
    float m_framesPerSecond = 24.0f;
    uint32_t m_firstImage = 0;
    uint32_t m_cycleAllImages = 0;
    uint32_t m_randomOffset = 0;
    float m_renderScale = 0.0f;
    float m_depth = 0.0f;    // added to the effect's z when drawn
    uint32_t m_tint = 0xffffffffu;  // all bits set: untinted (stored for the sprite shader)

    static qzParticleModule Rate(float base, float extra = 0.0f);
    static qzParticleModule Burst(float count);
    static qzParticleModule Lifetime(float base, float range = 0.0f);
    static qzParticleModule RandomVelocity(const qzVec3& base, const qzVec3& range);
    static qzParticleModule Acceleration(const qzParticleValue& acceleration);
    static qzParticleModule KillPlane(float threshold, uint32_t mode);
    static qzParticleModule BoxSpawn(const qzVec3& centre, const qzVec3& halfExtents, float baseSpeed, float speedRange);
    static qzParticleModule AnimRenderer(const char* path, uint32_t frameMode, float framesPerSecond = 24.0f);
    static qzParticleModule ShapeView() {
        qzParticleModule m;
        m.m_type = kParticleNode_ShapeView;
        return m;
    }
};

struct qzParticleEmitterDesc {
    uint32_t m_capacity = 0;       // at most 65535: slots are u16
    uint32_t m_propertyMask = 0;   // bit k: property k; bits 0 to 2 are always on
    float m_recycleFraction = 0.0f;
    float m_duration = 0.0f;       // 0 or less: forever
    float m_startTime = 0.0f;
    uint32_t m_localSpace = 0;     // particles move with the effect
    std::vector<qzParticleModule> m_modules;
};

class qzParticleEmitter {
public:
    static constexpr uint32_t kMaxCapacity = 0xffff;

    explicit qzParticleEmitter(const qzParticleEmitterDesc& desc);
    ~qzParticleEmitter();
    qzParticleEmitter(const qzParticleEmitter&) = delete;
    qzParticleEmitter& operator=(const qzParticleEmitter&) = delete;

    bool HasProp(uint32_t prop) const { return m_offsets[prop] > -1; }
    // Emits up to n particles; answers how many were emitted.
    uint32_t Emit(uint32_t n);
    // Kills the particles whose live-list positions are flagged, keeping the survivors' order.
    void KillFlagged(const std::vector<uint8_t>& flags);

    uint16_t* GetLive() const { return Array<uint16_t>(kParticleProp_Live); }
    uint16_t* GetFree() const { return Array<uint16_t>(kParticleProp_Free); }
    qzVec3* GetPositions() const { return Array<qzVec3>(kParticleProp_Position); }
    qzVec3* GetVelocities() const { return Array<qzVec3>(kParticleProp_Velocity); }
    float* GetLife() const { return Array<float>(kParticleProp_Life); }
    float* GetInitLife() const { return Array<float>(kParticleProp_InitLife); }
    uint32_t* GetSeeds() const { return Array<uint32_t>(kParticleProp_Seed); }

    qzParticleEmitterDesc m_desc;
    float m_elapsed = 0.0f;
    uint32_t m_liveCount = 0;
    uint32_t m_freeCount = 0;
    uint32_t m_stride = 0;
    uint32_t m_nextSlot = 0;  // the next never-used slot
    int32_t m_offsets[kParticleProp_Count];
    std::unique_ptr<uint8_t[]> m_block;
    // One per anim-renderer module, in module order.
    std::vector<std::unique_ptr<qzParticleEffectAnimRenderer>> m_renderers;

private:
    template <typename T>
    T* Array(uint32_t prop) const {
        return m_offsets[prop] < 0 ? nullptr : reinterpret_cast<T*>(m_block.get() + m_offsets[prop]);
    }
    void KillOldest(uint32_t count);
};
