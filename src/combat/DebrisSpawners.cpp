// The one-call debris effects. Every random value is drawn into its own local, in the order the effect
// lists them, so a seeded generator replays an effect exactly.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "combat/Debris.h"
#include "combat/DebrisMotion.h"
#include "tables/GameState.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "objects/SilhouetteComponent.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzMath.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
// Scales a raw integer draw to a fraction in SpawnLightningSpark. A float cannot hold this value
// exactly and stores 2147483648.
constexpr float kRandMax = 2147483647.0f;
constexpr int32_t kBoltPaletteRow = 90;
constexpr int32_t kPlagueBagsPaletteRow = 144;
constexpr int32_t kGreenSlimePaletteRow = 347;
constexpr float kChainLinkLength = 0.8f;
constexpr uint32_t kShortChainLinks = 10;
constexpr uint32_t kMaxChainLinks = 255;
constexpr float kChainGravityScale = 5.0f;

// C++ leaves the order of function arguments open, so two draws inside one argument list could
// swap between compilers. Keep one draw per statement, and treat moving, adding or removing a draw
// as a change to the replay of all that follows it.
float U(float a, float b) { return qzRandomRange(a, b); }
bool RandEven() { return (qzRandomInt() & 1u) == 0; }
qzTexture* RowPalette(int32_t row) { return PaletteManager::Get()->GetPalette(row, true); }
// The upper bound is exclusive. SpawnPalettedPiece, SpawnTypeBurst and SpawnGivenPiece return
// without spawning when this fails, before the type reaches the Debris constructor.
bool IsValidType(int32_t type) { return type >= 0 && type < Debris::kDebrisTypeCount; }

// The constructor takes velocity before position, the reverse of this helper. Both are qzVec3, so
// swapping them still compiles. Callers adjust the piece's fields after this and pass it to
// Attach.
Debris* Make(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t type, qzTexture* palette = nullptr) {
    return new Debris(env, velocity, position, type, palette);
}

// Pieces hang from the environment's root entity, so a spawner needs a position but no parent
// entity of its own.
void Attach(qzEnv* env, Debris* piece) { qzEntity::AddChild(env->GetRootEntity(), piece); }

// The true hands the component to the piece, so code here that creates one with new must not
// delete it.
void AddOwned(Debris* piece, qzComponent* component) { piece->AddComponent(component, true); }

// Reads the piece's m_pAnim, so the piece must already have its animation. Both pointers are
// filled in before the component is added.
void AddSilhouette(Debris* piece) {
    SilhouetteComponent* silhouette = new SilhouetteComponent();
    silhouette->m_pEntity = piece;
    silhouette->m_pAnim = piece->m_pAnim;
    AddOwned(piece, silhouette);
}

// The four diagonals: x for i < 2 and -x after; y for odd i and yEven for even i.
qzVec3 Diagonal(int i, float x, float y, float yEven, float z = 0.0f) {
    // With x 10, y 32 and yEven 16, i from 0 to 3 gives (10, 16), (10, 32), (-10, 16) and (-10,
    // 32). An i above 3 still takes the -x side; SpawnCardSparkles does this and then replaces the
    // result.
    return qzVec3(i >= 2 ? -x : x, (i % 2 == 0) ? yEven : y, z);
}

// Links of a chain: the distance truncated to a byte, then divided by the link length. Distances past a
// byte would wrap; they are held at the byte's range instead.
uint32_t ChainLinks(float distance) {
    // A distance of 9.9 becomes 9 and gives 11 links (9 / 0.8 = 11.25). A negative distance is
    // held at 0 and gives none. A distance of 300 is held at 255, which would give 318 links, and
    // the final min cuts that to 255.
    const float held = std::clamp(distance, 0.0f, 255.0f);
    const uint32_t bytes = uint32_t(uint8_t(held));
    return std::min<uint32_t>(uint32_t(float(bytes) / kChainLinkLength), kMaxChainLinks);
}

// Draws k's next value for the second ring of the magma ring and the gather sparkles.
float NextRingAngle(uint32_t& k) {
    // k counts steps of 15 degrees. The angle comes from k before it advances, and the advance of
    // 4 to 7 steps puts the next piece 60 to 105 degrees further on. With k at 6 the result is 90
    // degrees; a step of 5 makes the next one 165. k is not wrapped at 24, because the sine and
    // cosine taken later repeat by themselves.
    const float angle = float(k) * kPi / 12.0f;
    const uint32_t step = 4 + qzRandomInt() % 4;
    k += step;
    return angle;
}

// The two ends of a random range. Turning a fixed span into a real range adds a draw and so shifts
// the later values of a seeded replay.
struct Span {
    float a, b;
};

// A fixed value (a == b) takes no draw.
float Draw(const Span& s) { return s.a == s.b ? s.a : U(s.a, s.b); }

// Pieces scattered by offset and velocity ranges. mirror: which pieces have offset x (and vx when
// mirrorVelocity) negated: 0 none, 1 piece 1 only, 2 every odd piece.
struct Scatter {
    // ox and oy shift the spawn point and the other three form the velocity. SpawnScatter draws
    // them in this order, and the brace lists in the spawners rely on it too.
    Span ox, oy, vx, vy, vz;
    int mirror;
    bool mirrorVelocity;
};

// Draws all of a piece's ranges first, then builds the piece, runs setup on it and attaches it.
// Setup therefore sees the constructor's values and can override them. If setup draws as well, as
// SetLeaping does, its draws fall between those of this piece and the next.
template <typename Setup>
void SpawnScatter(qzEnv* env, const qzVec3& position, int count, int32_t type, const Scatter& s, Setup&& setup) {
    for (int i = 0; i < count; ++i) {
        float ox = Draw(s.ox);
        const float oy = Draw(s.oy);
        float vx = Draw(s.vx);
        const float vy = Draw(s.vy);
        const float vz = Draw(s.vz);
        // The sign is flipped after the draws, so a mirrored piece uses as many random values as a
        // plain one. With four pieces, mode 1 sends piece 1 to the left and leaves 0, 2 and 3 on
        // the right, as in SpawnMagmaSplash; mode 2 sends 1 and 3 to the left.
        const bool mirrored = (s.mirror == 1 && i == 1) || (s.mirror == 2 && (i % 2) == 1);
        if (mirrored) {
            ox = -ox;
            if (s.mirrorVelocity) vx = -vx;
        }
        Debris* piece = Make(env, position + qzVec3(ox, oy, 0.0f), qzVec3(vx, vy, vz), type);
        setup(piece, i);
        Attach(env, piece);
    }
}

constexpr Span kZero{0.0f, 0.0f};
// For effects that keep the gravity and lifetime the piece was constructed with.
auto kNoSetup = [](Debris*, int) {};
}  // namespace

void Debris::SpawnDirtClump(qzEnv* env, const qzVec3& position, float direction, float minVy, float maxVy) {
    const float vx = direction == 0.0f ? -2.0f : 8.0f * direction;
    // The minimum is added on top of a draw that already includes it: limits of 10 and 14 give a
    // speed between 20 and 24.
    const float vy = minVy + U(minVy, maxVy);
    Attach(env, Make(env, position, qzVec3(vx, vy, 0.0f), 0));
}

void Debris::SpawnFan(qzEnv* env, const qzVec3& position, uint8_t count, float direction, float minVy,
                      float maxVy) {
    // Also keeps the division below from dividing by zero.
    if (count == 0) return;
    // With a count of 4 the spacing is 3. Direction 0 then gives sideways speeds of -6, -3, 0 and
    // 3, and direction 1 gives 8, 11, 14 and 17. A negative direction mirrors the second set.
    const float spacing = 12.0f / float(count);
    for (int i = 0; i < count; ++i) {
        const float vx = direction == 0.0f ? float(i) * spacing - 6.0f : direction * (float(i) * spacing + 8.0f);
        // The lower bound counts twice: vy lies in [2 minVy, minVy + maxVy].
        const float vy = minVy + U(minVy, maxVy);
        Attach(env, Make(env, position, qzVec3(vx, vy, 0.0f), 0));
    }
}

void Debris::SpawnRandomPieces(qzEnv* env, const qzVec3& position, float direction) {
    // Upper limit, from 1 to 4, on how many of the six pieces may become type 2. It is not a
    // promised number, since each piece still has to win its roll.
    uint32_t bones = 1 + qzRandomInt() % 4;
    for (int i = 0; i < 6; ++i) {
        const float vx = direction == 0.0f ? 2.0f * i - 6.0f : direction * (2.0f * i + 8.0f);
        float vy = U(19.0f, 21.0f);
        int32_t type = 1;
        if (bones > 0) {
            // Rolled while the limit is not used up, so the number of draws varies from one call
            // to the next. A roll of 6 to 9, four chances in ten, makes the piece type 2 and lifts
            // its speed to between 21 and 23.
            const uint32_t roll = qzRandomInt() % 10;
            if (roll >= 6) {
                type = 2;
                vy += 2.0f;
                --bones;
            }
        }
        Attach(env, Make(env, position, qzVec3(vx, vy, 0.0f), type));
    }
}

void Debris::SpawnClodHalves(qzEnv* env, const qzVec3& position, float direction) {
    // Both halves start at the same point with no velocity and no gravity, so the type is what
    // tells them apart. They share one lifetime and one facing and so stay matched.
    for (int32_t type : {3, 4}) {
        Debris* piece = Make(env, position, qzVec3(), type);
        piece->m_blinkTimer = 0.016f;
        piece->m_lifetime = 0.7f;
        piece->m_gravity = 0.0f;
        if (direction < 0.0f) piece->FaceLeft();
        Attach(env, piece);
    }
}

void Debris::SpawnPlatterPieces(qzEnv* env, const qzVec3& position, bool gold, bool far) {
    // The far throw is 2.5 times as fast sideways and 1.5 times as fast upwards. The plate goes
    // left with vx, and the lid takes -vx and goes right. Each draws its own z speed just before
    // it is made, plate first.
    const float vx = far ? -22.5f : -9.0f;
    const float vy = far ? 37.5f : 25.0f;
    const float plateVz = U(-6.0f, -3.0f);
    Debris* plate = Make(env, position, qzVec3(vx, vy, plateVz), gold ? 8 : 7);
    Attach(env, plate);
    AddSilhouette(plate);
    const float lidVz = U(-6.0f, -3.0f);
    Debris* lid = Make(env, position, qzVec3(-vx, vy, lidVz), gold ? 6 : 5);
    Attach(env, lid);
    AddSilhouette(lid);
}

void Debris::SpawnChestLock(qzEnv* env, const qzVec3& position, float direction, int32_t type) {
    // The direction scales the sideways speed alone, so a direction of 0 sends the lock straight
    // up in x and y.
    const float speed = U(8.0f, 10.0f);
    Attach(env, Make(env, position, qzVec3(direction * speed, 20.0f, -2.0f), type));
}

void Debris::SpawnCauldronSplash(qzEnv* env, const qzVec3& position) {
    // Two layers of one pair each. Type 15 starts close to the middle and moves slowly outwards;
    // type 14 starts further out, faster and higher. With two pieces, mirror mode 1 puts one on
    // each side.
    SpawnScatter(env, position, 2, 15, {{0.1f, 0.5f}, {-1.0f, -0.5f}, {0.5f, 4.0f}, {12.0f, 16.0f}, {-4.0f, -3.0f}, 1, true},
                 kNoSetup);
    SpawnScatter(env, position, 2, 14, {{0.6f, 1.0f}, {-0.5f, 0.25f}, {5.0f, 12.0f}, {16.0f, 20.0f}, {-2.0f, -1.0f}, 1, true},
                 kNoSetup);
}

void Debris::SpawnCauldronPour(qzEnv* env, const qzVec3& position) {
    // Uses the type 14 pieces of the splash but keeps them tighter: they start at most 0.2 from
    // the middle and move sideways at 0.5 to 2, against 5 to 12 there.
    SpawnScatter(env, position, 2, 14,
                 {{0.05f, 0.2f}, {-0.5f, -0.25f}, {0.5f, 2.0f}, {12.0f, 16.0f}, {-4.0f, -3.0f}, 1, true}, kNoSetup);
}

void Debris::SpawnMagmaRing(qzEnv* env, const qzVec3& position) {
    // Picks one of 24 starting steps of 15 degrees, so the loose second ring can begin anywhere on
    // the circle.
    uint32_t k = qzRandomInt() % 24;
    for (int i = 0; i < 13; ++i) {
        Debris* piece = Make(env, position + qzVec3(0.1f, 0.1f, 0.0f), qzVec3(), 14);
        // Neighbouring pieces get different blink timers, which keeps them out of step with each
        // other.
        piece->m_blinkTimer = (i % 2 == 0) ? 0.016f : 0.064f;
        piece->m_blinkPeriod = 1.0f / 30.0f;
        piece->m_lifetime = 0.45f;
        piece->m_gravity = 0.0f;
        Attach(env, piece);
        // Pieces 0 to 8 step by 45 degrees, with piece 8 back at the angle of piece 0. The last
        // four take random gaps from NextRingAngle. That call draws before the extra speed below
        // does, and this order is part of the replay.
        const float angle = i <= 8 ? float(i) * kPi / 4.0f : NextRingAngle(k);
        const uint32_t extra = qzRandomInt() % 2;
        DebrisOrbit* orbit = new DebrisOrbit(piece, position, angle, 4.0f);
        // Without turning, the piece runs in a straight line along its angle towards the centre.
        orbit->m_angularSpeed = 0.0f;
        // A shrink speed of 9 or 10 takes the radius of 4 to about zero within the lifetime of
        // 0.45 s: 4 - 9 x 0.45 = -0.05, and 4 - 10 x 0.45 = -0.5. Change radius, speed and
        // lifetime together, or the pieces stop short or overshoot.
        orbit->m_shrinkSpeed = 9.0f + float(extra);
        AddOwned(piece, orbit);
    }
}

void Debris::SpawnMagmaSplash(qzEnv* env, const qzVec3& position) {
    SpawnScatter(env, position, 4, 14,
                 {{0.2f, 0.6f}, {-0.5f, 0.25f}, {4.0f, 10.0f}, {15.0f, 19.0f}, {-2.0f, -1.0f}, 1, true}, kNoSetup);
}

void Debris::SpawnMagmaDrips(qzEnv* env, const qzVec3& position) {
    for (int i = 0; i < 4; ++i) {
        // Gives offsets of -0.5, -0.3, -0.1 and 0.1. The sign also picks the side below, so three
        // drips go left and one goes right, with upward speeds alternating between 18 and 20.
        const float ox = 0.2f * i - 0.5f;
        const float oy = U(-0.6f, 0.4f);
        const float vz = U(-2.0f, -1.0f);
        const qzVec3 velocity(ox < 0.0f ? -6.0f : 6.0f, 18.0f + 2.0f * (i % 2), vz);
        Debris* piece = Make(env, position + qzVec3(ox, oy, 0.0f), velocity, 14);
        piece->m_lifetime = 0.3f;
        Attach(env, piece);
    }
}

void Debris::SpawnMineChain(qzEnv* env, const qzVec3& position, const qzVec3& end) {
    // Only the height between the two points counts; the x and z of the end are not read. An end
    // at or below the start gives zero links, and the loop with its division by n does not run.
    const uint32_t n = ChainLinks(end.y - position.y);
    for (uint32_t i = 0; i < n; ++i) {
        const float jitter = U(-0.1f, 0.1f);
        const float vx = U(-2.0f, 2.0f);
        const float vy = U(0.0f, 5.0f);
        // Links start at position and are spaced evenly, the last one step short of the end. For a
        // height of 9 there are 11 links about 0.82 apart, the last at about 8.18 before jitter.
        const qzVec3 start(position.x, position.y + (end.y - position.y) * float(i) / float(n) + jitter, position.z);
        Debris* piece = Make(env, start, qzVec3(vx, vy, 0.0f), 17);
        piece->m_blinkTimer = 0.016f;
        piece->m_lifetime = 2.25f;
        // Scales the gravity the piece already has, so this must come after Make.
        piece->m_gravity *= kChainGravityScale;
        Attach(env, piece);
    }
}

void Debris::SpawnBossChain(qzEnv* env, const qzVec3& position, const qzVec3& otherEnd) {
    const qzVec3& a = position;
    const qzVec3& b = otherEnd;
    const float dx = std::fabs(b.x - a.x);
    const float dy = std::fabs(b.y - a.y);
    // The chain is laid out along its longer axis, and a tie counts as vertical.
    const bool alongY = dy >= dx;
    uint32_t n = ChainLinks(alongY ? dy : dx);
    const bool shortChain = n <= kShortChainLinks;
    // Raises the count to ten. A distance just under 9 truncates to 8 and ends up here, while 9
    // gives 11 links and the long form. Even when both ends coincide, ten links appear.
    if (shortChain) n = kShortChainLinks;
    // The cast is not checked at run time, so env has to be a tqEnv. Battle mode selects type 19,
    // other modes type 18.
    const int32_t type = static_cast<tqEnv*>(env)->m_mode == kGameStateMode_Battle ? 19 : 18;
    for (uint32_t i = 0; i < n; ++i) {
        qzVec3 start = b;
        qzVec3 velocity;
        if (shortChain) {
            const float sx = U(-2.6f, 2.6f);
            const float sy = U(-2.6f, 2.6f);
            start.x = a.x + sx;
            start.y = a.y + sy;
            // The start is random within 2.6 of a on each axis, and the link flies away from a.
            // The z gap between a and b takes part in the normalising, so the speed in the plane
            // is 4 when both ends share a z and lower when they do not.
            const qzVec3 away = qzVec3Normalize(qzVec3(start.x, start.y, b.z) - a);
            velocity = qzVec3(4.0f * away.x, 4.0f * away.y, 0.0f);
        } else {
            // A long chain breaks up where it hung: links run from b towards a along the chosen
            // axis. The other axis keeps b's value plus a fixed shift, so a slanted chain is drawn
            // straight. The upward speed comes to 12 to 14.
            const float vx = U(-4.0f, 4.0f);
            const float vy = 6.0f + U(6.0f, 8.0f);
            const float jitter = U(-0.1f, 0.1f);
            velocity = qzVec3(vx, vy, 0.0f);
            const float f = float(i) / float(n);
            if (alongY) {
                start.x = b.x + 0.2f;
                start.y = b.y + (a.y - b.y) * f + jitter;
            } else {
                start.x = b.x + (a.x - b.x) * f + jitter;
                start.y = b.y + 2.2f;
            }
        }
        // An even draw sends the link towards negative z and starts it 2.5 further that way; an
        // odd one sends it slowly the other way. Both branches take one more draw, so the count
        // per link does not depend on the outcome.
        if (RandEven()) {
            velocity.z = U(-6.0f, -3.0f);
            start.z -= 2.5f;
        } else {
            velocity.z = U(1.0f, 2.0f);
        }
        Debris* piece = Make(env, start, velocity, type);
        piece->m_blinkTimer = 1.0f / 15.0f;
        piece->m_lifetime = 2.25f;
        piece->m_gravity *= kChainGravityScale;
        Attach(env, piece);
    }
}

void Debris::SpawnSweat(qzEnv* env, float x, float y, float z, float direction) {
    const float ox = U(-0.6f, 0.6f);
    const float oy = U(0.0f, 0.2f);
    const float speed = U(4.0f, 6.5f);
    const float vy = U(6.0f, 9.0f);
    Debris* piece = Make(env, qzVec3(x + ox, y + oy, z), qzVec3(direction * speed, vy, 0.0f), 20);
    piece->m_lifetime = 0.3f;
    // Negative gravity pulls down, against the positive upward speed.
    piece->m_gravity = -0.4f;
    Attach(env, piece);
}

void Debris::SpawnShardCross(qzEnv* env, float x, float y, float z) {
    // With the Diagonal order this puts equal types on opposite corners: 21 at lower right and
    // upper left, 22 at the other two. The upper pieces fly up at 32 and the lower at 16, so the
    // lower pair also rises.
    static constexpr int32_t kTypes[] = {21, 22, 22, 21};
    for (int i = 0; i < 4; ++i) {
        const qzVec3 offset = Diagonal(i, 0.4f, 0.4f, -0.4f);
        Debris* piece = Make(env, qzVec3(x, y, z) + offset, Diagonal(i, 10.0f, 32.0f, 16.0f, -4.0f), kTypes[i]);
        if (i >= 2) piece->FaceLeft();
        Attach(env, piece);
    }
}

void Debris::SpawnShardBurst(qzEnv* env, float x, float y, float z) {
    // Starts the 21, 22, 22, 21 pattern of SpawnShardCross at a random place. With k at 0 the
    // order is the same; with k at 1 the phases are 1, 2, 3, 0 and the types 22, 22, 21, 21. There
    // are two of each type either way.
    const uint32_t k = qzRandomInt() % 4;
    for (int i = 0; i < 4; ++i) {
        const uint32_t phase = (k + uint32_t(i)) % 4;
        const int32_t type = (phase == 1 || phase == 2) ? 22 : 21;
        Debris* piece = Make(env, qzVec3(x, y, z) + Diagonal(i, 0.2f, 0.2f, -0.2f),
                             Diagonal(i, 8.0f, 20.0f, 10.0f, -2.0f), type);
        if (i >= 2) piece->FaceLeft();
        piece->m_gravity = -2.0f;
        piece->m_lifetime = 7.0f / 30.0f;
        Attach(env, piece);
    }
}

void Debris::SpawnBarrelCovers(qzEnv* env, float x, float y, float z) {
    static constexpr int32_t kTypes[] = {44, 45, 46, 44};
    for (int i = 0; i < 4; ++i) {
        Debris* piece = Make(env, qzVec3(x, y, z) + Diagonal(i, 0.2f, 0.2f, -0.2f),
                             Diagonal(i, 10.0f, 32.0f, 16.0f, -4.0f), kTypes[i]);
        piece->SetDepth(-5.0f);
        Attach(env, piece);
    }
}

void Debris::SpawnBarrelCover(qzEnv* env, const qzVec3& position) {
    const uint32_t r = qzRandomInt() % 8;
    // Gives whole sideways speeds from 4 down to -3, so four of the eight outcomes go right, one
    // goes straight up and three go left.
    Debris* piece = Make(env, position, qzVec3(4.0f - float(r), 30.0f, 0.0f), 46);
    piece->SetDepth(-5.0f);
    Attach(env, piece);
}

void Debris::SpawnSnowPuff(qzEnv* env, const qzVec3& position) {
    // Built like the cauldron splash: a slow inner pair of one type and a faster outer pair of the
    // other, one piece to each side.
    SpawnScatter(env, position, 2, 24, {{0.1f, 0.4f}, {-1.0f, -0.5f}, {0.75f, 5.0f}, {15.0f, 20.0f}, {-2.0f, -1.0f}, 1, true},
                 kNoSetup);
    SpawnScatter(env, position, 2, 23, {{0.5f, 0.9f}, {-0.5f, 0.25f}, {6.0f, 12.0f}, {18.0f, 24.0f}, {-2.0f, -1.0f}, 1, true},
                 kNoSetup);
}

void Debris::SpawnSnowClump(qzEnv* env, const qzVec3& position) {
    SpawnScatter(env, position, 2, 24, {{0.1f, 0.4f}, {-1.0f, -0.5f}, {1.0f, 2.0f}, {18.0f, 22.0f}, {-2.0f, -1.0f}, 1, true},
                 kNoSetup);
    SpawnScatter(env, position, 2, 23, {{0.6f, 0.9f}, {-0.5f, 0.25f}, {3.0f, 4.0f}, {8.0f, 12.0f}, {-2.0f, -1.0f}, 1, true},
                 kNoSetup);
}

void Debris::SpawnSnowBurst(qzEnv* env, const qzVec3& position) {
    // Uses mirror mode 2, so each group of four splits evenly: pieces 0 and 2 go right, 1 and 3 go
    // left.
    SpawnScatter(env, position, 4, 24, {{0.1f, 0.6f}, {-0.5f, 0.0f}, {2.0f, 8.0f}, {16.0f, 24.0f}, {-2.0f, -1.0f}, 2, true},
                 kNoSetup);
    SpawnScatter(env, position, 4, 23, {{0.4f, 1.0f}, {-0.5f, 0.25f}, {8.0f, 14.0f}, {20.0f, 28.0f}, {-2.0f, -1.0f}, 2, true},
                 kNoSetup);
}

void Debris::SpawnBarrelEmber(qzEnv* env, const qzVec3& position) {
    // Offset and speed each have their own signed range and are not mirrored, so an ember that
    // starts on the left may still fly right.
    SpawnScatter(env, position, 1, kEmberType,
                 {{-0.4f, 0.4f}, {0.2f, 0.6f}, {-4.0f, 4.0f}, {10.0f, 16.0f}, {-2.0f, -1.0f}, 0, false},
                 [](Debris* piece, int) { piece->m_lifetime = 0.5f; });
}

void Debris::SpawnSweatBurst(qzEnv* env, const qzVec3& position, float direction) {
    // One or two drops, thrown against the given direction by the minus sign below.
    const uint32_t count = 1 + qzRandomInt() % 2;
    for (uint32_t i = 0; i < count; ++i) {
        const float vy = U(18.0f, 22.0f);
        const float vz = U(-2.0f, -1.0f);
        Debris* piece = Make(env, position, qzVec3(-12.0f * direction, vy, vz), 20);
        piece->m_lifetime = 0.4f;
        Attach(env, piece);
    }
}

void Debris::SpawnSweatPair(qzEnv* env, const qzVec3& position, float zOffset, float) {
    for (float vx : {6.0f, -6.0f}) {
        const float vy = U(16.0f, 20.0f);
        const float vz = U(-2.0f, -1.0f);
        Debris* piece = Make(env, position, qzVec3(vx, vy, vz), 20);
        // Moves the depth the piece already has instead of replacing it, so zOffset is relative.
        piece->SetDepth(piece->GetDepth() + zOffset);
        piece->m_lifetime = 0.4f;
        Attach(env, piece);
    }
}

void Debris::SpawnPalettedPiece(qzEnv* env, const qzVec3& position, int32_t type, float direction) {
    // Comes before the palette lookup and the constructor, so a bad type costs nothing and creates
    // nothing.
    if (!IsValidType(type)) return;
    Debris* piece = Make(env, position, qzVec3(3.0f * direction, 8.0f, 0.0f), type, RowPalette(kBoltPaletteRow));
    piece->m_blinkTimer = 1.0f / 15.0f;
    piece->m_gravity = -0.3f;
    piece->m_lifetime = 2.0f / 3.0f;
    Attach(env, piece);
}

namespace {
// The sparkle cross and column share their settings.
void SetSparkle(Debris* piece, float zOffset, qzTexture* palette, bool fast) {
    piece->m_blinkTimer = 1.0f / 15.0f;
    piece->m_gravity = 0.0f;
    piece->m_lifetime = 0.4f;
    piece->SetDepth(piece->GetDepth() + zOffset);
    // The animation runs at speed 2 while the lifetime falls from 0.4 to about 0.27 s.
    if (fast) {
        piece->m_pAnim->m_speed = 2.0f;
        piece->m_lifetime = 4.0f / 15.0f;
    }
    // Without a palette the sprite keeps the one it has.
    if (palette) piece->m_pAnim->m_sprite.m_palette = palette;
}

// Must be given the same pointer as SetSparkle: type 29 is the one that gets its colours from the
// caller, and type 28 is used as it comes.
int32_t SparkleType(qzTexture* palette) { return palette ? 29 : 28; }

// A single palette sparkle: the still, falling and rising forms differ only in speed and gravity.
void SpawnOneSparkle(qzEnv* env, const qzVec3& position, qzTexture* palette, float zOffset, float vy, float gravity) {
    // Always type 29, and the palette is assigned as passed, without the null test of SetSparkle.
    Debris* piece = Make(env, position, qzVec3(0.0f, vy, 0.0f), 29);
    piece->m_lifetime = 0.2f;
    piece->m_gravity = gravity;
    piece->m_pAnim->m_sprite.m_palette = palette;
    piece->SetDepth(piece->GetDepth() + zOffset);
    Attach(env, piece);
}
}  // namespace

void Debris::SpawnSparkleCross(qzEnv* env, const qzVec3& position, float zOffset, float, qzTexture* palette,
                               bool fast) {
    for (int i = 0; i < 4; ++i) {
        // Here yEven is the negative of y, so the four pieces leave as a true X, two up and two
        // down, unlike the shards, which all rise.
        Debris* piece = Make(env, position, Diagonal(i, 8.0f, 8.0f, -8.0f), SparkleType(palette));
        SetSparkle(piece, zOffset, palette, fast);
        Attach(env, piece);
    }
}

void Debris::SpawnSparkleColumn(qzEnv* env, const qzVec3& position, float direction, float zOffset, float,
                                qzTexture* palette) {
    for (int i = 0; i < 4; ++i) {
        // Heights are 1.1, 0.35, -0.4 and -1.15, roughly centred on the position. The pieces share
        // one velocity, so the column moves as a line.
        const qzVec3 offset(0.0f, 1.1f - 0.75f * i, 0.0f);
        Debris* piece = Make(env, position + offset, qzVec3(8.0f * direction, 0.0f, 0.0f), SparkleType(palette));
        SetSparkle(piece, zOffset, palette, false);
        Attach(env, piece);
    }
}

void Debris::SpawnPaletteSparkleStill(qzEnv* env, const qzVec3& position, qzTexture* palette, float zOffset, float) {
    SpawnOneSparkle(env, position, palette, zOffset, 0.0f, 0.0f);
}

void Debris::SpawnPaletteSparkle(qzEnv* env, const qzVec3& position, qzTexture* palette, float zOffset, float) {
    SpawnOneSparkle(env, position, palette, zOffset, -3.0f, -2.0f);
}

void Debris::SpawnPaletteSparkleAt(qzEnv* env, const qzVec3& position, qzTexture* palette, float zOffset, float) {
    SpawnOneSparkle(env, position, palette, zOffset, 1.5f, 0.0f);
}

void Debris::SpawnSparkleRing(qzEnv* env, const qzVec3& position, qzTexture* palette, float zOffset, float,
                              bool blink) {
    for (int i = 0; i < 4; ++i) {
        // Even pieces start a little higher, at 0.2 against 0.1, but get the lower upward speed, 6
        // against 10.
        const qzVec3 offset(i >= 2 ? 0.1f - 0.2f : 0.1f, (i % 2 == 0) ? 0.1f + 0.1f : 0.1f, 0.0f);
        Debris* piece = Make(env, position + offset, Diagonal(i, 5.0f, 10.0f, 6.0f), SparkleType(palette));
        // The piece either blinks or has its animation speed set to 1; one call does not set both.
        if (blink) piece->m_blinkTimer = 1.0f / 15.0f;
        else piece->m_pAnim->m_speed = 1.0f;
        piece->m_gravity = -0.4f;
        piece->m_lifetime = 0.4f;
        piece->m_pAnim->m_sprite.m_palette = palette;
        piece->SetDepth(piece->GetDepth() + zOffset);
        Attach(env, piece);
    }
}

void Debris::SpawnPaletteSparklePair(qzEnv* env, const qzVec3& position, qzTexture* palette, float radius,
                                     float angularSpeed, float lifetime) {
    constexpr float kArcStep = 0.471239f;
    for (int i = 0; i < 6; ++i) {
        Debris* piece = Make(env, position, qzVec3(), 29);
        piece->m_gravity = -0.4f;
        piece->m_lifetime = lifetime;
        if (palette) piece->m_pAnim->m_sprite.m_palette = palette;
        piece->m_pAnim->m_speed = 0.0f;
        piece->m_pAnim->SetFrame(uint32_t(i % 3));
        Attach(env, piece);
        // Two arcs of three pieces on opposite sides of the circle. The step is 27 degrees, so the
        // angles are 0, 27 and 54 degrees, then 180, 207 and 234. Each arc holds frames 0, 1 and 2
        // in order, frozen by the animation speed of 0.
        const float angle = float(i % 3) * kArcStep + (i >= 3 ? kPi : 0.0f);
        // The orbit sets the position after the piece has moved, so angle and radius decide the
        // path, not the piece's velocity or gravity.
        DebrisOrbit* orbit = new DebrisOrbit(piece, position, angle, radius);
        orbit->m_angularSpeed = angularSpeed;
        AddOwned(piece, orbit);
    }
}

void Debris::SpawnTypeBurst(qzEnv* env, const qzVec3& position, int32_t type, qzTexture* palette, float radius,
                            float angularSpeed, float lifetime) {
    if (!IsValidType(type)) return;
    // Curve codes are the family times four plus the in or out mode, the same scheme as
    // kEaseQuadInOut in DebrisMotion.cpp.
    constexpr uint32_t kEaseSineIn = 4 * qzTween::kSine + qzTween::kIn;
    for (int i = 0; i < 10; ++i) {
        Debris* piece = Make(env, position, qzVec3(), type);
        piece->m_lifetime = lifetime;
        if (palette) piece->m_pAnim->m_sprite.m_palette = palette;
        Attach(env, piece);
        // Ten pieces, 36 degrees apart.
        DebrisOrbit* orbit = new DebrisOrbit(piece, position, float(i) * 2.0f * kPi / 10.0f, radius);
        orbit->m_angularSpeed = angularSpeed;
        orbit->m_radiusFrom = radius;
        orbit->m_radiusTo = 0.0f;
        // Does by hand what StartUnitTween does in DebrisMotion.cpp. Until this is done the tween
        // counts as finished and the radius would stay fixed. The run lasts as long as the piece,
        // so the ring closes on the centre as it disappears, slowly at first and then faster.
        orbit->m_radiusTween.m_start = 0.0f;
        orbit->m_radiusTween.m_change = 1.0f;
        orbit->m_radiusTween.Init(kEaseSineIn, lifetime);
        AddOwned(piece, orbit);
    }
}

void Debris::SpawnGatherSparkles(qzEnv* env, const qzVec3& position, int32_t paletteIndex, float radius) {
    uint32_t k = qzRandomInt() % 24;
    for (int i = 0; i < 13; ++i) {
        Debris* piece = Make(env, position + qzVec3(0.1f, 0.1f, 0.0f), qzVec3(), 28);
        piece->m_blinkTimer = (i % 2 == 0) ? 0.016f : 0.064f;
        piece->m_blinkPeriod = 0.05f;
        piece->m_lifetime = 1.0f;
        piece->m_gravity = 0.0f;
        piece->m_pAnim->m_sprite.m_paletteRow = float(paletteIndex);
        piece->m_pAnim->m_speed = 0.75f;
        Attach(env, piece);
        DebrisOrbit* orbit;
        if (i <= 8) {
            // Nine pieces 45 degrees apart move straight in, covering 3 units in their one second
            // of life.
            orbit = new DebrisOrbit(piece, position, float(i) * kPi / 4.0f, radius);
            orbit->m_angularSpeed = 0.0f;
            orbit->m_shrinkSpeed = 3.0f;
        } else {
            const float angle = NextRingAngle(k);
            const uint32_t extra = qzRandomInt() % 4;
            orbit = new DebrisOrbit(piece, position, angle, radius);
            // The other four spiral: angular speed 4 is 7.2 turns per second. At a shrink speed of
            // 12 to 15, a radius of 4 is used up after about 0.3 s; it then turns negative and the
            // piece goes out on the far side. The angle draws before the extra speed, as in the
            // magma ring.
            orbit->m_angularSpeed = 4.0f;
            orbit->m_shrinkSpeed = 12.0f + float(extra);
        }
        AddOwned(piece, orbit);
    }
}

namespace {
// The sparkles of the armour effect and of the trail.
void SetTrailSparkle(Debris* piece, float zOffset) {
    piece->m_blinkTimer = 0.05f;
    piece->m_gravity = -0.2f;
    piece->m_lifetime = 1.0f / 3.0f;
    piece->SetDepth(piece->GetDepth() + zOffset);
    piece->m_pAnim->m_speed = 1.0f;
}
}  // namespace

void Debris::SpawnSparkles(qzEnv* env, const qzVec3& position, float direction, float zOffset, float) {
    const float ox = U(0.0f, 0.8f);
    const float oy = U(-0.8f, 0.8f);
    const float vy = U(1.0f, 2.0f);
    // The sideways shift goes in the given direction only. The height lies between 0 and 1.6 above
    // the position, and z is fixed at 4 whatever the caller passes.
    const qzVec3 start(position.x + direction * ox, position.y + 0.8f + oy, 4.0f);
    Debris* piece = Make(env, start, qzVec3(2.0f * direction, vy, 0.0f), 28);
    SetTrailSparkle(piece, zOffset);
    Attach(env, piece);
}

void Debris::SpawnTrailSparkle(qzEnv* env, const qzVec3& position, float r, float angle, int32_t paletteIndex,
                               float zOffset, float) {
    // Angle 0 points up and growing angles turn clockwise. The start lies one unit outside r and
    // the piece moves on outwards: r 2 at 90 degrees starts 3 to the right.
    const qzVec3 d(std::sin(angle), std::cos(angle), 0.0f);
    const qzVec3 start(position.x + (r + 1.0f) * d.x, position.y + (r + 1.0f) * d.y, 4.0f);
    const float speed = U(3.5f, 6.5f);
    Debris* piece = Make(env, start, d * speed, 28);
    SetTrailSparkle(piece, zOffset);
    piece->m_pAnim->m_sprite.m_paletteRow = float(paletteIndex);
    Attach(env, piece);
}

void Debris::SpawnSkullPieces(qzEnv* env, const qzVec3& position, int32_t paletteIndex, bool blood) {
    SpawnScatter(env, position, 3, blood ? 79 : 30,
                 {{0.1f, 0.4f}, {-0.7f, -0.2f}, {3.0f, 4.0f}, {17.0f, 18.0f}, {-6.0f, -3.0f}, 1, true},
                 [paletteIndex](Debris* piece, int) { piece->m_pAnim->m_sprite.m_paletteRow = float(paletteIndex); });
}

void Debris::SpawnSkiffWreck(qzEnv* env, const qzVec3& position) {
    SpawnScatter(env, position, 10, 35, {{-4.8f, 4.8f}, {-2.4f, 2.4f}, {-18.0f, 18.0f}, {-2.0f, 22.0f}, kZero, 0, false},
                 [](Debris* piece, int i) {
                     piece->m_gravity = -2.0f;
                     piece->m_lifetime = 0.75f;
                     // Ten pieces share seven frames, so frames 0, 1 and 2 appear twice.
                     piece->m_pAnim->SetFrame(uint32_t(i % 7));
                 });
}

void Debris::SpawnDefeatDots(qzEnv* env, const qzVec3& position) {
    const qzVec3& c = position;
    auto settle = [env](Debris* piece, float blink, bool shown) {
        piece->m_pAnim->SetVisible(shown);
        piece->m_blinkTimer = blink;
        piece->m_lifetime = 7.0f / 30.0f;
        piece->m_gravity = 0.0f;
        piece->m_blinkPeriod = 1.0f / 60.0f;
        piece->m_holdTime = 0.15f;
        Attach(env, piece);
    };
    static constexpr float kSteps[] = {1.0f, 2.0f, -1.0f, -2.0f};
    for (int axis = 0; axis < 2; ++axis) {
        for (float m : kSteps) {
            // Each arm of the plus gets two dots: one 0.4 out with speed 24 and one 0.8 out with
            // speed 48.
            qzVec3 start = c;
            (axis == 0 ? start.x : start.y) += 0.4f * m;
            const qzVec3 direction = qzVec3Normalize(start - c);
            const qzVec3 velocity(24.0f * std::fabs(m) * direction.x, 24.0f * std::fabs(m) * direction.y, 0.0f);
            // Raises the dots that move right. It comes after the direction is worked out, since
            // raising the start earlier would tilt their flight.
            if (velocity.x > 0.0f) start.y += 0.05f;
            settle(Make(env, start, velocity, 37), 0.016f, true);
        }
    }
    static constexpr float kAngles[] = {kPi / 4.0f, 3.0f * kPi / 4.0f, 5.0f * kPi / 4.0f, 7.0f * kPi / 4.0f};
    for (int k = 0; k < 2; ++k) {
        for (float a : kAngles) {
            // The inner diagonal dots start at reach 1 with a speed factor of 10, the outer at 1.4
            // with a factor of 40. Unlike the plus, they are created hidden.
            const float reach = 1.0f + 0.4f * k;
            const qzVec3 start(c.x + reach * std::sin(a), c.y + reach * std::cos(a), 2.0f * c.z);
            const qzVec3 direction = qzVec3Normalize(start - c);
            const float speed = 10.0f * (1.0f + 3.0f * k);
            settle(Make(env, start, qzVec3(speed * direction.x, speed * direction.y, 0.0f), 37), 0.032f, false);
        }
    }
}

void Debris::SpawnSmokePuff(qzEnv* env, const qzVec3& position) {
    const float ox = U(-1.0f, 1.0f);
    const float speed = U(0.0f, 3.0f);
    const float vy = qzRandomRange(1.0f, 5.0f);
    const float oy = qzRandomRange(-1.0f, 1.5f);
    // The puff moves away from the side it starts on, and its picture is mirrored below by the
    // same test, so start, motion and look agree. Note that vy is drawn before oy; keep that
    // order.
    Debris* piece = Make(env, position + qzVec3(ox, oy, 0.0f), qzVec3(ox < 0.0f ? -speed : speed, vy, 0.0f), 41);
    piece->m_lifetime = 0.9f;
    piece->m_gravity = 0.0f;
    if (ox < 0.0f) piece->m_transform.m_scale = qzVec3(-1.0f, 1.0f, 1.0f);
    piece->m_pAnim->m_speed = 1.0f;
    Attach(env, piece);
}

void Debris::SpawnEssenceSpark(qzEnv* env, const qzVec3& position, qzTexture* palette) {
    const qzVec3 direction = qzRandomUnitVector2D();
    const float speed = qzRandomRange(10.0f, 15.0f);
    Debris* piece = Make(env, position, direction * speed, 42);
    piece->m_lifetime = 0.4f;
    piece->m_gravity = 0.0f;
    // One of three frames is chosen at random, and the zero animation speed holds it.
    const uint32_t frame = qzRandomInt() % 3;
    piece->m_pAnim->SetFrame(frame);
    piece->m_pAnim->m_speed = 0.0f;
    piece->m_pAnim->m_sprite.m_palette = palette;
    Attach(env, piece);
}

void Debris::SpawnEssenceHoming(qzEnv* env, const qzVec3& position, const qzVec3& scatter, qzEntity* target) {
    // scatter holds half sizes: an x of 2 spreads the starts from -2 to 2.
    const float sx = qzRandomRange(-scatter.x, scatter.x);
    const float sy = qzRandomRange(-scatter.y, scatter.y);
    const qzVec3 start = position + qzVec3(sx, sy, 0.0f);
    // The start point rides in the velocity: the homing flight reads it from there.
    Debris* piece = Make(env, start, start, kTypeHoming);
    piece->m_lifetime = 0.5f;
    piece->m_gravity = 0.0f;
    const uint32_t frame = qzRandomInt() % 3;
    piece->m_pAnim->SetFrame(frame);
    piece->m_pAnim->m_speed = 0.0f;
    piece->m_pHomingTarget = target;
    piece->m_homingTween.m_start = 0.0f;
    piece->m_homingTween.m_change = 1.0f;
    // The flight takes 0.3 s of the 0.5 s lifetime. A longer flight needs a longer lifetime, or
    // the piece goes before it arrives.
    piece->m_homingTween.Init(qzTween::kLinear, 0.3f);
    Attach(env, piece);
}

void Debris::SpawnPaintingPieces(qzEnv* env, const qzVec3& position, bool light) {
    // Both calls below use these ranges, so the six pieces of one type and the two of the other
    // mix in one cloud. The light flag changes the types and nothing else.
    const Scatter scatter{{-1.5f, 1.5f}, {-1.0f, 1.0f}, {-7.0f, 7.0f}, {-2.0f, 30.0f}, kZero, 0, false};
    auto setup = [](Debris* piece, int) {
        piece->m_gravity = -2.0f;
        piece->m_lifetime = 1.5f;
    };
    SpawnScatter(env, position, 6, light ? 47 : 49, scatter, setup);
    SpawnScatter(env, position, 2, light ? 48 : 50, scatter, setup);
}

namespace {
// Sparkles drawn with the interface or overlay: never culled, in front.
void SetScreenSparkle(Debris* piece, uint32_t pass) {
    piece->m_pAnim->SetRenderPass(qzRenderPass::Get(pass));
    piece->m_blinkTimer = 1.0f / 15.0f;
    piece->m_gravity = 0.0f;
    piece->SetDepth(-5.0f);
    piece->m_cullMode = 0;
    piece->m_lifetime = 13.0f / 30.0f;
}

// Between 0.05 and 0.083 s, which is 3 to 5 frames at 60 per second. Costs one draw.
float RandomBlink() { return 0.05f + U(0.0f, 1.0f / 30.0f); }

// Eight research particles on a circle turned by a random whole number of degrees.
template <typename Setup>
void SpawnResearchRing(qzEnv* env, const qzVec3& position, float speed, float vz, Setup&& setup) {
    // The pieces stand 45 degrees apart, so turns of 0 to 44 degrees cover all the distinct
    // whole-degree rings; 45 would look like 0 again.
    const float base = float(qzRandomInt() % 45) * kPi / 180.0f;
    for (int i = 0; i < 8; ++i) {
        const float t = float(i) * kPi / 4.0f + base;
        const qzVec3 d(std::sin(t), std::cos(t), 0.0f);
        // Starts 0.4 from the middle and moves along the same direction, so the ring widens
        // evenly.
        Debris* piece = Make(env, position + d * 0.4f, qzVec3(speed * d.x, speed * d.y, vz), 51);
        piece->SetDepth(-5.0f);
        piece->m_cullMode = 0;
        piece->m_blinkTimer = RandomBlink();
        piece->m_gravity = 0.0f;
        setup(piece);
        Attach(env, piece);
    }
}
}  // namespace

void Debris::SpawnSparkleTrail(qzEnv* env, const qzVec3& position) {
    for (int i = 0; i < 4; ++i) {
        Debris* piece = Make(env, position, Diagonal(i, 2.5f, 2.5f, -2.5f), 28);
        SetScreenSparkle(piece, qzRenderPass::kPass_Screen);
        Attach(env, piece);
    }
}

void Debris::SpawnCardSparkles(qzEnv* env, const qzVec3& position) {
    for (int i = 0; i < 6; ++i) {
        qzVec3 offset;
        // Pieces 0 to 3 form a flattened X. For 4 and 5 this value is replaced below by straight
        // down and straight up, with a start shifted the same way.
        qzVec3 velocity = Diagonal(i, 4.0f, 2.8f, -2.8f);
        if (i == 4) {
            velocity = qzVec3(0.0f, -4.0f, 0.0f);
            offset.y = -0.4f;
        } else if (i == 5) {
            velocity = qzVec3(0.0f, 4.0f, 0.0f);
            offset.y = 0.4f;
        }
        Debris* piece = Make(env, position + offset, velocity, 28);
        SetScreenSparkle(piece, qzRenderPass::kPass_Overlay);
        Attach(env, piece);
    }
}

void Debris::SpawnInterfaceSparkles(qzEnv* env, const qzVec3& position) {
    for (int i = 0; i < 10; ++i) {
        const float jx = U(-0.05f, 0.05f);
        const float jy = U(-0.05f, 0.05f);
        const float speed = U(2.0f, 5.0f);
        const float vy = U(5.0f, 7.0f);
        // The pieces form a row from 0 to 1.35 to the right of the position, each with a small
        // jitter. Pieces 6 to 9 sit 0.3 higher. Even pieces fly left and odd ones right.
        const qzVec3 offset(0.15f * i + jx, -0.1f + jy + (i > 5 ? 0.3f : 0.0f), 0.0f);
        Debris* piece = Make(env, position + offset, qzVec3(i % 2 == 0 ? -speed : speed, vy, 0.0f), 29);
        piece->m_pAnim->SetRenderPass(qzRenderPass::Get(qzRenderPass::kPass_Screen));
        piece->m_blinkTimer = RandomBlink();
        piece->m_gravity = -0.4f;
        piece->SetDepth(0.0f);
        piece->m_cullMode = 0;
        piece->m_lifetime = 7.0f / 12.0f;
        Attach(env, piece);
    }
}

void Debris::SpawnResearchParticles(qzEnv* env, const qzVec3& position) {
    SpawnResearchRing(env, position, 1.0f, -1.5f, [](Debris* piece) { piece->m_lifetime = 2.4f; });
}

void Debris::SpawnPaletteSparkleBurst(qzEnv* env, const qzVec3& position) {
    for (int i = 0; i < 4; ++i) {
        // The start shift and the flight get separate random directions, so a sparkle may cross
        // the middle on its way out.
        const qzVec3 offsetDirection = qzRandomUnitVector2D();
        const float reach = U(0.0f, 0.2f);
        const qzVec3 direction = qzRandomUnitVector2D();
        const float speed = U(10.0f, 12.0f);
        Debris* piece = Make(env, position + offsetDirection * reach, direction * speed, 29);
        piece->m_lifetime = 7.0f / 30.0f;
        piece->m_gravity = 0.0f;
        piece->m_pAnim->m_sprite.m_palette = RowPalette(kPlagueBagsPaletteRow);
        piece->SetDepth(-5.0f);
        Attach(env, piece);
    }
}

void Debris::SpawnCollectBurst(qzEnv* env, const qzVec3& position) {
    // The ring of SpawnResearchParticles, three times as fast, with no z speed and a much shorter
    // life. One still sparkle marks the middle and goes slightly before the ring does.
    SpawnResearchRing(env, position, 3.0f, 0.0f, [](Debris* piece) { piece->m_lifetime = 0.25f; });
    Debris* piece = Make(env, position, qzVec3(), 29);
    piece->m_lifetime = 0.2f;
    piece->m_gravity = 0.0f;
    piece->m_pAnim->m_sprite.m_palette = RowPalette(kPlagueBagsPaletteRow);
    Attach(env, piece);
}

void Debris::SpawnHeart(qzEnv* env, const qzVec3& position, float) {
    Debris* piece = Make(env, position, qzVec3(0.0f, 4.0f, 0.0f), 52);
    piece->m_blinkTimer = 1.0f / 15.0f;
    piece->m_gravity = 0.0f;
    piece->m_lifetime = 2.0f / 3.0f;
    Attach(env, piece);
}

void Debris::SpawnGivenPiece(qzEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t type) {
    if (!IsValidType(type)) return;
    Debris* piece = Make(env, position, velocity, type);
    piece->m_gravity = 0.0f;
    piece->m_lifetime = 11.0f / 30.0f;
    piece->m_pAnim->StoreOffset(qzVec3());
    piece->m_pAnim->m_speed = 1.0f;
    Attach(env, piece);
}

void Debris::SpawnSlimeSplash(qzEnv* env, const qzVec3& position, bool left) {
    for (int i = 0; i < 5; ++i) {
        // Places the start 0.5 to 1.5 away in a random direction. The flight ignores that
        // direction and follows the left flag.
        const qzVec3 direction = qzRandomUnitVector2D();
        const float reach = U(0.5f, 1.5f);
        const float speed = U(2.0f, 5.0f);
        const float vy = U(-2.0f, 5.0f);
        Debris* piece = Make(env, position + direction * reach, qzVec3(left ? -speed : speed, vy, 0.0f), 56);
        piece->m_lifetime = 0.8f;
        piece->m_gravity = -0.3f;
        if (left) piece->FaceLeft();
        Attach(env, piece);
    }
}

namespace {
void SetGreenSlime(Debris* piece) {
    piece->m_pAnim->m_sprite.m_palette = RowPalette(kGreenSlimePaletteRow);
    // Reads the velocity stored in the piece, so it has to run after the piece is made with its
    // final speed.
    if (piece->m_velocity.x < 0.0f) piece->FaceLeft();
}
}  // namespace

void Debris::SpawnSlimeSpray(qzEnv* env, const qzVec3& position, const qzVec3& direction) {
    for (int i = 0; i < 4; ++i) {
        float vx, vy, ox, oy;
        // Covers upward sprays: pieces 0 and 1 go left, 2 and 3 go right. Sideways and downward
        // directions use the other branch.
        if (direction.y > 0.0f) {
            if (i >= 2) {
                vx = U(3.0f, 7.0f);
                ox = U(0.0f, 1.6f);
            } else {
                vx = U(-7.0f, -3.0f);
                ox = U(-1.6f, 0.0f);
            }
            vy = U(7.0f, 9.0f);
            oy = U(-1.2f, -0.4f);
        } else {
            // e sets both height and speed, so pieces near the middle are fastest. With a base of
            // 5, e = 0 gives vx 13 and vy 4, and e = 1.7 gives vx 5 and vy 5.
            const float e = U(0.0f, 1.7f);
            const float base = U(4.0f, 6.0f);
            vx = base + (1.0f - e / 1.7f) * 8.0f;
            vy = e / 1.7f + 4.0f;
            ox = U(-0.8f, -0.2f);
            oy = e;
            if (direction.x < 0.0f) {
                vx = -vx;
                ox = -ox;
            }
            // The first two pieces are mirrored below the middle. The shift of 0.2 comes after
            // that, so it lifts both halves instead of pulling them apart.
            if (i < 2) {
                oy = -e;
                vy = -vy;
            }
            oy += 0.2f;
        }
        Debris* piece = Make(env, position + qzVec3(ox, oy, 0.0f), qzVec3(vx, vy, 0.0f), 56);
        const bool upOrDown = direction.y != 0.0f;
        piece->m_gravity = upOrDown ? -0.4f : -0.2f;
        piece->m_lifetime = upOrDown ? 0.5f : 0.3f;
        SetGreenSlime(piece);
        Attach(env, piece);
    }
}

void Debris::SpawnSlimePair(qzEnv* env, const qzVec3& position) {
    for (int i = 0; i < 2; ++i) {
        const float oy = U(-0.25f, 0.5f);
        const float speed = U(3.0f, 6.0f);
        const float vy = U(5.0f, 6.0f);
        // The offset and the speed take their sign from the same test, so the two pieces move
        // apart.
        const qzVec3 offset(i == 0 ? -0.2f : 0.2f, oy, 0.0f);
        Debris* piece = Make(env, position + offset, qzVec3(i == 0 ? -speed : speed, vy, 0.0f), 56);
        piece->m_lifetime = 0.6f;
        piece->m_gravity = -0.4f;
        SetGreenSlime(piece);
        Attach(env, piece);
    }
}

void Debris::SpawnDeadRat(qzEnv* env, const qzVec3& position) {
    Debris* piece = Make(env, position, qzVec3(2.0f, 0.0f, 0.0f), 59);
    piece->m_lifetime = 4.0f;
    piece->m_gravity = -0.4f;
    Attach(env, piece);
    AddSilhouette(piece);
}

void Debris::SpawnHealingSkull(qzEnv* env, const qzVec3& position, float direction, float facing, bool held,
                               qzTexture* palette) {
    // direction sets which way the skull travels and facing which way it looks; the two are
    // independent.
    Debris* piece = Make(env, position, qzVec3(10.0f * direction, 8.0f, 0.0f), held ? kTypeHeldSkull : 60);
    piece->m_pAnim->m_sprite.m_palette = palette;
    piece->m_lifetime = 4.0f;
    piece->m_gravity = -1.0f;
    if (facing < 0.0f) piece->FlipFacing();
    Attach(env, piece);
    AddSilhouette(piece);
}

void Debris::SpawnThrownSkull(qzEnv* env, const qzVec3& position, float vx, float vy, float facing, float depth,
                              float thresholdX) {
    Debris* piece = Make(env, position, qzVec3(vx, vy, 0.0f), 80);
    piece->m_lifetime = 1.0f;
    piece->m_gravity = -0.5f;
    if (facing < 0.0f) piece->FlipFacing();
    Attach(env, piece);
    // Past thresholdX the switch sets the depth again on each update. Which side counts as past
    // depends on the sign of the piece's vx, and a skull thrown straight up keeps its depth.
    AddOwned(piece, new DebrisDepthSwitch(piece, depth, thresholdX));
}

void Debris::SpawnFloatingSkull(qzEnv* env, const qzVec3& position) {
    Debris* piece = Make(env, position, qzVec3(0.0f, -10.0f, 0.0f), 80);
    piece->m_lifetime = 4.0f;
    piece->m_gravity = 0.0f;
    if (RandEven()) piece->FlipFacing();
    // One skull in 14 turns slowly either way. Of the rest, 13 in 14 are held still, about 86 in
    // 100 overall. The few left run backwards at full speed or keep the speed they were made with,
    // half each. The number of draws depends on the branch taken.
    const uint32_t spinRoll = qzRandomInt() % 14;
    if (spinRoll == 0) {
        piece->m_pAnim->m_speed = RandEven() ? -0.25f : 0.25f;
    } else {
        const uint32_t stillRoll = qzRandomInt() % 14;
        if (stillRoll != 0) piece->m_pAnim->m_speed = 0.0f;
        else if (RandEven()) piece->m_pAnim->m_speed = -1.0f;
    }
    const uint32_t frame = qzRandomInt() % 4;
    piece->m_pAnim->SetFrame(frame);
    Attach(env, piece);
    // The sway takes the piece's present position as its left end, so the position must be final
    // here. The skull swings between that x and 4 to the right while its own velocity carries it
    // down.
    AddOwned(piece, new DebrisSway(piece));
}

void Debris::SpawnDefeatPoof(qzEnv* env, const qzVec3& position) {
    for (int i = 0; i < 4; ++i) {
        Debris* piece = Make(env, position, Diagonal(i, 5.0f, 5.0f, -5.0f), 62);
        piece->m_lifetime = 0.4f;
        piece->m_gravity = 0.0f;
        Attach(env, piece);
    }
}

namespace {
// Drips shaken off a lantern: every odd one goes the other way.
constexpr Scatter kDripScatter{{0.1f, 0.5f}, {-1.0f, -0.5f}, {0.5f, 6.0f}, {-4.0f, 16.0f}, {-4.0f, -3.0f}, 2, true};
// An even count under mirror mode 2 puts the same number of drips on each side. Both lantern
// effects share these settings and differ in the type alone.
constexpr int32_t kDripCount = 4;
constexpr float kDripGravity = -1.1f;
}  // namespace

void Debris::SpawnLanternGoo(qzEnv* env, const qzVec3& position) {
    SpawnScatter(env, position, kDripCount, 63, kDripScatter, [](Debris* piece, int) { piece->m_gravity = kDripGravity; });
}

void Debris::SpawnWaterDrips(qzEnv* env, const qzVec3& position) {
    SpawnScatter(env, position, kDripCount, kWaterDripType, kDripScatter,
                 [](Debris* piece, int) { piece->m_gravity = kDripGravity; });
}

namespace {
// Glass and rubble: gravity -1.1 and a lifetime of 1.2 to 1.5 s, drawn after the piece.
void SetGlass(Debris* piece) {
    piece->m_gravity = -1.1f;
    piece->m_lifetime = U(1.2f, 1.5f);
}

// Scattered pieces thrown one way: offset x mirrored for odd pieces, vx = sign x U(vx).
void SpawnThrown(qzEnv* env, const qzVec3& position, int count, int32_t type, Span ox, Span oy, float sign, Span vx,
                 Span vy) {
    for (int i = 0; i < count; ++i) {
        float x = Draw(ox);
        const float y = Draw(oy);
        const float speed = Draw(vx);
        const float vup = Draw(vy);
        // The offset is mirrored but the speed is not, so pieces start on both sides and still fly
        // the same way.
        if (i % 2 == 1) x = -x;
        Debris* piece = Make(env, position + qzVec3(x, y, 0.0f), qzVec3(sign * speed, vup, 0.0f), type);
        SetGlass(piece);
        Attach(env, piece);
    }
}
}  // namespace

void Debris::SpawnWindowShards(qzEnv* env, const qzVec3& position, float direction) {
    // Both ends of the height range are -3.2, which makes it fixed and free of a draw.
    SpawnThrown(env, position, 4, 66, {1.2f, 1.6f}, {-3.2f, -3.2f}, direction, {5.0f, 30.0f}, {-8.0f, 24.0f});
    SpawnThrown(env, position, 4, 67, {1.6f, 2.4f}, {-3.2f, -3.2f}, direction, {5.0f, 20.0f}, {-8.0f, 24.0f});
}

void Debris::SpawnWindowGlass(qzEnv* env, const qzVec3& position, float direction) {
    // A change to the shards also changes this effect, which adds four more pieces of its own.
    SpawnWindowShards(env, position, direction);
    SpawnThrown(env, position, 4, 68, {1.6f, 2.4f}, {-3.2f, -3.2f}, direction, {5.0f, 20.0f}, {-8.0f, 24.0f});
}

void Debris::SpawnRadialBurst(qzEnv* env, const qzVec3& position) {
    for (int i = 0; i < kRadialBurstCount; ++i) {
        // Angle 0 points right and growing angles turn anticlockwise, unlike DebrisOrbit, which
        // counts from the top. Dividing by the count keeps the last piece from landing on the
        // first.
        const float angle = float(i) * 2.0f * kPi / float(kRadialBurstCount);
        Debris* piece = Make(env, position, qzVec3(std::cos(angle), std::sin(angle), 0.0f) * kRadialBurstSpeed,
                             kRadialBurstType);
        piece->m_gravity = 0.0f;
        piece->m_lifetime = kRadialBurstLifetime;
        Attach(env, piece);
    }
}

void Debris::SpawnGlassShower(qzEnv* env, const qzVec3& position) {
    // The sign is fixed at -1, so the shower always blows left.
    SpawnThrown(env, position, 6, 83, {-3.2f, 3.2f}, {-9.6f, 0.0f}, -1.0f, {5.0f, 8.0f}, {-8.0f, 16.0f});
    SpawnThrown(env, position, 2, 84, {-3.2f, 3.2f}, {-9.6f, 0.0f}, -1.0f, {5.0f, 8.0f}, {-8.0f, 16.0f});
}

void Debris::SpawnGlassShowerLarge(qzEnv* env, const qzVec3& position) {
    SpawnThrown(env, position, 8, 83, {-3.2f, 3.2f}, {-9.6f, 0.0f}, -1.0f, {5.0f, 30.0f}, {-8.0f, 24.0f});
    SpawnThrown(env, position, 8, 84, {-3.2f, 3.2f}, {-9.6f, 0.0f}, -1.0f, {5.0f, 20.0f}, {-8.0f, 24.0f});
}

void Debris::SpawnArmourPieces(qzEnv* env, const qzVec3& position, float direction) {
    // Each row is an x offset, a y offset and a depth before 2 is added. The row number is also
    // the animation frame, so rows must not be reordered, and the loop count must match the nine
    // rows.
    static constexpr qzVec3 kArmour[] = {
        {-2.8f, 2.4f, -1.0f}, {-3.5f, -0.3f, -1.0f}, {3.0f, 2.4f, -1.5f},    {3.3f, -0.5f, -1.5f},   {0.0f, 0.8f, 1.0f},
        {-1.8f, -1.6f, -0.5f}, {1.4f, -1.4f, -0.5f}, {-2.3f, -2.5f, -0.25f}, {1.6f, -2.5f, -0.25f},
    };
    for (int i = 0; i < 9; ++i) {
        const qzVec3& row = kArmour[i];
        // The speed grows with the distance from the middle, so the set flies apart: x 3.0 gives
        // 10.8. A direction of -1 mirrors both the offsets and the speeds.
        float vx = 3.6f * direction * row.x;
        // The row with x 0 would rise straight up, so it gets a small push in the given direction.
        if (vx == 0.0f) vx = 1.5f * direction;
        Debris* piece = Make(env, position + qzVec3(direction * row.x, row.y, 0.0f), qzVec3(vx, 25.0f, 0.0f), 69);
        piece->m_gravity = -2.4f;
        piece->m_pAnim->SetFrame(uint32_t(i));
        piece->m_pAnim->m_speed = 0.0f;
        if (direction < 0.0f) piece->FaceLeft();
        piece->SetDepth(row.z + 2.0f);
        Attach(env, piece);
    }
}

void Debris::SpawnHoleDebris(qzEnv* env, const qzVec3& position) {
    SpawnThrown(env, position, 15, 70, {-2.24f, 2.24f}, {-2.56f, -1.12f}, -1.0f, {5.0f, 30.0f}, {0.0f, 40.0f});
}

void Debris::SpawnPillarPieces(qzEnv* env, const qzVec3& position, const qzVec3& scale) {
    // Makes one piece of each type from 71 to 74, so the four types must keep consecutive numbers.
    for (int32_t type = 71; type <= 74; ++type) {
        const float vx = U(-3.0f, 3.0f);
        const float vy = U(4.0f, 12.0f);
        Debris* piece = Make(env, position, qzVec3(vx, vy, 0.0f), type);
        piece->m_gravity = -0.6f;
        piece->m_transform.m_scale = scale;
        piece->m_cullMode = 0;
        piece->m_lifetime = U(15.2f, 15.5f);
        piece->m_shakeTime = U(0.4f, 0.8f);
        Attach(env, piece);
    }
}

void Debris::SpawnCeilingDebris(qzEnv* env, const qzVec3& position) {
    for (int i = 0; i < 10; ++i) {
        const float jitter = U(-2.4f, 2.4f);
        const float vx = U(-3.0f, 3.0f);
        const float vy = U(-2.0f, 2.0f);
        // The steps run from -32 to 25.6. Negating the odd ones changes which piece fills which
        // place, not the places: piece 1 goes to 25.6 and piece 9 to -25.6. The row stays evenly
        // spaced and the pieces alternate between its halves.
        float ox = 6.4f * i - 32.0f;
        if (i % 2 == 1) ox = -ox;
        Debris* piece = Make(env, position + qzVec3(ox, 86.4f + jitter, 0.0f), qzVec3(vx, vy, 0.0f), 75);
        piece->m_gravity = -0.5f;
        piece->m_cullMode = 0;
        piece->m_lifetime = U(21.2f, 21.5f);
        Attach(env, piece);
    }
}

namespace {
// Coins, sparks and blobs that leap up and fall for five to six and a half seconds.
void SetLeaping(Debris* piece) {
    piece->m_gravity = -1.5f;
    // Takes a draw, so callers run it after their own draws for the piece.
    piece->m_lifetime = U(5.2f, 6.5f);
}
}  // namespace

void Debris::SpawnChestSparks(qzEnv* env, const qzVec3& position, float direction) {
    for (int i = 0; i < 6; ++i) {
        float ox = U(-1.6f, 1.6f);
        const float oy = U(0.4f, 1.6f);
        const float speed = U(3.0f, 14.0f);
        const float vy = U(8.0f, 22.0f);
        if (i % 2 == 1) ox = -ox;
        Debris* piece = Make(env, position + qzVec3(ox, oy, 0.0f), qzVec3(direction * speed, vy, 0.0f), 76);
        SetLeaping(piece);
        Attach(env, piece);
    }
}

void Debris::SpawnDarkBurst(qzEnv* env, const qzVec3& position) {
    for (int i = 0; i < 30; ++i) {
        float ox = U(-4.8f, 4.8f);
        const float oy = U(-2.8f, -1.6f);
        const float vy = U(8.0f, 22.0f);
        if (i % 2 == 1) ox = -ox;
        Debris* piece = Make(env, position + qzVec3(ox, oy, 0.0f), qzVec3(0.0f, vy, 0.0f), 76);
        piece->m_gravity = 0.0f;
        // A string literal lasts for the whole program, so the pointer stays valid as long as the
        // piece needs it.
        piece->m_pEndSequence = "dissipate";
        piece->m_lifetime = U(0.5f, 0.8f);
        // Pieces appear 0.1 s apart, the last of the thirty after 2.9 s.
        piece->m_hideTime = 0.1f * i;
        Attach(env, piece);
    }
}

void Debris::SpawnTipJarCoins(qzEnv* env, float x, float y, float z) {
    SpawnScatter(env, qzVec3(x, y, z), 10, 81, {{-1.6f, 1.6f}, {0.4f, 1.6f}, {-14.0f, 14.0f}, {8.0f, 22.0f}, kZero, 0, false},
                 [](Debris* piece, int) { SetLeaping(piece); });
}

void Debris::SpawnTipJarCap(qzEnv* env, const qzVec3& position) {
    Debris* piece = Make(env, position, qzVec3(6.0f, 12.0f, 0.0f), 82);
    SetLeaping(piece);
    Attach(env, piece);
}

namespace {
// Goo poofs that appear one after another where they stand or drift.
void SpawnGoop(qzEnv* env, const qzVec3& position, int count, Span ox, Span oy, Span vx, Span vy, float hideStep) {
    // The lifetime is drawn in the setup, after the piece's offset and speed.
    SpawnScatter(env, position, count, 85, {ox, oy, vx, vy, kZero, 0, false}, [hideStep](Debris* piece, int i) {
        piece->m_gravity = 0.0f;
        piece->m_hideTime = hideStep * i;
        piece->m_lifetime = U(0.5f, 1.0f);
    });
}
}  // namespace

void Debris::SpawnGoopPoofs(qzEnv* env, float x, float y, float z) {
    // Zero speed ranges take no draws, so a poof costs three: two offsets and the lifetime. The
    // last of the fifteen appears after 0.7 s.
    SpawnGoop(env, qzVec3(x, y, z), 15, {-1.84f, 1.84f}, {-1.84f, 2.8f}, kZero, kZero, 0.05f);
}

void Debris::SpawnGoopBurst(qzEnv* env, float x, float y, float z) {
    // These poofs drift, so each costs five draws. With half the step, all twenty have appeared
    // after 0.475 s.
    SpawnGoop(env, qzVec3(x, y, z), 20, {-1.2f, 1.2f}, {-1.28f, 2.4f}, {-6.0f, 6.0f}, {2.0f, 10.0f}, 0.025f);
}

void Debris::SpawnBlobSplatter(qzEnv* env, const qzVec3& position, const qzVec3& extent, float direction) {
    for (int i = 0; i < 12; ++i) {
        // extent holds half sizes, so the blobs start across a box twice as wide and high, centred
        // on the position.
        const float ox = U(-extent.x, extent.x);
        const float oy = U(-extent.y, extent.y);
        const float speed = U(3.0f, 14.0f);
        const float vy = U(8.0f, 22.0f);
        Debris* piece = Make(env, position + qzVec3(ox, oy, 0.0f), qzVec3(direction * speed, vy, 0.0f), 86);
        SetLeaping(piece);
        Attach(env, piece);
    }
}

void Debris::SpawnVignetteDirt(qzEnv* env, const qzVec3& position, float speedX) {
    for (int i = 0; i < 4; ++i) {
        const uint32_t r = qzRandomInt() % 3;
        // Later clods start higher and fly up faster. The 0.25 step is added whatever the sign of
        // speedX: at -1 the sideways speeds are -6, -5.75, -5.5 and -5.25.
        const qzVec3 velocity(6.0f * speedX + 0.25f * i, 7.0f + float(r) + 0.5f * i, 0.0f);
        Debris* piece = Make(env, position + qzVec3(0.0f, 0.15f * i, 0.0f), velocity, 1);
        piece->SetDepth(0.9f);
        piece->m_gravity = -0.4f;
        piece->m_lifetime = 0.5f;
        Attach(env, piece);
    }
}

void Debris::SpawnFallingKnife(qzEnv* env, const qzVec3& position) {
    const float vx = U(-4.0f, 4.0f);
    const float vy = U(0.0f, 12.0f);
    Debris* piece = Make(env, position, qzVec3(vx, vy, 0.0f), 87);
    piece->SetDepth(10.0f);
    SetLeaping(piece);
    Attach(env, piece);
}

void Debris::SpawnLightningSpark(qzEnv* env, const qzVec3& position) {
    const float ox = U(-0.8f, 0.8f);
    const float oy = U(-0.8f, 1.8f);
    const float vx = RandEven() ? -8.0f : 8.0f;
    const uint32_t r = qzRandomInt();
    // One draw serves both as the chance and as the value. If r divides by 12 the speed is 13 plus
    // a part that grows with r, 14 when r is half of kRandMax; otherwise it is 19.
    const float vy = (r % 12 == 0) ? 13.0f + 2.0f * float(r) / kRandMax : 19.0f;
    Debris* piece = Make(env, position + qzVec3(ox, oy, 0.0f), qzVec3(vx, vy, 0.0f), 88);
    piece->m_gravity = 0.0f;
    // Multiplying by -1 mirrors the picture and keeps its size. The two flips are separate draws,
    // which gives four possible orientations.
    if (RandEven()) piece->m_transform.m_scale.x *= -1.0f;
    if (RandEven()) piece->m_transform.m_scale.y *= -1.0f;
    piece->m_lifetime = U(0.25f, 0.5f);
    const uint32_t blink = 1 + qzRandomInt() % 2;
    // One or two frames at 60 per second.
    piece->m_blinkTimer = float(blink) / 60.0f;
    piece->m_blinkPeriod = 1.0f / 60.0f;
    piece->m_pAnim->SetFrame(RandEven() ? 1u : 0u);
    piece->m_pAnim->m_speed = 0.25f;
    Attach(env, piece);
}
