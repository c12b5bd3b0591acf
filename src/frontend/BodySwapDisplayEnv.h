#pragma once
// Developer screen of the body-swap bank variants: one table row at a time, up to four of its banks side by
// side, all playing one sequence. The "anim" and "seq" console commands jump to a row or a sequence.
#include <cstdint>

#include "qzEnv.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzTextComponent;

class BodySwapDisplayEnv : public qzEnv {
public:
    static constexpr int kCells = 4;
    static constexpr uint32_t kPass = 3;
    static constexpr float kFirstRepeat = 0.4f, kNextRepeat = 0.033f;

    // The viewer settings outlive the screen: a rebuilt screen starts where the last one was.
    struct Settings {
        int32_t row = 0;
        int32_t sequence = 0;
        int32_t moveMode = 0;
        int32_t background = 0;
        qzVec3 offset{0.0f, 0.0f, 0.0f};
        float cellWidth = 16.0f;
        float cellHeight = -9.6f;
    };
    static Settings s_settings;

    BodySwapDisplayEnv();
    // Removes the screen's console commands, so they never reach a destroyed screen.
    ~BodySwapDisplayEnv() override;
    void Update(float dt) override;

    void RefreshAnims();
    void StepRow(int32_t delta);
    void StepSequence(int32_t delta);
    void ConsoleAnim(const char* argument);
    void ConsoleSeq(const char* argument);

    qzTextComponent* m_helpText = nullptr;
    qzAnimComponent* m_pAnims[kCells] = {};
    float m_repeatTimer = 0.0f;
};
