#include "objects/FlyingGem.h"

#include "tables/ObjectType.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzRandom.h"

namespace {
constexpr uint32_t kMaxBags = 3;
constexpr uint32_t kMaxCoopBags = 2;
constexpr uint32_t kOneBagBelow = 200;
// Challenge modifiers (byte b, bit k is name code 8b + k): one bag for everything; a fixed launch.
constexpr uint32_t kCodeOneBag = 8 * 12 + 7;
constexpr uint32_t kCodeFixedLaunch = 8 * 31 + 1;
constexpr float kLaunchY = 19.0f;
constexpr float kHighLaunchY = 21.0f;
constexpr float kFixedHighLaunchY = 24.0f;

int32_t SizeClass(uint32_t value) { return value > 500 ? 2 : (value > 100 ? 1 : 0); }

bool ModifierOn(uint32_t code) {
    const SessionManager* session = SessionManager::Exists() ? SessionManager::Get() : nullptr;
    return session && session->m_nameCodesActive && session->IsNameCodeActive(code);
}
}  // namespace

FlyingGem* FlyingGem::Spawn(tqEnv* env, const qzVec3& position, uint32_t value, int32_t style, int32_t owner) {
    auto* bag = new FlyingGem(env, nullptr, position, static_cast<int32_t>(value), 1, style, owner);
    bag->m_objectType = OBJECTTYPE_MONEY_BAG;
    bag->m_amount = static_cast<int32_t>(value);
    bag->m_ownerIndex = owner;
    qzEntity::AddChild(env->GetRootEntity(), bag);
    return bag;
}

void FlyingGem::SpawnForValue(tqEnv* env, const qzVec3& position, uint32_t amount, float directionX,
                              bool highLaunch, bool noAutoReturn, int32_t style, int32_t owner) {
    const bool coop = SessionManager::Exists() && SessionManager::Get()->m_multiplayer;
    const uint32_t maxBags = coop ? kMaxCoopBags : kMaxBags;
    const uint32_t half = amount / 2;
    const uint32_t quarter = amount / 4;
    const bool equal = coop || SizeClass(half) == SizeClass(quarter);
    uint32_t spread = qzRandomInt() % 3;
    if (amount == 0 || !env) return;
    uint32_t left = amount;
    for (uint32_t bagsLeft = maxBags; left > 0 && bagsLeft > 0; --bagsLeft) {
        const bool first = bagsLeft == maxBags;
        uint32_t value;
        if ((first && amount < kOneBagBelow) || (first && ModifierOn(kCodeOneBag)) || bagsLeft == 1) value = left;
        else if (equal) value = amount / maxBags;
        else value = first ? half : quarter;
        if (value == 0 || value > left) value = left;
        left -= value;

        FlyingGem* bag = Spawn(env, position, value, style, owner);
        bag->m_noAutoReturn = noAutoReturn ? 1 : 0;
        float vx;
        float vy;
        if (ModifierOn(kCodeFixedLaunch)) {
            vx = (float(spread) - 1.0f) * 3.0f;
            vy = highLaunch ? kFixedHighLaunchY : kLaunchY;
        } else {
            if (directionX == 0.0f) {
                const uint32_t r2 = qzRandomInt() % 3;
                vx = (float(spread) - 1.0f) * 3.0f + (float(r2) - 1.0f);
            } else {
                const uint32_t twice = qzRandomInt() % 2;
                vx = directionX * (twice ? 2.0f : 1.0f);
            }
            vy = kLaunchY;
            if (highLaunch) {
                const uint32_t extra = qzRandomInt() % 9;
                vy = kHighLaunchY + float(extra);
            }
        }
        bag->m_launchVelocity = qzVec3(vx, vy, 0.0f);
        // Successive bags spread left, centre and right.
        spread = (spread + 1) % 3;
    }
}
