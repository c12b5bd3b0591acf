#pragma once
// The reaper's clockwork-tower flyby: the tinker ratchets, the sword machine and the tip assembler start
// working, and wizards, rats and knives keep coming out of the machines as clockwork props.
#include <cstdint>

#include "cinema/CinemaEvent.h"

class NPC;
class qzAnimComponent;

class CinemaEventTinkerMachines : public CinemaEventStateDriven {
public:
    static constexpr uint32_t kMaxTiles = 128;
    // The streams never stop while the stage lasts; past this many live props a new one is skipped (logged).
    static constexpr uint32_t kMaxLiveProps = 48;

    CinemaEventTinkerMachines(CameraController* owner, tqEnv* env);
    void OnStateUpdate() override;

    NPC* m_tinker = nullptr;
    float m_vexlinTimer = 3.0f;
    float m_ratTimer = 1.5f;
    float m_knifeTimer = 1.8f;
    int32_t m_vexlinCount = 0;
    qzAnimComponent* m_swordMachine = nullptr;
    qzAnimComponent* m_tipAssembler = nullptr;

private:
    void FindCast();
    qzAnimComponent* FindTile(const char* sequence) const;
    // Counts the timer down; on running out re-arms it and makes a prop. Answers whether one was made.
    bool Stream(float& timer, float every, int32_t kind, const char* point);
    uint32_t LiveProps() const;

    bool m_loggedTinker = false;
    bool m_loggedCap = false;
};
