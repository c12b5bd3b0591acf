#pragma once
// The render component of one text: owns its font render object, follows its parent transform, links the
// object into a render pass while visible, and offers printf-style text, alpha and measuring.
#include <cstdint>

#include "qzRenderComponent.h"
#include "qzRenderObjectFont.h"

class qzRenderPass;

struct qzTextBox {
    int32_t type = 0;  // 0 none, 1 box
    float width = 0.0f;
    float height = 0.0f;
    float fourth = 0.0f;
};

class qzTextComponent : public qzRenderComponent {
public:
    static constexpr uint32_t kFormatBufferSize = 2048;

    qzTextComponent();
    ~qzTextComponent() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void Setup(qzRenderPass* pass, const char* fontPath, const char* text, uint32_t colour, uint32_t alignment,
               const qzVec3& scale, int32_t length, int32_t shownLines, bool upperCase, bool ignoreAlternates,
               const qzTextBox& box);
    void SetTextf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetText(const char* text) { m_renderObject.SetText(0, text, m_renderObject.m_shownLines); }
    void SetAlpha(float alpha);
    void SetColour(uint32_t colour) { m_renderObject.m_colour = colour; }
    void SetVisible(bool visible);
    void ResetPass();
    void SetBox(int32_t type, float width, float height, float fourth);
    void SetPass(qzRenderPass* pass) { m_pass = pass; }

    // Every inline colour tag of the laid-out lines takes the colour (release false) or goes back to its own
    // (release true); answers the tags reached. A text not laid out yet has none.
    int32_t OverrideTagColours(uint32_t colour, bool release);
    // The own colour of the first inline colour tag; false when the laid-out text has none.
    bool GetFirstTagColour(uint32_t* colour) const;

    int32_t GetLineCount() const;
    float GetTextWidth() const;
    float GetTextHeight() const;
    float GetLineWidth(int32_t index) const;
    bool IsVisible() const { return m_visible; }
    qzRenderPass* GetPass() const { return m_pass; }

    qzRenderObjectFont m_renderObject;

private:
    qzRenderPass* m_pass = nullptr;
    bool m_visibleCopy = false;
    bool m_inPass = false;
    bool m_visible = false;
};
