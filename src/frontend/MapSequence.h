#pragma once
// The reveal interface of everything the level map shows after a return: the screen queues the entries,
// sorts them by key, pans to each, starts it and waits while it is busy.
#include <cstdint>

#include "qzList.h"
#include "qzVec3.h"

class MapSequence;

struct MapSequenceEntry {
    explicit MapSequenceEntry(MapSequence* sequence) : m_sequence(sequence) {}

    qzListNode<MapSequenceEntry> m_node{this};
    float m_sortKey = 0.0f;
    uint8_t m_panFirst = 0;  // the screen pans to its preset target before starting it
    MapSequence* m_sequence;
};

using MapSequenceQueue = qzList<MapSequenceEntry>;

class MapSequence {
public:
    // Sort keys of the kinds of entry; a node adds its x, a path row uses its own.
    static constexpr float kHeroKey = 0.0f;
    static constexpr float kNodeKeyBase = 1000.0f;
    static constexpr float kCloudKey = 2000.0f;
    static constexpr float kEncounterKey = 3000.0f;

    MapSequence() = default;
    MapSequence(const MapSequence&) = delete;
    MapSequence& operator=(const MapSequence&) = delete;
    // Leaves whatever queue holds the entry.
    virtual ~MapSequence() { m_sequenceEntry.m_node.Unlink(); }

    virtual void Start() = 0;
    virtual bool IsBusy() = 0;
    virtual qzVec3 GetFocusPosition() { return qzVec3(0.0f, 0.0f, 0.0f); }

    // Ascending by key, merging runs of 1, 2, 4 ...; on equal keys the later run's head goes first, so equal
    // entries come out in the reverse of their queue order (the newest encounter marker appears first).
    static void SortQueue(MapSequenceQueue& queue);

    MapSequenceEntry m_sequenceEntry{this};
};
