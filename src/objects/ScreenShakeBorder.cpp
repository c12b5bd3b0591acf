/*
 * Draws one black box per frame at a view edge while the camera reports a shake. The constructor
 * picks the edge from the spawn keys, creates the shape if the world pass exists and registers for
 * the post-transform call; that call sizes the bar from the current view and draws it.
 */
#include "objects/ScreenShakeBorder.h"

#include <cstdlib>
#include <cstring>

#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kBarTriangles = 2;

// BORDER overrides TYPE when it names a known edge: TYPE 2 with BORDER "RIGHT" gives kRight. An
// unknown BORDER keeps the TYPE value, and text that is not a number reads as 0, kTop.
int8_t ReadType(const qzSpawnPoint* point) {
    if (!point) return ScreenShakeBorder::kTop;
    const char* type = point->GetProperty("TYPE");
    int8_t value = type ? int8_t(std::atoi(type)) : int8_t(ScreenShakeBorder::kTop);
    if (const char* border = point->GetProperty("BORDER")) {
        const struct {
            const char* name;
            int8_t type;
        } kBorders[] = {{"TOP", ScreenShakeBorder::kTop},
                        {"BOTTOM", ScreenShakeBorder::kBottom},
                        {"LEFT", ScreenShakeBorder::kLeft},
                        {"RIGHT", ScreenShakeBorder::kRight}};
        for (const auto& row : kBorders) {
            if (std::strcmp(border, row.name) == 0) value = row.type;
        }
    }
    return value;
}
}  // namespace

// v is the full view width and h the full height, while the results are half extents: a width of
// 32 gives 19.2, a bar 38.4 long that overhangs the view at both ends. Types without a case get
// the top bar.
ScreenShakeBorder::Bar ScreenShakeBorder::GetBar(int8_t type, float v, float h) {
    switch (type) {
    case kBottom: return {qzVec3(0.6f * v, 1.1f, 1.0f), qzVec3(0.0f, -13.0f, 0.0f)};
    case kLeft: return {qzVec3(1.0f, 0.6f * h, 0.8f), qzVec3(-20.75f, 0.0f, 0.0f)};
    case kType4: return {qzVec3(0.5f * v, 0.7f, 1.0f), qzVec3(1.6f, 8.7f, 0.0f)};
    case kType5: return {qzVec3(0.8f, 3.2f, 0.8f), qzVec3(20.75f, -8.8f, 0.0f)};
    case kRight: return {qzVec3(1.0f, 0.6f * h, 0.8f), qzVec3(20.7f, 0.0f, 0.0f)};
    default: return {qzVec3(0.6f * v, 0.8f, 1.0f), qzVec3(0.0f, 9.4f, 0.0f)};
    }
}

ScreenShakeBorder::ScreenShakeBorder(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("ScreenShakeBorder", env, spawnPoint, position) {
    m_type = ReadType(spawnPoint);
    if (m_type == kType4) {
        m_cullMode = 4;
    } else {
        m_cullMode = 2;
        SetPosition(qzVec3());
    }
    if (qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_World)) {
        m_shape = new qzShapeDraw(pass, kBarTriangles, 0);
        AddComponent(m_shape, true);
    }
    if (env) env->AddPostTransformObject(this);
}

void ScreenShakeBorder::OnPostTransform(float dt) {
    const qzGameCamera* camera = m_env ? m_env->m_camera : nullptr;
    if (m_shape && camera && camera->GetStrongestShake()) {
        const qzBox view = camera->GetViewRect();
        // The view holds half extents, so they are doubled to the full sizes GetBar expects.
        const Bar bar = GetBar(m_type, 2.0f * view.m_halfExtents.x, 2.0f * view.m_halfExtents.y);
        m_shape->SetPosition(bar.offset + qzVec3(0.0f, 0.0f, -kInFront));
        qzBox box;
        box.Set(camera->GetTarget() - camera->GetShakeOffset(), bar.halfExtents.x, bar.halfExtents.y, bar.halfExtents.z);
        m_shape->DrawBox(box, kBlack, true);
    }
    // Runs whether or not a bar was drawn.
    qzEntity::Update(dt);
}
