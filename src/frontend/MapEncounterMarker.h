#pragma once
// A wandering encounter on the level map: it hops between linked nodes, never onto a closed lock, an
// occupied node or the one node it must avoid, and vanishes once defeated.
#include <cstdint>

#include "frontend/MapMarker.h"

class MapNodeItem;
class qzMenuManager;

class MapEncounterMarker : public MapMarker {
public:
    static constexpr float kWalkSpeedX = 8.25f, kWalkSpeedY = 8.4f;
    static constexpr float kNearestNodeRange = 1.0f;
    static constexpr float kSwayLimit = 0.5f;
    static constexpr float kVanishTime = 1.0f;
    static constexpr int32_t kSurprisedSound = 255;
    static constexpr int32_t kAppearStaysPutSound = 279;
    static constexpr int32_t kAppearSound = 240;
    static constexpr int32_t kVanishSound = 192;
    // Early in a file the marker of one record keeps off one node of the map.
    static constexpr uint32_t kGuardedRecord = 6;
    static constexpr uint32_t kGuardedNodeKey = 0xA3B5C35Du;
    static constexpr double kGuardedPlayTime = 1500.0;  // seconds

    // menu: the map's menu, whose node items the marker wanders between.
    MapEncounterMarker(qzEnv* env, qzMenuManager* menu, const char* bank, const char* sequence, uint32_t record,
                       uint8_t staysPut, qzRenderPass* pass, float depth);
    ~MapEncounterMarker() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    bool IsBusy() override;

    // Unless it stays put: 2 or 3 hops, then the next hop.
    void StartWander();
    // A random neighbour of the item along its four links that is no closed lock, not occupied and not
    // avoidKey; null when none is left.
    static MapNodeItem* PickWanderTarget(const qzMenuManager& menu, const MapNodeItem* item, uint32_t avoidKey);
    // The node this marker must not wander onto now (the active file's play time decides); 0 none.
    uint32_t AvoidKey() const;

    qzListNode<MapEncounterMarker> m_liveNode{this};  // in the screen's list of live markers
    qzMenuManager* m_menu;
    uint32_t m_record;
    uint8_t m_staysPut;
    uint8_t m_hopsLeft = 0;
    uint8_t m_swaying = 0;
};
