/*
 * Commits the staged switch writes channel by channel and reports a bad channel number once per
 * manager.
 */
#include "stage/SwitchManager.h"

#include "qzAssert.h"
#include "stage/tqEnv.h"

uint32_t SwitchManager::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void SwitchManager::Update(float) {
    // While a freeze or a room transition holds the entities, staged writes wait and the flags stay.
    if (!g_pCurrentEnv || !g_pCurrentEnv->m_entityUpdates) return;
    for (int32_t channel = 0; channel < kChannels; ++channel) {
        const bool wasOn = IsOn(m_toggleState[channel], m_holdCount[channel]);
        const bool isOn = IsOn(m_pendingToggleState[channel], m_pendingHoldCount[channel]);
        // The combined states are compared, so a toggle and a hold both going from 0 to 1 report
        // no change.
        m_bChanged[channel] = wasOn != isOn;
        // The staged values are copied, not cleared: they are running totals that later writes
        // build on.
        m_toggleState[channel] = m_pendingToggleState[channel];
        m_holdCount[channel] = m_pendingHoldCount[channel];
    }
}

void SwitchManager::LogBadChannel(int32_t channel) const {
    if (m_badChannelLogged) return;
    m_badChannelLogged = true;
    qzLog("Switch channel %d is outside 0 to %d: it drives nothing\n", channel, kChannels - 1);
}
