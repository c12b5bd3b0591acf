#pragma once
// The tie of a spawned object that reports back to its endless spawner: the spawner's live count drops once,
// when the object is killed or destroyed, and never below 0. A spawner that went first leaves nothing to lower.
#include "qzEntity.h"

class EndlessSpawner;

class EndlessSpawnerLink {
public:
    EndlessSpawnerLink() = default;
    ~EndlessSpawnerLink() { Release(); }
    EndlessSpawnerLink(const EndlessSpawnerLink&) = delete;
    EndlessSpawnerLink& operator=(const EndlessSpawnerLink&) = delete;

    void Set(EndlessSpawner* spawner);
    void Release();
    EndlessSpawner* Get() const;

private:
    qzEntityRef m_ref;
};
