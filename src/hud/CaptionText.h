#pragma once
// A caption over the stage: a text named by its string key with a shadow copy, optionally blinking or held.
// (Its drawing comes with the HUD; this keeps what the player states set: position, visibility and the number
// the text shows.)
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class CaptionText : public qzComponent {
public:
    explicit CaptionText(const char* key) : m_key(key) {}

    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

    // Screen position in view units (0, 0 is the centre).
    void SetPosition(const qzVec3& position) { m_position = position; }

    const char* m_key;
    qzVec3 m_position;
    int32_t m_number = 0;  // filled into the text's number field
    uint8_t m_visible = 0;
    uint8_t m_blink = 0;
    uint8_t m_hold = 0;
};
