/*
 * Each update while the effect runs counts down to the next colour, sends a new one to the
 * controllers' lights and fills the view with it through a shape drawer owned here. The destructor
 * gives the lights their default colour back.
 */
#include "combat/ScreenFlash.h"

#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "save/SaveData.h"
#include "stage/tqWorld.h"
#include "qzBox.h"
#include "qzEntity.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"

uint32_t ScreenFlash::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

ScreenFlash::ScreenFlash() : m_pDrawer(new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_World), 2, 0)) {
    m_pDrawer->SetPosition(qzVec3(0.0f, 0.0f, m_pDrawer->GetShapeObject().m_depthBias));
}

ScreenFlash::~ScreenFlash() {
    // Tests m_running and not the timer, so the lights are also reset after the flash time has run
    // out.
    if (m_running && tqWorld::Exists() && qzInput::GetIfExists()) ControllerLight::SetAll(ControllerLight::GetDefault());
    delete m_pDrawer;
}

void ScreenFlash::PickColour() {
    const uint32_t red = qzRandomInt() % 255u;
    const uint32_t green = qzRandomInt() % 255u;
    const uint32_t blue = qzRandomInt() % 255u;
    m_colour = 0xff000000u | (red << 16) | (green << 8) | blue;
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    // An active palette override replaces the random colour for the rectangle and the lights
    // alike.
    if (palettes && palettes->IsOverrideActive()) m_colour = palettes->GetRandomOverrideColour();
    if (qzInput::GetIfExists()) ControllerLight::SetAll(m_colour);
}

void ScreenFlash::DrawRect() {
    const qzEntity* owner = static_cast<const qzEntity*>(GetOwner());
    const qzGameCamera* camera = owner ? owner->m_env->m_camera : nullptr;
    if (!camera) return;
    qzBox box;
    // A view 40 wide gives a half width of 24, so a box 48 wide around the camera's target.
    box.Set(camera->GetTarget(), kViewScale * camera->GetViewWidth(), kViewScale * camera->GetViewHeight(), 0.0f);
    m_pDrawer->DrawBox(box, m_colour, true);
}

void ScreenFlash::Update(float dt) {
    if (m_timer <= 0.0f || !m_running) return;
    m_colourTimer -= dt;
    // m_colourTimer starts at 0, so the first running update picks a colour before it draws.
    if (m_colourTimer <= 0.0f) {
        m_colourTimer = m_colourInterval;
        PickColour();
    }
    if (SaveData::GetGlobalBlock().uScreenEffectType == 0) DrawRect();
    m_pDrawer->Update(dt);
    m_timer -= dt;
}
