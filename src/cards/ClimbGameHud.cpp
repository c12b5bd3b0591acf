/*
 * Draws a climb's progress at the left of the HUD: a tower, the hero's icon, and a host marker
 * with rope above it, over a strip along the view's edge. The constructor makes the pieces once
 * and hides them; SetProgress then moves them, SetVisible switches them and Update redraws the
 * strip. After showing the HUD, call SetProgress to bring the rope back.
 */
#include "cards/ClimbGameHud.h"
#include <initializer_list>

#include "frontend/MapMarker.h"
#include "save/SaveManager.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzCamera.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"

namespace {
constexpr float kTowerX = -18.49f, kTowerY = -0.8f, kTowerDepth = 1.0f, kTowerExtraDepth = -1.0f;
constexpr float kHeroX = -17.61f, kHeroY = -1.0f, kHeroDepth = -1.0f;
constexpr float kMarkerX = -19.2f, kMarkerDepth = -2.0f;
constexpr float kHostY = -1.6f, kTopY = 7.2f;
constexpr float kStripDepth = 1.0f;

qzRenderPass* HudPass() { return qzRenderPass::Get(qzRenderPass::kPass_Hud); }
}  // namespace

ClimbGameHud::ClimbGameHud() {
    m_pTower = AddPiece(kBank, "tower", kTowerX, kTowerY, kTowerDepth);
    m_pTower->m_sprite.m_depthBias += kTowerExtraDepth;

    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    const MapMarker::HeroLook look =
        MapMarker::GetHeroLook(0, int32_t(record.uPlayerType), record.uPlayerArmor);
    const char* heroBank = look.bank && qzFileReader::IsInData(look.bank) ? look.bank : nullptr;
    // Without a bank in the data the piece is still created, just with no animation set, so the
    // other methods can use m_pHeroIcon unchecked.
    m_pHeroIcon = AddPiece(heroBank, "idle", kHeroX, kHeroY, kHeroDepth);
    if (heroBank && look.palette) m_pHeroIcon->SetAnb(heroBank, look.palette);

    m_pHostMarker = AddPiece(kBank, "horaceBottom", kMarkerX, kHostY, kMarkerDepth);
    m_pTopMarker = AddPiece(kBank, "horaceTop", kMarkerX, kTopY, kMarkerDepth);
    // Counting from 1 puts the lowest piece one step above the bar's bottom.
    for (uint32_t k = 1; k <= kRopePieces; ++k)
        m_pRope[k - 1] = AddPiece(kBank, "horaceRope", kMarkerX, kRopeStep * float(k) + kBarBottom, kMarkerDepth);

    m_pStrip = new qzShapeDraw(HudPass(), 2, 0);
    qzObject::AddComponent(m_pStrip, true);

    SetProgress(0.0f, 0.0f);
    SetVisible(false);
}

ClimbGameHud::~ClimbGameHud() { DestroyComponents(); }

qzAnimComponent* ClimbGameHud::AddPiece(const char* bank, const char* sequence, float x, float y, float depth) {
    auto* piece = new qzAnimComponent(HudPass());
    if (bank) {
        piece->SetAnb(bank);
        piece->Play(sequence, -1, 1.0f);
    }
    piece->m_position = qzVec3(x, y, depth);
    qzObject::AddComponent(piece, true);
    return piece;
}

void ClimbGameHud::SetVisible(bool show) {
    m_shown = show;
    for (qzAnimComponent* piece : {m_pHeroIcon, m_pHostMarker, m_pTopMarker, m_pTower}) piece->SetVisible(show);
    // The rope is hidden even when showing, since which pieces belong on screen depends on the
    // host's height, known to SetProgress.
    for (qzAnimComponent* rope : m_pRope) rope->SetVisible(false);
}

void ClimbGameHud::SetProgress(float heroProgress, float hostProgress) {
    m_pHeroIcon->m_position.y = BarY(heroProgress);
    m_pHeroIcon->m_position.z = 0.0f;
    m_pHostMarker->m_position.y = BarY(hostProgress);
    if (!m_shown) return;
    // Leaves only the pieces strictly above the host, so the rope shortens from below as he
    // climbs.
    for (qzAnimComponent* rope : m_pRope) rope->SetVisible(rope->m_position.y > m_pHostMarker->m_position.y);
}

void ClimbGameHud::Update(float dt) {
    if (m_shown) {
        const qzCamera* view = HudPass() ? HudPass()->GetCamera(0) : nullptr;
        if (view) {
            // Worked out from the camera each frame so the strip stays on the view's left edge:
            // target x 0 and width 40 give -20.
            const float left = view->GetTarget().x - view->GetViewWidth() * 0.5f;
            qzBox strip;
            strip.FromCorners(qzVec3(left, view->GetTarget().y - view->GetViewHeight() * 0.5f, kStripDepth),
                              qzVec3(left + kStripWidth, view->GetTarget().y + view->GetViewHeight() * 0.5f,
                                     kStripDepth));
            m_pStrip->DrawBox(strip, kStripColour, true);
        }
    }
    UpdateComponents(dt);
}
