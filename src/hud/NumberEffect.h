#pragma once
// The floating number over the hero when money changes: up to eight digits of "effects/moneyNums.anb" (and a
// minus sign for a loss) that hold still for a moment after each increase, then rise for a second and go.
#include <cstdint>

#include "qzEntity.h"

class qzAnimComponent;

class NumberEffect : public qzEntity {
public:
    static constexpr int32_t kDigits = 8;
    enum State : int32_t { kState_Rising = 0, kState_Holding = 1 };
    static constexpr float kRiseTime = 1.0f;   // seconds
    static constexpr float kHoldTime = 0.15f;  // seconds after an increase
    static constexpr float kRiseSpeed = 2.5f;  // units per second

    NumberEffect(qzEnv* env, const qzVec3& position, int32_t amount);

    void Update(float dt) override;
    // Adds to the shown amount and lays the digits out again; an increase holds the number still first.
    void AddAmount(int32_t delta);
    void SetColor(uint32_t colour);

    // The leading shown slot (slot 7 holds the units) of an amount; past eight digits only the lowest show.
    static int32_t LeadingSlot(int64_t magnitude);
    qzAnimComponent* GetDigit(int32_t slot) const { return m_digits[slot]; }
    qzAnimComponent* GetMinus() const { return m_pMinus; }

    qzAnimComponent* m_digits[kDigits] = {};
    qzAnimComponent* m_pMinus = nullptr;
    float m_timer = kRiseTime;
    int32_t m_state = kState_Rising;
    int32_t m_spacingIndex = 0;
    int32_t m_amount;
    qzVec3 m_startPosition;

private:
    qzAnimComponent* NewSprite(const char* sequence, float x);
};
