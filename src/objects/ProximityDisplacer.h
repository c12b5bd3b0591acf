#pragma once
// An object that pushes another out of its way when they come close. (Its placement and push come with the stage
// objects; the list the environment's physics step walks is here.)
#include "qzList.h"

class qzEntity;

class ProximityDisplacer {
public:
    ProximityDisplacer() : m_node(this) { s_list.PushBack(&m_node); }
    virtual ~ProximityDisplacer() { qzList<ProximityDisplacer>::Remove(&m_node); }
    ProximityDisplacer(const ProximityDisplacer&) = delete;
    ProximityDisplacer& operator=(const ProximityDisplacer&) = delete;

    static qzList<ProximityDisplacer>& GetList() { return s_list; }

    void ClearDisplaced() { m_pDisplaced = nullptr; }
    // Settles the push of this step against the other displacers.
    virtual void ResolveDisplacement() {}

    qzEntity* m_pDisplaced = nullptr;  // the object pushed in this step

private:
    qzListNode<ProximityDisplacer> m_node;
    static inline qzList<ProximityDisplacer> s_list;
};
