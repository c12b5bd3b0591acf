/*
 * Builds a sprite column with one hit box, then moves, shows, hides and repaints it. The
 * constructor creates the pieces before it calls Repaint and SetActive, since both go through the
 * piece pointers without a null test. SetActive ties the pieces' visibility to the combat core's
 * attack mask, so a hidden column does not strike. Update carries the box along with the entity,
 * and the palette comes from the live boss when there is one.
 */
#include "bosses/LavaShot.h"

#include "bosses/MoleOstrelBoss.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzOrientedBox.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"

const HitDesc LavaShot::kLavaHit = HitRow(1.0f, 25.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.25f, 0);

LavaShot::LavaShot(qzEnv* env, bool longColumn, int32_t middleCount) : qzEntity(env, nullptr), m_combat(this) {
    AddComponent(&m_sound, false);
    // A positive middleCount wins over longColumn and is capped at 9, so 12 gives 9; zero or less
    // leaves the choice of 9 or 8 to longColumn.
    m_middleCount = middleCount > 0 ? middleCount : (longColumn ? kMaxMiddles : kMaxMiddles - 1);
    if (m_middleCount > kMaxMiddles) m_middleCount = kMaxMiddles;
    const bool banked = qzFileReader::IsInData(kBank);
    if (!banked) qzLog("LavaShot: the bank \"%s\" is not in the data; the column has no look\n", kBank);
    m_pBottom = Piece("bottom", qzVec3(kPieceX, kBaseY, 1.8f), banked);
    // A bank without the middle piece builds a column without middles (the hit box stands regardless).
    if (banked && !m_pBottom->HasSequence("middle")) {
        qzLog("LavaShot: the bank \"%s\" has no \"middle\"; the column is built without middles\n", kBank);
        m_middleCount = 0;
    }
    for (int32_t i = 0; i < m_middleCount; ++i) {
        m_pMiddles[i] = Piece("middle", qzVec3(kPieceX, kBaseY + kMiddleStep * float(i), 1.9f), banked);
    }
    // The top is placed from the final middle count: nine middles put it at 1.12 + 1.6 * 9 - 1.2 =
    // 14.32, none at -0.08.
    m_pTop = Piece("top", qzVec3(kPieceX, kBaseY + kMiddleStep * float(m_middleCount) - kTopDrop, -0.85f), banked);
    Repaint(MoleOstrelBoss::s_pInstance ? MoleOstrelBoss::s_pInstance->m_palette : kPalette);

    // The column's one box stands in the attack shape's first slot for good; the pieces carry no rectangles.
    m_combat.Init(env, nullptr, 1.0f, 0, 0);
    if (AttackShape* shape = m_combat.m_pAttackShape) {
        shape->m_bKeepBoxes = 1;
        // Slot 0 is emptied before the new box goes in. Update later writes the box through
        // m_pHitBox, which stays null when there is no attack shape.
        shape->FreePrimitive(0);
        m_pHitBox = new qzOrientedBox();
        shape->m_boxes[0] = m_pHitBox;
    }
    m_combat.m_pHitSource = this;
    m_combat.SetAttack(kLavaHit);
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
    m_cullMode = 0;
    SetActive(false);
}

LavaShot::~LavaShot() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
}

qzAnimComponent* LavaShot::Piece(const char* sequence, const qzVec3& offset, bool banked) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (banked) {
        anim->SetAnb(kBank);
        anim->Play(sequence, -1, 1.0f);
    }
    anim->m_localOffset = offset;
    anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(anim, true);
    return anim;
}

void LavaShot::Update(float dt) {
    if (m_pHitBox) {
        const qzVec3 at = GetPosition();
        // Set gets half extents and a centre: with the entity at y = 5 the centre is 15 and the
        // half height 10, so the box spans 5 to 25.
        m_pHitBox->Set(qzVec3(kHalfWidth, kHeight * 0.5f, kHalfDepth), qzVec3(at.x, at.y + kHeight * 0.5f, at.z), qzQuat());
    }
    qzEntity::Update(dt);
}

void LavaShot::SetActive(bool on) {
    m_active = on;
    m_combat.SetAttackMask(on ? 1u : 0u);
    m_pBottom->SetVisible(on);
    for (int32_t i = 0; i < m_middleCount; ++i) m_pMiddles[i]->SetVisible(on);
    m_pTop->SetVisible(on);
}

void LavaShot::RefreshPalette() {
    if (MoleOstrelBoss::s_pInstance) Repaint(MoleOstrelBoss::s_pInstance->m_palette);
}

void LavaShot::Repaint(uint16_t palette) {
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    if (!palettes) return;
    qzTexture* texture = palettes->GetPalette(palette, true);
    m_pBottom->m_sprite.m_palette = texture;
    for (int32_t i = 0; i < m_middleCount; ++i) m_pMiddles[i]->m_sprite.m_palette = texture;
    m_pTop->m_sprite.m_palette = texture;
}
