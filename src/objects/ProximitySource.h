#pragma once
// An entity that pushes a player away by proximity reports how its push stands: the value stays positive
// while the push lasts. Which value that is belongs to the class; others (a player's companion) only read it.
class ProximitySource {
public:
    virtual ~ProximitySource() = default;
    virtual float GetProximityValue() const = 0;
};
