/*
 * Switches a cauldron between resting and pouring from the stage's total time, not from a timer of
 * its own. Update works out the phase afresh each frame and calls either Pour or Rest. The two
 * share m_lastWarn: Rest records the last warning spurt in it and Pour clears it for the next
 * rest.
 */
#include "objects/DropCauldron.h"

#include <cmath>

#include "combat/Debris.h"
#include "objects/CauldronMagma.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kStandOffset(-0.8f, 1.6f, 0.0f);
// The -1.6 cancels the 1.6 in kStandOffset, so at unit scale the sprite sits at the node's height.
const qzVec3 kSpriteOffset(0.0f, -1.6f, 3.0f);
constexpr float kDropBelow = 1.0f;
constexpr float kSpurtAbove = 0.8f;
}  // namespace

DropCauldron::DropCauldron(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("DropCauldron", env, spawnPoint, position + kStandOffset) {
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("Default", -1, 1.0f);
    m_anim->m_localOffset = kSpriteOffset;
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    if (!spawnPoint) return;
    m_offset = spawnPoint->GetPropertyFloat("OFFSET");
    m_timeOn = NodeFloat(spawnPoint, "TIME_ON", m_timeOn);
    m_timeOff = NodeFloat(spawnPoint, "TIME_OFF", m_timeOff);
    m_warnInterval = spawnPoint->GetPropertyFloat("TIME_WARNING");
    // A single given key gets the default for its partner: TIME_ON of 1 alone rests 2.1666667 s
    // and pours 1 s.
    if (m_timeOn >= 0.0f && m_timeOff < 0.0f) m_timeOff = kDefaultOff;
    if (m_timeOff >= 0.0f && m_timeOn < 0.0f) m_timeOn = kDefaultOn;
    // A timetable of no length has no phase to take: the cauldron rests.
    if (m_timeOn >= 0.0f && m_timeOff >= 0.0f && m_timeOn + m_timeOff <= 0.0f) {
        m_noTimetable = true;
        LogLevelNode(spawnPoint, "cauldron TIME_ON + TIME_OFF is 0: it never pours");
    }
}

void DropCauldron::Update(float dt) {
    // The clock has taken this frame's step already.
    const float now = m_env->m_totalTime;
    if (m_noTimetable) {
        Rest(0.0f);
    } else if (m_timeOn >= 0.0f && m_timeOff >= 0.0f) {
        // With TIME_OFF 2, TIME_ON 1 and OFFSET 0.5, a clock of 3 gives t = 2.5, which pours.
        // Before the offset is reached fmod answers a negative t, so the cauldron rests without
        // spurts.
        const float t = std::fmod(now - m_offset, m_timeOff + m_timeOn);
        if (t >= m_timeOff) Pour(now, dt);
        else Rest(t);
    } else {
        // The default timetable: the offset advances it where the keys' one is delayed by it.
        const float t = std::fmod(now + m_offset, kDefaultCycle);
        if (t >= kDefaultOff) Pour(now, dt);
        else Rest(-1.0f);
    }
    LevelObject::Update(dt);
}

void DropCauldron::Pour(float now, float dt) {
    m_pouring = true;
    m_anim->Play("pouring", -1, 1.0f);
    m_lastWarn = 0;
    // The remainder drops only when the clock crosses a multiple of the interval, so a call
    // releases at most one glob. At 0.07 with a dt of 0.01 it falls from 0.06 to about 0.003, and
    // a glob is made.
    if (std::fmod(now, kDropInterval) >= std::fmod(now - dt, kDropInterval)) return;
    auto* glob = new CauldronMagma(static_cast<tqEnv*>(m_env), GetPosition() - qzVec3(0.0f, kDropBelow, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), glob);
}

// t: the time into the rest, or below 0 where no warning spurts are due.
void DropCauldron::Rest(float t) {
    m_pouring = false;
    m_anim->Play("idle", -1, 1.0f);
    if (t < 0.0f || !(m_warnInterval > 0.0f)) return;
    const int32_t n = int32_t(t / m_warnInterval);
    // Interval 0.5 spurts once each near 0.5, 1.0 and 1.5; n is 0 at the start of a rest and
    // matches the cleared m_lastWarn, so none comes then. A frame that steps over the whole window
    // skips that spurt.
    if (std::fmod(t, m_warnInterval) >= kWarnWindow || n == m_lastWarn) return;
    Debris::SpawnCauldronPour(m_env, GetPosition() + qzVec3(0.0f, kSpurtAbove, 0.0f));
    m_lastWarn = n;
}
