#pragma once
// The host of the town ball game: it drops toy balls with itself as their owner and counts its live ones, which
// each ball lowers as it breaks or bursts. A host that goes first cuts its live balls' owner links.
#include <cstdint>
#include <vector>

#include "qzObject.h"
#include "qzVec3.h"

class BallToy;
class qzEnv;

class BallGameHost : public qzComponent {
public:
    BallGameHost() = default;
    BallGameHost(const BallGameHost&) = delete;
    BallGameHost& operator=(const BallGameHost&) = delete;
    ~BallGameHost() override;
    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // A ball of this host at the point, added to the stage and counted.
    BallToy* DropBall(qzEnv* env, const qzVec3& position, bool bonus);
    // A ball of this host is gone; the count never drops below 0.
    void OnBallGone(BallToy* ball);

    uint16_t m_liveBalls = 0;

private:
    std::vector<BallToy*> m_balls;
};
