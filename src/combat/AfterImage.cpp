/*
 * Drives copies of an owner's animation from a shifting history of its position, x scale, sequence
 * and frame. Update counts down a sample timer; when it runs out, Sample moves the entries one
 * place on, writes the owner's present state into entry 1 and hands each copy the entry that
 * EntryOfCopy names. Higher entries are older. Enable has to come first, since Sample reveals
 * copies only while m_enabled is set. The copies belong to this object, the owner animation does
 * not.
 */
#include "combat/AfterImage.h"

#include "bosses/BossDeathFlash.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

AfterImage::AfterImage(qzAnimComponent* owner, const char* bankPath, const char* sequence) : m_pOwnerAnim(owner) {
    for (int32_t n = 0; n < kHistory - 1; ++n) {
        m_positions[n] = owner->m_position;
        m_scaleX[n] = owner->m_scale.x;
        m_sequenceIds[n] = owner->GetSequenceHash();
        m_frames[n] = static_cast<int32_t>(owner->GetFrameIndex());
    }
    for (qzAnimComponent*& copy : m_copies) {
        copy = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        copy->SetAnb(bankPath, nullptr, false);
        // Speed 0 keeps a copy from advancing by itself; ShowPose sets its frame.
        if (sequence) copy->Play(sequence, -1, 0.0f, false);
        copy->m_position = m_positions[0];
        copy->m_scale.x = m_scaleX[0];
        copy->SetVisible(false);
    }
}

AfterImage::~AfterImage() {
    for (qzAnimComponent* copy : m_copies) delete copy;
}

uint32_t AfterImage::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// Either way a pending stop is cancelled. Switching on overwrites entries 1 to 17 with the owner's
// present place and pose, so no trail from an earlier run appears; showing the copies is left to
// the next sample.
void AfterImage::Enable(bool on) {
    m_sampleTimer = kSamplePeriod;
    m_stopTimer = 0.0f;
    m_enabled = on;
    if (!on) {
        for (qzAnimComponent* copy : m_copies) copy->SetVisible(false);
        return;
    }
    const qzVec3 raised = m_pOwnerAnim->m_position + qzVec3(0.0f, 0.0f, kEntryDepthStep);
    for (int32_t n = 1; n < kHistory; ++n) {
        m_positions[n] = raised;
        m_sequenceIds[n] = m_pOwnerAnim->GetSequenceHash();
        m_frames[n] = static_cast<int32_t>(m_pOwnerAnim->GetFrameIndex());
    }
    for (qzAnimComponent* copy : m_copies) copy->m_position = m_pOwnerAnim->m_position + qzVec3(0.0f, 0.0f, kCopyDepth);
}

void AfterImage::SetPalette(qzTexture* palette) {
    for (qzAnimComponent* copy : m_copies) copy->m_sprite.m_palette = palette;
    m_ownPalette = palette != nullptr;
}

void AfterImage::SetSequence(const char* name) {
    for (qzAnimComponent* copy : m_copies) copy->Play(name, -1, 0.0f, false);
}

void AfterImage::SetPlaybackRate(float rate) {
    for (qzAnimComponent* copy : m_copies) copy->m_speed = rate;
}

void AfterImage::StopAfter(float seconds) {
    if (m_stopTimer <= 0.0f) m_stopTimer = seconds;
}

void AfterImage::SnapTo(const qzVec3& position) {
    for (int32_t n = 0; n < kHistory - 1; ++n) m_positions[n] = position;
    for (qzAnimComponent* copy : m_copies) copy->m_position = position;
}

void AfterImage::ForceSample() {
    const bool live = m_livePose;
    m_livePose = true;
    // Due now: a zero step alone would never reach the sample.
    m_sampleTimer = 0.0f;
    Update(0.0f);
    m_livePose = live;
}

// Entry 1 holds the present sample, so entries 3, 6 and 9 lie 2, 5 and 8 samples back. With
// m_spread, two copies use 5 and 11 and a single one 14, so fewer copies still cover a long trail.
// 17 is the highest index the history has.
int32_t AfterImage::EntryOfCopy(int32_t i) const {
    if (m_spread && m_copyCount == 2) return i == 0 ? 5 : i == 1 ? 11 : 17;
    if (m_spread && m_copyCount == 1 && i == 0) return 14;
    return 3 * (i + 1);
}

void AfterImage::UpdateCopies(float dt) {
    for (qzAnimComponent* copy : m_copies) copy->Update(dt);
}

void AfterImage::Update(float dt) {
    if (!m_deferCopyUpdate) UpdateCopies(dt);
    m_sampleTimer -= dt;
    if (m_stopTimer > 0.0f) {
        m_stopTimer -= dt;
        // Enable also resets the sample timer to a full period, so the update that ends the trail
        // takes no sample.
        if (m_stopTimer <= 0.0f) Enable(false);
    }
    if (m_sampleTimer <= 0.0f) Sample();
    // Holds for one update only: the copies then advance after the sample, from the pose it has
    // just given them.
    if (m_deferCopyUpdate) {
        m_deferCopyUpdate = false;
        UpdateCopies(dt);
    }
}

void AfterImage::ShowPose(qzAnimComponent* copy, uint32_t sequenceId, int32_t frame) {
    const qzAnbBank* bank = copy->GetBank();
    qzAnbSequenceNode* sequence = bank ? bank->FindSequence(sequenceId) : nullptr;
    copy->m_pSequence = sequence;
    copy->m_frameTime = 0.0f;
    if (!sequence || sequence->m_frameCount == 0) return;
    // A frame the copy's bank does not have would be read past the sequence's end.
    const uint32_t last = sequence->m_frameCount - 1;
    // Frame 9 of a 6-frame sequence shows frame 5, a negative one frame 0.
    copy->SetFrame(frame < 0 ? 0u : static_cast<uint32_t>(frame) > last ? last : static_cast<uint32_t>(frame));
    // 0 would mean played out; -1 lets the copy loop on.
    if (copy->m_loopsLeft == 0) copy->m_loopsLeft = -1;
}

void AfterImage::Sample() {
    m_sampleTimer = kSamplePeriod;
    const qzVec3 owner = m_pOwnerAnim->m_position;
    const uint32_t ownerSequence = m_pOwnerAnim->GetSequenceHash();
    const int32_t ownerFrame = static_cast<int32_t>(m_pOwnerAnim->GetFrameIndex());
    // z is left out of the comparison because the entries gain depth steps the owner lacks.
    const bool moved = !m_onlyWhenMoved || owner.x != m_positions[1].x || owner.y != m_positions[1].y;
    // Runs from the oldest entry down so that each one reads its neighbour before that is
    // overwritten. Without movement the positions hold while scales and poses still shift.
    for (int32_t n = kHistory - 1; n >= 2; --n) {
        if (moved) m_positions[n] = m_positions[n - 1];
        m_scaleX[n] = m_scaleX[n - 1];
        m_sequenceIds[n] = m_livePose ? ownerSequence : m_sequenceIds[n - 1];
        m_frames[n] = m_livePose ? ownerFrame : m_frames[n - 1];
        if (moved) m_positions[n].z += kEntryDepthStep;
    }
    // While a stop is pending the newest entry holds still, so the trail runs together onto it.
    if (m_stopTimer == 0.0f) {
        if (moved) m_positions[1] = owner;
        m_scaleX[1] = m_pOwnerAnim->m_scale.x;
        m_sequenceIds[1] = ownerSequence;
        m_frames[1] = ownerFrame;
    }
    if (moved) m_positions[1].z += kEntryDepthStep;

    const bool flash = m_hideDuringFlash && BossDeathFlash::s_active;
    for (int32_t i = 0; i < kCopies; ++i) {
        qzAnimComponent* copy = m_copies[i];
        const int32_t entry = EntryOfCopy(i);
        copy->m_position = m_positions[entry];
        if (m_applyPose) ShowPose(copy, m_sequenceIds[entry], m_frames[entry]);
        if (i >= m_copyCount || flash) {
            copy->SetVisible(false);
        } else if (m_hideWhenStill && copy->m_position.x == m_positions[1].x &&
                   copy->m_position.y == m_positions[1].y) {
            copy->SetVisible(false);
        } else if (m_enabled) {
            // Blinking flips the copy at each sample, so at sixty samples a second it shows for
            // thirty of them.
            copy->SetVisible(m_blink ? copy->m_visible == 0 : true);
        }
        if (!m_keepScale) copy->m_scale.x = m_scaleX[entry];
        qzTexture* ownerPalette = m_pOwnerAnim->m_sprite.m_palette;
        if (!m_ownPalette && ownerPalette) copy->m_sprite.m_palette = ownerPalette;
    }
}
