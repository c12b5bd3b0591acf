/*
 * Shows an amount as a row of digit sprites attached to one transform, so that moving the entity
 * moves the row. The constructor creates the sprites and calls AddAmount(0) for the first layout;
 * later AddAmount calls refill the same sprites. Update counts one timer for both states: when
 * holding runs out the number rises, and when rising runs out the entity kills itself.
 */
#include "hud/NumberEffect.h"

#include <cmath>
#include <cstdlib>

#include "hud/HudTables.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"
#include "tables/ObjectType.h"

namespace {
constexpr float kSpacings[2] = {0.5f, 0.4f};
constexpr float kDigitY = -0.2f;
constexpr float kDigitZ = -2.0f;

// Rounds to the nearest tenth, halves upward: 1.27 gives 1.3 and -1.25 gives -1.2.
float Snap(float v) { return std::floor(10.0f * v + 0.5f) / 10.0f; }

// Widened before taking the absolute value, because the lowest int32_t has no positive counterpart
// in 32 bits.
int64_t Magnitude(int32_t amount) { return std::llabs(int64_t(amount)); }

uint32_t DigitOfSlot(int64_t magnitude, int32_t slot) {
    // Drops the digits to the right of the slot: for 1234 and slot 5 two divisions leave 12, so
    // the digit is 2.
    for (int32_t s = NumberEffect::kDigits - 1; s > slot; --s) magnitude /= 10;
    return uint32_t(magnitude % 10);
}
}  // namespace

// 1234 gives slot 4; zero gives slot 7, so a single 0 is still drawn.
int32_t NumberEffect::LeadingSlot(int64_t magnitude) {
    int32_t slot = kDigits - 1;
    for (int64_t rest = magnitude / 10; rest > 0 && slot > 0; rest /= 10) --slot;
    return slot;
}

NumberEffect::NumberEffect(qzEnv* env, const qzVec3& position, int32_t amount) : qzEntity(env, nullptr), m_amount(amount) {
    m_objectType = OBJECTTYPE_NUMBER_EFFECT;
    m_startPosition = qzVec3(Snap(position.x), Snap(position.y), position.z);
    SetPosition(m_startPosition);
    const int32_t leading = LeadingSlot(Magnitude(amount));
    for (int32_t slot = 0; slot < kDigits; ++slot) {
        m_digits[slot] = NewSprite("Default", 0.0f);
        if (amount < 0 && slot == leading) m_pMinus = NewSprite("Minus", -kSpacings[0]);
    }
    AddAmount(0);
}

qzAnimComponent* NumberEffect::NewSprite(const char* sequence, float x) {
    qzAnimComponent* sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(HudTables::kMoneyNumbersBank)) {
        sprite->SetAnb(HudTables::kMoneyNumbersBank);
        sprite->SetSequence(sequence);
    }
    sprite->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    sprite->StoreOffset(qzVec3(x, kDigitY, kDigitZ));
    sprite->SetVisible(true);
    AddComponent(sprite, true);
    return sprite;
}

void NumberEffect::AddAmount(int32_t delta) {
    if (m_state == kState_Rising && delta > 0) m_state = kState_Holding;
    // Restarts the full hold, so quick successive gains keep the number still.
    if (m_state == kState_Holding) m_timer = kHoldTime;
    m_amount += delta;
    const int64_t magnitude = Magnitude(m_amount);
    const int32_t leading = LeadingSlot(magnitude);
    const float spacing = kSpacings[m_spacingIndex == 1 ? 1 : 0];
    int32_t shown = 0;
    for (int32_t slot = 0; slot < kDigits; ++slot) {
        qzAnimComponent* digit = m_digits[slot];
        if (slot < leading) {
            digit->SetVisible(false);
            continue;
        }
        digit->SetFrame(DigitOfSlot(magnitude, slot));
        digit->StoreOffset(qzVec3(float(shown) * spacing, kDigitY, kDigitZ));
        digit->SetVisible(true);
        ++shown;
    }
    // Centres the row: four digits shift x by 0.3 - 0.76 = -0.46, one digit by +0.29. Height
    // returns to the start as well, undoing a rise in progress.
    const float x = m_startPosition.x + 0.3f - (float(shown - 1) * 0.25f + 0.01f);
    SetPosition(qzVec3(x, m_startPosition.y, m_startPosition.z));
}

void NumberEffect::SetColor(uint32_t colour) {
    for (qzAnimComponent* sprite : m_digits) {
        for (int b = 0; b < 4; ++b) sprite->m_sprite.m_colour[b] = uint8_t(colour >> (8 * b));
    }
    if (m_pMinus) {
        for (int b = 0; b < 4; ++b) m_pMinus->m_sprite.m_colour[b] = uint8_t(colour >> (8 * b));
    }
}

void NumberEffect::Update(float dt) {
    if (m_state == kState_Holding) {
        m_timer -= dt;
        if (m_timer <= 0.0f) {
            m_state = kState_Rising;
            m_timer = kRiseTime;
            const qzVec3 at = GetPosition();
            SetPosition(qzVec3(Snap(at.x), Snap(at.y), at.z));
        }
    } else {
        SetPosition(GetPosition() + qzVec3(0.0f, kRiseSpeed * dt, 0.0f));
        m_timer -= dt;
        if (m_timer <= 0.0f) Kill();
    }
    qzEntity::Update(dt);
}
