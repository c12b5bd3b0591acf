#pragma once
// Shared by the combat tests: a listener that records what the core tells it, and a bank whose frames carry
// combat rectangles.
#include <functional>
#include <string>
#include <vector>

#include "combat/CombatListener.h"
#include "fixture/qzAnbWriter.h"

struct RecordingListener : CombatListener {
    uint32_t GetHitResponse(const HitInfo&) override {
        calls.push_back("response");
        return response;
    }
    void AdjustDamage(HitInfo& hit) override { adjustedDamage = hit.desc.damage; }
    void OnDamaged(HitInfo& hit) override {
        calls.push_back("damaged");
        damageDealt = hit.desc.damageDealt;
    }
    void OnBlocked(HitInfo&) override { calls.push_back("blocked"); }
    void OnRepelled(HitInfo&) override { calls.push_back("repelled"); }
    void OnKilled(HitInfo& hit) override {
        calls.push_back("killed");
        damageDealt = hit.desc.damageDealt;
    }
    void OnAttackLanded(CombatCore*, uint32_t flags) override {
        calls.push_back("landed");
        landedFlags = flags;
        if (onLanded) onLanded();
    }
    void OnAttackClash(CombatCore*, uint32_t flags) override {
        calls.push_back("clash");
        clashFlags = flags;
    }
    void OnStunStart() override { calls.push_back("stun start"); }
    void OnStunEnd() override { calls.push_back("stun end"); }

    int Count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }

    uint32_t response = kHitDamage;
    std::vector<std::string> calls;
    float adjustedDamage = -1.0f;
    float damageDealt = -1.0f;
    uint32_t landedFlags = 0;
    uint32_t clashFlags = 0;
    std::function<void()> onLanded;
};

// "fighter.anb": sequence "box" carries an upright attack rectangle at (10, 20) px, half size (5, 3) px, and a
// defence rectangle; "tilt" the same attack rectangle turned by tiltDegrees; "second" only "attack_collision2";
// "point" an "attack_collision" that is a point, not a rectangle; "full" every attack name "attack_collision" to
// "attack_collision5" and every defence name "defense_collision" to "defense_collision3", box n at x = 10 n px.
inline fixture::AnbRecipe CombatBankRecipe(float tiltDegrees = 10.0f) {
    using fixture::AnbProperty;
    const float tilt = tiltDegrees * 3.14159265f / 180.0f;
    fixture::AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    const AnbProperty attack{"attack_collision", fixture::kAnbProperty_Rect, {10, 20, 5, 3, 0}};
    const AnbProperty defense{"defense_collision", fixture::kAnbProperty_Rect, {0, 0, 8, 8, 0}};
    recipe.sequences = {
        {"box", {{0, 0.1f, {attack, defense}}, {0, 0.1f, {attack, defense}}}, {}},
        {"tilt", {{0, 0.1f, {{"attack_collision", fixture::kAnbProperty_Rect, {10, 20, 5, 3, tilt}}}}}, {}},
        {"second", {{0, 0.1f, {{"attack_collision2", fixture::kAnbProperty_Rect, {10, 20, 5, 3, 0}}}}}, {}},
        {"point", {{0, 0.1f, {{"attack_collision", fixture::kAnbProperty_Point, {1, 1}}}}}, {}},
    };
    fixture::AnbFrame full{0, 0.1f, {}};
    const char* attackNames[] = {"attack_collision", "attack_collision2", "attack_collision3", "attack_collision4",
                                 "attack_collision5"};
    const char* defenseNames[] = {"defense_collision", "defense_collision2", "defense_collision3"};
    for (int n = 0; n < 5; ++n) full.properties.push_back({attackNames[n], fixture::kAnbProperty_Rect, {10.0f * n, 0, 5, 5, 0}});
    for (int n = 0; n < 3; ++n) full.properties.push_back({defenseNames[n], fixture::kAnbProperty_Rect, {10.0f * n, 0, 5, 5, 0}});
    recipe.sequences.push_back({"full", {full}, {}});
    return recipe;
}
