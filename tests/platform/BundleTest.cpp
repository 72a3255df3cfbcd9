/*
 * Checks how the bundle reads values: the main bundle carries a version and a build number,
 * infoString returns only text values and is absent otherwise, and image names map to paths under
 * a Qt resource folder.
 */
#include "platform/Bundle.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(Bundle, MainHoldsTheBuildVersionAndBuildNumberAsText)
{
    const Bundle& bundle = Bundle::main();
    const auto version = bundle.infoString(Bundle::shortVersionStringKey);
    ASSERT_TRUE(version.has_value());
    EXPECT_FALSE(version->isEmpty());
    EXPECT_TRUE(bundle.infoString(Bundle::versionKey).has_value());
}

TEST(Bundle, InfoStringIsAbsentForMissingOrNonTextValues)
{
    // An empty QString is still text, so it comes back present but empty, unlike a number or a
    // bool.
    const Bundle bundle({{"text", QString("1.2")}, {"number", qint64(12)}, {"flag", true}, {"empty", QString()}});
    EXPECT_EQ(bundle.infoString("text"), QString("1.2"));
    EXPECT_EQ(bundle.infoString("empty"), QString());
    EXPECT_EQ(bundle.infoString("number"), std::nullopt);
    EXPECT_EQ(bundle.infoString("flag"), std::nullopt);
    EXPECT_EQ(bundle.infoString("missing"), std::nullopt);
}

TEST(Bundle, ImagesLiveUnderTheBundleResourceFolder)
{
    EXPECT_EQ(Bundle::imageResourcePath("node"), ":/bundle/images/node.png");
    // An unknown image name gives a null image.
    EXPECT_TRUE(Bundle::main().image("no-such-image").isNull());
}

}  // namespace
}  // namespace tidewell
