#pragma once
// The last draw of a frame: scales the low-resolution target onto the window with letterbox or pillarbox
// bars, the screen-size reduction and the gamma curve. One static instance on pass 11's late list.
#include <cstdint>

#include "qzRenderObject.h"

class qzShader;

class qzRenderObjectPostScale : public qzRenderObject {
public:
    // Gamma 0.5 gives an exponent of exactly 1: no gamma program.
    static constexpr float kNeutralGamma = 0.5f;
    static constexpr float kTimeStep = 1.0f / 60.0f;

    static qzRenderObjectPostScale& Get();

    void Draw() override;
    // Outside border mode: the fractions of the window the picture covers; full when it covers all of it.
    static void ComputeScale(float* x, float* y, float* width, float* height, bool* full);
    // The exponent the gamma program applies for a device gamma.
    static float GammaExponent(float gamma) { return (1.0f - gamma) + kNeutralGamma; }

    qzShader* GetShader() const { return m_shader; }
    float GetTime() const { return m_time; }

    qzShader* m_shader = nullptr;  // the program of the last draw
    uint32_t m_sourceTarget = 0;

private:
    void ClearBars(int width, int height);
    // Scissor and viewport of the 16:9 picture centred in the back buffer.
    void PlaceBorderPicture(int width, int height);

    int m_clearedWidth = 0;
    int m_clearedHeight = 0;
    bool m_clearedBorderMode = false;
    float m_clearedMultiplier = 1.0f;
    bool m_clearAgain = false;
    float m_time = 0.0f;  // seconds
};
