/*
 * Moves one tile layer by changing its position in the layer manager each frame. The constructor
 * reads speeds, wrap flags and the layer's name from the spawn point, and Update then steps the
 * displacement from m_basePosition. Layers() reaches the manager through an installed function
 * pointer, which must be set before a scroller is built. A scroller joins qzLayerAutoScrollList
 * only if that list exists at construction.
 */
#include "qzLayerAutoScroll.h"

#include <cmath>
#include <cstdlib>

#include "qzAssert.h"
#include "qzBox.h"
#include "qzLayerManager.h"
#include "qzSpawnPoint.h"

qzLayerAutoScroll::LayerManagerOf qzLayerAutoScroll::s_layerManagerOf = nullptr;

qzLayerManager* qzLayerAutoScroll::Layers() const {
    return s_layerManagerOf ? s_layerManagerOf(GetEnv()) : nullptr;
}

namespace {
// A speed from level data; one that is not a finite number leaves the layer still.
float ReadSpeed(const char* key, const char* text) {
    // Text that does not start with a number reads as 0, which also leaves the axis switched off.
    const float speed = strtof(text, nullptr);
    if (std::isfinite(speed)) return speed;
    qzLog("Auto-scroll \"%s\" of \"%s\" is not a finite speed: the layer stays still\n", key, text);
    return 0.0f;
}
}  // namespace

qzLayerAutoScroll::qzLayerAutoScroll(qzEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : qzEntity(env, spawnPoint) {
    qzLayerManager* layers = Layers();
    QZ_ASSERT_TEXT(layers, "GetEnv()->GetLayerManager()");
    SetPosition(position);
    // The spawn point's scale counts in tenths of a unit: a scale of 640 gives a half size of 32
    // and a wrap size of 64.
    const qzVec3 half(scale.x * 0.1f * 0.5f, scale.y * 0.1f * 0.5f, 1.0f);
    qzBox box;
    box.FromCorners(position - half, position + half);
    m_wrapSize = box.m_halfExtents * 2.0f;

    QZ_ASSERT(spawnPoint);
    qzSpawnPoint* pSpawnPoint = spawnPoint;
    if (const char* xSpeed = pSpawnPoint->GetProperty("XSPEED")) {
        m_speed.x = ReadSpeed("XSPEED", xSpeed);
        m_scrollX = m_speed.x != 0.0f;
    }
    m_noWrapX = pSpawnPoint->GetProperty("NOWRAP_X") != nullptr;
    m_noWrapY = pSpawnPoint->GetProperty("NOWRAP_Y") != nullptr;
    if (const char* ySpeed = pSpawnPoint->GetProperty("YSPEED")) {
        m_speed.y = ReadSpeed("YSPEED", ySpeed);
        m_scrollY = m_speed.y != 0.0f;
    }
    const char* pProp = pSpawnPoint->GetProperty("LAYER");
    QZ_ASSERT(pProp);
    m_layerIndex = static_cast<uint32_t>(layers->FindLayer(pProp));
    QZ_ASSERT(m_layerIndex != ((uint32_t)-1));

    // OFFSET starts the layer one wrap size away: left for a positive x speed, up for a negative y
    // speed, both when both hold, and left when neither does.
    if (pSpawnPoint->GetProperty("OFFSET")) {
        bool movedX = false;
        if (m_scrollX && m_speed.x > 0.0f) {
            m_basePosition.x -= m_wrapSize.x;
            movedX = true;
        }
        if (m_scrollY && m_speed.y < 0.0f) {
            m_basePosition.y += m_wrapSize.y;
        } else if (!movedX) {
            m_basePosition.x -= m_wrapSize.x;
        }
        const qzVec3 parallax = layers->GetLayerScroll(int32_t(m_layerIndex));
        m_basePosition = qzVec3(m_basePosition.x / (1.0f - parallax.x), m_basePosition.y / (1.0f - parallax.y),
                                m_basePosition.z / 1.0f);
        layers->SetLayerPosition(int32_t(m_layerIndex), m_basePosition);
    }
    if (qzLayerAutoScrollList* list = qzLayerAutoScrollList::GetIfExists()) list->m_list.PushBack(&m_listNode);
}

qzLayerAutoScroll::~qzLayerAutoScroll() { m_listNode.Unlink(); }

void qzLayerAutoScroll::Update(float dt) { UpdateScroll(dt); }

namespace {
// One axis: the displacement moved by the step, wrapped around the size or stopped at it.
// The remainder keeps a huge step from looping once per size.
float ScrollAxis(float displacement, float step, float size, bool noWrap) {
    // With size 64, a displacement of 60 and a step of 10 make 70, which wraps to 6 or stops at
    // 64. Going the other way, -70 wraps to -6, because fmod keeps the sign.
    const float x = displacement + step;
    if (step > 0.0f && x >= size) return noWrap ? size : std::fmod(x, size);
    if (step < 0.0f && x <= -size) return noWrap ? -size : std::fmod(x, size);
    return x;
}
}  // namespace

void qzLayerAutoScroll::UpdateScroll(float dt) {
    if (!m_scrollX && !m_scrollY) return;
    qzLayerManager* layers = Layers();
    const int32_t layer = int32_t(m_layerIndex);
    const qzVec3 parallax = layers->GetLayerScroll(layer);
    float fx = 1.0f - parallax.x, fy = 1.0f - parallax.y;
    // A layer with parallax 1 on both axes would get a factor of 0 and never move; this gives it a
    // tenth of its speed.
    if (m_screenLayerRule && fx == 0.0f && fy == 0.0f) fx = fy = 0.1f;
    // The displacement is read back from the manager, so a position set elsewhere is carried on
    // from.
    const qzVec3 d = layers->GetLayerPosition(layer) - m_basePosition;
    m_lastStep = qzVec3();
    float x = d.x, y = d.y;
    // A size of 0 would never end the wrap loop; such a layer cannot move.
    if (m_scrollX && m_wrapSize.x > 0.0f) {
        const float step = m_speed.x * fx * dt;
        if (step != 0.0f) x = ScrollAxis(d.x, step, m_wrapSize.x, m_noWrapX);
        m_lastStep.x = step;
    }
    if (m_scrollY && m_wrapSize.y > 0.0f) {
        const float step = m_speed.y * fy * dt;
        if (step != 0.0f) y = ScrollAxis(d.y, step, m_wrapSize.y, m_noWrapY);
        m_lastStep.y = step;
    }
    layers->SetLayerPosition(layer, m_basePosition + qzVec3(x, y, d.z));
}

// The nodes live inside the scrollers, so they are detached before the list is freed and do not
// keep pointing into it.
void qzLayerAutoScrollList::Release(qzLayerAutoScrollList* list) {
    QZ_ASSERT_TEXT(Exists(), "s_singleton");
    if (!list) return;
    while (qzListNode<qzLayerAutoScroll>* node = list->m_list.GetHead()) node->Unlink();
    delete list;
}

// Reaches the scrollers linked into this list and replaces the speeds their spawn points gave. A v
// of 0 leaves x-scroll on with a zero step, so the layers stand still.
void qzLayerAutoScrollList::SetSpeedAll(float v) {
    m_list.ForEach([v](qzLayerAutoScroll* scroller) {
        scroller->m_speed = qzVec3(v, 0.0f, 0.0f);
        scroller->m_scrollX = 1;
        scroller->m_scrollY = 0;
    });
}
