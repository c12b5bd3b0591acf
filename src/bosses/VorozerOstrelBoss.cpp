#include "bosses/VorozerOstrelBoss.h"

#include "objects/LightningArea.h"

namespace {
constexpr int32_t kStrikeState = 1, kCalmState = 3;
}  // namespace

void SetLightningStorm(bool on) {
    if (!LightningArea::HasRegistry()) return;
    const int32_t state = on ? kStrikeState : kCalmState;
    LightningArea::GetSingleton().ForEach([state](LightningArea* area) {
        if (area->GetState() != state) area->m_stateMachine.RequestState(state);
    });
}
