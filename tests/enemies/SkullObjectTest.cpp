#include "enemies/SkullObject.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "tables/ObjectType.h"

namespace skull_object_test {

class SkullObjectTest : public EnemyFixture {
protected:
    template <typename T>
    std::vector<T*> Children() const {
        std::vector<T*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* typed = dynamic_cast<T*>(child)) out.push_back(typed);
        });
        return out;
    }
};

TEST_F(SkullObjectTest, APlacedSkullTakesItsKindFromTypeAndPaletteFortyEight) {
    struct Case {
        const char* type;
        int32_t kind;
    };
    for (const Case& c : {Case{nullptr, 0}, Case{"HEAVY", 1}, Case{"UNBREAKABLE", 2}, Case{"heavy", 0}}) {
        std::vector<fixture::LevelPropertyDesc> keys;
        if (c.type) keys.push_back({"TYPE", c.type});
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_SKULL_OBJECT, 0.0f, 1.0f, keys)});
        Frames(1);
        const std::vector<SkullObject*> skulls = Children<SkullObject>();
        ASSERT_EQ(skulls.size(), 1u);
        EXPECT_EQ(skulls[0]->m_kind, c.kind) << (c.type ? c.type : "no TYPE");
        EXPECT_EQ(skulls[0]->m_palette, SkullObject::kNodePalette);
    }
    SkullObject loose(m_env.get(), nullptr, qzVec3(), 1, 7, SkullObject::kKindHeavy);
    EXPECT_EQ(loose.m_kind, SkullObject::kKindHeavy) << "a head a skeleton drops keeps what it is given";
    EXPECT_EQ(loose.m_palette, 7);
}

}  // namespace skull_object_test
