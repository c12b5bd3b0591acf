#pragma once
// Something a game camera follows: the followed object embeds it and reports where it is.
#include <cstdint>

#include "qzBox.h"
#include "qzList.h"
#include "qzVec3.h"

class qzCameraTarget {
public:
    qzCameraTarget() : m_node(this) {}
    virtual ~qzCameraTarget() { m_node.Unlink(); }
    virtual qzVec3 GetPosition() const = 0;

    // Spans position + lower offset to position + upper offset.
    qzBox GetBox() const;

    bool IsActive() const { return m_active != 0; }
    void SetActive(bool active) { m_active = active ? 1 : 0; }
    void SetOffsets(const qzVec3& lower, const qzVec3& upper) {
        m_lowerOffset = lower;
        m_upperOffset = upper;
    }

    qzCameraTarget(const qzCameraTarget&) = delete;
    qzCameraTarget& operator=(const qzCameraTarget&) = delete;

private:
    friend class qzGameCamera;

    qzListNode<qzCameraTarget> m_node;
    uint8_t m_active = 1;
    qzVec3 m_lowerOffset;
    qzVec3 m_upperOffset;
};
