#pragma once
// A slider: a row of back pieces 1.6 units apart with a knob that shows a value from 0 to 1; vertical (a
// scroll bar, the pieces turned a quarter turn) or, built with CreateAlt, horizontal.
#include <cstdint>
#include <vector>

#include "qzEntity.h"

class qzAnimComponent;
class qzEnv;
class qzRenderPass;

class SliderWidget : public qzEntity {
public:
    static constexpr const char* kBank = "menus/cursors.anb";
    static constexpr float kSpacing = 1.6f;
    static constexpr float kKnobTop = 1.5f;

    SliderWidget(qzEnv* env, qzRenderPass* pass, float pieces);
    // The same pieces unturned, laid out along x (the sound test's slider).
    static SliderWidget* CreateAlt(qzEnv* env, qzRenderPass* pass, float pieces);

    // Stores v; the knob's local offset becomes (0, 1.5 - v x pieces x 1.6, 0).
    void SetValue(float v);
    float GetValue() const { return m_value; }
    // Links or unlinks the knob and every back piece.
    void SetVisible(bool on);
    float GetPieces() const { return m_pieces; }
    qzAnimComponent* GetKnob() const { return m_knob; }
    const std::vector<qzAnimComponent*>& GetBackPieces() const { return m_back; }

private:
    SliderWidget(qzEnv* env, qzRenderPass* pass, float pieces, bool turned);

    float m_pieces;
    float m_value = 0.0f;
    qzAnimComponent* m_knob;
    std::vector<qzAnimComponent*> m_back;
};
