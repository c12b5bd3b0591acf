#include "bosses/GigaKestrinBoss.h"

#include <algorithm>

#include "combat/HitSpark.h"
#include "objects/GrindRail.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "qzAssert.h"
#include "qzGameCamera.h"
#include "qzLayerAutoScroll.h"
#include "qzRandom.h"

GigaKestrinBoss* GigaKestrinBoss::s_instance = nullptr;

namespace {
constexpr int32_t kPatternScripts[GigaKestrinBoss::kPatterns] = {2, 1, 6, 3, 4, 5, 7, 8, 9};
constexpr float kRailFormDrop = 0.2f;
constexpr int32_t kRailFormTop = 12, kRailFormBottom = 13;
constexpr float kRailFormTopDepth = -5.0f, kRailFormBottomDepth = -4.9f;
constexpr float kArenaDrop = 107.2f;
constexpr float kPiece = 1.6f;
constexpr float kChaseSpeed = -20.0f, kTrailingSpeed = -18.0f;
constexpr float kLeadMargin = 8.0f;  // a lead hero this far into the arena keeps the full speed
constexpr float kRisenRamp = 1.25f, kRiseRamp = 4.0f;
}  // namespace

GigaKestrinBoss* GigaKestrinBoss::Spawn(qzSpawnPoint* spawnPoint, const qzVec3& at, const qzVec3& home, bool risen) {
    tqEnv* env = tqWorld::TryGetEnv();
    QZ_ASSERT(env != nullptr && "s_singleton");
    return SpawnIn(env, spawnPoint, at, home, risen);
}

GigaKestrinBoss* GigaKestrinBoss::SpawnIn(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& at, const qzVec3& home,
                                          bool risen) {
    auto* boss = new GigaKestrinBoss(env, spawnPoint, at - qzVec3(0.0f, kSpawnDrop, 0.0f), risen);
    // It is made far below the view it rises into and drives the chase from outside it: never culled.
    boss->m_cullMode = 0;
    qzEntity::AddChild(env->GetRootEntity(), boss);
    boss->m_target = home == qzVec3() ? at : home;
    return boss;
}

GigaKestrinBoss::GigaKestrinBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, bool risen)
    : LevelObject("GigaKestrinBoss", env, spawnPoint, position), m_risen(risen) {
    QZ_ASSERT(s_instance == nullptr);
    s_instance = this;
    m_objectType = OBJECTTYPE_GIGA_KESTRIN_BOSS;
    m_home = position;
    m_moveFrom = m_moveTo = position;
    if (env && env->m_camera) {
        m_arenaBox = env->m_camera->GetBoundsAt(position, false);
        if (!risen) m_arenaBox.m_centre.y -= kArenaDrop;
    } else {
        m_arenaBox.m_centre = position;
    }
    m_arenaBoxStart = m_arenaBox;
    m_rising = !risen;
    m_scrollFrom = m_scrollTo = risen ? kChaseSpeed : 0.0f;
    m_scrollRamp.Init(risen ? qzTween::kQuad * 4 + qzTween::kOut : qzTween::kLinear, risen ? kRisenRamp : kRiseRamp);
    m_scrollRamp.m_change = 1.0f;
    if (env) {
        m_lanes[0].Init(env, &m_arenaBox, 0, &m_lanes[1]);
        m_lanes[1].Init(env, &m_arenaBox, 1, &m_lanes[0]);
    }
}

GigaKestrinBoss::~GigaKestrinBoss() {
    if (s_instance == this) s_instance = nullptr;
}

void GigaKestrinBoss::Update(float dt) {
    UpdateChase(dt);
    LevelObject::Update(dt);
}

void GigaKestrinBoss::UpdateChase(float dt) {
    if (m_chaseEnded) return;
    UpdateTrack();
    SetScrollSpeed(m_scrollFrom + (m_scrollTo - m_scrollFrom) * m_scrollRamp.m_value, dt);
    if (!m_rising && !m_stopTargetSpeed) {
        if (const Player* lead = PlayerUtil::GetNearestActivePlayer(GetPosition())) {
            m_scrollTo = m_arenaBox.GetMin().x + kLeadMargin < lead->GetPosition().x ? kChaseSpeed : kTrailingSpeed;
        }
    }
    m_scrollRamp.Advance(dt);
}

void GigaKestrinBoss::Translate(const qzVec3& offset) {
    m_moveFrom += offset;
    m_moveTo += offset;
    m_home += offset;
    m_target += offset;
    m_playerStart += offset;
}

void GigaKestrinBoss::SpawnRailFormEffect(GrindRail* rail) {
    tqEnv* env = static_cast<tqEnv*>(GetEnv());
    if (!rail || !env || !env->m_camera) return;
    const qzBox view = env->m_camera->GetViewRect();
    const float x = view.GetMax().x + kRailFormMargin;
    const float y = rail->GetEndPosition().y - kRailFormDrop;
    qzEntity::AddChild(env->GetRootEntity(), new HitSpark(env, qzVec3(x, y, kRailFormTopDepth), -1.0f, kRailFormTop, 0.0f));
    qzEntity::AddChild(env->GetRootEntity(),
                       new HitSpark(env, qzVec3(x, y, kRailFormBottomDepth), -1.0f, kRailFormBottom, 0.0f));
}

void GigaKestrinBoss::SetScrollSpeed(float v, float dt) {
    m_scrollSpeed = v;
    if (qzLayerAutoScrollList* list = qzLayerAutoScrollList::GetIfExists()) list->SetSpeedAll(v);
    const qzVec3 d(-v * dt, 0.0f, 0.0f);
    m_moveFrom += d;
    m_moveTo += d;
    m_home += d;
    m_target += d;
    SetPosition(GetPosition() + d);
    m_arenaBox.m_centre += d;
    tqEnv* env = static_cast<tqEnv*>(GetEnv());
    if (env && env->m_camera) {
        env->m_camera->SetTarget(env->m_camera->GetTarget() + d);
        env->m_camera->SetEye(env->m_camera->GetEye() + d);
        env->m_camera->SetOverrideBounds(m_arenaBox);
    }
    m_scrolled += d.x;
    if (m_scrolled > kShiftAfter) {
        if (env) env->m_worldShift = qzVec3(kShiftBy, 0.0f, 0.0f);
        m_scrolled = 0.0f;
    }
}

void GigaKestrinBoss::AddSpawn(int32_t kind, bool blocking, int32_t lane, float delay, float count, float dy, float dx,
                               float shift, float range) {
    QZ_ASSERT(m_spawnCount < kMaxSpawns && "m_spawnCount < kMaxSpawns");
    if (m_spawnCount >= kMaxSpawns) return;
    SpawnRecord& record = m_spawns[m_spawnCount++];
    record.m_kind = kind;
    record.m_blocking = blocking;
    record.m_lane = lane;
    record.m_delay = delay;
    record.m_count = count;
    record.m_dy = dy;
    record.m_dx = dx;
    record.m_shift = shift;
    record.m_range = range;
}

void GigaKestrinBoss::PickPattern(int32_t n) {
    if (n < 0) n = qzRandomRangeInt(m_patternMin, std::max(m_patternMin, m_patternMax));
    m_pattern = n;
    m_spawnRead = 0;
    m_spawnCount = 0;
    if (n >= 0 && n < kPatterns) BuildScript(kPatternScripts[n]);
}

void GigaKestrinBoss::BuildScript(int32_t script) {
    constexpr int32_t B = kBothLanes;
    auto draw = [](int lo, int hi) { return float(qzRandomRangeInt(lo, hi)); };
    auto wait = [this](int32_t lane, float delay, float shift, float range) {
        AddSpawn(kSpawn_Wait, false, lane, delay, 0.0f, 0.0f, 0.0f, shift, range);
    };
    auto gap = [this](int32_t lane, float delay, float count) { AddSpawn(kSpawn_Gap, false, lane, delay, count); };
    auto lantern = [this](int32_t lane, float delay, float dx, float dy) {
        AddSpawn(kSpawn_Lantern, false, lane, delay, 0.0f, dy, dx);
    };
    switch (script) {
        case 1: {
            wait(B, 0.0f, 0.0f, 3.2f);
            const float count0 = draw(2, 4);
            gap(B, 2.0f, count0);
            const float delay1 = draw(8, 10);
            const float count1 = draw(2, 4);
            gap(1, delay1, count1);
            const float delay2 = draw(8, 10);
            gap(1, delay2, 8.0f);
            lantern(1, 0.0f, 17.6f, 4.8f);
            const float delay3 = draw(9, 10);
            wait(B, delay3, 0.0f, 3.2f);
            break;
        }
        case 2:
            wait(B, 0.0f, 0.0f, 0.0f);
            wait(B, 15.0f, 0.0f, 0.0f);
            break;
        case 3: {
            wait(1, 0.0f, 0.8f, 3.2f);
            wait(0, 0.0f, 0.8f, 2.4f);
            const float delay0 = draw(8, 10);
            const float count0 = draw(2, 3);
            gap(0, delay0, count0);
            const float count1 = draw(3, 4);
            gap(1, 1.0f, count1);
            break;
        }
        case 4:
            wait(1, 0.0f, 0.8f, 3.2f);
            wait(0, 0.0f, 0.8f, 2.4f);
            break;
        case 5:
            wait(B, 0.0f, 0.0f, 0.0f);
            for (int i = 0; i < 4; ++i) lantern(B, 4.0f, 0.0f, 3.2f);
            wait(B, 15.0f, 0.0f, 0.0f);
            break;
        case 6: {
            wait(B, 0.0f, 0.0f, 3.2f);
            const float n = draw(5, 7);
            const float delay0 = draw(8, 10);
            gap(0, delay0, n);
            const float m = draw(5, 7);
            gap(1, 0.0f, m);
            const float reach = (std::max(n, m) + 0.5f) * kPiece;
            lantern(1, 0.0f, reach, 4.8f);
            lantern(0, 0.0f, reach, 4.0f);
            wait(B, 7.0f, 0.0f, 3.2f);
            break;
        }
        case 7: {
            wait(B, 0.0f, 0.0f, 1.6f);
            wait(B, 3.0f, 0.0f, 1.6f);
            gap(B, 0.0f, 3.0f);
            wait(B, 3.0f, 0.0f, 1.6f);
            const int32_t a = int32_t(qzRandomInt() % 2);
            const int32_t other = 1 - a;
            float previous = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float z = draw(2, 3);
                gap(a, previous + 3.0f, z);
                gap(other, 5.0f, 2.0f);
                previous = z;
            }
            wait(B, 0.0f, 0.0f, 3.2f);
            const float delay = draw(5, 6);
            const float count = qzRandomRange(2.6f, 3.0f);
            gap(B, delay, count);
            wait(B, 3.0f, 0.0f, 1.6f);
            break;
        }
        case 8:
            wait(0, 0.0f, 1.6f, 0.0f);
            wait(1, 0.0f, -1.6f, 0.0f);
            wait(1, 5.0f, kKeepBand, kKeepBand);
            gap(B, 0.0f, 18.0f);
            lantern(1, 4.0f, 0.0f, 0.8f);
            lantern(1, 0.0f, 0.0f, 5.6f);
            lantern(1, 6.0f, 0.0f, 3.2f);
            lantern(1, 0.0f, 0.0f, 8.0f);
            lantern(1, 4.0f, 3.2f, 1.6f);
            lantern(1, 0.0f, 9.6f, 4.0f);
            wait(1, 0.0f, -3.2f, kKeepBand);
            AddSpawn(kSpawn_Jump, false, 1, 0.0f);
            AddSpawn(kSpawn_EndLane, false, 0, 0.0f);
            wait(1, 15.0f, kKeepBand, kKeepBand);
            break;
        case 9: {
            wait(1, 6.0f, -1.6f, 2.4f);
            gap(1, 0.0f, 3.0f);
            wait(1, 4.0f, kKeepBand, kKeepBand);
            const float count = qzRandomRange(2.6f, 3.0f);
            gap(1, 4.0f, count);
            wait(1, 5.0f, kKeepBand, kKeepBand);
            if (qzRandomInt() % 2 == 0) {
                const float y = draw(6, 7);
                gap(1, 3.0f, y);
                lantern(1, 0.0f, kPiece * y, 4.0f);
            } else {
                gap(1, 3.0f, 12.0f);
                lantern(1, 0.0f, 12.8f, 4.0f);
                lantern(1, 0.0f, 28.8f, 4.0f);
                lantern(1, 0.0f, 33.6f, 1.6f);
            }
            wait(1, 13.0f, kKeepBand, kKeepBand);
            break;
        }
        default: break;
    }
}

void GigaKestrinBoss::RunSpawns() {
    if (m_spawnRead >= m_spawnCount) PickPattern(-1);
    if (m_spawnCount == 0) return;
    while (m_spawnRead < m_spawnCount) {
        SpawnRecord& record = m_spawns[m_spawnRead];
        if (record.m_delay > 0.0f) {
            if (m_segmentMade) record.m_delay -= 1.0f;
            return;
        }
        RunSpawn(record);
        ++m_spawnRead;
    }
}

void GigaKestrinBoss::ForLanes(int32_t lane, void (*apply)(GigaKestrinRailLane&, const SpawnRecord&),
                               const SpawnRecord& record) {
    for (int32_t i = 0; i < 2; ++i) {
        if (lane == i || lane == kBothLanes) apply(m_lanes[i], record);
    }
}

void GigaKestrinBoss::RunSpawn(const SpawnRecord& record) {
    if (record.m_shift > kKeepBand) {
        ForLanes(record.m_lane, [](GigaKestrinRailLane& lane, const SpawnRecord& r) {
            lane.m_shift = r.m_shift;
            lane.m_range = r.m_range;
        }, record);
    }
    switch (record.m_kind) {
        case kSpawn_Gap:
            ForLanes(record.m_lane, [](GigaKestrinRailLane& lane, const SpawnRecord& r) { lane.m_gapCount = r.m_count; },
                     record);
            break;
        case kSpawn_Lantern:
            ForLanes(record.m_lane, [](GigaKestrinRailLane& lane, const SpawnRecord& r) {
                if (lane.m_active) lane.AddLantern(r.m_dx, r.m_dy, 0.0f);
            }, record);
            break;
        case kSpawn_Jump:
            ForLanes(record.m_lane, [](GigaKestrinRailLane& lane, const SpawnRecord&) { lane.m_pendingY = lane.m_shift; },
                     record);
            break;
        case kSpawn_EndLane:
            ForLanes(record.m_lane, [](GigaKestrinRailLane& lane, const SpawnRecord&) { lane.m_ended = true; }, record);
            break;
        default: break;
    }
}

void GigaKestrinBoss::UpdateTrack() {
    RunSpawns();
    m_segmentMade = false;
    for (GigaKestrinRailLane& lane : m_lanes) {
        if (lane.m_active && lane.Update()) m_segmentMade = true;
    }
}
