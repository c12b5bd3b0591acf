#include "frontend/LevelMapEnv.h"

#include <cmath>

#include "qzMenuManager.h"

int32_t LevelMapEnv::GetCloudStep(uint32_t progressFlags) {
    for (int32_t step = kCloudSteps - 1; step > 0; --step) {
        const uint32_t mask = static_cast<uint32_t>(s_coverTable[step].m_value);
        if ((progressFlags & mask) == mask) return step;
    }
    return 0;
}

qzMenuItem* LevelMapEnv::FindNearestNode(const qzMenuManager& menu, const qzVec3& position, float maxDistance) {
    qzMenuItem* nearest = nullptr;
    float nearestDistance = maxDistance;
    menu.GetItems().ForEach([&](qzMenuItem* item) {
        const qzTransformComponent* transform = nullptr;
        for (qzListNode<qzComponent>* node = item->GetComponents().GetHead(); node && !transform; node = node->next)
            transform = dynamic_cast<const qzTransformComponent*>(node->owner);
        if (!transform) return;
        const float dx = transform->m_position.x - position.x, dy = transform->m_position.y - position.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < nearestDistance) {
            nearest = item;
            nearestDistance = distance;
        }
    });
    return nearest;
}

bool LevelMapEnv::IsHorizontalLink(float directionX) { return std::fabs(directionX) > 0.5f; }
