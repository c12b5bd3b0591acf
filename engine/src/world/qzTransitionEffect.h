#pragma once
// A screen transition of one of 28 types drawn over the whole screen in one colour: fades, edge wipes,
// blinds, a striped dissolve, a rotating block wipe and a block dissolve.
#include <cstdint>

class qzShapeDraw;

class qzTransitionEffect {
public:
    static constexpr int32_t kTypeCount = 28;

    qzTransitionEffect(int32_t type, float duration, float hold);
    virtual ~qzTransitionEffect();
    // Advances the time and draws.
    virtual void Update(float dt);
    // time > duration + hold
    virtual bool IsDone() const { return m_time > m_duration + m_hold; }
    // time > duration
    virtual bool IsCovering() const { return m_time > m_duration; }
    virtual void SetHold(float hold) { m_hold = hold; }
    virtual float GetHold() const { return m_hold; }
    virtual float GetTime() const { return m_time; }

    // The types whose drawn progress runs backwards (1 - time / duration).
    bool IsClosingType() const;
    int32_t GetType() const { return m_type; }
    float GetDuration() const { return m_duration; }
    // The colour the effect covers the screen with, as ARGB.
    void SetColour(uint32_t argb) {
        m_colour[0] = static_cast<uint8_t>(argb >> 16);
        m_colour[1] = static_cast<uint8_t>(argb >> 8);
        m_colour[2] = static_cast<uint8_t>(argb);
        m_colour[3] = static_cast<uint8_t>(argb >> 24);
    }
    uint32_t GetColour() const {
        return (uint32_t(m_colour[3]) << 24) | (uint32_t(m_colour[0]) << 16) | (uint32_t(m_colour[1]) << 8) | m_colour[2];
    }
    const qzShapeDraw* GetShapes() const { return m_shapes; }
    // Null except for the dissolve types.
    const float* GetCellTable() const { return m_cellTable; }
    uint32_t GetCellCount() const { return m_cellCount; }

    qzTransitionEffect(const qzTransitionEffect&) = delete;
    qzTransitionEffect& operator=(const qzTransitionEffect&) = delete;

private:
    float GetProgress() const;
    void BuildCellTable(uint32_t count);
    void Draw(float p);
    // A filled box in screen space relative to the screen centre.
    void Box(float x0, float y0, float x1, float y1, uint32_t colour);
    // One 1.6-unit block of the 26 x 16 grid.
    void Block(int row, int column, uint32_t colour);
    void DrawStripes(float p);
    void DrawBlockWipe(float p);
    void DrawBlockDissolve(float p);

    void* m_buffer = nullptr;  // spare; freed with the effect
    qzShapeDraw* m_shapes;
    int32_t m_type;
    float m_time = 0.0f;  // seconds
    float m_duration;
    uint8_t m_colour[4] = {0, 0, 0, 255};  // red, green, blue, alpha
    float m_hold;         // seconds the effect stays fully shown after its duration
    [[maybe_unused]] uint8_t m_deviceFlag = 0;  // no device flag to raise yet: nothing sets it
    float* m_cellTable = nullptr;
    uint32_t m_cellCount = 0;
    float m_halfWidth;   // half the base render size in world units
    float m_halfHeight;
};
