/*
 * Turns an input given to the selected entry into a selection move or a button call on the
 * manager. HandleInput sets a mark that the next Update trades for elapsed time, so the repeat
 * timer grows only while input keeps arriving. The manager restarts the timer of a newly selected
 * action and stops that of the one it leaves.
 */
#include "qzMenuAction.h"

#include "qzAssert.h"
#include "qzMenuManager.h"

uint32_t qzMenuAction::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

qzMenuAction::qzMenuAction(qzMenuManager* manager, int32_t key) : m_key(key), m_manager(manager) {}

void qzMenuAction::SetLink(int32_t dir, int32_t key) {
    QZ_ASSERT_TEXT(dir >= 0 && dir < kMenuInputDirCount, "dir < kMenuInputDirCount");
    if (dir < 0 || dir >= kMenuInputDirCount) return;
    m_links[dir] = key;
}

int32_t qzMenuAction::GetLink(int32_t dir) const {
    QZ_ASSERT_TEXT(dir >= 0 && dir < kMenuInputDirCount, "dir < kMenuInputDirCount");
    return dir >= 0 && dir < kMenuInputDirCount ? m_links[dir] : 0;
}

void qzMenuAction::Update(float dt) {
    if (m_repeatTimer >= 0.0f && m_seen) {
        m_seen = false;
        m_repeatTimer += dt;
    }
}

void qzMenuAction::ResetRepeat(bool fast) {
    m_repeatTimer = 0.0f;
    m_seen = false;
    m_repeatDelay = fast ? kFastRepeatDelay : kRepeatDelay;
}

void qzMenuAction::HandleInput(int32_t input, bool held) {
    if (!m_manager) return;
    m_seen = true;
    if (input < kMenuInputDirCount) {
        // With steps of 0.125 and a delay of 0.3, a held direction is refused at 0.125 and 0.25
        // and moves at 0.375. A fresh press skips the wait.
        if (held && !(m_repeatTimer > m_repeatDelay)) return;
        if (m_links[input] != 0) {
            m_manager->Select(m_links[input], false, held);
        } else if (!held && m_manager->m_pImplementor) {
            m_manager->m_pImplementor->OnUnlinkedDirection(input);
        }
        return;
    }
    if (held) return;
    switch (input) {
    case kMenuInput_Accept: m_manager->Accept(m_key); break;
    case kMenuInput_Back: m_manager->Back(m_key); break;
    case kMenuInput_Extra:
        if (m_manager->m_pImplementor) m_manager->m_pImplementor->OnExtraButton(m_key);
        break;
    default: break;
    }
}
