#pragma once
// The crowned hero's deck editor and crown menu, a component its owner adds and updates. Until the card game
// is built it has nothing to show: the player leaves it on its first update.
#include <cstdint>

#include "qzObject.h"

class DeckEditor : public qzComponent {
public:
    DeckEditor(int32_t mode, int32_t variant) : m_mode(mode), m_variant(variant) {}
    void Update(float) override { m_done = true; }
    uint32_t GetTypeId() const override { return 0; }
    bool IsDone() const { return m_done; }

    int32_t m_mode;
    int32_t m_variant;
    bool m_done = false;
};
