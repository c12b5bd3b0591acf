/*
 * Steps an index up and down a colour table on a timer and writes the colour to the owner text on
 * each running update.
 */
#include "hud/PaletteBlink.h"

#include "qzTextComponent.h"

uint32_t PaletteBlink::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

PaletteBlink::PaletteBlink(qzTextComponent* owner) : m_owner(owner) {
    if (m_owner) Update(0.0f);
}

PaletteBlink::~PaletteBlink() {
    if (m_ownsColours) delete[] m_colours;
}

void PaletteBlink::Update(float dt) {
    if (!m_running || !m_owner || m_colourCount <= 0) return;
    m_timer -= dt;
    if (m_timer <= 0.0f) {
        m_timer = m_stepTime;
        if (m_rising) {
            if (++m_index >= m_colourCount) {
                // The last colour has already had one normal step when this hold starts, so by
                // default it lasts 0.1 + 1.25 seconds.
                m_index = uint8_t(m_colourCount - 1);
                m_rising = false;
                m_timer = m_holdLast * m_holdScale;
            }
        } else if (m_index == 0 || --m_index == 0) {
            m_index = 0;
            m_rising = true;
            m_timer = m_holdFirst * m_holdScale;
        }
    }
    m_owner->SetColour(m_colours[m_index < m_colourCount ? m_index : m_colourCount - 1]);
}
