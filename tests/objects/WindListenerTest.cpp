/*
 * Blows winds at a body and checks the push that a listener makes of them. WindRig::Frame keeps
 * the order that the result rests on: the sources update first and leave their pushes with the
 * listener, then the character's extra velocity is cleared, and last the listener's update turns
 * what was gathered into movement. A character takes sideways wind as extra velocity and upright
 * wind in its own velocity, while a plain body takes sideways wind in its velocity too.
 */
#include "objects/WindListener.h"

#include <gtest/gtest.h>

#include <memory>

#include "tables/GameState.h"
#include "stage/tqEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace wind_listener_test {

constexpr float kDt = 1.0f / 60.0f;

struct WindRig {
    WindRig() : env(kGameStateMode_Stage) {
        character.reset(qzPhysicsUtils::CreateCharacter(env.m_physicsWorld, qzVec3(), qzVec3(0.5f, 0.5f, 0.5f), nullptr,
                                                        2.0f, 0, true));
        listener.m_pPhysics = character.get();
    }
    // A registered source over the origin.
    std::unique_ptr<WindSource> Blow(const qzVec3& direction, float strength, float maxSpeed, uint32_t mask = 0) {
        auto source = std::make_unique<WindSource>();
        source->m_direction = direction;
        source->m_strength = strength;
        source->m_maxSpeed = maxSpeed;
        source->m_mask = mask;
        qzBox area;
        area.Set(qzVec3(), 10.0f, 10.0f, 10.0f);
        source->SetArea(area);
        source->Register();
        return source;
    }
    // One frame: the sources' pushes, then the listener; the extra velocity is what this update added.
    void Frame(std::initializer_list<WindSource*> sources) {
        for (WindSource* source : sources) source->Update(kDt);
        character->m_extraVelocity = qzVec3();
        listener.Update(kDt);
    }

    // Declared first and so destroyed last: the character lives in this environment's physics
    // world, and the listener points at the character.
    tqEnv env;
    std::unique_ptr<qzPhysicsCharacter> character;
    WindListener listener;
};

TEST(WindListener, ARightWindCarriesACharacterUpToItsLimitScaledByTheGameSpeed) {
    const struct {
        float timeScale, limit;
    } cases[] = {{1.0f, 20.0f}, {0.5f, 10.0f}};
    // The limit is scaled, the gain is not: at half speed the first push is still 5 / 60, but the
    // cap drops from 20 to 10.
    for (const auto& c : cases) {
        WindRig rig;
        rig.env.m_timeScale = c.timeScale;
        auto wind = rig.Blow(qzVec3(1, 0, 0), 5.0f, 20.0f);
        rig.Frame({wind.get()});
        EXPECT_FLOAT_EQ(rig.listener.m_push.x, 5.0f / 60.0f) << "5 dt in the first update";
        EXPECT_FLOAT_EQ(rig.character->m_extraVelocity.x, rig.listener.m_push.x);
        EXPECT_TRUE(rig.listener.m_pushed);
        EXPECT_FALSE(rig.listener.m_verticalWind);
        // With the first frame this makes 300 updates, and 300 x 5 / 60 = 25 would pass either
        // limit, so it is the cap that holds the value.
        for (int i = 0; i < 299; ++i) rig.Frame({wind.get()});
        EXPECT_FLOAT_EQ(rig.listener.m_push.x, c.limit) << "time scale " << c.timeScale;
        EXPECT_FLOAT_EQ(rig.character->m_extraVelocity.x, c.limit);
        EXPECT_FLOAT_EQ(rig.character->m_velocity.x, 0.0f) << "horizontal wind leaves the own velocity alone";
    }
}

TEST(WindListener, WindGatheredPerDirectionAndAppliedByTheRulesOfTheBody) {
    WindRig rig;
    // Without a source the carried push dies away by 1.0 an update.
    rig.listener.m_push = qzVec3(2.5f, 0, 0);
    // The third step takes 0.5 rather than 1.0, so the push ends at 0 and does not swing to -0.5.
    const float carried[] = {1.5f, 0.5f, 0.0f, 0.0f};
    for (float expected : carried) {
        rig.Frame({});
        EXPECT_FLOAT_EQ(rig.listener.m_push.x, expected);
        EXPECT_FLOAT_EQ(rig.character->m_extraVelocity.x, expected);
    }
    EXPECT_FALSE(rig.listener.m_pushed);

    // An updraft of max speed 20 (push 0.3 at strength 18) never slows a faster rise; a fall is lifted by the push.
    auto updraft = rig.Blow(qzVec3(0, 1, 0), 18.0f, 20.0f);
    rig.character->m_velocity = qzVec3(0, 25.0f, 0);
    rig.Frame({updraft.get()});
    EXPECT_FLOAT_EQ(rig.character->m_velocity.y, 25.0f);
    EXPECT_TRUE(rig.listener.m_verticalWind);
    // 18 / 60 = 0.3 is added to the fall, so -10 becomes -9.7.
    rig.character->m_velocity = qzVec3(0, -10.0f, 0);
    rig.Frame({updraft.get()});
    EXPECT_FLOAT_EQ(rig.character->m_velocity.y, -9.7f);
    EXPECT_NEAR(rig.listener.m_push.y, 0.3f, 1e-6f);
    updraft->Unregister();

    // Two up sources: the strongest push (0.5) with the largest limit (10), applied once.
    auto weak = rig.Blow(qzVec3(0, 1, 0), 12.0f, 10.0f);    // push 0.2
    auto strong = rig.Blow(qzVec3(0, 1, 0), 30.0f, 8.0f);   // push 0.5
    // Adding both pushes would give 9.7; taking the stronger one alone gives 9.5.
    rig.character->m_velocity = qzVec3(0, 9.0f, 0);
    rig.Frame({weak.get(), strong.get()});
    EXPECT_FLOAT_EQ(rig.character->m_velocity.y, 9.5f);
    // 9.8 + 0.5 = 10.3 is cut to the larger limit, which belongs to the weaker source.
    rig.character->m_velocity = qzVec3(0, 9.8f, 0);
    rig.Frame({weak.get(), strong.get()});
    EXPECT_FLOAT_EQ(rig.character->m_velocity.y, 10.0f) << "limit 10, not 8";
    weak->Unregister();
    strong->Unregister();

    // A diagonal source counts by its y alone: the up record keeps only the vertical push.
    auto diagonal = rig.Blow(qzVec3(1, 1, 0), 60.0f, 20.0f);
    // Speed and carried push are cleared, so what is read below comes from the diagonal source
    // alone.
    rig.character->m_velocity = qzVec3();
    rig.listener.m_push = qzVec3();
    rig.Frame({diagonal.get()});
    // 60 / 60 x 1 = 1.0: the direction is used as given, since a normalised one would lift by
    // about 0.71.
    EXPECT_FLOAT_EQ(rig.character->m_velocity.y, 1.0f);
    EXPECT_FLOAT_EQ(rig.character->m_velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(rig.listener.m_push.x, 0.0f);
}

TEST(WindListener, MasksMatchWhenEitherIsZeroOrTheyShareABit) {
    // 2 and 1 share no bit, while 2 and 3 share one; the last two rows have a zero on one side,
    // which matches anything.
    const struct {
        uint32_t listener, source;
        bool pushed;
    } cases[] = {{2, 1, false}, {2, 3, true}, {0, 1, true}, {2, 0, true}};
    for (const auto& c : cases) {
        WindRig rig;
        rig.listener.m_mask = c.listener;
        auto wind = rig.Blow(qzVec3(1, 0, 0), 5.0f, 20.0f, c.source);
        rig.Frame({wind.get()});
        EXPECT_EQ(rig.listener.m_pushed, c.pushed) << "listener " << c.listener << ", source " << c.source;
        EXPECT_EQ(rig.listener.m_push.x != 0.0f, c.pushed);
    }
}

TEST(WindListener, ADisabledListenerOrOneWithoutABodyIsResetAndPushesNothing) {
    for (bool withBody : {true, false}) {
        WindRig rig;
        auto wind = rig.Blow(qzVec3(1, 0, 0), 5.0f, 20.0f);
        // A push left from earlier frames must be dropped at once, not fade by 1.0 an update as it
        // does without wind.
        rig.listener.m_push = qzVec3(3.0f, 1.0f, 0);
        if (withBody) rig.listener.SetEnabled(false);
        else rig.listener.m_pPhysics = nullptr;
        rig.Frame({wind.get()});
        EXPECT_EQ(rig.listener.m_push, qzVec3()) << (withBody ? "disabled" : "no body");
        EXPECT_FALSE(rig.listener.m_pushed);
        EXPECT_EQ(rig.character->m_extraVelocity, qzVec3());
    }
}

TEST(WindListener, APlainBodyTakesTheWindInItsVelocityWithoutTheGameSpeed) {
    WindRig rig;
    rig.env.m_timeScale = 0.5f;
    // Declared after the rig, so the box is destroyed while its physics world still exists.
    std::unique_ptr<qzPhysicsComponent> box(
        qzPhysicsUtils::CreateBox(rig.env.m_physicsWorld, qzVec3(0.5f, 0.5f, 0.5f), qzVec3(), nullptr, 1.0f, 0, false));
    rig.listener.m_pPhysics = box.get();
    // 19.95 + 5 / 60 = 20.03 passes the limit, so just 0.05 is gained. If the time scale of 0.5
    // counted here, the limit would be 10.
    box->SetVelocity(qzVec3(19.95f, 0, 0));
    auto wind = rig.Blow(qzVec3(1, 0, 0), 5.0f, 20.0f);
    rig.Frame({wind.get()});
    EXPECT_FLOAT_EQ(box->GetLinearVelocity().x, 20.0f) << "capped at the source's own limit";
    EXPECT_NEAR(rig.listener.m_push.x, 0.05f, 1e-5f) << "the change the wind made";
    EXPECT_EQ(rig.listener.m_horizontalPush, 1u);
}

}  // namespace wind_listener_test
