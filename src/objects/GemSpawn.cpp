/*
 * Turns amounts of money into TreasurePickup gems and sets them moving. A value is split from the
 * highest kind down and each gem goes through SpawnOneGem, where the flags choose between
 * hovering, spouting, flying to a player and a plain throw. The random spawner and the ring build
 * their gems directly. Each gem gets its first motion before it is added to the environment's root
 * entity.
 */
#include "objects/GemSpawn.h"

#include <cmath>

#include "objects/TreasurePickup.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzMath.h"
#include "qzRandom.h"

namespace {

// Challenge modifiers (byte b, bit k is name code 8b + k).
constexpr uint32_t kModifierEndlessBounce = 8 * 19 + 4;
// Works out to code 249, which is bit 1 of byte 31.
constexpr uint32_t kModifierFixedThrow = 8 * 31 + 1;

// A modifier counts only while a challenge runner exists as well, so an active name code alone
// changes nothing.
bool IsChallengeModifierSet(qzEnv* env, uint32_t code) {
    const SessionManager* session = SessionManager::GetIfExists();
    return session && session->IsNameCodeActive(code) && env && tqEnv::FindChallengeRunner(static_cast<tqEnv*>(env));
}

// The ranges given below hold for draws that are not negative, since the callers take remainders
// of this value.
int32_t Draw() { return static_cast<int32_t>(qzRandomInt()); }

bool IsZero(const qzVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

TreasurePickup* MakeGem(qzEnv* env, int32_t kind, const qzVec3& position) {
    return new TreasurePickup(static_cast<tqEnv*>(env), kind, nullptr, position);
}

void AddToRoot(qzEnv* env, TreasurePickup* gem) { qzEntity::AddChild(env->GetRootEntity(), gem); }

}  // namespace

void SpawnGemsForValue(uint16_t value, uint32_t flags, qzEnv* env, const qzVec3& position, float side,
                       const qzVec3& velocity) {
    if (IsChallengeModifierSet(env, kModifierEndlessBounce)) flags |= kGemEndlessBounce;
    if (IsChallengeModifierSet(env, kModifierFixedThrow)) flags |= kGemFixedThrow;
    uint32_t remaining = value;
    // Each kind takes as many gems as fit and passes the rest down. What is smaller than the
    // lowest kind's value is dropped, and a value of 0 makes no gems.
    for (int32_t kind = TreasurePickup::kKindCount - 1; kind >= 0 && remaining > 0; --kind) {
        const uint32_t each = TreasurePickup::ValueOfKind(kind);
        const uint32_t count = remaining / each;
        remaining -= count * each;
        for (uint32_t i = 0; i < count; ++i) SpawnOneGem(env, kind, position, side, flags, velocity);
    }
}

TreasurePickup* SpawnOneGem(qzEnv* env, int32_t kind, const qzVec3& position, float side, uint32_t flags,
                            const qzVec3& velocity) {
    TreasurePickup* gem = MakeGem(env, kind, position);
    const bool given = !IsZero(velocity);
    // Hover wins over every other motion flag, and spout wins over the plain throw.
    if (flags & kGemHover) {
        gem->StopMotion();  // held still: no throw
    } else if (flags & kGemSpout) {
        qzVec3 v = velocity;
        if (!given) {
            if (side == 0.0f) {
                // Gives -5 to 4 across. With a side it is 1 or 2 times that side, and the rise is
                // 16 to 27, or 4 to 15 for the low spout.
                v.x = float(Draw() % 10 - 5);
            } else {
                v.x = float(Draw() % 2 + 1) * side;
            }
            v.y = float(Draw() % 12 + 16);
            if (flags & kGemLowSpout) v.y = float(Draw() % 12 + 4);
            v.z = 0.0f;
        }
        gem->Launch(v, false);
        if (flags & kGemFlyToPlayer) {
            const float vy = float(Draw() % 8 + 8);
            gem->FlyToPlayer(0, qzVec3(v.x, vy, v.z));
        } else {
            gem->Spout(v);
        }
    } else {
        qzVec3 v = velocity;
        if (given) {
            // A given velocity keeps its rise and gains 1.5 to 7.5 towards the side; with side 0
            // it is used unchanged.
            v.x += (float(Draw() % 7) + 1.5f) * side;
        } else {
            if (side == 0.0f) {
                v.x = float(Draw() % 10 - 5);
            } else {
                v.x = (float(Draw() % 7) + 1.5f) * side;
            }
            v.y = float(Draw() % 8 + 20);
            v.z = 0.0f;
            // Replaces the random throw only, never a given velocity. With side 0 the gem goes
            // straight up at 24.
            if (flags & kGemFixedThrow) {
                v.x = 2.0f * side;
                v.y = 24.0f;
            }
        }
        // Flying to the player takes precedence over the endless bounce. It keeps the sideways
        // speed but draws a new rise of 8 to 15.
        if (flags & kGemFlyToPlayer) {
            const float vy = float(Draw() % 8 + 8);
            gem->FlyToPlayer(0, qzVec3(v.x, vy, v.z));
        } else if (flags & kGemEndlessBounce) {
            gem->LaunchToward(v, false);
        } else {
            gem->Launch(v, false);
        }
    }
    AddToRoot(env, gem);
    return gem;
}

uint16_t SpawnRandomGemsForValue(uint16_t value, qzEnv* env, const qzVec3& position, float side, int32_t level,
                                 float collectDelay) {
    static constexpr int32_t kCaps[] = {1, 3, 2, 4};
    // Below level 4 the cap is kind 1, 3 or 2; from level 4 on the index moves up by one and the
    // cap is 3, 2 or 4.
    int32_t t = Draw() % 3;
    if (level >= 4) t += 1;
    const uint32_t flags = IsChallengeModifierSet(env, kModifierEndlessBounce) ? kGemEndlessBounce : 0u;
    int32_t kind = kCaps[t];
    while (kind >= 0 && TreasurePickup::ValueOfKind(kind) > value) --kind;
    // Even the lowest kind is worth more than the value. Nothing has been created yet, and the 0
    // tells a caller's loop to stop.
    if (kind < 0) return 0;
    TreasurePickup* gem = MakeGem(env, kind, position);
    const float f = float(Draw()) / 2147483647.0f;
    // Between 4.05 and 8 towards the side, with a rise of 27 to 29 below.
    const float vx = (4.05f + 3.95f * f) * side;
    const float vy = float(Draw() % 3 + 27);
    const qzVec3 v(vx, vy, 0.0f);
    if (flags & kGemEndlessBounce) gem->LaunchToward(v, true);
    else gem->Launch(v, true);
    AddToRoot(env, gem);
    gem->SetCollectDelay(collectDelay);
    return TreasurePickup::ValueOfKind(kind);
}

void SpawnGemRing(uint32_t flags, qzEnv* env, const qzVec3& position, int32_t kind, uint16_t amount) {
    if (kind < 0 || kind >= TreasurePickup::kKindCount) return;
    const uint16_t each = TreasurePickup::ValueOfKind(kind);
    const uint16_t count = amount / each;
    // Also keeps the angle below from dividing by zero. An amount that is no multiple of the
    // kind's value loses its remainder.
    if (count == 0) return;
    for (uint16_t i = 0; i < count; ++i) {
        const float a = float(i) * 2.0f * kPi / float(count);
        const float c = std::cos(a);
        // Places the gems on a circle of radius 0.8 around a point 0.2 above the position. With
        // four gems, the first is at (0.8, 0.2) and the second at (0, 1).
        TreasurePickup* gem = MakeGem(env, kind, position + qzVec3(0.8f * c, 0.2f + 0.8f * std::sin(a), 0.0f));
        gem->StartSpray(count, i, position + qzVec3(0.0f, 0.2f, 0.0f));
        if (flags & kGemSpout) {
            float s = c;
            // A gem near the top or bottom of the ring would rise almost straight up, so it gets a
            // sideways push: of four gems, number 1 goes right and number 3 goes left.
            if (std::fabs(c) <= 0.1f) s = i < count / 2 ? 0.75f : -0.75f;
            gem->Spout(qzVec3(s, 24.0f, 0.0f));
        }
        if (flags & kGemNoExpiry) gem->m_expires = false;
        AddToRoot(env, gem);
    }
}
