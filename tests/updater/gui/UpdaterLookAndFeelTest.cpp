#include "tests/updater/gui/support/GuiTestSupport.h"

#include "updater/UpdaterCloseButton.h"
#include "updater/UpdaterLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace Quorvel::Testing
{
namespace
{
const juce::Colour Blue(0xff00bcfa);
// Images are filled with this colour before drawing. It matches no expected colour, so a pixel
// that the drawing code leaves out is noticed.
const juce::Colour Marker(0xff123456);

// Looks at the brightest channel, so a strong blue is not taken for dark although its red is 0.
// IsWhite does the reverse with the weakest channel. The blue of the bar passes neither test.
bool IsDark(juce::Colour c)
{
    return MaxChannel(c) < 60;
}

bool IsWhite(juce::Colour c)
{
    return MinChannel(c) >= 0xf8;
}

// One channel brightened the way the look and feel's hover state must do it.
int Brightened(int value, float amount)
{
    // Divides the distance to white by 1 + amount and drops the fraction. For 0x47, which is 71,
    // and 0.4: 184 / 1.4 is 131.4, and 255 minus that gives 123.
    return (int)(255.0f - (255.0f - (float)value) / (1.0f + amount));
}

struct ProgressCase
{
    const char* name;
    double progress;
    const char* text; // what the progress bar itself hands over
    int width;
    int filled;
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the same
// namespace as ProgressCase.
void PrintTo(const ProgressCase& c, std::ostream* out)
{
    *out << c.progress << " over " << c.width << " pixels";
}

class ProgressBarText : public ::testing::Test
{
protected:
    juce::Image Draw(const ProgressCase& c, int height = 40)
    {
        juce::Image image = FilledImage(c.width, height, Marker);
        juce::Graphics g(image);
        // Called directly with the values of the case, so the result does not depend on the bar's
        // own timer or text. The bar is there for its colours.
        JuceEnvironment::LookAndFeel().drawProgressBar(g, bar, c.width, height, c.progress,
                                                       c.text);
        return image;
    }

    juce::Colour Background() { return bar.findColour(juce::ProgressBar::backgroundColourId); }

    // ProgressBar keeps a reference to this number, so it has to be declared before the bar and
    // outlive it.
    double value = 0.0;
    juce::ProgressBar bar{value};
};

// Adds the parameter in a class of its own, so that plain tests can use Draw() through the base
// without supplying a case.
class ProgressBarDrawing : public ProgressBarText, public ::testing::WithParamInterface<ProgressCase>
{
};

TEST_P(ProgressBarDrawing, FillsTheClampedShareOfTheWidthInBlue)
{
    const ProgressCase c = GetParam();
    const juce::Image image = Draw(c);
    // The first and last rows are free of text, so they show the fill exactly.
    for (int y : {0, 39})
        for (int x = 0; x < c.width; ++x)
        {
            // The fill ends just before column c.filled: with 225 filled, column 224 is blue and
            // 225 already shows the background.
            const juce::Colour expected = x < c.filled ? Blue : Background();
            ASSERT_TRUE(SameColour(image.getPixelAt(x, y), expected))
                << "x " << x << " y " << y << ": " << image.getPixelAt(x, y).toString();
        }
}

TEST_P(ProgressBarDrawing, DrawsTextOnlyWhenTheBarHandsSomeOver)
{
    const ProgressCase c = GetParam();
    const juce::Image image = Draw(c);
    const juce::Rectangle<int> all(0, 0, c.width, 40);
    // Counts the pixels that show fill or background. Text, with its smoothed edges, lowers the
    // number below the full area, which is 450 * 40 = 18000 for most cases.
    const int plain = CountPixels(image, all, [&](juce::Colour p) {
        return SameColour(p, Blue) || SameColour(p, Background());
    });
    if (*c.text == 0)
        EXPECT_EQ(plain, c.width * 40);
    else
        EXPECT_LT(plain, c.width * 40);
}

// Progress is limited to the range 0 to 1: -1.0 fills nothing and 1.5 fills all 450 pixels. Half
// of 451 is 225.5, and the fraction is dropped, giving 225.
INSTANTIATE_TEST_SUITE_P(
    UpdaterLookAndFeel, ProgressBarDrawing,
    ::testing::Values(ProgressCase{"Unknown", -1.0, "", 450, 0},
                      ProgressCase{"Zero", 0.0, "0%", 450, 0},
                      ProgressCase{"HalfOfAnOddWidth", 0.5, "50%", 451, 225},
                      ProgressCase{"Full", 1.0, "100%", 450, 450},
                      ProgressCase{"AboveOne", 1.5, "", 450, 450}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

TEST_F(ProgressBarText, PercentageIsBlackOverTheBlueAndWhiteOverTheRest)
{
    const ProgressCase c{"Half", 0.5, "50%", 450, 225};
    const juce::Image image = Draw(c);
    const juce::Rectangle<int> blue(0, 0, 225, 40);
    const juce::Rectangle<int> empty(225, 0, 225, 40);

    // Smoothed edge pixels are neither dark nor white, so the wanted colour needs just a minimum
    // count. The unwanted colour must be absent altogether, which shows that the text changes
    // colour exactly at column 225.
    EXPECT_GT(CountPixels(image, blue, IsDark), 10);
    EXPECT_EQ(CountPixels(image, blue, IsWhite), 0);
    EXPECT_GT(CountPixels(image, empty, IsWhite), 10);
    EXPECT_EQ(CountPixels(image, empty, IsDark), 0);

    // Centred: the text straddles the boundary at the middle.
    const PixelBox text = BoxOf(image, {0, 0, 450, 40}, [&](juce::Colour p) {
        return !SameColour(p, Blue, 2) && !SameColour(p, Background(), 2);
    });
    ASSERT_FALSE(text.IsEmpty());
    EXPECT_NEAR(text.CentreX(), 225.0, 3.0);
    EXPECT_NEAR(text.CentreY(), 20.0, 3.0);
}

class ButtonBackgroundDrawing : public ::testing::Test
{
protected:
    juce::Image Draw(int width, int height, bool highlighted, bool down)
    {
        button.setSize(width, height);
        // An image needs at least one pixel each way, hence the lower limit. It starts fully
        // transparent, so any alpha above 0 afterwards was painted.
        juce::Image image = FilledImage(juce::jmax(width, 1), juce::jmax(height, 1),
                                        juce::Colours::transparentBlack);
        juce::Graphics g(image);
        JuceEnvironment::LookAndFeel().drawButtonBackground(g, button, Grey, highlighted, down);
        return image;
    }

    const juce::Colour Grey{0xff47464d};
    juce::TextButton button{"Quit"};
};

TEST_F(ButtonBackgroundDrawing, ButtonOfWidthOrHeightOneDrawsNothing)
{
    for (auto [w, h] : {std::pair{1, 30}, std::pair{110, 1}, std::pair{1, 1}})
    {
        // Hover and press are both set, so neither state may bring back a drawing at these sizes.
        const juce::Image image = Draw(w, h, true, true);
        EXPECT_EQ(CountPixels(image, image.getBounds(), [](juce::Colour p) {
                      return p.getAlpha() != 0;
                  }),
                  0)
            << w << " x " << h;
    }
}

TEST_F(ButtonBackgroundDrawing, FillsInTheGivenColourWithoutOutline)
{
    const juce::Image image = Draw(110, 30, false, false);
    // Inside and right at the edge of the rectangle at (0.5, 0.5): the same
    // colour, so no outline was stroked over the fill.
    EXPECT_TRUE(SameColour(image.getPixelAt(55, 15), Grey));
    EXPECT_TRUE(SameColour(image.getPixelAt(55, 1), Grey));
    EXPECT_TRUE(SameColour(image.getPixelAt(1, 15), Grey));
    EXPECT_TRUE(SameColour(image.getPixelAt(108, 15), Grey));
}

TEST_F(ButtonBackgroundDrawing, HoveredOrPressedIsBrighter)
{
    // Grey 47 46 4d becomes 123, 122 and 127. The comparison below allows a difference of 1 for
    // rounding.
    const juce::Colour expected(Brightened(Grey.getRed(), 0.4f), Brightened(Grey.getGreen(), 0.4f),
                                Brightened(Grey.getBlue(), 0.4f));
    // Either state alone is enough for the brighter colour, so they are tested one at a time.
    for (auto [highlighted, down] : {std::pair{true, false}, std::pair{false, true}})
    {
        const juce::Image image = Draw(110, 30, highlighted, down);
        EXPECT_TRUE(SameColour(image.getPixelAt(55, 15), expected, 1))
            << image.getPixelAt(55, 15).toString() << " instead of " << expected.toString();
    }
}

TEST_F(ButtonBackgroundDrawing, CornersAreRoundedUnlessConnected)
{
    const auto cornerAlpha = [&](int flags, int x, int y) {
        // The flags stay on the button between calls, so each call sets its own. 0 means that no
        // side is connected.
        button.setConnectedEdges(flags);
        return Draw(110, 30, false, false).getPixelAt(x, y).getAlpha();
    };
    using B = juce::Button;
    // (1, 1) lies outside a corner of radius 4 but inside a square corner.
    EXPECT_LT(cornerAlpha(0, 1, 1), 255);
    EXPECT_LT(cornerAlpha(0, 108, 28), 255);
    // A connected side squares both of its corners and leaves the opposite ones round:
    // ConnectedOnLeft fills (1, 1), while ConnectedOnRight fills (108, 1) and leaves (1, 1) partly
    // transparent.
    EXPECT_EQ(cornerAlpha(B::ConnectedOnLeft, 1, 1), 255);
    EXPECT_EQ(cornerAlpha(B::ConnectedOnTop, 1, 1), 255);
    EXPECT_LT(cornerAlpha(B::ConnectedOnRight, 1, 1), 255);
    EXPECT_EQ(cornerAlpha(B::ConnectedOnRight, 108, 1), 255);
    EXPECT_EQ(cornerAlpha(B::ConnectedOnBottom, 108, 28), 255);
    EXPECT_LT(cornerAlpha(B::ConnectedOnBottom, 108, 1), 255);
}

class CloseButtonDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        button.reset(dynamic_cast<Updater::UpdaterCloseButton*>(
            JuceEnvironment::LookAndFeel().createDocumentWindowButton(
                juce::DocumentWindow::closeButton)));
        ASSERT_NE(button, nullptr);
        button->setSize(60, 60);
    }

    juce::Image Snapshot(juce::Button::ButtonState state)
    {
        // Sets the state directly, so hover and press can be drawn without a mouse or a window.
        button->setState(state);
        return button->createComponentSnapshot(button->getLocalBounds(), true, 1.0f);
    }

    static PixelBox Cross(const juce::Image& image)
    {
        // The snapshot is transparent wherever the button paints nothing, so the box around the
        // visible pixels is the cross itself.
        return BoxOf(image, image.getBounds(), [](juce::Colour p) { return p.getAlpha() > 0; });
    }

    std::unique_ptr<Updater::UpdaterCloseButton> button;
};

TEST_F(CloseButtonDrawing, LookAndFeelMakesTheCloseButtonOnlyForTheCloseType)
{
    EXPECT_EQ(button->getName(), "close");
    std::unique_ptr<juce::Button> other(JuceEnvironment::LookAndFeel().createDocumentWindowButton(
        juce::DocumentWindow::minimiseButton));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(dynamic_cast<Updater::UpdaterCloseButton*>(other.get()), nullptr);
}

TEST_F(CloseButtonDrawing, ReleasedCrossIsBlackAndCentred)
{
    const juce::Image image = Snapshot(juce::Button::buttonNormal);
    const PixelBox cross = Cross(image);
    ASSERT_FALSE(cross.IsEmpty());
    EXPECT_NEAR(cross.CentreX(), 30.0, 1.0);
    EXPECT_NEAR(cross.CentreY(), 30.0, 1.0);
    // The square of side 30 * 0.715 around the centre.
    EXPECT_NEAR(cross.Width(), 21.45, 2.0);
    // With 60 pixels the centre lies between columns 29 and 30, so the pixels on both sides of it
    // are checked.
    EXPECT_TRUE(SameColour(image.getPixelAt(30, 30), juce::Colours::black));
    EXPECT_TRUE(SameColour(image.getPixelAt(29, 29), juce::Colours::black));
}

TEST_F(CloseButtonDrawing, HoveredCrossIsDarkGrey)
{
    const juce::Image image = Snapshot(juce::Button::buttonOver);
    EXPECT_TRUE(SameColour(image.getPixelAt(30, 30), juce::Colour(0xff5f5f5f)))
        << image.getPixelAt(30, 30).toString();
    EXPECT_NEAR(Cross(image).Width(), 21.45, 2.0);
}

TEST_F(CloseButtonDrawing, PressedCrossIsSmallerAndStaysCentred)
{
    const PixelBox released = Cross(Snapshot(juce::Button::buttonNormal));
    const PixelBox pressed = Cross(Snapshot(juce::Button::buttonDown));
    ASSERT_FALSE(pressed.IsEmpty());
    // The tolerances around 21.45 and 19.8 overlap, so the widths alone could pass for two crosses
    // of equal size. The direct comparison rules that out.
    EXPECT_LT(pressed.Width(), released.Width());
    EXPECT_LT(pressed.Height(), released.Height());
    EXPECT_NEAR(pressed.Width(), 19.8, 2.0);
    EXPECT_NEAR(pressed.CentreX(), 30.0, 1.0);
    EXPECT_NEAR(pressed.CentreY(), 30.0, 1.0);
}

TEST_F(CloseButtonDrawing, CrossFollowsTheShorterSide)
{
    button->setSize(120, 40);
    const PixelBox cross = Cross(Snapshot(juce::Button::buttonNormal));
    // Half of the shorter side, 40, is 20, and 20 * 0.715 gives 14.3. Going by the width of 120
    // would give 42.9.
    EXPECT_NEAR(cross.Width(), 20.0 * 0.715, 2.0);
    EXPECT_NEAR(cross.Height(), 20.0 * 0.715, 2.0);
    EXPECT_NEAR(cross.CentreX(), 60.0, 1.0);
}

TEST_F(CloseButtonDrawing, EmptyShapeDrawsNothing)
{
    Updater::UpdaterCloseButton empty("close", juce::Path());
    empty.setSize(60, 60);
    const juce::Image image = empty.createComponentSnapshot(empty.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(Cross(image).IsEmpty());
}

class TitleBarDrawing : public ::testing::Test
{
protected:
    static constexpr int Width = 502;
    static constexpr int Height = 46;

    juce::Image Draw(const juce::String& title, int titleSpaceX, int titleSpaceW,
                     bool textOnLeft)
    {
        window.setName(title);
        juce::Image image = FilledImage(Width, Height, Marker);
        juce::Graphics g(image);
        JuceEnvironment::LookAndFeel().drawDocumentWindowTitleBar(
            window, g, Width, Height, titleSpaceX, titleSpaceW, nullptr, textOnLeft);
        return image;
    }

    // Worked out from the window's current background, as the expected colour of the bar where no
    // text covers it.
    juce::Colour Fill() { return window.getBackgroundColour().contrasting(0.02f); }

    PixelBox Text(const juce::Image& image)
    {
        // Anything more than 3 away from the fill counts as title text, so slight rounding in the
        // fill is not mistaken for it.
        return BoxOf(image, image.getBounds(),
                     [&](juce::Colour p) { return !SameColour(p, Fill(), 3); });
    }

    // Not on the desktop, hence never the active window.
    juce::DocumentWindow window{"Auto Update", juce::Colour(0xffd3d3d3),
                                juce::DocumentWindow::closeButton, false};

    void SetUp() override { window.setSize(Width, 168); }
};

TEST_F(TitleBarDrawing, FillsTheBarWithTheBackgroundSlightlyContrasted)
{
    const juce::Image image = Draw("Auto Update", 6, 400, false);
    // 0xd3 overlaid with black at 0.02.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{Width - 1, Height - 1}, std::pair{3, 20}})
        EXPECT_TRUE(SameColour(image.getPixelAt(x, y), juce::Colour(0xffcfcfcf), 1))
            << image.getPixelAt(x, y).toString();
}

TEST_F(TitleBarDrawing, TitleIsCentredOnTheWindowEvenWhenAskedForTheLeft)
{
    for (bool textOnLeft : {false, true})
    {
        const PixelBox text = Text(Draw("Auto Update", 6, 400, textOnLeft));
        ASSERT_FALSE(text.IsEmpty());
        // The centre of the offered space would be 6 + 400 / 2 = 206, while that of the window is
        // 251. The tolerance of 3 tells the two apart.
        EXPECT_NEAR(text.CentreX(), Width / 2.0, 3.0) << textOnLeft;
        EXPECT_NEAR(text.CentreY(), Height / 2.0, 5.0);
        // Bold text of height 18.4 is far narrower than the bar.
        EXPECT_LT(text.Width(), 200);
    }
}

TEST_F(TitleBarDrawing, TitleTextIsTheBackgroundContrastedUnlessAColourIsGiven)
{
    const juce::Image plain = Draw("Auto Update", 6, 400, false);
    // The darkest text pixel: 0xd3 overlaid with black at 0.4.
    int darkest = 255;
    // Edge pixels blend text and background and are lighter than the text itself, so the minimum
    // finds a pixel fully covered by a letter. 211 * 0.6 is 126.6.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            darkest = juce::jmin(darkest, MinChannel(plain.getPixelAt(x, y)));
    EXPECT_NEAR(darkest, 0xd3 * 0.6, 2.0);

    // The colour stays on the window, so the drawing with the default colour has to be made before
    // this.
    window.setColour(juce::DocumentWindow::textColourId, juce::Colours::red);
    const juce::Image red = Draw("Auto Update", 6, 400, false);
    EXPECT_GT(CountPixels(red, red.getBounds(),
                          [](juce::Colour p) { return p.getRed() > 240 && p.getGreen() < 20; }),
              10);
}

TEST_F(TitleBarDrawing, LongTitleIsShortenedToTheTitleSpaceAndStaysCentred)
{
    const juce::String longTitle = juce::String::repeatedString("Auto Update ", 10);
    const PixelBox full = Text(Draw(longTitle, 6, 490, false));
    const PixelBox shortened = Text(Draw(longTitle, 6, 200, false));
    ASSERT_FALSE(shortened.IsEmpty());
    EXPECT_LE(shortened.Width(), 200);
    EXPECT_GT(shortened.Width(), 150);
    EXPECT_NEAR(shortened.CentreX(), Width / 2.0, 8.0);
    EXPECT_GT(full.Width(), shortened.Width());
}
} // namespace
} // namespace Quorvel::Testing
