#pragma once
// The game's particle effects as recipes: each builds an emitter description and hands it to the
// environment's particle system, which copies it into a new effect. Every recipe returns the effect's handle
// (the component that owns the effect); the caller attaches it to an entity or places it, and may steer it
// with the setters, which find the modules they write by kind.
#include <cstdint>

#include "qzParticleEmitter.h"

class qzEnv;
class qzParticleEffectComponent;

namespace ParticleSpawn {

// Particle property sets of the emitters: velocity, age and lifetime; the second adds the per-particle seed.
constexpr uint32_t kProps = 0x38;
constexpr uint32_t kPropsSeeded = 0xb8;

using Handle = qzParticleEffectComponent*;

// The bank the sparkle recipes draw from.
constexpr const char kSparkleBank[] = "effects/pickupSparkleParticle.anb";
// The bank of the sweat burst.
constexpr const char kSweatParticleBank[] = "effects/sweatParticle.anb";

Handle PickupSparkle(qzEnv* env, float w, float h);
Handle WindSparkleDense(qzEnv* env, float w, float h);
Handle WindSparkleMedium(qzEnv* env, float w, float h);
Handle Leaves(qzEnv* env, float w, float h);
Handle WindLeaves(qzEnv* env, float w, float h);
Handle DeckFloorPieces(qzEnv* env, float depth);
Handle SweatBurst(qzEnv* env, float dir, float depth);
Handle CoinShower(qzEnv* env, float floorY);
Handle Sweat(qzEnv* env, float dir, float depth);
Handle SweatLight(qzEnv* env, float dir, float depth);
// Thrown toward one side: -1 left, +1 right.
Handle SweatSide(qzEnv* env, float side);
Handle SweatMedium(qzEnv* env, float dir);
Handle CollectSparkle(qzEnv* env, uint32_t count);
Handle DreamStars(qzEnv* env, float depth);
Handle CreditsStars(qzEnv* env, float depth);
Handle CreditsBubbles(qzEnv* env, float depth);
// The five emitters behind the credits and the demo end: rising bubbles for the alchemist, falling stars
// otherwise, spread in depth. Each is added to the environment as an owned component and stored in out.
void CreditsSky(qzEnv* env, bool bubbles, Handle out[5]);
Handle TowerDebris(qzEnv* env, float depth);
Handle JewelFragmentStream(qzEnv* env);
Handle JewelFragmentBurst(qzEnv* env);
Handle SparkleBurstSmall(qzEnv* env);
Handle SparkleBurstWide(qzEnv* env);
Handle SparkleBurstLarge(qzEnv* env);
Handle IchorSparkle(qzEnv* env);
Handle Hearts(qzEnv* env);
Handle CardPoof(qzEnv* env, float w, float h);
Handle RespawnStars(qzEnv* env, float w, float h, float ignored, float depth, uint32_t tint);
Handle DarkStars(qzEnv* env, float w, float h, float ignored, float depth, uint32_t tint);

// Rate |v| / 4 within 1 to 10 per second, velocity base and range v, kill bound (value, side).
void SetEmissionDirection(Handle handle, float vx, float vy, float vz, uint32_t side, float value);
void SetVelocityAndKillBound(Handle handle, float vx, float vy, float vz, uint32_t side, float value);
void SetSpawnExtents(Handle handle, float x, float y, float z);
// Base v / 2, range v; kill bound side 0 at 24.
void SetVelocityRangeHalf(Handle handle, float vx, float vy, float vz);
// Base v / 4, range v; kill bound side 0 at 24.
void SetVelocityRange(Handle handle, float vx, float vy, float vz);

}  // namespace ParticleSpawn
