/*
 * Keeps the one options block in a function-local static, and records binding and controller
 * set-up only as a counter and a channel mask.
 */
#include "framework/SaveData.h"

#include "qzAssert.h"

SaveGlobalBlock& SaveData::GetGlobalBlock() {
    static SaveGlobalBlock s_block;
    return s_block;
}

void SaveData::Clear() { GetGlobalBlock() = SaveGlobalBlock(); }

void SaveData::ApplyInputBindings() { ++s_bindingsApplied; }

void SaveData::ApplyControllerConfig(uint32_t channel) {
    QZ_ASSERT(channel < kControllerChannels);
    s_controllerConfigMask |= 1u << channel;
}
