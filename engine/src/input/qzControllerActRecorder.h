#pragma once
// Records a controller's action input as timed change records and replays them into it.
#include <cstdint>

class qzControllerActRecorder {
public:
    void Update(float dt);

    uint32_t GetUpdateCount() const { return m_updateCount; }

private:
    uint32_t m_updateCount = 0;
};
