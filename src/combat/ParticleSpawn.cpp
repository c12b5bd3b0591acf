/*
 * Builds particle effects from chained recipes. A temporary Recipe collects modules in an emitter
 * description, and Create turns it into an effect through the environment's particle system. The
 * public functions differ mainly in their numbers; shared shapes sit in the helpers of the unnamed
 * namespace. Recipes with VelocityByCaller start with zero velocity, so a setter has to run after
 * creation; the setters look up modules in the finished effect and overwrite their values.
 */
#include "combat/ParticleSpawn.h"

#include <algorithm>
#include <cmath>

#include "combat/Explosion.h"
#include "qzEnv.h"
#include "qzParticleEffectComponent.h"
#include "qzParticleSystem.h"

namespace ParticleSpawn {
namespace {
constexpr float kSetterKillBound = 24.0f;
const char* const kStarsBank = "levels/tilesets/dream_sequence/animatedTiles/stars.anb";

enum Space : uint32_t { kWorld = 0, kLocal = 1 };

// One recipe's emitter; the modules go in the order emission, spawn box, velocity, acceleration, renderer,
// life, kill bound.
struct Recipe {
    Recipe(uint32_t capacity, Space space, uint32_t props = kProps) {
        desc.m_capacity = capacity;
        desc.m_propertyMask = props;
        desc.m_localSpace = space;
    }
    Recipe& Rate(float rate, float extra = 0.0f) { return Add(qzParticleModule::Rate(rate, extra)); }
    Recipe& Burst(float count) { return Add(qzParticleModule::Burst(count)); }
    Recipe& Box(const qzVec3& half, const qzVec3& centre = qzVec3()) {
        return Add(qzParticleModule::BoxSpawn(centre, half, 0.0f, 0.0f));
    }
    // The caller sets it through a setter right after creation.
    Recipe& VelocityByCaller() { return Velocity(qzVec3(), qzVec3()); }
    // Recipes give a symmetric spread as a negative base and a range of twice its size: base -5
    // with range 10 has its far end at +5.
    Recipe& Velocity(const qzVec3& base, const qzVec3& range) { return Add(qzParticleModule::RandomVelocity(base, range)); }
    Recipe& Accel(const qzVec3& a) { return Add(qzParticleModule::Acceleration(qzParticleValue::Vector(a.x, a.y, a.z))); }
    Recipe& Life(float base, float extra = 0.0f) { return Add(qzParticleModule::Lifetime(base, extra)); }
    Recipe& Kill(uint32_t side, float value) { return Add(qzParticleModule::KillPlane(value, side)); }
    Recipe& Renderer(const char* bank, const char* sequence, uint32_t frameMode, float fps = 24.0f, float depth = 0.0f,
                     uint32_t randomTable = 0, uint32_t tint = 0xffffffffu, float scale = 0.0f) {
        ParticleAnimSetup setup;
        qzParticleModule& m = setup.m_module;
        m.m_renderScale = scale;
        m.m_anbPath = bank;
        m.m_sequence = sequence;
        m.m_mode = frameMode;
        m.m_framesPerSecond = fps;
        m.m_depth = depth;
        m.m_randomOffset = randomTable;
        m.m_tint = tint;
        return Add(m);
    }
    Recipe& Add(const qzParticleModule& module) {
        // push_back copies the module, so the local setup in Renderer may go out of scope. Call
        // order becomes module order.
        desc.m_modules.push_back(module);
        return *this;
    }
    Handle Create(qzEnv* env) const { return qzParticleSystem::CreateEffect(env->GetParticleSystem(), desc); }

    qzParticleEmitterDesc desc;
};

// Null for a null handle or an effect without such a module. The setters then do nothing, so a
// failed creation can be passed to them unchecked.
qzParticleModule* Find(Handle handle, uint32_t kind) { return handle ? handle->FindEmitter(kind) : nullptr; }

void SetVelocity(Handle handle, const qzVec3& base, const qzVec3& range) {
    // Works only on effects whose recipe added a velocity module; this is why VelocityByCaller
    // adds a zero one instead of leaving it out.
    if (qzParticleModule* m = Find(handle, kParticleNode_RandomVelocity)) {
        m->m_values[0] = qzParticleValue::Vector(base.x, base.y, base.z);
        m->m_values[1] = qzParticleValue::Vector(range.x, range.y, range.z);
    }
}

void SetKillBound(Handle handle, uint32_t side, float value) {
    if (qzParticleModule* m = Find(handle, kParticleNode_KillPlane)) {
        m->m_mode = side;
        m->m_threshold = value;
    }
}

Handle WindSparkle(qzEnv* env, uint32_t count, float w, float h) {
    // Count is both the capacity and the rate: 50 means 50 slots and 50 new sparkles a second. The
    // kill bound of 0 holds the place of the one a setter writes later.
    return Recipe(count, kLocal).Rate(float(count)).Box(qzVec3(w, h, 0.0f)).VelocityByCaller()
        .Renderer(kSparkleBank, "sparkle", 3, 12.0f, -1.5f).Kill(0, 0.0f).Create(env);
}

Handle LeavesIn(qzEnv* env, Space space, float w, float h) {
    return Recipe(20, space).Rate(1.0f).Box(qzVec3(w, h, 0.0f)).VelocityByCaller()
        .Renderer("effects/leaves.anb", "leaves", 0, 24.0f, -1.5f, 1).Kill(0, 0.0f).Create(env);
}

Handle SweatAt(qzEnv* env, uint32_t capacity, float rate, float dir, float depth) {
    // dir scales both base and range in x, so the whole spread is mirrored: right runs from 2.5 to
    // 6, left from -2.5 to -6. A dir of 2 would also double the sideways speed.
    return Recipe(capacity, kLocal).Rate(rate).Box(qzVec3(0.4f, 0.4f, 0.0f))
        .Velocity(qzVec3(2.5f * dir, 2.5f, 0.0f), qzVec3(3.5f * dir, 3.5f, 0.0f)).Accel(qzVec3(0.0f, -20.0f, 0.0f))
        .Renderer("effects/sweat.anb", "sweat", 3, 6.0f, depth).Life(0.3f).Create(env);
}

Handle SparkleBurst(qzEnv* env, uint32_t capacity, float count, const qzVec3& half, float speed, float life, float extra) {
    return Recipe(capacity, kLocal).Burst(count).Box(half).Velocity(qzVec3(-speed, -speed, 0.0f), qzVec3(2 * speed, 2 * speed, 0.0f))
        .Accel(qzVec3()).Renderer(kSparkleBank, "sparkle", 3, 6.0f).Life(life, extra).Create(env);
}

Handle Stars(qzEnv* env, const char* bank, uint32_t capacity, float rate, float extra, float w, float boxY, float life,
             float lifeExtra, float h, float depth, uint32_t tint) {
    // The kill bound lies at twice h, so h 10 puts it at 20; the lifetime is a second limit beside
    // it.
    return Recipe(capacity, kLocal, kPropsSeeded).Rate(rate, extra).Box(qzVec3(w, boxY, 0.0f)).VelocityByCaller()
        .Renderer(bank, "credits", 0, 24.0f, depth, 1, tint).Life(life, lifeExtra).Kill(0, 2.0f * h).Create(env);
}
}  // namespace

Handle PickupSparkle(qzEnv* env, float w, float h) {
    return Recipe(10, kLocal).Rate(5.0f).Box(qzVec3(w, h, 0.0f)).VelocityByCaller()
        .Renderer(kSparkleBank, "sparkle", 3, 7.0f, -1.5f).Kill(0, 0.0f).Create(env);
}
Handle WindSparkleDense(qzEnv* env, float w, float h) { return WindSparkle(env, 50, w, h); }
Handle WindSparkleMedium(qzEnv* env, float w, float h) { return WindSparkle(env, 40, w, h); }
Handle Leaves(qzEnv* env, float w, float h) { return LeavesIn(env, kLocal, w, h); }
Handle WindLeaves(qzEnv* env, float w, float h) { return LeavesIn(env, kWorld, w, h); }

Handle DeckFloorPieces(qzEnv* env, float depth) {
    // With y up to 20 and an acceleration of -60, the fastest piece stops rising after a third of
    // a second and then falls.
    return Recipe(10, kLocal).Burst(8.0f).Box(qzVec3(1.2f, 2.0f, 0.0f))
        .Velocity(qzVec3(-4.0f, -10.0f, 0.0f), qzVec3(8.0f, 30.0f, 0.0f)).Accel(qzVec3(0.0f, -60.0f, 0.0f))
        .Renderer("effects/propellerOstrelEffects.anb", "floorPiece", 0, 24.0f, depth).Create(env);
}

Handle SweatBurst(qzEnv* env, float dir, float depth) {
    // The spawn box is moved one unit toward dir: with half width 1 it covers x 0 to 2 for dir 1
    // and -2 to 0 for dir -1.
    return Recipe(4, kLocal).Burst(4.0f).Box(qzVec3(1.0f, 1.0f, 0.0f), qzVec3(dir, 0.0f, 0.0f))
        .Velocity(qzVec3(10.0f * dir, 2.5f, 0.0f), qzVec3(10.0f, 10.0f, 0.0f)).Accel(qzVec3(0.0f, -20.0f, 0.0f))
        .Renderer(kSweatParticleBank, "sweat", 3, 6.0f, depth).Life(1.0f).Create(env);
}

Handle CoinShower(qzEnv* env, float floorY) {
    return Recipe(48, kLocal).Burst(48.0f).Box(qzVec3(1.6f, 0.2f, 3.0f))
        .Velocity(qzVec3(-5.0f, 4.0f, 0.0f), qzVec3(10.0f, 10.0f, 0.0f)).Accel(qzVec3(0.0f, -12.0f, 0.0f))
        .Renderer("effects/coinFlip.anb", "coinFlip", 2, 20.0f, 0.0f, 1).Life(4.0f).Kill(2, floorY).Create(env);
}

Handle Sweat(qzEnv* env, float dir, float depth) { return SweatAt(env, 10, 3.0f, dir, depth); }
Handle SweatLight(qzEnv* env, float dir, float depth) { return SweatAt(env, 10, 1.0f, dir, depth); }
// Only the sign of side counts: -0.2 becomes -1, and 0 counts as right. The other sweat recipes
// use dir as it is given.
Handle SweatSide(qzEnv* env, float side) { return SweatAt(env, 10, 3.0f, side < 0.0f ? -1.0f : 1.0f, 0.0f); }
Handle SweatMedium(qzEnv* env, float dir) { return SweatAt(env, 8, 2.0f, dir, 0.0f); }

Handle CollectSparkle(qzEnv* env, uint32_t count) {
    // Burst equals capacity, so all sparkles appear at once. A box without height starts them on
    // one line, and they rise at 6 to 8.
    return Recipe(count, kLocal).Burst(float(count)).Box(qzVec3(1.4f, 0.0f, 0.0f))
        .Velocity(qzVec3(0.0f, 6.0f, 0.0f), qzVec3(0.0f, 2.0f, 0.0f)).Accel(qzVec3())
        .Renderer(kSparkleBank, "sparkle", 3, 6.0f).Life(0.3f).Create(env);
}

Handle DreamStars(qzEnv* env, float depth) {
    return Recipe(15, kLocal).Rate(8.0f).Box(qzVec3(20.0f, 2.0f, 0.0f)).VelocityByCaller()
        .Renderer(kStarsBank, "sparkle", 0, 24.0f, depth, 1).Kill(0, 0.0f).Create(env);
}

Handle CreditsStars(qzEnv* env, float depth) {
    return Recipe(8, kLocal).Rate(5.0f).Box(qzVec3(20.0f, 2.0f, 0.0f)).VelocityByCaller()
        .Renderer(kStarsBank, "credits", 0, 24.0f, depth, 1).Kill(0, 0.0f).Create(env);
}

Handle CreditsBubbles(qzEnv* env, float depth) {
    return Recipe(8, kLocal, kPropsSeeded).Rate(0.65f).Box(qzVec3(20.0f, 2.0f, 0.0f))
        .Velocity(qzVec3(-2.0f, 3.0f, 0.0f), qzVec3(4.0f, 5.0f, 0.0f))
        .Renderer("effects/creditsBubbles.anb", "Default", 0, 24.0f, depth, 1).Kill(0, 26.4f).Create(env);
}

void CreditsSky(qzEnv* env, bool bubbles, Handle out[5]) {
    // Each value is used twice: as the renderer depth and, halved, as the effect's z, so 10 gives
    // depth 10 and z 5.
    const float spreads[5] = {0.0f, 5.0f, -5.0f, 10.0f, -10.0f};
    for (int32_t i = 0; i < 5; ++i) {
        const float v = spreads[i];
        Handle effect = nullptr;
        if (bubbles) {
            effect = CreditsBubbles(env, v);
            if (effect) effect->m_position = qzVec3(0.0f, -14.4f, v / 2.0f);
        } else {
            effect = CreditsStars(env, v);
            // CreditsStars starts with zero velocity and a kill bound of 0; this call gives y a
            // base of 10 and a range of 40 and moves the bound to 24.
            SetVelocityRange(effect, 0.0f, 40.0f, 0.0f);
            // Emitter height and kill bound belong together: -12 + 24 here and -14.4 + 26.4 for
            // bubbles both come to 12. Changing one alone moves the height at which the particles
            // end.
            if (effect) effect->m_position = qzVec3(0.0f, -12.0f, v / 2.0f);
        }
        if (effect) env->AddComponent(effect, true);
        // A failed creation leaves null in its slot, so readers of out must test each entry.
        out[i] = effect;
    }
}

Handle TowerDebris(qzEnv* env, float depth) {
    return Recipe(10, kLocal).Rate(0.5f, 1.0f).Box(qzVec3(24.0f, 2.0f, 0.0f))
        .Velocity(qzVec3(-4.0f, -5.0f, 0.0f), qzVec3(4.0f, 5.0f, 0.0f)).Accel(qzVec3(0.0f, -60.0f, 0.0f))
        .Renderer("effects/gigaEnchantressDebris.anb", "towerDebris", 0, 24.0f, depth).Kill(2, -33.6f).Create(env);
}

Handle JewelFragmentStream(qzEnv* env) {
    // At 10 a second and a life of 1.5, about 15 fragments live at once, well below the capacity
    // of 40.
    return Recipe(40, kLocal).Rate(10.0f).Box(qzVec3(0.1f, 0.1f, 0.0f))
        .Velocity(qzVec3(-5.0f, 6.5f, 0.0f), qzVec3(10.0f, 6.5f, 0.0f)).Accel(qzVec3(0.0f, -20.0f, 0.0f))
        .Renderer("enemies/enchantressJewelFragments.anb", "flash", 2, 100.0f).Life(1.5f).Create(env);
}

Handle JewelFragmentBurst(qzEnv* env) {
    return Recipe(80, kLocal).Burst(80.0f).Box(qzVec3(2.4f, 8.0f, 0.0f))
        .Velocity(qzVec3(-8.0f, -10.0f, 0.0f), qzVec3(16.0f, 30.0f, 0.0f)).Accel(qzVec3(0.0f, -40.0f, 0.0f))
        .Renderer("enemies/enchantressJewelFragments.anb", "flash", 2, 100.0f).Create(env);
}

Handle SparkleBurstSmall(qzEnv* env) { return SparkleBurst(env, 20, 20.0f, qzVec3(1.0f, 1.0f, 0.0f), 5.0f, 0.7f, 0.5f); }
// Asks for more than it holds: the system emits only as many as fit.
Handle SparkleBurstWide(qzEnv* env) { return SparkleBurst(env, 10, 20.0f, qzVec3(1.0f, 1.0f, 0.0f), 10.0f, 0.7f, 0.5f); }
Handle SparkleBurstLarge(qzEnv* env) { return SparkleBurst(env, 40, 40.0f, qzVec3(2.0f, 2.0f, 0.0f), 5.0f, 2.5f, 1.0f); }

Handle IchorSparkle(qzEnv* env) {
    // The burst asks for 40 from a capacity of 20, so 20 appear.
    return Recipe(20, kLocal).Burst(40.0f).Box(qzVec3(1.15f, 1.5f, 0.0f))
        .Velocity(qzVec3(-4.0f, -4.0f, 0.0f), qzVec3(8.0f, 8.0f, 0.0f)).Accel(qzVec3())
        .Renderer(kSparkleBank, "sparkle", 3, 6.0f).Life(0.5f, 1.0f).Create(env);
}

Handle Hearts(qzEnv* env) {
    // World space leaves hearts where they were released while the emitter moves on.
    return Recipe(8, kWorld).Rate(1.0f, 1.0f).Box(qzVec3(0.8f, 0.8f, 0.0f))
        .Velocity(qzVec3(-5.0f, 1.5f, 0.0f), qzVec3(10.0f, 3.5f, 0.0f)).Accel(qzVec3(0.0f, -2.0f, 0.0f))
        .Renderer("enemies/propellerOstrelHearts.anb", "heart", 3, 6.0f).Life(0.3f, 0.3f).Create(env);
}

Handle CardPoof(qzEnv* env, float w, float h) {
    // The rate grows with the given size, held between 4 and 8: w 2 and h 3 give 7, w 1 and h 0.5
    // give 3.5 and so 4, w 5 and h 5 give 12 and so 8.
    const float rate = std::min(std::max(w + h + 2.0f, 4.0f), 8.0f);
    return Recipe(100, kWorld, kPropsSeeded).Rate(rate).Box(qzVec3(w, h, 0.0f))
        .Velocity(qzVec3(0.0f, 5.0f, 0.0f), qzVec3(0.0f, 0.5f, 0.0f))
        .Renderer("effects/cardPoofParticle.anb", "Default", 1, 5.0f, -1.5f).Life(0.3f).Create(env);
}

Handle RespawnStars(qzEnv* env, float w, float h, float, float depth, uint32_t tint) {
    return Stars(env, "battle/respawnStars.anb", 40, 10.0f, 15.0f, w, 2.0f, 0.1f, 0.2f, h, depth, tint);
}

Handle DarkStars(qzEnv* env, float w, float h, float, float depth, uint32_t tint) {
    return Stars(env, "effects/darkKestrinStars.anb", 80, 20.0f, 25.0f, w, 4.0f, 0.2f, 0.2f, h, depth, tint);
}

void SetEmissionDirection(Handle handle, float vx, float vy, float vz, uint32_t side, float value) {
    const qzVec3 v(vx, vy, vz);
    // The rate follows the speed: (3, 4, 0) has length 5 and gives 1.25, a zero vector still emits
    // at 1, and a speed of 50 is cut to 10. Only the module's first value is written below; its
    // other values stay as the recipe set them.
    const float rate = std::min(std::max(std::sqrt(vx * vx + vy * vy + vz * vz) / 4.0f, 1.0f), 10.0f);
    if (qzParticleModule* m = Find(handle, kParticleNode_EmissionRate)) m->m_values[0] = qzParticleValue::Scalar(rate);
    SetVelocity(handle, v, v);
    SetKillBound(handle, side, value);
}

void SetVelocityAndKillBound(Handle handle, float vx, float vy, float vz, uint32_t side, float value) {
    const qzVec3 v(vx, vy, vz);
    SetVelocity(handle, v, v);
    SetKillBound(handle, side, value);
}

void SetSpawnExtents(Handle handle, float x, float y, float z) {
    // These are half extents, the same measure Box takes: x 2 spans 4 units.
    if (qzParticleModule* m = Find(handle, kParticleNode_BoxSpawn)) m->m_values[1] = qzParticleValue::Vector(x, y, z);
}

void SetVelocityRangeHalf(Handle handle, float vx, float vy, float vz) {
    const qzVec3 v(vx, vy, vz);
    SetVelocity(handle, v * 0.5f, v);
    SetKillBound(handle, 0, kSetterKillBound);
}

void SetVelocityRange(Handle handle, float vx, float vy, float vz) {
    const qzVec3 v(vx, vy, vz);
    // Speeds run from a quarter of v to one and a quarter, so the slowest particles are slower
    // than with SetVelocityRangeHalf: y 40 starts at 10, not 20.
    SetVelocity(handle, v * 0.25f, v);
    SetKillBound(handle, 0, kSetterKillBound);
}

}  // namespace ParticleSpawn
