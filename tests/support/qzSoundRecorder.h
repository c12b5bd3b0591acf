/*
 * Holds the sound manager's play notice, with its own address as the user pointer, so reported
 * requests land in one list in order. The earlier notice is kept but not called meanwhile. Nested
 * recorders must end in reverse order, or a dead one's address is put back.
 */
#pragma once
// Records every sound request (scene index, event id) made while it lives; puts back the observer it replaced.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "qzSoundManager.h"

class qzSoundRecorder {
public:
    struct Play {
        int32_t scene;
        int32_t eventId;
        bool operator==(const Play& other) const { return scene == other.scene && eventId == other.eventId; }
    };

    qzSoundRecorder() {
        qzSoundManager& sound = qzSoundManager::Get();
        m_previous = sound.GetPlayNotice();
        m_previousUser = sound.GetPlayNoticeUser();
        sound.SetPlayNotice(
            [](void* user, int32_t scene, int32_t eventId) {
                static_cast<qzSoundRecorder*>(user)->m_plays.push_back({scene, eventId});
            },
            this);
    }
    ~qzSoundRecorder() { qzSoundManager::Get().SetPlayNotice(m_previous, m_previousUser); }
    // No copies: a copy's destructor would put the earlier notice back while the original still
    // records.
    qzSoundRecorder(const qzSoundRecorder&) = delete;
    qzSoundRecorder& operator=(const qzSoundRecorder&) = delete;

    const std::vector<Play>& Plays() const { return m_plays; }
    // Matches in any scene: plays {0, 5} and {1, 5} make Count(5) 2.
    int Count(int32_t eventId) const {
        return static_cast<int>(std::count_if(m_plays.begin(), m_plays.end(),
                                              [&](const Play& play) { return play.eventId == eventId; }));
    }
    void Clear() { m_plays.clear(); }

private:
    std::vector<Play> m_plays;
    qzSoundManager::PlayNotice m_previous = nullptr;
    void* m_previousUser = nullptr;
};
