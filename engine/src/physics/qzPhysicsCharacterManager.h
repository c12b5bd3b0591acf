#pragma once
// Moves every character controller of a physics world before Box2D steps, in priority order.
#include <cstdint>

#include "qzList.h"

class qzPhysicsCharacter;

class qzPhysicsCharacterManager {
public:
    static constexpr uint32_t kMaxPriority = 8;

    ~qzPhysicsCharacterManager();

    void Add(qzPhysicsCharacter* character, uint32_t priority);
    static void Remove(qzPhysicsCharacter* character);
    // Integrate all, then carry, then move, each pass over priorities 0 to 7.
    void Update();

    const qzList<qzPhysicsCharacter>& GetList(uint32_t priority) const { return m_lists[priority]; }

private:
    template <typename Fn>
    void ForEach(Fn&& fn);

    qzList<qzPhysicsCharacter> m_lists[kMaxPriority];
};
