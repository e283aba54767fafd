// Tests of the view settings as a drawn page uses them: the screen's
// settings on screen, none of them on paper.
#include "score/render/render_calls_null.h"

#include <gtest/gtest.h>

#include "score/render/renderer_state.h"

namespace {

class AllViewsOnCalls : public NullScoreRenderCalls {
 public:
  bool ShowChannels() override { return true; }
  bool DrawAttachment() override { return true; }
  bool ShadeUnhighlightedObjects() override { return true; }
};

TEST(ViewSettings, APrintedPageLeavesTheScreensViewSettingsOff) {
  AllViewsOnCalls calls;
  ScoreRender_InstallCalls(&calls);
  CScoreRenderer::SetIsPrinting(false);
  EXPECT_TRUE(ViewShowChannels());
  EXPECT_TRUE(ViewDrawAttachment());
  EXPECT_TRUE(ViewShadeUnhighlightedObjects());
  CScoreRenderer::SetIsPrinting(true);
  EXPECT_FALSE(ViewShowChannels());
  EXPECT_FALSE(ViewDrawAttachment());
  EXPECT_FALSE(ViewShadeUnhighlightedObjects());
  CScoreRenderer::SetIsPrinting(false);
  ScoreRender_InstallCalls(nullptr);
  EXPECT_FALSE(ViewShowChannels()) << "nothing installed: the settings are off";
}

}  // namespace
