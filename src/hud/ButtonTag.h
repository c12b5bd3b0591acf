#pragma once
// The text tag "b": an input icon inside formatted text ("<b action=buttonA/>"), taking room in its line for
// the glyph. Attributes: key, action, menuaction, anim, seq, x, y, rate, frame.
#include <cstdint>
#include <functional>

#include "qzTextTag.h"
#include "qzVec3.h"

class InputIcon;
class qzRenderPass;
class qzRenderObjectFont;

class ButtonTag : public qzTextTag {
public:
    enum Attribute : int32_t {
        kAttr_Key = 0, kAttr_Action, kAttr_MenuAction, kAttr_Anim, kAttr_Seq, kAttr_X, kAttr_Y, kAttr_Rate, kAttr_Frame
    };
    static constexpr uint32_t kValueSize = 33;  // an attribute value is cut at 32 characters

    // pass: where the icon draws; null for the default interface pass.
    explicit ButtonTag(qzRenderPass* pass = nullptr);
    ~ButtonTag() override;

    void SetAttribute(int32_t index, const char* value, int32_t length) override;
    void SetTime(float dt) override;
    // Places the icon on the tag's glyph of the laid-out text.
    void Apply(qzRenderObjectFont* font, int32_t line) override;
    float GetWidth() override { return m_width; }

    // Hides the icon, settles its glyph and takes the glyph's width.
    float Measure();
    // Measures again and hands the change of width to the line the tag was placed in.
    void Remeasure();
    InputIcon* GetIcon() const { return m_icon; }
    // Calls fn with the icon of every "b" tag of the laid-out text.
    static void ForEachIcon(const qzRenderObjectFont& text, const std::function<void(InputIcon&)>& fn);
    const char* GetDefaultAction() const { return m_defaultAction; }

    uint8_t m_overrideRequested = 0;
    uint8_t m_overrideBefore = 0;
    uint8_t m_forceWhite = 0;
    uint32_t m_overrideColour = 0xFFFFFFFFu;
    uint8_t m_menuAction = 0;
    qzRenderObjectFont* m_formatter = nullptr;
    int32_t m_line = -1;
    const char* m_defaultAction;
    InputIcon* m_icon;
    float m_rate = 1.0f;
    float m_width = 0.0f;
    qzVec3 m_offset;
};
