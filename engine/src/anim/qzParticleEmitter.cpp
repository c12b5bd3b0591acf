/*
 * Builds module descriptions and manages the particle slots of an emitter. The constructor lays
 * out one zeroed block with an array per enabled property, all indexed by slot. Emit takes slots
 * from the free list, or unused ones when it is empty, and appends them to the live list;
 * KillOldest and KillFlagged move them back. Live and free counts therefore add up to m_nextSlot,
 * which never passes the capacity.
 */
#include "qzParticleEmitter.h"

#include <algorithm>
#include <cstring>

#include "qzAssert.h"
#include "qzParticleEffectAnimRenderer.h"
#include "qzRandom.h"

namespace {
// Bytes per particle, in the order of qzParticleProp; a new property needs its size here.
constexpr uint32_t kPropSizes[kParticleProp_Count] = {2, 2, 12, 12, 4, 4, 4, 4};
constexpr uint32_t kAlwaysPresent = (1u << kParticleProp_Live) | (1u << kParticleProp_Free) | (1u << kParticleProp_Position);
constexpr uint32_t kSeedRange = 10000;

// A module of a base and a second scalar (extra rate, lifetime range).
qzParticleModule BaseAndRange(uint32_t type, float base, float range) {
    qzParticleModule m;
    m.m_type = type;
    m.m_values[0] = qzParticleValue::Scalar(base);
    m.m_values[1] = qzParticleValue::Scalar(range);
    return m;
}
}  // namespace

qzParticleModule qzParticleModule::Rate(float base, float extra) { return BaseAndRange(kParticleNode_EmissionRate, base, extra); }

qzParticleModule qzParticleModule::Burst(float count) {
    qzParticleModule m;
    m.m_type = kParticleNode_Burst;
    m.m_values[0] = qzParticleValue::Scalar(count);
    return m;
}

qzParticleModule qzParticleModule::Lifetime(float base, float range) { return BaseAndRange(kParticleNode_Lifetime, base, range); }

qzParticleModule qzParticleModule::RandomVelocity(const qzVec3& base, const qzVec3& range) {
    qzParticleModule m;
    m.m_type = kParticleNode_RandomVelocity;
    m.m_values[0] = qzParticleValue::Vector(base.x, base.y, base.z);
    m.m_values[1] = qzParticleValue::Vector(range.x, range.y, range.z);
    return m;
}

qzParticleModule qzParticleModule::Acceleration(const qzParticleValue& acceleration) {
    qzParticleModule m;
    m.m_type = kParticleNode_Acceleration;
    m.m_values[0] = acceleration;
    return m;
}

qzParticleModule qzParticleModule::KillPlane(float threshold, uint32_t mode) {
    qzParticleModule m;
    m.m_type = kParticleNode_KillPlane;
    m.m_threshold = threshold;
    m.m_mode = mode;
    return m;
}

// Value 2, the surface vector, keeps its default.
qzParticleModule qzParticleModule::BoxSpawn(const qzVec3& centre, const qzVec3& halfExtents, float baseSpeed, float speedRange) {
    qzParticleModule m;
    m.m_type = kParticleNode_BoxSpawn;
    m.m_values[0] = qzParticleValue::Vector(centre.x, centre.y, centre.z);
    m.m_values[1] = qzParticleValue::Vector(halfExtents.x, halfExtents.y, halfExtents.z);
    m.m_values[3] = qzParticleValue::Scalar(baseSpeed);
    m.m_values[4] = qzParticleValue::Scalar(speedRange);
    return m;
}

qzParticleModule qzParticleModule::AnimRenderer(const char* path, uint32_t frameMode, float framesPerSecond) {
    qzParticleModule m;
    m.m_type = kParticleNode_AnimRenderer;
    m.m_anbPath = path;
    m.m_mode = frameMode;
    m.m_framesPerSecond = framesPerSecond;
    return m;
}

qzParticleEmitter::qzParticleEmitter(const qzParticleEmitterDesc& desc) : m_desc(desc) {
    QZ_ASSERT(m_desc.m_capacity <= kMaxCapacity, "emitter capacity %u", m_desc.m_capacity);
    // The clamp still protects the 16-bit slots where the assert does not stop the program.
    m_desc.m_capacity = std::min(m_desc.m_capacity, kMaxCapacity);
    m_desc.m_propertyMask |= kAlwaysPresent;
    uint32_t offset = 0;
    // This pass marks absent properties with -1 and sums the unpadded stride; the offsets it gives
    // the others are replaced below.
    for (uint32_t prop = 0; prop < kParticleProp_Count; ++prop) {
        if (m_desc.m_propertyMask & (1u << prop)) {
            m_offsets[prop] = int32_t(offset);
            offset += m_desc.m_capacity * kPropSizes[prop];
            m_stride += kPropSizes[prop];
        } else {
            m_offsets[prop] = -1;
        }
    }
    // Arrays after the two u16 lists may start on a 2-byte boundary: keep each 4-byte aligned.
    uint32_t aligned = 0;
    for (uint32_t prop = 0; prop < kParticleProp_Count; ++prop) {
        if (m_offsets[prop] < 0) continue;
        m_offsets[prop] = int32_t(aligned);
        // Rounds each array up to a multiple of 4: with capacity 3 the live list takes 6 bytes, so
        // the free list starts at 8 and positions at 16.
        aligned += (m_desc.m_capacity * kPropSizes[prop] + 3) & ~3u;
    }
    // Capacity 0 still gets one byte, and the parentheses zero the block.
    m_block.reset(new uint8_t[aligned ? aligned : 1]());
    for (const qzParticleModule& module : m_desc.m_modules) {
        if (module.m_type != kParticleNode_AnimRenderer) continue;
        m_renderers.emplace_back(new qzParticleEffectAnimRenderer());
        m_renderers.back()->SetAnb(module.m_anbPath.c_str(), module.m_sequence.empty() ? nullptr : module.m_sequence.c_str());
    }
}

qzParticleEmitter::~qzParticleEmitter() = default;

// The live list runs oldest first, so the victims are its first entries: killing 2 of [4, 7, 2, 9]
// frees 4 and 7 and leaves [2, 9]. count must not exceed m_liveCount.
void qzParticleEmitter::KillOldest(uint32_t count) {
    uint16_t* live = GetLive();
    uint16_t* freeList = GetFree();
    for (uint32_t i = 0; i < count; ++i) freeList[m_freeCount++] = live[i];
    memmove(live, live + count, (m_liveCount - count) * sizeof(uint16_t));
    m_liveCount -= count;
}

// Newborns end up as the last n entries of the live list, which is how a caller can find them.
// Their init life is not written here.
uint32_t qzParticleEmitter::Emit(uint32_t n) {
    const uint32_t capacity = m_desc.m_capacity;
    const uint32_t freeSlots = capacity - m_liveCount;
    if (m_desc.m_recycleFraction > 0.0f) {
        const uint32_t recyclable = uint32_t(float(capacity) * m_desc.m_recycleFraction);
        // Recycling sets a floor on what one call may emit. With capacity 100, fraction 0.25, 90
        // live and n = 40, n becomes max(25, 10) = 25 and the 15 oldest die to make room.
        n = std::min(n, std::max(recyclable, freeSlots));
        if (n > freeSlots) KillOldest(std::min(n - freeSlots, m_liveCount));
    } else {
        n = std::min(n, freeSlots);
    }
    // Matters when the fraction is above 1: n may then exceed the capacity even after every live
    // particle was killed.
    n = std::min(n, capacity - m_liveCount);
    uint16_t* live = GetLive();
    uint16_t* freeList = GetFree();
    uint32_t* seeds = GetSeeds();
    float* life = GetLife();
    qzVec3* positions = GetPositions();
    qzVec3* velocities = GetVelocities();
    for (uint32_t i = 0; i < n; ++i) {
        // With the free list empty, m_nextSlot equals the live count, so the new slot is below the
        // capacity.
        const uint16_t slot = m_freeCount ? freeList[--m_freeCount] : uint16_t(m_nextSlot++);
        live[m_liveCount++] = slot;
        // A recycled slot must not hand its last occupant's motion to the newborn.
        positions[slot] = qzVec3(0.0f, 0.0f, 0.0f);
        if (velocities) velocities[slot] = qzVec3(0.0f, 0.0f, 0.0f);
        if (seeds) seeds[slot] = (qzRandomInt() & 0x7fffffffu) % kSeedRange;
        if (life) life[slot] = 0.0f;
    }
    return n;
}

// flags is indexed by live-list position, not by slot, and needs at least m_liveCount entries.
// Live [4, 7, 2] with flags [0, 1, 0] becomes [4, 2], and slot 7 is freed.
void qzParticleEmitter::KillFlagged(const std::vector<uint8_t>& flags) {
    uint16_t* live = GetLive();
    uint16_t* freeList = GetFree();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_liveCount; ++i) {
        if (flags[i]) {
            freeList[m_freeCount++] = live[i];
        } else {
            // Compacting in place works because kept never runs ahead of i.
            live[kept++] = live[i];
        }
    }
    m_liveCount = kept;
}
