/*
 * Checks the paired areas that carry whatever enters one side of a stage over to the other. Two
 * areas name each other as partners and form one entry in a list shared by the whole class, with
 * an offset that leads from inner edge to inner edge. The same pairs serve moving entities,
 * sprites drawn twice, single points and the search for a crossing. BuildEdges lays out two pairs,
 * and the tests place walkers relative to the areas' centres and step the stage.
 */
#include "objects/ScreenWrapArea.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/EntityTreeActive.h"
#include "objects/StageObjectFixture.h"
#include "qzRenderObject.h"
#include "qzRenderPass.h"

namespace screen_wrap_area_test {

// Areas of 40 x 20 pixels (half extents 2 x 1 units).
constexpr float kAreaWidth = 40.0f;
// Expected positions below rely on this size: an area's inner edge is 2 units from its centre
// sideways and 1 unit vertically.
constexpr float kAreaHeight = 20.0f;

class ScreenWrapAreaTest : public StageObjectFixture {
protected:
    static fixture::LevelNodeDesc Area(const char* name, float x, float y, const char* side, const char* partner,
                                       std::vector<fixture::LevelPropertyDesc> more = {}) {
        std::vector<fixture::LevelPropertyDesc> keys = {{side, ""}, {"PARTNER", partner}};
        keys.insert(keys.end(), more.begin(), more.end());
        fixture::LevelNodeDesc node = Node(ScreenWrapArea::kObjectType, x, y, keys, 3);
        node.name = name;
        node.scaleX = kAreaWidth;
        node.scaleY = kAreaHeight;
        return node;
    }
    void Build(std::vector<fixture::LevelNodeDesc> nodes) {
        fixture::LevelDesc level;
        level.spawnNodes = std::move(nodes);
        BuildStage(level);
        // Partners are given by name, so both areas of a pair must exist before they can be
        // joined, and the tests start after that.
        Step(3);
    }
    ScreenWrapArea* Named(const char* name) const {
        // The cast is unchecked, so this is meant for the names of areas alone.
        return static_cast<ScreenWrapArea*>(m_env->FindEntityByName(name));
    }
    LevelObject* Walker(const qzVec3& at, qzEntity* parent = nullptr) {
        auto* walker = new LevelObject("Walker", m_env.get(), nullptr, at);
        walker->m_cullMode = 0;
        qzEntity::AddChild(parent ? parent : m_env->GetRootEntity(), walker);
        return walker;
    }
    // A left/right pair at x -18 and +18 units and a bottom/top pair at y -11 and +11.
    void BuildEdges(std::vector<fixture::LevelPropertyDesc> topKeys = {}) {
        Build({Area("left", -180.0f, 0.0f, "LEFT", "right"), Area("right", 180.0f, 0.0f, "RIGHT", "left"),
               Area("bottom", 0.0f, 110.0f, "BOTTOM", "top"), Area("top", 0.0f, -110.0f, "TOP", "bottom", topKeys)});
    }
    // The tests go by the centre of the area's box, which is what the overlap with a walker
    // depends on.
    float X(const char* area) const { return Named(area)->m_box.m_centre.x; }
    float Y(const char* area) const { return Named(area)->m_box.m_centre.y; }
};

TEST_F(ScreenWrapAreaTest, LeftAndRightPartnersListOnePairAndDrawTheSpriteOnBothSides) {
    BuildEdges();
    ASSERT_NE(Named("left"), nullptr);
    EXPECT_EQ(ScreenWrapArea::GetCount(), 2u) << "one node per pair";
    EXPECT_FLOAT_EQ(Named("left")->m_offset.x, 32.0f) << "(18 - 2) - (-18 + 2)";
    // The way back is the same distance with the opposite sign, so a wrap there and back ends
    // where it began.
    EXPECT_FLOAT_EQ(Named("right")->m_offset.x, -32.0f);
    EXPECT_FLOAT_EQ(Named("left")->m_offset.z, 1.0f);

    // 1 unit into the left area from its inner edge: 1 unit left of the right area's inner edge.
    LevelObject* walker = Walker(qzVec3(X("left") + 1.0f, 0.0f, 4.0f));
    Step();
    // The walker goes from -17 to -17 + 32 = 15, which is 3 left of the right area's centre at 18.
    EXPECT_FLOAT_EQ(walker->GetPosition().x, X("right") - 3.0f);
    // The offset's depth of 1 is for drawing: a wrapped entity keeps its own z.
    EXPECT_FLOAT_EQ(walker->GetPosition().z, 4.0f);

    // A sprite overlapping the left area is drawn a second time 32 units to the right, by both object passes.
    for (uint32_t pass : {qzRenderPass::kPass_World, qzRenderPass::kPass_WorldSeeThrough}) {
        EXPECT_EQ(qzRenderPass::Get(pass)->m_wrapOffset, &ScreenWrapArea::DrawWrapHook);
    }
    struct Box : qzRenderObject {
        void Draw() override {}
    } sprite;
    sprite.m_boundsHalfWidth = 1.0f;
    sprite.m_boundsHalfHeight = 1.0f;
    // The centre at -15.5 is outside the area, whose inner edge is at -16, but the sprite's left
    // side reaches -16.5. Overlap of the bounds is enough.
    sprite.SetTranslation(X("left") + 2.5f, 0.0f, 0.0f);
    qzVec3 offset;
    ScreenWrapArea::DrawWrapHook(&offset, &sprite);
    EXPECT_FLOAT_EQ(offset.x, 32.0f);
    EXPECT_FLOAT_EQ(offset.z, 1.0f);
    sprite.SetTranslation(0.0f, 0.0f, 0.0f);
    ScreenWrapArea::DrawWrapHook(&offset, &sprite);
    // A pair's offset has a z of 1, so a z of 0 tells the caller that there is no second copy to
    // draw.
    EXPECT_FLOAT_EQ(offset.z, 0.0f) << "in the middle: drawn once";
}

TEST_F(ScreenWrapAreaTest, TopAcceptsOnlyWhatTheBottomMarked) {
    BuildEdges();
    LevelObject* unmarked = Walker(qzVec3(0.0f, Y("top"), 0.0f));
    Step();
    EXPECT_FLOAT_EQ(unmarked->GetPosition().y, Y("top")) << "TOP without CANWRAP";

    LevelObject* walker = Walker(qzVec3(0.0f, Y("bottom") + 0.5f, 0.0f));
    Step();
    // 0.5 into the bottom area from its inner edge comes out 0.5 below the top area's inner edge.
    EXPECT_FLOAT_EQ(walker->GetPosition().y, Y("top") - 1.5f);
    // The flag stays on the walker after the wrap, and the top area looks for it when the walker
    // comes back.
    EXPECT_TRUE(walker->m_flags & ScreenWrapArea::kEntityWrappedVertically);
    walker->SetPosition(qzVec3(0.0f, Y("top") + 0.5f, 0.0f));
    Step();
    // 11.5 - 20 is -8.5, which is 2.5 above the bottom area's centre at -11.
    EXPECT_FLOAT_EQ(walker->GetPosition().y, Y("bottom") + 2.5f) << "marked: the top accepts it";

    BuildEdges({{"CANWRAP", ""}});
    LevelObject* plain = Walker(qzVec3(0.0f, Y("top"), 0.0f));
    Step();
    EXPECT_FLOAT_EQ(plain->GetPosition().y, Y("bottom") + 2.0f) << "TOP with CANWRAP";
}

TEST_F(ScreenWrapAreaTest, WrapPointTakesOnlyTheAreasThatWrapEverything) {
    BuildEdges();
    const struct {
        const char* name;
        qzVec3 point;
        qzVec3 expected;
    } rows[] = {
        {"inside left", qzVec3(-17.0f, 0.0f, 2.0f), qzVec3(15.0f, 0.0f, 3.0f)},
        {"inside top", qzVec3(0.0f, 11.0f, 2.0f), qzVec3(0.0f, 11.0f, 2.0f)},
        {"inside bottom", qzVec3(0.0f, -11.0f, 2.0f), qzVec3(0.0f, -11.0f, 2.0f)},
        {"outside", qzVec3(0.0f, 0.0f, 2.0f), qzVec3(0.0f, 0.0f, 2.0f)},
    };
    // The rows hold fixed positions, so the layout they were worked out for is confirmed first.
    ASSERT_FLOAT_EQ(X("left"), -18.0f);
    ASSERT_FLOAT_EQ(Y("top"), 11.0f);
    for (const auto& row : rows) {
        qzVec3 result;
        // The offset starts with other values to show that WrapPoint overwrites it even when
        // nothing wraps.
        qzVec3 offset(9.0f, 9.0f, 9.0f);
        ScreenWrapArea::WrapPoint(row.point, result, &offset);
        EXPECT_FLOAT_EQ(result.x, row.expected.x) << row.name;
        EXPECT_FLOAT_EQ(result.y, row.expected.y) << row.name;
        EXPECT_FLOAT_EQ(result.z, row.expected.z) << row.name;
        EXPECT_FLOAT_EQ(offset.z, row.expected.z - row.point.z) << row.name;
    }
}

TEST_F(ScreenWrapAreaTest, ACrossingIsTheWrapJustMadeNotAStandAtThePartnerEdge) {
    BuildEdges();
    const struct {
        const char* name;
        qzVec3 from, to;
        bool crossed;
    } rows[] = {
        {"carried from the left area", qzVec3(-16.6f, 0.0f, 0.0f), qzVec3(15.5f, 0.0f, 0.0f), true},
        {"walking beside the right area", qzVec3(15.0f, 0.0f, 0.0f), qzVec3(15.5f, 0.0f, 0.0f), false},
        {"in the middle", qzVec3(0.0f, 0.0f, 0.0f), qzVec3(0.5f, 0.0f, 0.0f), false},
    };
    for (const auto& row : rows) {
        qzVec3 offset;
        EXPECT_EQ(ScreenWrapArea::FindCrossing(row.from, row.to, &offset), row.crossed) << row.name;
        // The offset is looked at just where a crossing was found, since the other rows promise
        // nothing about it.
        if (row.crossed) {
            EXPECT_FLOAT_EQ(offset.x, 32.0f) << row.name;
        }
    }
}

TEST_F(ScreenWrapAreaTest, InactiveTreeStaysWhereItIs) {
    BuildEdges();
    LevelObject* parent = Walker(qzVec3(X("left") + 1.0f, 0.0f, 0.0f));
    LevelObject* child = Walker(qzVec3(X("left") + 1.5f, 0.0f, 0.0f), parent);
    SetEntityTreeActive(parent, false);
    // Deactivating the parent marks the child as well, so the two are left behind together.
    EXPECT_TRUE(child->m_flags & ScreenWrapArea::kEntityNoWrap);
    Step();
    EXPECT_FLOAT_EQ(parent->GetPosition().x, X("left") + 1.0f);
    EXPECT_FLOAT_EQ(child->GetPosition().x, X("left") + 1.5f);
    SetEntityTreeActive(parent, true);
    Step();
    EXPECT_FLOAT_EQ(parent->GetPosition().x, X("left") + 33.0f);
    // The child moves by 32 once, just like its parent. If the parent's wrap were added to its
    // own, it would end 64 further.
    EXPECT_FLOAT_EQ(child->GetPosition().x, X("left") + 33.5f) << "the subtree is wrapped too";
}

TEST_F(ScreenWrapAreaTest, CornersMoveVerticallyAndOverlappingPairsAddUp) {
    // A left area reaching into the bottom one: a point in both moves up only.
    Build({Area("left", -180.0f, 110.0f, "LEFT", "right"), Area("right", 180.0f, 110.0f, "RIGHT", "left"),
           Area("bottom", -180.0f, 110.0f, "BOTTOM", "top"), Area("top", -180.0f, -110.0f, "TOP", "bottom")});
    LevelObject* corner = Walker(qzVec3(X("left"), Y("bottom"), 0.0f));
    Step();
    EXPECT_FLOAT_EQ(corner->GetPosition().x, X("left"));
    // The vertical pair comes first and its 20 units are all the corner gets: the left area holds
    // the same point but adds nothing sideways.
    EXPECT_FLOAT_EQ(corner->GetPosition().y, Y("bottom") + 20.0f);

    // Two left areas over each other, their partners 32 and 40 units away: both offsets add.
    Build({Area("leftA", -180.0f, 0.0f, "LEFT", "rightA"), Area("rightA", 180.0f, 0.0f, "RIGHT", "leftA"),
           Area("leftB", -180.0f, 0.0f, "LEFT", "rightB"), Area("rightB", 260.0f, 0.0f, "RIGHT", "leftB")});
    LevelObject* walker = Walker(qzVec3(-17.0f, 0.0f, 0.0f));
    Step();
    // The second pair's inner edges are at -16 and 24, which gives 40. The result is 55, so one
    // pair does not shut out the other.
    EXPECT_FLOAT_EQ(walker->GetPosition().x, -17.0f + 32.0f + 40.0f);
}

TEST_F(ScreenWrapAreaTest, OnePartnerGoingTakesThePairOutOfTheList) {
    BuildEdges();
    ScreenWrapArea* left = Named("left");
    // One area of each pair goes, which is enough to make both pairs useless.
    Named("right")->Kill();
    Named("top")->Kill();
    Step();
    // The surviving area must forget its partner, since the pointer would otherwise lead to a
    // removed object.
    EXPECT_EQ(left->GetPartner(), nullptr);
    EXPECT_EQ(ScreenWrapArea::GetCount(), 0u);
    // With the last pair gone the hook is taken off the pass, so sprites are no longer tested
    // against an empty list.
    EXPECT_EQ(qzRenderPass::Get(qzRenderPass::kPass_World)->m_wrapOffset, nullptr);
    LevelObject* walker = Walker(qzVec3(X("left") + 1.0f, 0.0f, 0.0f));
    Step();
    // An area without a partner has nowhere to send the walker and leaves it alone.
    EXPECT_FLOAT_EQ(walker->GetPosition().x, X("left") + 1.0f);
}

}  // namespace screen_wrap_area_test
