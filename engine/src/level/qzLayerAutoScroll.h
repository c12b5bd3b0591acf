#pragma once
// An entity that keeps one tile layer moving at a constant speed through the layer's position, wrapping the
// displacement around the spawn point's size or stopping at it.
#include <cstdint>

#include "qzEntity.h"
#include "qzList.h"
#include "qzSingleton.h"
#include "qzVec3.h"

class qzEnv;
class qzLayerManager;
class qzSpawnPoint;

class qzLayerAutoScroll : public qzEntity {
public:
    // The environment's layer manager; the world layer installs it (environments live above this layer).
    typedef qzLayerManager* (*LayerManagerOf)(const qzEnv* env);
    static LayerManagerOf s_layerManagerOf;

    qzLayerAutoScroll(qzEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~qzLayerAutoScroll() override;

    void Update(float dt) override;
    void UpdateScroll(float dt);

    qzListNode<qzLayerAutoScroll> m_listNode{this};
    uint32_t m_layerIndex = 0;
    qzVec3 m_wrapSize;
    qzVec3 m_speed;
    uint8_t m_scrollX = 0, m_scrollY = 0;
    uint8_t m_noWrapX = 0, m_noWrapY = 0;
    uint8_t m_screenLayerRule = 1;
    qzVec3 m_lastStep;
    qzVec3 m_basePosition;

private:
    qzLayerManager* Layers() const;
};

// The auto-scrollers of the running game world, for code that changes their speeds; may be absent.
class qzLayerAutoScrollList : public qzSingleton<qzLayerAutoScrollList> {
public:
    // Unlinks every entry (the auto-scrollers stay) and deletes the list.
    static void Release(qzLayerAutoScrollList* list);
    // Speed v in x only: x-scroll on, y-scroll off.
    void SetSpeedAll(float v);

    qzList<qzLayerAutoScroll> m_list;
};
