// The money number: its place and digits, amounts adding up while it holds, the minus sign, the lowest eight
// digits of a long amount, and its rise and removal.
#include <gtest/gtest.h>

#include <string>

#include "hud/InterfaceRig.h"
#include "hud/NumberEffect.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"

namespace number_effect_test {

// Money numbers are put under an environment's root and run by its updates, then read back through
// their digit sprites and position. A number holds first, and a gain in that time is added to it
// and starts the hold afresh; then it rises for a second and is removed. Digits fill eight slots
// from the right, so a short amount leaves the left slots hidden.
class NumberEffectTest : public InterfaceRig {
protected:
    // The shown digits, most significant first.
    static std::string Shown(const NumberEffect& number) {
        std::string digits;
        for (int32_t slot = 0; slot < NumberEffect::kDigits; ++slot) {
            // The sprite's frame index is the digit itself, so 120 is read as 1, 2, 0 from slots 5
            // to 7. Hidden slots on the left are skipped and do not come out as zeros.
            const qzAnimComponent* digit = number.GetDigit(slot);
            if (digit->m_visible) digits += char('0' + digit->GetFrameIndex());
        }
        return digits;
    }
    // The number is handed to the root entity, which removes it when it is done. The pointer
    // returned is good only until then, and a test does not delete it.
    NumberEffect* Make(float x, int32_t amount) {
        auto* number = new NumberEffect(&m_env, qzVec3(x, 2.0f, 0.0f), amount);
        qzEntity::AddChild(m_env.GetRootEntity(), number);
        return number;
    }
    qzEnv m_env;
};

TEST_F(NumberEffectTest, DigitsAndPlaceFollowTheAmount) {
    const struct {
        int32_t amount;
        // Nine digits lose the highest one, zero still shows one digit, and a loss shows the same
        // digits as a gain.
        const char* digits;
    } cases[] = {{5, "5"}, {0, "0"}, {120, "120"}, {12345678, "12345678"}, {123456789, "23456789"}, {-120, "120"}};
    for (const auto& c : cases) {
        NumberEffect* number = Make(0.0f, c.amount);
        EXPECT_EQ(Shown(*number), c.digits) << c.amount;
    }
    NumberEffect* five = Make(3.14f, 5);
    EXPECT_FLOAT_EQ(five->GetPosition().x, 3.39f) << "3.1 + 0.3 - 0.01";
    EXPECT_FLOAT_EQ(five->GetPosition().y, 2.0f);
}

TEST_F(NumberEffectTest, ALossShowsTheMinusLeftOfItsDigits) {
    NumberEffect* number = Make(0.0f, -120);
    ASSERT_NE(number->GetMinus(), nullptr);
    qzVec3 minus, first;
    number->GetMinus()->LoadOffset(minus);
    // Slot 5 holds the 1 of 120, the leftmost shown digit, so the minus is compared with what is
    // seen and not with an empty slot.
    number->GetDigit(5)->LoadOffset(first);
    EXPECT_LT(minus.x, first.x);
    EXPECT_EQ(Make(0.0f, 120)->GetMinus(), nullptr);
}

TEST_F(NumberEffectTest, GainsWithinTheHoldAddUpToOneNumberThatThenRisesAndGoes) {
    NumberEffect* number = Make(0.0f, 5);
    // Tells when the number is gone; reading the bare pointer after that would touch a deleted
    // object.
    qzEntityRef ref(number);
    for (int gain = 0; gain < 2; ++gain) {
        // Six frames are 0.1 s, so each gain falls within the hold.
        for (int frame = 0; frame < 6; ++frame) m_env.Update(kStep);
        number->AddAmount(5);
    }
    EXPECT_EQ(Shown(*number), "15");
    EXPECT_EQ(number->m_state, NumberEffect::kState_Holding);
    const float held = number->GetPosition().y;
    for (int frame = 0; frame < 9; ++frame) m_env.Update(kStep);
    EXPECT_FLOAT_EQ(number->GetPosition().y, held) << "still held 0.15 s after the last gain";
    // At 2.5 units a second, a rise of more than 1.0 takes over 0.4 s of these 0.5 s, so the hold
    // must end within about 0.25 s of the last gain.
    for (int frame = 0; frame < 30; ++frame) m_env.Update(kStep);
    EXPECT_GT(number->GetPosition().y, held + 1.0f) << "rising 2.5 units a second";
    for (int frame = 0; frame < 40 && ref.Get(); ++frame) m_env.Update(kStep);
    EXPECT_EQ(ref.Get(), nullptr) << "removed after its second of rising";
}

}  // namespace number_effect_test
